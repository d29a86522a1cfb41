#include "sim/wmi/SimLocator.h"

#include <new>
#include <string>

#include "sim/wmi/SimServices.h"

namespace {

// "ROOT\WMI" in any case, also with the local-machine prefix "\\.\" and with
// forward slashes, the spellings Wine's own provider accepts too.
bool IsSimulatedNamespace(const wchar_t* resource)
{
    if (!resource) return false;
    std::wstring name(resource);
    for (wchar_t& c : name)
        if (c == L'/') c = L'\\';
    if (name.compare(0, 4, L"\\\\.\\") == 0) name.erase(0, 4);
    return _wcsicmp(name.c_str(), L"ROOT\\WMI") == 0;
}

// Wine's provider, loaded by path because the registry's CLSID_WbemLocator
// entry now names this DLL. It stays loaded: the services it hands out run
// its code long after ConnectServer has returned.
HRESULT CreateWineLocator(IWbemLocator** locator)
{
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    const std::wstring path = std::wstring(system) + L"\\wbem\\wbemprox.dll";

    HMODULE wbemprox = GetModuleHandleW(path.c_str());
    if (!wbemprox) wbemprox = LoadLibraryW(path.c_str());
    if (!wbemprox) return HRESULT_FROM_WIN32(GetLastError());

    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(wbemprox, "DllGetClassObject")));
    if (!getClassObject) return HRESULT_FROM_WIN32(GetLastError());

    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_WbemLocator, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, IID_IWbemLocator, reinterpret_cast<void**>(locator));
    factory->Release();
    return hr;
}

}  // namespace

SimLocator* SimLocator::Create()
{
    return new (std::nothrow) SimLocator();
}

STDMETHODIMP SimLocator::ConnectServer(const BSTR strNetworkResource, const BSTR strUser, const BSTR strPassword,
                                       const BSTR strLocale, LONG lSecurityFlags, const BSTR strAuthority,
                                       IWbemContext* pCtx, IWbemServices** ppNamespace)
{
    if (!ppNamespace) return WBEM_E_INVALID_PARAMETER;
    *ppNamespace = nullptr;

    if (IsSimulatedNamespace(strNetworkResource)) {
        SimServices* services = SimServices::Create();
        if (!services) return WBEM_E_OUT_OF_MEMORY;
        *ppNamespace = services;
        return WBEM_S_NO_ERROR;
    }

    IWbemLocator* wine = nullptr;
    HRESULT hr = CreateWineLocator(&wine);
    if (FAILED(hr)) return hr;
    hr = wine->ConnectServer(strNetworkResource, strUser, strPassword, strLocale, lSecurityFlags, strAuthority, pCtx,
                             ppNamespace);
    wine->Release();
    return hr;
}
