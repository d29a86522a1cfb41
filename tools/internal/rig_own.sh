#!/usr/bin/env bash
# Runs one Windows-side test program as tools/internal/rig_run.sh does, but
# on a simulated notebook of its own (a copy of the notebook prefix that
# tools/test_wine.sh was handed or booted, RIG_NOTEBOOK_TEMPLATE, with a
# display and desktop of its own), so that it can run beside the tests on
# the shared notebook. What the program saves as artefacts is kept as on
# the shared one.
#
#   bash tools/internal/rig_own.sh BUILD_I686 NAME PROGRAM.exe [ARGUMENT...]
#
# NAME names the program's log (RIG_RUN_LOGS/NAME.log), so that two parts of
# one program keep two logs.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "$1") name=$2
shift 2
source tools/internal/rig.sh
rig_init
rig_make_prefix "$build" && rig_open_desktop || { echo "rig_own: the notebook could not be set up"; exit 1; }
mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
RIG_PREFIX=$RIG_PREFIX RIG_DISPLAY=$RIG_DISPLAY RIG_RUN_NAME=$name bash tools/internal/rig_run.sh "$@"
rc=$?
mkdir -p "$out/artefacts"
cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$out/artefacts/" 2>/dev/null
exit "$rc"
