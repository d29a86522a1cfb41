#!/usr/bin/env bash
# The one command for the Windows-side tests: enters the namespace where
# 32-bit Wine runs (tools/internal/i386.sh), opens the simulated notebook under Wine
# (one prefix, one virtual desktop) and runs the i686 build's ctest on it
# with the arguments given (a label, a test name, a preset, any ctest
# option); ctest refuses the tests labelled win, e2e and install anywhere
# else. Each test program runs through tools/internal/rig_run.sh; the installer's
# test makes a notebook of its own, copied from the same booted prefix.
# Ends with ctest's summary; each program's output is in build/test-logs
# (or in TAVRIN_TEST_LOGS, when set), ctest's results in wine.xml there.
#
#   bash tools/test_wine.sh                 every test of the i686 build
#   bash tools/test_wine.sh -L e2e          one label
#   bash tools/test_wine.sh -R '^install$'  one test
#
# TAVRIN_TEST_WAIT names a file to wait for before the desktop opens: the
# test command runs what needs no rig meanwhile, while the prefix boots.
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
# Booting a prefix takes about a minute under the emulator, copying one a
# few seconds: the shared notebook and every test that makes a notebook of
# its own copy this one.
if [[ -z ${RIG_TEMPLATE:-} || ! -d $RIG_TEMPLATE ]]; then
  bits=$(rig_pe_bits "$build/bin/Tavrin.exe") || { rig_log "no Windows program in $build/bin/Tavrin.exe"; no_rig; }
  export RIG_TEMPLATE=$RIG_DIR/template
  rig_boot_prefix "$RIG_TEMPLATE" "$bits" || no_rig
fi
if [[ -n ${TAVRIN_TEST_WAIT:-} ]]; then
  for ((i = 0; i < 3600; i++)); do
    [[ -e $TAVRIN_TEST_WAIT ]] && break
    sleep 1
  done
fi
rig_make_prefix "$build" && rig_open_desktop || no_rig

# What tools/internal/rig_run.sh, the test programs' emulator, runs them in.
export RIG_PREFIX RIG_DISPLAY RIG_RUN_LOGS=$logs RIG_RUN_NOTES=$logs/emulator-reruns.txt
: >"$RIG_RUN_NOTES"
mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
preset=(--preset i686)
[[ " $* " == *" --preset "* || " $* " == *" --preset="* ]] && preset=()
ctest "${preset[@]}" --test-dir "$build" --output-junit "$logs/wine.xml" "$@"
rc=$?
cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$artefacts/" 2>/dev/null || true
sed 's/^/emulator crash, run again: /' "$RIG_RUN_NOTES"
exit "$rc"
