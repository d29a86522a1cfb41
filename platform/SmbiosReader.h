#pragma once

#include <objbase.h>

#include "platform/RawSmbiosTable.h"

// Fills the caller's empty table from the first MSSMBios_RawSMBiosTables
// instance in ROOT\WMI. True when the table bytes were copied; on false the
// table stays empty, though the versions may already have been filled.
bool ReadRawSmbiosTable(RawSmbiosTable& table);

// How the WMI locator is created. When null (the default), by the system's
// CoCreateInstance; tests point it at a function handing out a locator of
// their own.
using CoCreateInstanceFunc = HRESULT(STDAPICALLTYPE*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
extern CoCreateInstanceFunc g_coCreateInstance;
