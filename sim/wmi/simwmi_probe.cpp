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

#include <cstdint>
#include <cstdio>

#include "platform/ComInterface.h"
#include "platform/ComLibraries.h"

namespace {

enum ExitCode { kOk = 0, kSetupFailed = 1, kNoInstance = 2, kBadProperty = 3, kForwardFailed = 4, kLeak = 5 };

unsigned long Hex(HRESULT hr)
{
    // The format %08lx wants an unsigned long, and the cast keeps the bits: E_NOINTERFACE prints
    // as 0x80004002.
    return static_cast<unsigned long>(hr);
}

// Which DLL implements an interface: the module holding its vtable.
void PrintImplementingModule(const char* what, IUnknown* object)
{
    // A COM object starts with its vtable pointer, and the vtable lies inside the module that
    // implements it. The lookup takes that address in place of a name and leaves the module's
    // reference count alone, so there is nothing to free and the DLL is not pinned. If the lookup
    // fails, the path stays "?".
    void* vtable = *reinterpret_cast<void**>(object);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(vtable), &module))
        GetModuleFileNameW(module, path, MAX_PATH);
    std::printf("%s served by: %ls\n", what, path);
}

bool GetVersion(const CComLibraries& com, IWbemClassObject* instance, const wchar_t* name)
{
    CVariant value(com);
    CIMTYPE type = 0;
    HRESULT hr = instance->Get(name, 0, value.Renew(), &type, nullptr);
    if (FAILED(hr)) {
        std::printf("%ls: Get failed 0x%08lx\n", name, Hex(hr));
        return false;
    }
    const VARIANT* v = &value.Get();
    // The type is printed beside the value because it is only checked afterwards. With a type
    // other than VT_UI1 the number is just the first byte of the variant's data, and the printed
    // vt shows why the check failed.
    std::printf("%ls: %u (vt=0x%04x, cimtype=%ld)\n", name, static_cast<unsigned>(V_UI1(v)), V_VT(v),
                static_cast<long>(type));
    return V_VT(v) == VT_UI1;
}

bool GetTable(const CComLibraries& com, IWbemClassObject* instance)
{
    CVariant value(com);
    CIMTYPE type = 0;
    HRESULT hr = instance->Get(L"SMBiosData", 0, value.Renew(), &type, nullptr);
    if (FAILED(hr)) {
        std::printf("SMBiosData: Get failed 0x%08lx\n", Hex(hr));
        return false;
    }
    const VARIANT* v = &value.Get();
    // V_ARRAY is only meaningful once the type says the variant holds an array, so this test must
    // come first. A property without a value (VT_NULL) also ends here.
    if (V_VT(v) != (VT_ARRAY | VT_UI1)) {
        std::printf("SMBiosData: unexpected vt=0x%04x\n", V_VT(v));
        return false;
    }
    SAFEARRAY* array = V_ARRAY(v);
    std::uint32_t count = 0;
    if (!GetByteCount(com, array, count)) {
        std::printf("SMBiosData: vt=0x%04x, cimtype=%ld, not one dimension of bytes or bounds unreadable\n", V_VT(v),
                    static_cast<long>(type));
        return false;
    }
    std::printf("SMBiosData: vt=0x%04x, cimtype=%ld, %lu bytes\n", V_VT(v), static_cast<long>(type),
                static_cast<unsigned long>(count));

    // Declared after value, so it is destroyed first and lets go of the array before the variant
    // that owns it is cleared.
    const CSafeArrayData data(com, array);
    if (!data.IsLocked()) return false;
    const auto* bytes = static_cast<const unsigned char*>(data.Get());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i % 16 == 0) std::printf("  %04lx:", static_cast<unsigned long>(i));
        std::printf(" %02x", bytes[i]);
        // A row ends after 16 bytes or at the last byte: 20 bytes give a row at 0000 with 16 and
        // one at 0010 with 4. An empty table prints no rows and still counts as read.
        if (i % 16 == 15 || i + 1 == count) std::printf("\n");
    }
    return true;
}

