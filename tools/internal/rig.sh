#!/usr/bin/env bash
# The simulated notebook under Wine, as a library of shell functions:
#   source tools/internal/rig.sh
#   rig_init; rig_make_prefix BUILD_I686; rig_open_desktop; rig_wine PROGRAM ...
# The shipped program is 32-bit: whatever runs Wine here must run inside
# tools/internal/i386.sh, which makes 32-bit Wine work without touching the machine.
# Everything started here is stopped by rig_cleanup (installed as an EXIT
# trap): Xvfb by its own process id, Wine by `wineserver -k` on our own prefix.

RIG_WINE=${RIG_WINE:-/usr/lib/wine/wine64}
RIG_WINESERVER=${RIG_WINESERVER:-/usr/lib/wine/wineserver}
RIG_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
RIG_DESKTOP=tavrin

rig_log() { echo "rig: $*" >&2; }

rig_init() {
  RIG_DIR=$(mktemp -d /tmp/tavrin-rig.XXXXXX)
  RIG_PREFIX=$RIG_DIR/prefix
  RIG_XVFB_PID=
  trap rig_cleanup EXIT
  trap 'exit 130' INT TERM
}

rig_cleanup() {
  local rc=$?
  local p
  for p in "${RIG_PREFIX:-}" "${RIG_NOTEBOOK_TEMPLATE:-}" "${RIG_TEMPLATE:-}"; do
    # Only the prefixes made here: a template handed down belongs to its maker.
    [[ -n $p && -n ${RIG_DIR:-} && $p == "$RIG_DIR"/* ]] && rig_end_server "$p"
  done
  if [[ -n ${RIG_XVFB_PID:-} ]]; then
    kill "$RIG_XVFB_PID" 2>/dev/null || true
    wait "$RIG_XVFB_PID" 2>/dev/null || true
    RIG_XVFB_PID=
  fi
  if [[ -n ${RIG_DIR:-} && -z ${RIG_KEEP:-} ]]; then
    rm -rf "$RIG_DIR"
  fi
  return $rc
}

# Ends the wineserver of a prefix, if one runs, before the prefix is removed:
# a server outliving its folder would be found by the next prefix that gets
# the folder's inode number.
rig_end_server() {  # prefix
  [[ -d $1 ]] || return 0
  WINEPREFIX=$1 timeout 30 "$RIG_WINESERVER" -k 2>/dev/null || true
  WINEPREFIX=$1 timeout 30 "$RIG_WINESERVER" -w 2>/dev/null || true
}

# Runs a Wine program in our prefix, on our display, bounded in time.
rig_wine() {
  WINEPREFIX=$RIG_PREFIX WINEDEBUG=${WINEDEBUG:--all} DISPLAY=$RIG_DISPLAY \
    timeout --kill-after=10 "${RIG_TIMEOUT:-900}" "$RIG_WINE" "$@"
}

# The prefix for the program in BUILD_I686, with the simulated notebook in it.
# Booting a prefix takes up to a minute, so a run that makes several
# notebooks boots and prepares one (rig_boot_notebooks) and names it in
# RIG_NOTEBOOK_TEMPLATE; each notebook then copies it.
rig_make_prefix() {
  local build=$1
  RIG_BITS=$(rig_pe_bits "$build/bin/Tavrin.exe") || { rig_log "no Windows program in $build/bin/Tavrin.exe"; return 1; }
  if [[ $RIG_BITS == 32 ]] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    rig_log "32-bit Wine does not run here: run this inside tools/internal/i386.sh"
    return 1
  fi
  if [[ -n ${RIG_NOTEBOOK_TEMPLATE:-} && -d $RIG_NOTEBOOK_TEMPLATE ]]; then
    cp -a "$RIG_NOTEBOOK_TEMPLATE" "$RIG_PREFIX"
  else
    rig_boot_prefix "$RIG_PREFIX" "$RIG_BITS" && rig_prepare_notebook "$RIG_PREFIX" "$RIG_BITS" || return 1
  fi
  rig_install_build "$build"
}

# What every notebook has, whatever the build, in a booted PREFIX for
# programs of BITS: its folders, its desktop and the simulated WMI provider's
# registration (the provider itself comes with the build).
rig_prepare_notebook() {  # prefix bits
  local prefix=$1 bits=$2
  local c=$prefix/drive_c
  mkdir -p "$c/tavrin-sim" "$c/tavrin-app"

  # Every program runs in one virtual desktop with a taskbar, so a plain
  # `wine64 PROGRAM` joins it and hands back its exit status.
  local reg
  reg=$(dirname "$prefix")/desktop.reg
  cat > "$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="$RIG_DESKTOP"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"$RIG_DESKTOP"="1280x1024"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops\\$RIG_DESKTOP]
"EnableShell"=dword:00000001
REG
  WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= timeout 120 "$RIG_WINE" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1
  # A fresh prefix can leave these unexpanded in the 32-bit view, and a 32-bit
  # installer then writes nowhere while reporting success.
  local name
  for name in 'ProgramFilesDir:C:\Program Files (x86)' 'CommonFilesDir:C:\Program Files (x86)\Common Files'; do
    WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= timeout 120 "$RIG_WINE" reg add \
      'HKLM\Software\Microsoft\Windows\CurrentVersion' /v "${name%%:*}" /t REG_SZ /d "${name#*:}" /f /reg:32 >/dev/null 2>&1
  done

  # After wineboot: a prefix update puts the stock WMI registration back.
  if ! bash "$RIG_TOP/sim/wmi/register.sh" "$prefix" 'C:\tavrin-sim\simwmi.dll' "$bits" >/dev/null; then
    rig_log "the simulated WMI provider could not be registered"
    WINEPREFIX=$prefix timeout 30 "$RIG_WINESERVER" -k 2>/dev/null
    return 1
  fi
}

# A new, pristine Wine prefix in FOLDER for programs of BITS (32 or 64).
rig_boot_prefix() {  # folder bits
  local prefix=$1 bits=$2
  rig_log "creating a Wine prefix (up to a minute)"
  WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= timeout 600 "$RIG_WINE" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$prefix timeout 600 "$RIG_WINESERVER" -w
  [[ -f $prefix/system.reg ]] || { rig_log "wineboot failed"; return 1; }
  # A prefix made without a working 32-bit Wine has no 32-bit system, and
  # no later update adds one.
  if [[ $bits == 32 && ! -f $prefix/drive_c/windows/syswow64/kernel32.dll ]]; then
    rig_log "the new prefix has no 32-bit system (syswow64 is empty)"
    return 1
  fi
}

# The prefixes every notebook of a test run is copied from: FOLDER/template,
# booted and pristine, and FOLDER/notebook, a copy prepared as a notebook for
# BITS-bit programs. FOLDER/bits, written last, says they are ready and for
# which programs (RIG_NOTEBOOKS).
rig_boot_notebooks() {  # folder bits
  local folder=$1 bits=$2
  rig_boot_prefix "$folder/template" "$bits" &&
    cp -a "$folder/template" "$folder/notebook" &&
    rig_prepare_notebook "$folder/notebook" "$bits" &&
    echo "$bits" >"$folder/bits"
}

# Copies the program and the simulated notebook's parts into the prefix.
rig_install_build() {
  local build=$1 c=$RIG_PREFIX/drive_c
  cp "$build/bin/Tavrin.exe" "$c/tavrin-app/"
  cp "$build/sim/wmi/simwmi.dll" "$c/tavrin-sim/"
  mkdir -p "$c/tavrin-sim/fwrelay" "$c/tavrin-sim/fwrelay-noexport" "$c/tavrin-sim/fwrelay-planted"
  if [[ -f $build/sim/fwrelay/fwrelay_dll.dll ]]; then
    cp "$build/sim/fwrelay/fwrelay_dll.dll" "$c/tavrin-sim/fwrelay/"
    cp "$build/sim/fwrelay/noexport/fwrelay_dll.dll" "$c/tavrin-sim/fwrelay-noexport/"
    cp "$build/sim/fwrelay/planted/fwrelay_dll.dll" "$c/tavrin-sim/fwrelay-planted/"
  fi
  local f
  for f in "$build"/bin/*.exe "$build"/bin/*.dll; do
    [[ -e $f ]] || continue
    [[ $(basename "$f") == Tavrin.exe ]] || cp "$f" "$c/tavrin-sim/"
  done
}

# Puts the installer test's driver from BUILD_X64 into the prefix. It is a
# 64-bit program on purpose: see tests/dist/CMakeLists.txt.
rig_install_installer_driver() {
  local driver=$1/bin/tavrin_install_test.exe
  [[ -f $driver ]] || { rig_log "no installer test driver $driver (the x64 build)"; return 1; }
  cp "$driver" "$RIG_PREFIX/drive_c/tavrin-sim/"
}

rig_pe_bits() {  # 32 or 64: the word size of a Windows program
  local at machine
  at=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null) || return 1
  machine=$(od -An -t x2 -j $((at + 4)) -N 2 "$1" 2>/dev/null | tr -d ' ')
  case $machine in
    014c) echo 32 ;;
    8664) echo 64 ;;
    *) return 1 ;;
  esac
}

winepath_of() {  # a Unix path as Wine sees it through drive Z:
  local p
  p=$(readlink -f "$1")
  echo "Z:${p//\//\\}"
}

rig_start_display() {
  # Xvfb takes the first free display number itself, under its own lock, and
  # names it once it accepts clients: two rigs starting at once (a developer
  # running a test beside the test command) cannot pick the same one.
  local number=$RIG_DIR/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  RIG_XVFB_PID=$!
  local i
  for i in $(seq 1 300); do
    [[ -s $number ]] && { RIG_DISPLAY=:$(tr -d '\n' <"$number"); return 0; }
    kill -0 "$RIG_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$RIG_XVFB_PID" 2>/dev/null; wait "$RIG_XVFB_PID" 2>/dev/null
  RIG_XVFB_PID=
  rig_log "Xvfb did not start"
  return 1
}

# The desktop, on our own Xvfb display or on the given one, once its taskbar
# is up and windows can be made.
rig_open_desktop() {  # [display]
  if [[ -n ${1:-} ]]; then
    RIG_DISPLAY=$1
  else
    rig_start_display || return 1
  fi
  local i
  for i in 1 2 3; do
    RIG_TIMEOUT=60 rig_wine 'C:\tavrin-sim\rig_ready.exe' >&2 && return 0
  done
  rig_log "the desktop did not come up"
  return 1
}

# Writes the table that the simulated WMI provider serves.
rig_smbios() {  # smbios_writer arguments (without the output file)
  "$RIG_SMBIOS_WRITER" "$RIG_PREFIX/drive_c/tavrin-sim/smbios.bin" "$@"
}

# Puts the simulated bridge library beside the program with the camera state.
rig_camera() {  # on|off|...
  cp "$RIG_PREFIX/drive_c/tavrin-sim/fwrelay/fwrelay_dll.dll" "$RIG_PREFIX/drive_c/tavrin-app/"
  printf '%s\n' "$1" > "$RIG_PREFIX/drive_c/tavrin-sim/camera.txt"
}
