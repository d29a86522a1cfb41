#!/usr/bin/env bash
# The one command for the Windows-side tests: enters the namespace where
# 32-bit Wine runs (tools/internal/i386.sh), opens the simulated notebook under Wine
# (one prefix, one virtual desktop) and runs the i686 build's ctest on it
# with the arguments given (a label, a test name, a preset, any ctest
# option); ctest refuses the tests labelled win, e2e and install anywhere
# else. Each test program runs through tools/internal/rig_run.sh; the second
# part of the end-to-end tests, the installer's and the WMI provider's tests
# each make a notebook of their own, copied from the same booted prefix
# (tests/CMakeLists.txt says which run beside which).
# Ends with ctest's summary; each program's output is in build/test-logs
# (or in TAVRIN_TEST_LOGS, when set), ctest's results in wine.xml there.
#
#   bash tools/test_wine.sh                 every test of the i686 build
#   bash tools/test_wine.sh -L e2e          one label
#   bash tools/test_wine.sh -R '^install$'  one test
set -uo pipefail
source "$(dirname "$0")/internal/lib.sh"
tavrin_enter_i386 "$@"
build=$out/i686
logs=${TAVRIN_TEST_LOGS:-$out/test-logs}
artefacts=$out/artefacts

mkdir -p "$logs" "$artefacts"
source tools/internal/rig.sh
rig_init
no_rig() {
  echo "wine: the simulated notebook could not be set up; no Windows-side test ran"
  exit 1
}
# Booting a prefix takes up to a minute under the emulator, copying one a
# few seconds. The WMI provider's check copies the pristine one; the shared
# notebook and every test that makes a notebook of its own copy one that is
# also prepared as a notebook, which spares each the Wine starts of that.
# Both come from RIG_NOTEBOOKS when it holds them ready for these programs
# (tools/test.sh boots them beside the build), else they are booted here.
bits=$(rig_pe_bits "$build/bin/Tavrin.exe") || { rig_log "no Windows program in $build/bin/Tavrin.exe"; no_rig; }
if [[ -z ${RIG_NOTEBOOKS:-} || $(cat "$RIG_NOTEBOOKS/bits" 2>/dev/null) != "$bits" ]]; then
  RIG_NOTEBOOKS=$RIG_DIR
  rig_boot_notebooks "$RIG_NOTEBOOKS" "$bits" || no_rig
fi
export RIG_TEMPLATE=$RIG_NOTEBOOKS/template RIG_NOTEBOOK_TEMPLATE=$RIG_NOTEBOOKS/notebook
rig_make_prefix "$build" && rig_open_desktop || no_rig

# What tools/internal/rig_run.sh, the test programs' emulator, runs them in.
export RIG_PREFIX RIG_DISPLAY RIG_RUN_LOGS=$logs RIG_RUN_NOTES=$logs/emulator-reruns.txt
: >"$RIG_RUN_NOTES"
mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
preset=(--preset i686)
[[ " $* " == *" --preset "* || " $* " == *" --preset="* ]] && preset=()
# Two lanes (tests/CMakeLists.txt): the shared notebook, and one notebook of
# a test's own beside it; and a third place for the checks that need no
# Wine (the heavy one, the second build of the release, at the lowest
# priority).
ctest "${preset[@]}" --test-dir "$build" -j3 --output-junit "$logs/wine.xml" "$@"
rc=$?
cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$artefacts/" 2>/dev/null || true
sed 's/^/emulator crash, run again: /' "$RIG_RUN_NOTES"
exit "$rc"
