#include "platform/SmbiosReader.h"

#include <wbemidl.h>

#include <cstring>
#include <new>
#include <windows.h>

#include "platform/ComInterface.h"
#include "platform/ComLibraries.h"

CoCreateInstanceFunc g_coCreateInstance = nullptr;

namespace {

// Copies every byte of a one-dimensional byte array, from the start of its
// data. The table is filled only when the whole copy worked.
bool CopyByteArray(const CComLibraries& com, SAFEARRAY* array, RawSmbiosTable& table)
{
    std::uint32_t count = 0;
    if (!GetByteCount(com, array, count)) {
        return false;
    }

    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[count]);
    if (!buffer) {
        return false;
    }
    {
        const CSafeArrayData source(com, array);
        if (!source.IsLocked()) {
            return false;
        }
        if (count != 0) {
            std::memcpy(buffer.get(), source.Get(), count);
        }
    }

    table.data = std::move(buffer);
    table.length = count;
    return true;
}

}  // namespace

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
    // A name that could not be allocated is no name: WMI handed a null one
    // may crash instead of refusing it (under Wine it did).
    if (!wmiNamespace.Get() || FAILED(locator->ConnectServer(wmiNamespace.Get(), nullptr, nullptr, nullptr, 0, nullptr,
                                                             nullptr, services.Receive()))) {
        return false;
    }

    // Security for this proxy alone: CoInitializeSecurity would fix it for
    // the whole process, once and for good.
    if (FAILED(com.CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                     RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return false;
    }

    const CBstr className(com, L"MSSMBios_RawSMBiosTables");
    if (!className.Get() || FAILED(services->CreateInstanceEnum(className.Get(), 0, nullptr, enumerator.Receive()))) {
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
