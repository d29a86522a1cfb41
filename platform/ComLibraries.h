#pragma once

#include <objbase.h>
#include <oleauto.h>

#include <cstdint>

#include "winlib/ScopedHandle.h"

// COM's and Automation's entry points, from ole32 and oleaut32 loaded when
// this object is made and released when it goes. The program reads through
// COM once, at start-up; imported, the two libraries (and combase and rpcrt4
// behind them) would stay mapped, their written pages resident, for the
// whole run. The owners below call through the object they are given.
class CComLibraries {
public:
    CComLibraries();
    CComLibraries(const CComLibraries&) = delete;
    CComLibraries& operator=(const CComLibraries&) = delete;

    // True when both libraries were loaded with every entry point below.
    bool IsComplete() const { return m_complete; }

    decltype(&::CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&::CoUninitialize) CoUninitialize = nullptr;
    decltype(&::CoCreateInstance) CoCreateInstance = nullptr;
    decltype(&::CoSetProxyBlanket) CoSetProxyBlanket = nullptr;
    decltype(&::SysAllocString) SysAllocString = nullptr;
    decltype(&::SysFreeString) SysFreeString = nullptr;
    decltype(&::VariantInit) VariantInit = nullptr;
    decltype(&::VariantClear) VariantClear = nullptr;
    decltype(&::SafeArrayGetDim) SafeArrayGetDim = nullptr;
    decltype(&::SafeArrayGetElemsize) SafeArrayGetElemsize = nullptr;
    decltype(&::SafeArrayGetLBound) SafeArrayGetLBound = nullptr;
    decltype(&::SafeArrayGetUBound) SafeArrayGetUBound = nullptr;
    decltype(&::SafeArrayAccessData) SafeArrayAccessData = nullptr;
    decltype(&::SafeArrayUnaccessData) SafeArrayUnaccessData = nullptr;

private:
    // Loaded in this order and, as members, freed in the reverse one.
    CModuleHandle m_ole32;
    CModuleHandle m_oleaut32;
    bool m_complete = false;
};

// COM for this thread while the object lives. An "already initialised in
// this apartment" answer is a success and is balanced too.
class CComApartment {
public:
    CComApartment(const CComLibraries& com, DWORD model);
    ~CComApartment();
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

    bool IsInitialised() const { return SUCCEEDED(m_result); }
    // What CoInitializeEx answered.
    HRESULT Result() const { return m_result; }

private:
    const CComLibraries& m_com;
    HRESULT m_result;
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

// How many bytes the array holds. False unless it has exactly one dimension
// of 1-byte elements, whatever its variant type claimed, and when the bounds
// cannot be read or the count does not fit 32 bits.
bool GetByteCount(const CComLibraries& com, SAFEARRAY* array, std::uint32_t& count);

// The array's data, locked in place while the object lives.
class CSafeArrayData {
public:
    CSafeArrayData(const CComLibraries& com, SAFEARRAY* array);
    ~CSafeArrayData();
    CSafeArrayData(const CSafeArrayData&) = delete;
    CSafeArrayData& operator=(const CSafeArrayData&) = delete;

    // False when the data could not be locked; then there is none.
    bool IsLocked() const { return m_locked; }
    const void* Get() const { return m_data; }

private:
    const CComLibraries& m_com;
    SAFEARRAY* m_array;
    void* m_data = nullptr;
    bool m_locked;
};
