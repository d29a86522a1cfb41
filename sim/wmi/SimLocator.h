#pragma once

#include <windows.h>
#include <wbemcli.h>

#include "sim/wmi/SimUnknown.h"

// Stands in for the system's WBEM locator. ROOT\WMI is ours; every other
// namespace goes to Wine's own provider so that the rest of the prefix's WMI
// users keep working while this DLL holds the locator's registration.
class SimLocator final : public SimUnknown<SimLocator, IWbemLocator> {
public:
    static SimLocator* Create();  // reference count 1, or null

    // IWbemLocator
    STDMETHODIMP ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                               const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority, IWbemContext* pCtx,
                               IWbemServices** ppNamespace) override;

private:
    SimLocator() = default;
    ~SimLocator() = default;
    friend SimUnknown;
};
