#!/usr/bin/env bash
# Boots the prefixes that a test run's notebooks are copied from, ahead of
# the run, so that tools/test.sh can do it beside the build (a boot needs
# nothing built): FOLDER/template and FOLDER/notebook, ready once
# FOLDER/bits exists (rig_boot_notebooks in rig.sh). tools/test_wine.sh
# takes them from RIG_NOTEBOOKS=FOLDER instead of booting its own.
#
#   bash tools/internal/rig_boot.sh FOLDER 32|64
#
# FOLDER is the caller's, and so is removing it; no wineserver of it runs
# once this has ended, however it ended.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
tavrin_enter_i386 "$@"
folder=${1:?usage: rig_boot.sh FOLDER 32|64} bits=${2:?usage: rig_boot.sh FOLDER 32|64}
source tools/internal/rig.sh
trap 'rig_end_server "$folder/template"; rig_end_server "$folder/notebook"' EXIT
trap 'exit 130' INT TERM
rig_boot_notebooks "$folder" "$bits"
