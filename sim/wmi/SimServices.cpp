#include "sim/wmi/SimServices.h"

#include <new>
#include <utility>

#include "sim/wmi/SimInstanceEnum.h"
#include "sim/wmi/SimSmbiosInstance.h"
#include "sim/wmi/SmbiosTableFile.h"

SimServices* SimServices::Create()
{
    return new (std::nothrow) SimServices();
}

SimServices::SimServices()
{
    InitializeCriticalSection(&m_blanketLock);
}

SimServices::~SimServices()
{
    DeleteCriticalSection(&m_blanketLock);
}

// The table file is read here, not earlier, so each client start sees the
// file as the test left it. No file: the class exists but has no instance.
STDMETHODIMP SimServices::CreateInstanceEnum(const BSTR strFilter, LONG, IWbemContext*, IEnumWbemClassObject** ppEnum)
{
    if (!ppEnum) return WBEM_E_INVALID_PARAMETER;
    *ppEnum = nullptr;
    if (!strFilter) return WBEM_E_INVALID_PARAMETER;
    if (_wcsicmp(strFilter, L"MSSMBios_RawSMBiosTables") != 0) return WBEM_E_INVALID_CLASS;

    SmbiosTable table;
    SimSmbiosInstance* instance = nullptr;
    switch (SmbiosTableFile::Load(table)) {
    case SmbiosTableFile::Status::Unreadable: return WBEM_E_FAILED;
    case SmbiosTableFile::Status::Missing: break;
    case SmbiosTableFile::Status::Loaded:
        instance = SimSmbiosInstance::Create(std::move(table));
        if (!instance) return WBEM_E_OUT_OF_MEMORY;
        break;
    }

    SimInstanceEnum* enumerator = SimInstanceEnum::Create(instance);
    if (instance) instance->Release();  // the enumerator holds its own reference
    if (!enumerator) return WBEM_E_OUT_OF_MEMORY;
    *ppEnum = enumerator;
    return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimServices::QueryBlanket(IUnknown*, DWORD* pAuthnSvc, DWORD* pAuthzSvc, OLECHAR** pServerPrincName,
                                       DWORD* pAuthnLevel, DWORD* pImpLevel, void** pAuthInfo, DWORD* pCapabilites)
{
    EnterCriticalSection(&m_blanketLock);
    const Blanket blanket = m_blanket;
    LeaveCriticalSection(&m_blanketLock);
    if (pAuthnSvc) *pAuthnSvc = blanket.authnSvc;
    if (pAuthzSvc) *pAuthzSvc = blanket.authzSvc;
    if (pServerPrincName) *pServerPrincName = nullptr;
    if (pAuthnLevel) *pAuthnLevel = blanket.authnLevel;
    if (pImpLevel) *pImpLevel = blanket.impLevel;
    if (pAuthInfo) *pAuthInfo = nullptr;
    if (pCapabilites) *pCapabilites = blanket.capabilities;
    return S_OK;
}

STDMETHODIMP SimServices::SetBlanket(IUnknown*, DWORD dwAuthnSvc, DWORD dwAuthzSvc, OLECHAR*, DWORD dwAuthnLevel,
                                     DWORD dwImpLevel, void*, DWORD dwCapabilities)
{
    EnterCriticalSection(&m_blanketLock);
    m_blanket.authnSvc = dwAuthnSvc;
    m_blanket.authzSvc = dwAuthzSvc;
    m_blanket.authnLevel = dwAuthnLevel;
    m_blanket.impLevel = dwImpLevel;
    m_blanket.capabilities = dwCapabilities;
    LeaveCriticalSection(&m_blanketLock);
    return S_OK;
}

// In-process there is no proxy to copy; the object itself serves.
STDMETHODIMP SimServices::CopyProxy(IUnknown* pProxy, IUnknown** ppCopy)
{
    if (!ppCopy) return E_POINTER;
    *ppCopy = nullptr;
    if (!pProxy) return E_INVALIDARG;
    return pProxy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppCopy));
}

STDMETHODIMP SimServices::OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::CancelAsyncCall(IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::QueryObjectSink(LONG, IWbemObjectSink**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemClassObject**,
                                     IWbemCallResult**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimServices::ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                                          IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
