#pragma once

#include <windows.h>

#include "sim/wmi/ModuleRefs.h"

// IUnknown for every class of this DLL, which implements the interfaces
// First and Others: QueryInterface hands out those and IUnknown (as First),
// the reference count starts at 1 and deletes the Derived object at 0, and
// each living object keeps the DLL from unloading.
//
// Derived makes its constructor and destructor private, so that objects are
// only made by its Create and only deleted by Release, and declares this
// base a friend.
template <class Derived, class First, class... Others> class SimUnknown : public First, public Others... {
public:
    SimUnknown(const SimUnknown&) = delete;
    SimUnknown& operator=(const SimUnknown&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<First*>(this);
        } else if (!(Offer<First>(riid, ppv) || (Offer<Others>(riid, ppv) || ...))) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return m_refs.Increment(); }

    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = m_refs.Decrement();
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    SimUnknown() { ModuleRefs::Add(); }
    ~SimUnknown() { ModuleRefs::Remove(); }

private:
    template <class Interface> bool Offer(REFIID riid, void** ppv)
    {
        if (!IsEqualIID(riid, __uuidof(Interface))) return false;
        *ppv = static_cast<Interface*>(this);
        return true;
    }

    RefCount m_refs;
};
