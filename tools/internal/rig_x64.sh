#!/usr/bin/env bash
# Runs one x86_64 test program of the rig on a notebook of its own: a copy
# of the i686 notebook whose program, bridge stand-in, WMI provider
# (registered for 64-bit programs), fault launcher and library and the
# probe are the x86_64 build's. For what needs the x86_64 program (the fault injector
# reaches its first instruction; the 32-bit program under qemu only its
# first window). Runs inside tools/test_wine.sh (its namespace and
# RIG_NOTEBOOK_TEMPLATE) or tools/fault_sweep.sh.
#
#   bash tools/internal/rig_x64.sh BUILD_I686 BUILD_X64 NAME PROGRAM.exe [ARGUMENT...]
#
# PROGRAM is in BUILD_X64/wintests; NAME names its log as in rig_own.sh.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "$1") x64=$(readlink -f "$2") name=$3 program=$4
shift 4
source tools/internal/rig.sh
rig_init
fail() {
  echo "rig_x64: $1"
  exit 1
}
for f in bin/Tavrin.exe bin/fault_launch.exe bin/fault_inject.dll bin/rig_probe.dll sim/fwrelay/fwrelay_dll.dll sim/wmi/simwmi.dll \
  "wintests/$program"; do
  [[ -f $x64/$f ]] || fail "no $x64/$f (build the x64 preset)"
done
rig_make_prefix "$build" || fail "the notebook could not be set up"
c=$RIG_PREFIX/drive_c
cp "$x64/bin/Tavrin.exe" "$c/tavrin-app/"
cp "$x64/sim/fwrelay/fwrelay_dll.dll" "$c/tavrin-sim/fwrelay/"
cp "$x64/bin/fault_launch.exe" "$x64/bin/fault_inject.dll" "$x64/bin/rig_probe.dll" "$c/tavrin-sim/"
mkdir -p "$c/tavrin-sim/x64"
cp "$x64/sim/wmi/simwmi.dll" "$c/tavrin-sim/x64/"
# 64-bit programs ask the 64-bit view for the WMI locator.
bash sim/wmi/register.sh "$RIG_PREFIX" 'C:\tavrin-sim\x64\simwmi.dll' 64 >/dev/null ||
  fail "the 64-bit WMI provider could not be registered"
# A program's unhandled exception ends it with the exception's code rather
# than starting Wine's debugger, which holds the crashed process: the fault
# sweep tells a crash from a hang by that code.
WINEPREFIX=$RIG_PREFIX WINEDEBUG=-all DISPLAY= timeout 120 "$RIG_WINE" reg add \
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 &&
  WINEPREFIX=$RIG_PREFIX timeout 60 "$RIG_WINESERVER" -w || fail "the debugger could not be turned off"
rig_open_desktop || fail "the desktop did not come up"
mkdir -p "$c/tavrin-artefacts"
RIG_PREFIX=$RIG_PREFIX RIG_DISPLAY=$RIG_DISPLAY RIG_RUN_NAME=$name \
  bash tools/internal/rig_run.sh "$x64/wintests/$program" "$@"
