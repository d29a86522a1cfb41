/*
 * Looks up the COM and Automation functions used here in ole32.dll and oleaut32.dll at run time,
 * and ties apartment entry and array access to object lifetimes. The apartment, the byte count and
 * the data lock all call through one CComLibraries without testing its pointers, so every lookup
 * must have succeeded before any of them is used.
 */
#include "platform/ComLibraries.h"

#include <cstring>

namespace {

template <typename F> bool Find(const CModuleHandle& module, const char* name, F& function)
{
    FARPROC found = module.IsEmpty() ? nullptr : GetProcAddress(module.Get(), name);
    static_assert(sizeof function == sizeof found, "a function pointer is a code address");
    // Copying the bits gives the pointer its own type without a function pointer cast; a failed
    // lookup stores null.
    std::memcpy(&function, &found, sizeof function);
    return function != nullptr;
}

}  // namespace

CComLibraries::CComLibraries() : m_ole32(LoadLibraryA("ole32.dll")), m_oleaut32(LoadLibraryA("oleaut32.dll"))
{
    // The chain stops at the first name not found, so the pointers after it are not looked up.
    m_complete =
        Find(m_ole32, "CoInitializeEx", CoInitializeEx) && Find(m_ole32, "CoUninitialize", CoUninitialize) &&
        Find(m_ole32, "CoCreateInstance", CoCreateInstance) && Find(m_ole32, "CoSetProxyBlanket", CoSetProxyBlanket) &&
        Find(m_oleaut32, "SysAllocString", SysAllocString) && Find(m_oleaut32, "SysFreeString", SysFreeString) &&
        Find(m_oleaut32, "VariantInit", VariantInit) && Find(m_oleaut32, "VariantClear", VariantClear) &&
        Find(m_oleaut32, "SafeArrayGetDim", SafeArrayGetDim) &&
        Find(m_oleaut32, "SafeArrayGetElemsize", SafeArrayGetElemsize) &&
        Find(m_oleaut32, "SafeArrayGetLBound", SafeArrayGetLBound) &&
        Find(m_oleaut32, "SafeArrayGetUBound", SafeArrayGetUBound) &&
        Find(m_oleaut32, "SafeArrayAccessData", SafeArrayAccessData) &&
        Find(m_oleaut32, "SafeArrayUnaccessData", SafeArrayUnaccessData);
}

CComApartment::CComApartment(const CComLibraries& com, DWORD model)
    : m_com(com), m_result(com.CoInitializeEx(nullptr, model))
{}

CComApartment::~CComApartment()
{
    // COM wants one CoUninitialize per successful CoInitializeEx, S_FALSE included, and none after
    // a failure.
    if (IsInitialised()) {
        m_com.CoUninitialize();
    }
}

bool GetByteCount(const CComLibraries& com, SAFEARRAY* array, std::uint32_t& count)
{
    if (array == nullptr) {
        return false;
    }
    // The first dimension's count is the byte count only for this shape; any
    // other would let a copy of that many bytes read past the data.
    if (com.SafeArrayGetDim(array) != 1 || com.SafeArrayGetElemsize(array) != 1) {
        return false;
    }
    LONG lower = 0;
    LONG upper = 0;
    if (FAILED(com.SafeArrayGetLBound(array, 1, &lower)) || FAILED(com.SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    // Both bounds are inclusive: 0 and 9 give 10, and an empty array's 0 and -1 give 0. Widening
    // first keeps the subtraction from overflowing LONG.
    const long long elements = static_cast<long long>(upper) - lower + 1;
    if (elements < 0 || elements > 0xFFFFFFFFLL) {
        return false;
    }
    count = static_cast<std::uint32_t>(elements);
    return true;
}

CSafeArrayData::CSafeArrayData(const CComLibraries& com, SAFEARRAY* array)
    : m_com(com), m_array(array), m_locked(SUCCEEDED(com.SafeArrayAccessData(array, &m_data)))
{}

CSafeArrayData::~CSafeArrayData()
{
    // A locked array cannot be destroyed, so this object must end before its array is freed.
    if (m_locked) {
        m_com.SafeArrayUnaccessData(m_array);
    }
}
