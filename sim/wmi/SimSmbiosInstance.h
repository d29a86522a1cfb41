/*
 * Wraps one SmbiosTable in a COM object that WMI callers read by property name. Create takes the
 * table by value and the object keeps it for its whole life, so no outside buffer has to outlive
 * it. SimUnknown supplies QueryInterface, AddRef and Release, and also counts the object among
 * those that keep the DLL loaded.
 */
#pragma once

#include <windows.h>
#include <wbemcli.h>

#include "sim/wmi/SimUnknown.h"
#include "sim/wmi/SmbiosTableFile.h"

// The one instance of MSSMBios_RawSMBiosTables. It answers Get for its three
// properties and nothing else; the table is fixed when the object is made.
class SimSmbiosInstance final : public SimUnknown<SimSmbiosInstance, IWbemClassObject> {
public:
    static SimSmbiosInstance* Create(SmbiosTable table);  // reference count 1, or null

    // IWbemClassObject
    STDMETHODIMP Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType, LONG* plFlavor) override;

    // IWbemClassObject is abstract, so Create could not make an object if one of these overrides
    // were dropped.
    STDMETHODIMP GetQualifierSet(IWbemQualifierSet**) override;
    STDMETHODIMP Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override;
    STDMETHODIMP Delete(LPCWSTR) override;
    STDMETHODIMP GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override;
    STDMETHODIMP BeginEnumeration(LONG) override;
    STDMETHODIMP Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override;
    STDMETHODIMP EndEnumeration() override;
    STDMETHODIMP GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override;
    STDMETHODIMP Clone(IWbemClassObject**) override;
    STDMETHODIMP GetObjectText(LONG, BSTR*) override;
    STDMETHODIMP SpawnDerivedClass(LONG, IWbemClassObject**) override;
    STDMETHODIMP SpawnInstance(LONG, IWbemClassObject**) override;
    STDMETHODIMP CompareTo(LONG, IWbemClassObject*) override;
    STDMETHODIMP GetPropertyOrigin(LPCWSTR, BSTR*) override;
    STDMETHODIMP InheritsFrom(LPCWSTR) override;
    STDMETHODIMP GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override;
    STDMETHODIMP PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override;
    STDMETHODIMP DeleteMethod(LPCWSTR) override;
    STDMETHODIMP BeginMethodEnumeration(LONG) override;
    STDMETHODIMP NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override;
    STDMETHODIMP EndMethodEnumeration() override;
    STDMETHODIMP GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override;
    STDMETHODIMP GetMethodOrigin(LPCWSTR, BSTR*) override;

private:
    explicit SimSmbiosInstance(SmbiosTable table);
    ~SimSmbiosInstance() = default;
    // Release in the base deletes through a SimSmbiosInstance pointer, so it needs this access to
    // the private destructor, and the destructor need not be virtual.
    friend SimUnknown;

    // Being const, the table can be read by overlapping Get calls without a lock.
    const SmbiosTable m_table;
};
