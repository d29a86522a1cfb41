#!/usr/bin/env bash
# The Windows-side part of tools/test.sh, run inside tools/i386.sh: on the
# simulated notebook under Wine, in one prefix and one virtual desktop, the
# Windows-side unit tests and the end-to-end tests of the shipped 32-bit
# Tavrin.exe. Writes one line "NAME PASSED FAILED" per program to $1.
#
#   bash tools/i386.sh bash tools/test_wine.sh COUNTS_FILE
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${TAVRIN_BUILD:-$top/build}
build=$out/i686
logs=$out/test-logs
artefacts=$out/artefacts
counts=$1

# A gtest program's own summary; a crash or a silent exit counts as one failure.
count_gtest() {  # name, log, exit status
  local p f
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$2" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$2" | tail -1)
  p=${p:-0}; f=${f:-0}
  if (($3 != 0 && f == 0)); then f=1; fi
  if ((p == 0 && f == 0)); then f=1; fi
  echo "$1 $p $f" >>"$counts"
}

# Runs one gtest program from its own folder and counts it. qemu's emulation
# of 32-bit Wine now and then kills a process outright (a fault that Wine's
# own handler never sees: "qemu: uncaught target signal"); such a run, and
# only such a run, is said out loud and made once more. A failure that comes
# back in the second run stands.
run_gtest() {  # name, timeout, program, arguments...
  local name=$1 limit=$2 exe=$3 log=$logs/$1.log rc
  shift 3
  (cd "$(dirname "$exe")" && RIG_TIMEOUT=$limit rig_wine "$exe" --gtest_color=no "$@") >"$log" 2>&1
  rc=$?
  if grep -q '^qemu: uncaught target signal' "$log" && ! grep -q '^\[  PASSED  \]' "$log"; then
    echo "$name: the emulator killed a process during $(sed -n 's/^\[ RUN      \] //p' "$log" | tail -1); once more (first run in $log.emulator-crash)"
    mv "$log" "$log.emulator-crash"
    echo "emulator-crash-rerun:$name 0 0" >>"$counts"
    (cd "$(dirname "$exe")" && RIG_TIMEOUT=$limit rig_wine "$exe" --gtest_color=no "$@") >"$log" 2>&1
    rc=$?
  fi
  grep -E "^\[ *(RUN|OK|FAILED|PASSED) *\]|Failure|Expected|Which is|Value of|actual|^qemu" "$log" | grep -v '^\[ *\(RUN\|OK\) *\]' | head -200
  count_gtest "$name" "$log" $rc
}

source tools/rig.sh
rig_init
if rig_make_prefix "$build" && rig_open_desktop; then
  for exe in "$build"/wintests/*.exe; do
    [[ -e $exe ]] || continue
    name=$(basename "$exe" .exe)
    [[ $name == platform_smbios_reader_test ]] && continue
    run_gtest "$name" 600 "$exe"
  done

  # Every case of the WMI reader's test makes and ends a COM apartment on a
  # thread of its own; 32-bit Wine under qemu's emulation crashes there in
  # Wine's own code (5 runs of 6), so this one runs from the x86_64 build of
  # the same sources. The 32-bit reader is exercised by every start below.
  run_gtest platform_smbios_reader_test-x64 600 "$out/x64/wintests/platform_smbios_reader_test.exe"

  mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
  run_gtest e2e 1800 "$RIG_PREFIX/drive_c/tavrin-sim/tavrin_e2e.exe"
  cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$artefacts/" 2>/dev/null || true
else
  echo "wine-rig 0 1" >>"$counts"
fi

# The installer: install, install again over the running copy, a copy that
# does not close, removal; on a simulated notebook of its own.
bash tools/test_install.sh >"$logs/install.log" 2>&1
rc=$?
grep -E "^\[ *(RUN|OK|FAILED|PASSED) *\]|Failure|Expected|Which is|^(un)?installer:|^install:" "$logs/install.log" | head -100
count_gtest install "$logs/install.log" $rc
exit 0