int ProbeRawSmbiosTables(const CComLibraries& com, IWbemLocator* locator)
{
    CBstr ns(com, L"ROOT\\WMI");
    CComInterface<IWbemServices> services;
    HRESULT hr = locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Receive());
    if (FAILED(hr)) {
        std::printf("ConnectServer ROOT\\WMI failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }
    PrintImplementingModule("ROOT\\WMI", services.Get());

    // The security settings belong to this proxy, so they are set before the first call through
    // services. A failure ends the probe here, while ProbeOperatingSystem only reports it.
    hr = com.CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) {
        std::printf("CoSetProxyBlanket failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }

    CBstr className(com, L"MSSMBios_RawSMBiosTables");
    CComInterface<IEnumWbemClassObject> instances;
    hr = services->CreateInstanceEnum(className.Get(), 0, nullptr, instances.Receive());
    if (FAILED(hr)) {
        std::printf("CreateInstanceEnum failed 0x%08lx\n", Hex(hr));
        return kSetupFailed;
    }

    CComInterface<IWbemClassObject> instance;
    ULONG returned = 0;
    hr = instances->Next(WBEM_INFINITE, 1, instance.Receive(), &returned);
    std::printf("Next: hr=0x%08lx, returned %lu\n", Hex(hr), returned);
    // Next reports the end of the enumeration with a success code, so an empty result shows only
    // in returned.
    if (FAILED(hr) || returned == 0) return kNoInstance;

    bool ok = GetVersion(com, instance.Get(), L"SmbiosMajorVersion");
    // The call stands to the left of && so that it still runs, and prints its line, after an
    // earlier property has failed.
    ok = GetVersion(com, instance.Get(), L"SmbiosMinorVersion") && ok;
    ok = GetTable(com, instance.Get()) && ok;

    CComInterface<IWbemClassObject> another;
    returned = 0;
    // Uses a second holder, so the first instance stays referenced. The outcome is only printed
    // and does not affect the exit status.
    hr = instances->Next(WBEM_INFINITE, 1, another.Receive(), &returned);
    std::printf("second Next: hr=0x%08lx, returned %lu\n", Hex(hr), returned);
    return ok ? kOk : kBadProperty;
}

int ProbeOperatingSystem(const CComLibraries& com, IWbemLocator* locator)
{
    CBstr ns(com, L"ROOT\\CIMV2");
    CComInterface<IWbemServices> services;
    HRESULT hr = locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Receive());
    if (FAILED(hr)) {
        std::printf("ConnectServer ROOT\\CIMV2 failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    PrintImplementingModule("ROOT\\CIMV2", services.Get());
    hr = com.CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr)) std::printf("CoSetProxyBlanket ROOT\\CIMV2 failed 0x%08lx (ignored)\n", Hex(hr));

    CBstr className(com, L"Win32_OperatingSystem");
    CComInterface<IEnumWbemClassObject> instances;
    hr = services->CreateInstanceEnum(className.Get(), 0, nullptr, instances.Receive());
    if (FAILED(hr)) {
        std::printf("CreateInstanceEnum Win32_OperatingSystem failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    CComInterface<IWbemClassObject> os;
    ULONG returned = 0;
    hr = instances->Next(WBEM_INFINITE, 1, os.Receive(), &returned);
    if (FAILED(hr) || returned == 0) {
        std::printf("Win32_OperatingSystem: no instance (hr=0x%08lx)\n", Hex(hr));
        return kForwardFailed;
    }
    CVariant caption(com);
    hr = os->Get(L"Caption", 0, caption.Renew(), nullptr, nullptr);
    // Get can succeed with VT_NULL for a property without a value, and the %ls below needs a
    // string, so the type is checked as well.
    if (FAILED(hr) || V_VT(&caption.Get()) != VT_BSTR) {
        std::printf("Win32_OperatingSystem.Caption: Get failed 0x%08lx\n", Hex(hr));
        return kForwardFailed;
    }
    std::printf("Win32_OperatingSystem.Caption: %ls\n", V_BSTR(&caption.Get()));
    return kOk;
}

// Once every reference is gone, simwmi.dll (when it served us) must have no
// live object left.
int CheckNothingLeaked()
{
    // GetModuleHandleW neither loads the DLL nor adds a reference, so asking does not change what
    // is measured. A DLL that is not loaded counts as success.
    HMODULE simwmi = GetModuleHandleW(L"simwmi.dll");
    if (!simwmi) {
        std::printf("simwmi.dll: not loaded\n");
        return kOk;
    }
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(simwmi, "DllCanUnloadNow")));
    // A missing export becomes E_FAIL and so ends as kLeak, just as S_FALSE does.
    HRESULT hr = canUnload ? canUnload() : E_FAIL;
    std::printf("simwmi.dll: DllCanUnloadNow=0x%08lx after release\n", Hex(hr));
    return hr == S_OK ? kOk : kLeak;
}

int Probe(const CComLibraries& com)
{
    int result = kOk;
    {
        // The inner block releases the locator before CheckNothingLeaked runs; a locator still
        // held would itself count as a live object. The services, enumerators and instances are
        // already gone, since they are local to the two probe functions.
        CComInterface<IWbemLocator> locator;
        HRESULT hr = com.CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                          reinterpret_cast<void**>(locator.Receive()));
        if (FAILED(hr)) {
            std::printf("CoCreateInstance CLSID_WbemLocator failed 0x%08lx\n", Hex(hr));
            return kSetupFailed;
        }
        PrintImplementingModule("locator", locator.Get());

        result = ProbeRawSmbiosTables(com, locator.Get());
        int forwarded = ProbeOperatingSystem(com, locator.Get());
        // Both probes run whatever the first one returns, but the first failure wins: 3 followed
        // by 4 gives 3. A leak is reported as the result only when both succeeded.
        if (result == kOk) result = forwarded;
    }
    int leaked = CheckNothingLeaked();
    return result == kOk ? leaked : result;
}

}  // namespace

int main()
{
    // Unbuffered: a probe whose wineserver stops it midway still shows how far
    // it got, where a buffer into a file would lose every line.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int result = kSetupFailed;
    {
        // COM through the program's own helpers, loaded as the program loads it.
        const CComLibraries com;
        if (!com.IsComplete()) {
            std::printf("ole32.dll or oleaut32.dll could not be loaded with every entry point\n");
            return kSetupFailed;
        }
        // Built on com and declared after it, so the apartment is torn down while com still
        // exists.
        CComApartment apartment(com, COINIT_MULTITHREADED);
        if (!apartment.IsInitialised()) {
            std::printf("CoInitializeEx failed 0x%08lx\n", Hex(apartment.Result()));
            return kSetupFailed;
        }
        // Probe makes its leak check while the apartment is still open. Closing the last apartment
        // can unload in-process servers, and simwmi.dll might then no longer be there to ask.
        result = Probe(com);
    }
    // Printed after the block has closed COM, so this line also shows that the teardown came
    // through. The early returns above skip it.
    std::printf("result: %d\n", result);
    std::fflush(stdout);
    return result;
}
