#pragma once

#include <windows.h>

#include "sim/wmi/ModuleRefs.h"

// Class object handed out by DllGetClassObject for CLSID_WbemLocator.
class SimLocatorFactory final : public IClassFactory {
public:
    static SimLocatorFactory* Create();  // reference count 1, or null

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IClassFactory
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    SimLocatorFactory();
    ~SimLocatorFactory();
    SimLocatorFactory(const SimLocatorFactory&) = delete;
    SimLocatorFactory& operator=(const SimLocatorFactory&) = delete;

    RefCount m_refs;
};
