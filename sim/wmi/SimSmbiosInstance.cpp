#include "sim/wmi/SimSmbiosInstance.h"

#include <cstring>
#include <new>
#include <utility>

SimSmbiosInstance* SimSmbiosInstance::Create(SmbiosTable table)
{
    return new (std::nothrow) SimSmbiosInstance(std::move(table));
}

SimSmbiosInstance::SimSmbiosInstance(SmbiosTable table) : m_table(std::move(table)) {}

// Types as the real provider declares them: the versions are uint8, the table
// is uint8[] and arrives as a one-dimensional SAFEARRAY of VT_UI1.
STDMETHODIMP SimSmbiosInstance::Get(LPCWSTR wszName, LONG, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor)
{
    if (!wszName) return WBEM_E_INVALID_PARAMETER;

    const bool major = _wcsicmp(wszName, L"SmbiosMajorVersion") == 0;
    const bool minor = _wcsicmp(wszName, L"SmbiosMinorVersion") == 0;
    const bool data = _wcsicmp(wszName, L"SMBiosData") == 0;
    if (!major && !minor && !data) return WBEM_E_NOT_FOUND;

    if (pVal) {
        if (data) {
            const ULONG count = static_cast<ULONG>(m_table.data.size());
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
            if (!array) return WBEM_E_OUT_OF_MEMORY;
            if (count != 0) {
                void* bytes = nullptr;
                if (FAILED(SafeArrayAccessData(array, &bytes))) {
                    SafeArrayDestroy(array);
                    return WBEM_E_FAILED;
                }
                std::memcpy(bytes, m_table.data.data(), count);
                SafeArrayUnaccessData(array);
            }
            V_VT(pVal) = VT_ARRAY | VT_UI1;
            V_ARRAY(pVal) = array;
        } else {
            V_VT(pVal) = VT_UI1;
            V_UI1(pVal) = major ? m_table.majorVersion : m_table.minorVersion;
        }
    }
    if (pType) *pType = data ? (CIM_UINT8 | CIM_FLAG_ARRAY) : CIM_UINT8;
    if (plFlavor) *plFlavor = WBEM_FLAVOR_ORIGIN_LOCAL;
    return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimSmbiosInstance::GetQualifierSet(IWbemQualifierSet**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::Put(LPCWSTR, LONG, VARIANT*, CIMTYPE)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::Delete(LPCWSTR)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::BeginEnumeration(LONG)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::EndEnumeration()
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::Clone(IWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetObjectText(LONG, BSTR*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::SpawnDerivedClass(LONG, IWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::SpawnInstance(LONG, IWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::CompareTo(LONG, IWbemClassObject*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetPropertyOrigin(LPCWSTR, BSTR*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::InheritsFrom(LPCWSTR)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::DeleteMethod(LPCWSTR)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::BeginMethodEnumeration(LONG)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::EndMethodEnumeration()
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimSmbiosInstance::GetMethodOrigin(LPCWSTR, BSTR*)
{
    return WBEM_E_NOT_SUPPORTED;
}
