#pragma once

#include <windows.h>

#include "sim/wmi/SimUnknown.h"

// Class object handed out by DllGetClassObject for CLSID_WbemLocator.
class SimLocatorFactory final : public SimUnknown<SimLocatorFactory, IClassFactory> {
public:
    static SimLocatorFactory* Create();  // reference count 1, or null

    // IClassFactory
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    SimLocatorFactory() = default;
    ~SimLocatorFactory() = default;
    friend SimUnknown;
};
