#include "sim/wmi/SimInstanceEnum.h"

#include <new>

SimInstanceEnum* SimInstanceEnum::Create(IWbemClassObject* instance)
{
    return new (std::nothrow) SimInstanceEnum(instance);
}

SimInstanceEnum::SimInstanceEnum(IWbemClassObject* instance) : m_instance(instance)
{
    if (m_instance) m_instance->AddRef();
}

SimInstanceEnum::~SimInstanceEnum()
{
    if (m_instance) m_instance->Release();
}

bool SimInstanceEnum::TakeInstance()
{
    return m_instance && InterlockedExchange(&m_taken, 1) == 0;
}

STDMETHODIMP SimInstanceEnum::Reset()
{
    InterlockedExchange(&m_taken, 0);
    return WBEM_S_NO_ERROR;
}

// Everything is at hand, so the timeout never matters. Fewer objects than
// asked for, none included, is WBEM_S_FALSE, as with the real enumerator.
STDMETHODIMP SimInstanceEnum::Next(LONG, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned)
{
    if (!apObjects || !puReturned) return WBEM_E_INVALID_PARAMETER;
    *puReturned = 0;
    if (uCount == 0) return WBEM_S_NO_ERROR;
    if (!TakeInstance()) return WBEM_S_FALSE;
    m_instance->AddRef();
    apObjects[0] = m_instance;
    *puReturned = 1;
    return uCount == 1 ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
}

STDMETHODIMP SimInstanceEnum::Skip(LONG, ULONG nCount)
{
    if (nCount == 0) return WBEM_S_NO_ERROR;
    if (!TakeInstance()) return WBEM_S_FALSE;
    return nCount == 1 ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
}

STDMETHODIMP SimInstanceEnum::NextAsync(ULONG, IWbemObjectSink*)
{
    return WBEM_E_NOT_SUPPORTED;
}
STDMETHODIMP SimInstanceEnum::Clone(IEnumWbemClassObject**)
{
    return WBEM_E_NOT_SUPPORTED;
}
