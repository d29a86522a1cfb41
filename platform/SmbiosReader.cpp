#include "platform/SmbiosReader.h"

#include <wbemidl.h>

#include <cstring>
#include <new>

#include "platform/ComInterface.h"

CoCreateInstanceFunc g_coCreateInstance = &CoCreateInstance;

namespace {

// COM for this thread, for the length of one retrieval. An "already
// initialised in this apartment" answer is a success and is balanced too.
class CComApartment {
public:
    explicit CComApartment(DWORD model) : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ~CComApartment()
    {
        if (m_initialised) {
            CoUninitialize();
        }
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

    bool IsInitialised() const { return m_initialised; }

private:
    bool m_initialised;
};

class CBstr {
public:
    explicit CBstr(const wchar_t* text) : m_bstr(SysAllocString(text)) {}
    ~CBstr() { SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr;
};

class CVariant {
public:
    CVariant() { VariantInit(&m_value); }
    ~CVariant() { VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    // A fresh, empty VARIANT for the next property read.
    VARIANT* Renew()
    {
        VariantClear(&m_value);
        VariantInit(&m_value);
        return &m_value;
    }

    const VARIANT& Get() const { return m_value; }

private:
    VARIANT m_value;
};

// Copies every element of the array's first dimension, from the start of
// its data. The table is filled only when the whole copy worked.
bool CopyByteArray(SAFEARRAY* array, RawSmbiosTable& table)
{
    if (array == nullptr) {
        return false;
    }
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    const long long elements = static_cast<long long>(upper) - lower + 1;
    if (elements < 0 || elements > 0xFFFFFFFFLL) {
        return false;
    }
    const auto count = static_cast<std::uint32_t>(elements);

    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[count]);
    if (!buffer) {
        return false;
    }
    void* source = nullptr;
    if (FAILED(SafeArrayAccessData(array, &source))) {
        return false;
    }
    if (count != 0) {
        std::memcpy(buffer.get(), source, count);
    }
    SafeArrayUnaccessData(array);

    table.data = std::move(buffer);
    table.length = count;
    return true;
}

} // namespace

bool ReadRawSmbiosTable(RawSmbiosTable& table)
{
    CComApartment apartment(COINIT_MULTITHREADED);
    if (!apartment.IsInitialised()) {
        return false;
    }

    // Destroyed in reverse: the value is cleared, then the class object,
    // enumerator, services and locator are released, and COM goes last.
    CComInterface<IWbemLocator> locator;
    CComInterface<IWbemServices> services;
    CComInterface<IEnumWbemClassObject> enumerator;
    CComInterface<IWbemClassObject> classObject;
    CVariant value;

    if (FAILED(g_coCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.Receive())))) {
        return false;
    }

    const CBstr wmiNamespace(L"ROOT\\WMI");
    if (FAILED(locator->ConnectServer(wmiNamespace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Receive()))) {
        return false;
    }

    if (FAILED(CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return false;
    }

    const CBstr className(L"MSSMBios_RawSMBiosTables");
    if (FAILED(services->CreateInstanceEnum(className.Get(), 0, nullptr, enumerator.Receive()))) {
        return false;
    }

    // Only the first instance is ever read; WMI may take its time.
    ULONG returned = 0;
    const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, classObject.Receive(), &returned);
    if (FAILED(next) || returned == 0 || !classObject) {
        return false;
    }

    // The versions arrive as 8-bit values; the low byte of the variant is
    // taken whatever its type says.
    CIMTYPE cimType = 0;
    if (FAILED(classObject->Get(L"SmbiosMajorVersion", 0, value.Renew(), &cimType, nullptr))) {
        return false;
    }
    table.majorVersion = V_UI1(&value.Get());

    if (FAILED(classObject->Get(L"SmbiosMinorVersion", 0, value.Renew(), &cimType, nullptr))) {
        return false;
    }
    table.minorVersion = V_UI1(&value.Get());

    if (FAILED(classObject->Get(L"SMBiosData", 0, value.Renew(), &cimType, nullptr))) {
        return false;
    }
    if (V_VT(&value.Get()) != (VT_ARRAY | VT_UI1)) {
        return false;
    }
    return CopyByteArray(V_ARRAY(&value.Get()), table);
}
