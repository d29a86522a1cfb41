// Asks WMI for the raw SMBIOS table with the very calls the program makes,
// then reads one property of Win32_OperatingSystem from ROOT\CIMV2, and
// prints what came back. Used to check a Wine prefix's WMI set-up by hand or
// from a script; it is not a unit test.
//
// Exit status: 0 all read; 1 COM or WMI set-up failed; 2 no instance;
// 3 a property failed or had an unexpected type; 4 ROOT\CIMV2 failed;
// 5 simwmi.dll still had live objects after everything was released.

#include <windows.h>
#include <wbemcli.h>

#include <cstdio>

namespace {

enum ExitCode { kOk = 0, kSetupFailed = 1, kNoInstance = 2, kBadProperty = 3, kForwardFailed = 4, kLeak = 5 };

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** put() {
        reset();
        return &m_p;
    }
    void reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

class Bstr {
public:
    explicit Bstr(const wchar_t* text) : m_b(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

class Variant {
public:
    Variant() { VariantInit(&m_v); }
    ~Variant() { VariantClear(&m_v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &m_v; }

private:
    VARIANT m_v;
};

unsigned long Hex(HRESULT hr) { return static_cast<unsigned long>(hr); }

// Which DLL implements an interface: the module holding its vtable.
void PrintImplementingModule(const char* what, IUnknown* object) {
    void* vtable = *reinterpret_cast<void**>(object);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(vtable), &module))
        GetModuleFileNameW(module, path, MAX_PATH);
    std::printf("%s served by: %ls\n", what, path);
}

bool GetVersion(IWbemClassObject* instance, const wchar_t* name) {
    Variant value;
    CIMTYPE type = 0;
    HRESULT hr = instance->Get(name, 0, value.get(), &type, nullptr);
    if (FAILED(hr)) {
        std::printf("%ls: Get failed 0x%08lx\n", name, Hex(hr));
        return false;
    }
    VARIANT* v = value.get();
    std::printf("%ls: %u (vt=0x%04x, cimtype=%ld)\n", name, static_cast<unsigned>(V_UI1(v)), V_VT(v),
                static_cast<long>(type));
    return V_VT(v) == VT_UI1;
}

bool GetTable(IWbemClassObject* instance) {
    Variant value;
    CIMTYPE type = 0;
    HRESULT hr = instance->Get(L"SMBiosData", 0, value.get(), &type, nullptr);
    if (FAILED(hr)) {
        std::printf("SMBiosData: Get failed 0x%08lx\n", Hex(hr));
        return false;
    }
    VARIANT* v = value.get();
    if (V_VT(v) != (VT_ARRAY | VT_UI1)) {
        std::printf("SMBiosData: unexpected vt=0x%04x\n", V_VT(v));
        return false;
    }
    SAFEARRAY* array = V_ARRAY(v);
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const LONG count = upper - lower + 1;
    std::printf("SMBiosData: vt=0x%04x, cimtype=%ld, %ld bytes\n", V_VT(v), static_cast<long>(type), count);

    unsigned char* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&bytes)))) return false;
    for (LONG i = 0; i < count; ++i) {
        if (i % 16 == 0) std::printf("  %04lx:", static_cast<unsigned long>(i));
        std::printf(" %02x", bytes[i]);
        if (i % 16 == 15 || i + 1 == count) std::printf("\n");
    }
    SafeArrayUnaccessData(array);
    return true;
}

