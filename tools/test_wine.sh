#!/usr/bin/env bash
# The Windows-side part of tools/test.sh, run inside tools/i386.sh: opens the
# simulated notebook under Wine (one prefix, one virtual desktop) and runs the
# i686 build's ctest on it: the layer checks, the Windows-side unit tests,
# the end-to-end tests of the shipped 32-bit Tavrin.exe (each program through
# tools/rig_run.sh) and the installer's test (on a notebook of its own).
# Ends with ctest's summary; each program's output is in build/test-logs
# (or in TAVRIN_TEST_LOGS, when set).
#
#   bash tools/i386.sh bash tools/test_wine.sh [ctest arguments, e.g. -R "^e2e$"]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${TAVRIN_BUILD:-$top/build}
build=$out/i686
logs=${TAVRIN_TEST_LOGS:-$out/test-logs}
artefacts=$out/artefacts

mkdir -p "$logs" "$artefacts"
source tools/rig.sh
rig_init
rig_make_prefix "$build" && rig_open_desktop || {
  echo "wine: the simulated notebook could not be set up; no Windows-side test ran"
  exit 1
}

# What tools/rig_run.sh, the test programs' emulator, runs them in.
export RIG_PREFIX RIG_DISPLAY RIG_RUN_LOGS=$logs RIG_RUN_NOTES=$logs/emulator-reruns.txt
: >"$RIG_RUN_NOTES"
mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
ctest --test-dir "$build" --no-tests=error --timeout 600 --output-on-failure --output-junit "$logs/wine.xml" "$@"
rc=$?
cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$artefacts/" 2>/dev/null || true
sed 's/^/emulator crash, run again: /' "$RIG_RUN_NOTES"
exit "$rc"
