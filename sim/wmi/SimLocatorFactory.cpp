#include "sim/wmi/SimLocatorFactory.h"

#include <new>

#include "sim/wmi/ModuleRefs.h"
#include "sim/wmi/SimLocator.h"

SimLocatorFactory* SimLocatorFactory::Create()
{
    return new (std::nothrow) SimLocatorFactory();
}

STDMETHODIMP SimLocatorFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    SimLocator* locator = SimLocator::Create();
    if (!locator) return E_OUTOFMEMORY;
    HRESULT hr = locator->QueryInterface(riid, ppv);
    locator->Release();
    return hr;
}

STDMETHODIMP SimLocatorFactory::LockServer(BOOL fLock)
{
    if (fLock)
        ModuleRefs::Add();
    else
        ModuleRefs::Remove();
    return S_OK;
}
