// The two entry points COM looks for in an in-process server.

#include <windows.h>
#include <wbemcli.h>

#include "sim/wmi/ModuleRefs.h"
#include "sim/wmi/SimLocatorFactory.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_WbemLocator)) return CLASS_E_CLASSNOTAVAILABLE;
    SimLocatorFactory* factory = SimLocatorFactory::Create();
    if (!factory) return E_OUTOFMEMORY;
    // On success QueryInterface adds the caller's reference, so Release drops the count from 2 to
    // 1. On failure Release takes it from 1 to 0 and the factory is deleted.
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return ModuleRefs::Idle() ? S_OK : S_FALSE;
}
