#include "sim/wmi/SimLocatorFactory.h"

#include <new>

#include "sim/wmi/SimLocator.h"

SimLocatorFactory* SimLocatorFactory::Create() { return new (std::nothrow) SimLocatorFactory(); }

SimLocatorFactory::SimLocatorFactory() { ModuleRefs::Add(); }

SimLocatorFactory::~SimLocatorFactory() { ModuleRefs::Remove(); }

STDMETHODIMP SimLocatorFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SimLocatorFactory::AddRef() { return m_refs.Increment(); }

STDMETHODIMP_(ULONG) SimLocatorFactory::Release() {
    ULONG left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP SimLocatorFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    SimLocator* locator = SimLocator::Create();
    if (!locator) return E_OUTOFMEMORY;
    HRESULT hr = locator->QueryInterface(riid, ppv);
    locator->Release();
    return hr;
}

STDMETHODIMP SimLocatorFactory::LockServer(BOOL fLock) {
    if (fLock)
        ModuleRefs::Add();
    else
        ModuleRefs::Remove();
    return S_OK;
}
