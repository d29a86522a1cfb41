#!/bin/sh
# Makes simwmi.dll the WBEM locator of a Wine prefix.
#
#   register.sh PREFIX DLL_WINDOWS_PATH [32|64]
#   e.g. register.sh /tmp/pfx 'C:\tavrin-sim\simwmi.dll' 32
#
# The last argument is the registry view of the programs that will use it
# (the word size of the DLL); 64 when left out.
# Run it after the prefix has been created or updated: wineboot's prefix
# update registers Wine's own wbemprox.dll again. Safe to run repeatedly.
# Waits until the prefix's wineserver has written the registry to disk, so
# it must not be run while a program is still running in that prefix.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 PREFIX DLL_WINDOWS_PATH [32|64]" >&2
    exit 2
fi
prefix=$1
dll=$2
view=${3:-64}
wine=${TAVRIN_WINE:-/usr/lib/wine/wine64}
wineserver=${TAVRIN_WINESERVER:-/usr/lib/wine/wineserver}
key='HKLM\Software\Classes\CLSID\{4590f811-1d3a-11d0-891f-00aa004b2e24}\InprocServer32'
# The 64-bit reg.exe told the view: the 32-bit one would be a 32-bit
# program, which is slow to start where it runs under an emulator.
case $view in
    32|64) ;;
    *) echo "$0: the view is 32 or 64, not $view" >&2; exit 2 ;;
esac

export WINEPREFIX="$prefix"
export WINEDEBUG=${WINEDEBUG:--all}

# A wineboot still busy with the prefix would otherwise register wbemprox.dll
# again after us.
if ! timeout 60 "$wineserver" -w; then
    echo "$0: $prefix is still in use after 60 s" >&2
    exit 1
fi

timeout 120 "$wine" reg add "$key" /ve /t REG_SZ /d "$dll" /f "/reg:$view" >/dev/null
timeout 120 "$wine" reg add "$key" /v ThreadingModel /t REG_SZ /d Both /f "/reg:$view" >/dev/null

if ! timeout 60 "$wineserver" -w; then
    echo "$0: wineserver of $prefix did not finish within 60 s" >&2
    exit 1
fi