int ProbeRawSmbiosTables(IWbemLocator* locator) {
    Bstr ns(L"ROOT\\WMI");
    ComRef<IWbemServices> services;
    HRESULT hr = locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put());
    if (FAILED(hr)) {
        std::printf("ConnectServer ROOT\\WMI failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }
    PrintImplementingModule("ROOT\\WMI", services.get());

    hr = CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) {
        std::printf("CoSetProxyBlanket failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }

    Bstr className(L"MSSMBios_RawSMBiosTables");
    ComRef<IEnumWbemClassObject> instances;
    hr = services->CreateInstanceEnum(className.get(), 0, nullptr, instances.put());
    if (FAILED(hr)) {
        std::printf("CreateInstanceEnum failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }

    ComRef<IWbemClassObject> instance;
    ULONG returned = 0;
    hr = instances->Next(WBEM_INFINITE, 1, instance.put(), &returned);
    std::printf("Next: hr=0x%08lx, returned %lu\n", Hex(hr), returned);
    if (FAILED(hr) || returned == 0) return kNoInstance;

    bool ok = GetVersion(instance.get(), L"SmbiosMajorVersion");
    ok = GetVersion(instance.get(), L"SmbiosMinorVersion") && ok;
    ok = GetTable(instance.get()) && ok;

    ComRef<IWbemClassObject> another;
    returned = 0;
    hr = instances->Next(WBEM_INFINITE, 1, another.put(), &returned);
    std::printf("second Next: hr=0x%08lx, returned %lu\n", Hex(hr), returned);
    return ok ? kOk : kBadProperty;
}

int ProbeOperatingSystem(IWbemLocator* locator) {
    Bstr ns(L"ROOT\\CIMV2");
    ComRef<IWbemServices> services;
    HRESULT hr = locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put());
    if (FAILED(hr)) {
        std::printf("ConnectServer ROOT\\CIMV2 failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    PrintImplementingModule("ROOT\\CIMV2", services.get());
    hr = CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) std::printf("CoSetProxyBlanket ROOT\\CIMV2 failed 0x%08lx (ignored)\n", Hex(hr));

    Bstr className(L"Win32_OperatingSystem");
    ComRef<IEnumWbemClassObject> instances;
    hr = services->CreateInstanceEnum(className.get(), 0, nullptr, instances.put());
    if (FAILED(hr)) {
        std::printf("CreateInstanceEnum Win32_OperatingSystem failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    ComRef<IWbemClassObject> os;
    ULONG returned = 0;
    hr = instances->Next(WBEM_INFINITE, 1, os.put(), &returned);
    if (FAILED(hr) || returned == 0) {
        std::printf("Win32_OperatingSystem: no instance (hr=0x%08lx)\n", Hex(hr));
        return kForwardFailed;
    }
    Variant caption;
    hr = os->Get(L"Caption", 0, caption.get(), nullptr, nullptr);
    if (FAILED(hr) || V_VT(caption.get()) != VT_BSTR) {
        std::printf("Win32_OperatingSystem.Caption: Get failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    std::printf("Win32_OperatingSystem.Caption: %ls\n", V_BSTR(caption.get()));
    return kOk;
}

// Once every reference is gone, simwmi.dll (when it served us) must have no
// live object left.
int CheckNothingLeaked() {
    HMODULE simwmi = GetModuleHandleW(L"simwmi.dll");
    if (!simwmi) {
        std::printf("simwmi.dll: not loaded\n");
        return kOk;
    }
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    auto canUnload =
        reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(simwmi, "DllCanUnloadNow")));
    HRESULT hr = canUnload ? canUnload() : E_FAIL;
    std::printf("simwmi.dll: DllCanUnloadNow=0x%08lx after release\n", Hex(hr));
    return hr == S_OK ? kOk : kLeak;
}

int Probe() {
    int result = kOk;
    {
        ComRef<IWbemLocator> locator;
        HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                      reinterpret_cast<void**>(locator.put()));
        if (FAILED(hr)) {
            std::printf("CoCreateInstance CLSID_WbemLocator failed 0x%08lx\n", Hex(hr));
            return kSetupFailed;
        }
        PrintImplementingModule("locator", locator.get());

        result = ProbeRawSmbiosTables(locator.get());
        int forwarded = ProbeOperatingSystem(locator.get());
        if (result == kOk) result = forwarded;
    }
    int leaked = CheckNothingLeaked();
    return result == kOk ? leaked : result;
}

}  // namespace

int main() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        std::printf("CoInitializeEx failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }
    int result = Probe();
    CoUninitialize();
    std::printf("result: %d\n", result);
    std::fflush(stdout);
    return result;
}
