#pragma once

#include <windows.h>
#include <wbemcli.h>

#include "sim/wmi/SimUnknown.h"

// Enumerates zero or one instance, decided when the enumerator is made.
class SimInstanceEnum final : public SimUnknown<SimInstanceEnum, IEnumWbemClassObject> {
public:
    // Holds its own reference to instance (which may be null: no instances).
    // Reference count 1, or null when out of memory.
    static SimInstanceEnum* Create(IWbemClassObject* instance);

    // IEnumWbemClassObject
    STDMETHODIMP Reset() override;
    STDMETHODIMP Next(LONG lTimeout, ULONG uCount, IWbemClassObject** apObjects, ULONG* puReturned) override;
    STDMETHODIMP NextAsync(ULONG, IWbemObjectSink*) override;
    STDMETHODIMP Clone(IEnumWbemClassObject**) override;
    STDMETHODIMP Skip(LONG lTimeout, ULONG nCount) override;

private:
    explicit SimInstanceEnum(IWbemClassObject* instance);
    ~SimInstanceEnum();
    friend SimUnknown;

    bool TakeInstance();  // true once per pass, if there is an instance

    IWbemClassObject* const m_instance;
    volatile LONG m_taken = 0;
};
