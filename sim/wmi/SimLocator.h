#pragma once

#include <windows.h>
#include <wbemcli.h>

#include "sim/wmi/ModuleRefs.h"

// Stands in for the system's WBEM locator. ROOT\WMI is ours; every other
// namespace goes to Wine's own provider so that the rest of the prefix's WMI
// users keep working while this DLL holds the locator's registration.
class SimLocator final : public IWbemLocator {
public:
    static SimLocator* Create();  // reference count 1, or null

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IWbemLocator
    STDMETHODIMP ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                               const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority,
                               IWbemContext* pCtx, IWbemServices** ppNamespace) override;

private:
    SimLocator();
    ~SimLocator();
    SimLocator(const SimLocator&) = delete;
    SimLocator& operator=(const SimLocator&) = delete;

    RefCount m_refs;
};
