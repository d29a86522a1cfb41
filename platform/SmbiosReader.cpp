#include "platform/SmbiosReader.h"

#include <wbemidl.h>

#include <cstring>
#include <new>
#include <windows.h>

#include "platform/ComInterface.h"

CoCreateInstanceFunc g_coCreateInstance = nullptr;

namespace {

// COM's and Automation's entry points, from ole32 and oleaut32 loaded for
// the one read and released after it. The read happens once, at start-up;
// imported, the two libraries (and combase and rpcrt4 behind them) would
// stay mapped, their written pages resident, for the whole run.
class CComLibraries {
public:
    CComLibraries() : m_ole32(LoadLibraryA("ole32.dll")), m_oleaut32(LoadLibraryA("oleaut32.dll"))
    {
        m_complete = Find(m_ole32, "CoInitializeEx", CoInitializeEx) &&
                     Find(m_ole32, "CoUninitialize", CoUninitialize) &&
                     Find(m_ole32, "CoCreateInstance", CoCreateInstance) &&
                     Find(m_ole32, "CoSetProxyBlanket", CoSetProxyBlanket) &&
                     Find(m_oleaut32, "SysAllocString", SysAllocString) &&
                     Find(m_oleaut32, "SysFreeString", SysFreeString) &&
                     Find(m_oleaut32, "VariantInit", VariantInit) && Find(m_oleaut32, "VariantClear", VariantClear) &&
                     Find(m_oleaut32, "SafeArrayGetLBound", SafeArrayGetLBound) &&
                     Find(m_oleaut32, "SafeArrayGetUBound", SafeArrayGetUBound) &&
                     Find(m_oleaut32, "SafeArrayAccessData", SafeArrayAccessData) &&
                     Find(m_oleaut32, "SafeArrayUnaccessData", SafeArrayUnaccessData);
    }
    ~CComLibraries()
    {
        if (m_oleaut32) {
            FreeLibrary(m_oleaut32);
        }
        if (m_ole32) {
            FreeLibrary(m_ole32);
        }
    }
    CComLibraries(const CComLibraries&) = delete;
    CComLibraries& operator=(const CComLibraries&) = delete;

    bool IsComplete() const { return m_complete; }

    decltype(&::CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&::CoUninitialize) CoUninitialize = nullptr;
    decltype(&::CoCreateInstance) CoCreateInstance = nullptr;
    decltype(&::CoSetProxyBlanket) CoSetProxyBlanket = nullptr;
    decltype(&::SysAllocString) SysAllocString = nullptr;
    decltype(&::SysFreeString) SysFreeString = nullptr;
    decltype(&::VariantInit) VariantInit = nullptr;
    decltype(&::VariantClear) VariantClear = nullptr;
    decltype(&::SafeArrayGetLBound) SafeArrayGetLBound = nullptr;
    decltype(&::SafeArrayGetUBound) SafeArrayGetUBound = nullptr;
    decltype(&::SafeArrayAccessData) SafeArrayAccessData = nullptr;
    decltype(&::SafeArrayUnaccessData) SafeArrayUnaccessData = nullptr;

private:
    template <typename F>
    static bool Find(HMODULE module, const char* name, F& function)
    {
        FARPROC found = module ? GetProcAddress(module, name) : nullptr;
        static_assert(sizeof function == sizeof found, "a function pointer is a code address");
        std::memcpy(&function, &found, sizeof function);
        return function != nullptr;
    }

    HMODULE m_ole32;
    HMODULE m_oleaut32;
    bool m_complete = false;
};

// COM for this thread, for the length of one retrieval. An "already
// initialised in this apartment" answer is a success and is balanced too.
class CComApartment {
public:
    CComApartment(const CComLibraries& com, DWORD model)
        : m_com(com), m_initialised(SUCCEEDED(com.CoInitializeEx(nullptr, model)))
    {
    }
    ~CComApartment()
    {
        if (m_initialised) {
            m_com.CoUninitialize();
        }
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

    bool IsInitialised() const { return m_initialised; }

private:
    const CComLibraries& m_com;
    bool m_initialised;
};

class CBstr {
public:
    CBstr(const CComLibraries& com, const wchar_t* text) : m_com(com), m_bstr(com.SysAllocString(text)) {}
    ~CBstr() { m_com.SysFreeString(m_bstr); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const { return m_bstr; }

private:
    const CComLibraries& m_com;
    BSTR m_bstr;
};

class CVariant {
public:
    explicit CVariant(const CComLibraries& com) : m_com(com) { m_com.VariantInit(&m_value); }
    ~CVariant() { m_com.VariantClear(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    // A fresh, empty VARIANT for the next property read.
    VARIANT* Renew()
    {
        m_com.VariantClear(&m_value);
        m_com.VariantInit(&m_value);
        return &m_value;
    }

    const VARIANT& Get() const { return m_value; }

private:
    const CComLibraries& m_com;
    VARIANT m_value;
};

// Copies every element of the array's first dimension, from the start of
// its data. The table is filled only when the whole copy worked.
bool CopyByteArray(const CComLibraries& com, SAFEARRAY* array, RawSmbiosTable& table)
{
    if (array == nullptr) {
        return false;
    }
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(com.SafeArrayGetLBound(array, 1, &lower)) || FAILED(com.SafeArrayGetUBound(array, 1, &upper))) {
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
    if (FAILED(com.SafeArrayAccessData(array, &source))) {
        return false;
    }
    if (count != 0) {
        std::memcpy(buffer.get(), source, count);
    }
    com.SafeArrayUnaccessData(array);

    table.data = std::move(buffer);
    table.length = count;
    return true;
}

} // namespace

bool ReadRawSmbiosTable(RawSmbiosTable& table)
{
    // Declared first, so released last: after COM has been uninitialised.
    const CComLibraries com;
    if (!com.IsComplete()) {
        return false;
    }
    // The multithreaded apartment on the thread that later makes every
    // window is harmless: it lasts for this read only, before any window.
    CComApartment apartment(com, COINIT_MULTITHREADED);
    if (!apartment.IsInitialised()) {
        return false;
    }

    // Destroyed in reverse: the value is cleared, then the class object,
    // enumerator, services and locator are released, and COM goes last.
    CComInterface<IWbemLocator> locator;
    CComInterface<IWbemServices> services;
    CComInterface<IEnumWbemClassObject> enumerator;
    CComInterface<IWbemClassObject> classObject;
    CVariant value(com);

    const CoCreateInstanceFunc createInstance = g_coCreateInstance ? g_coCreateInstance : com.CoCreateInstance;
    if (FAILED(createInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.Receive())))) {
        return false;
    }

    const CBstr wmiNamespace(com, L"ROOT\\WMI");
    if (FAILED(locator->ConnectServer(wmiNamespace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.Receive()))) {
        return false;
    }

    // Security for this proxy alone: CoInitializeSecurity would fix it for
    // the whole process, once and for good.
    if (FAILED(com.CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return false;
    }

    const CBstr className(com, L"MSSMBios_RawSMBiosTables");
    if (FAILED(services->CreateInstanceEnum(className.Get(), 0, nullptr, enumerator.Receive()))) {
        return false;
    }

    // Only the first instance is ever read; WMI may take its time.
    ULONG returned = 0;
    const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, classObject.Receive(), &returned);
    if (FAILED(next) || returned == 0 || !classObject) {
        return false;
    }

    // Nothing here reads the versions, but they belong to the record, and a
    // provider that cannot deliver them is not trusted with the table.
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
    return CopyByteArray(com, V_ARRAY(&value.Get()), table);
}
