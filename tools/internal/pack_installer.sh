#!/usr/bin/env bash
# Packs the installer: the one makensis command line, which the build's
# installer, its test builds and the release's signed packing all use, so
# that they cannot drift apart.
#
#   bash tools/internal/pack_installer.sh PROGRAM INSTALLER [MAKENSIS ARGUMENT...]
#
# PROGRAM is the Tavrin.exe to pack, INSTALLER the file to write; further
# arguments (a test build's define, the release's -DSIGN_SCRIPT=...) go to
# makensis before the script. TAVRIN_PUBLISHER is the build's publisher
# (its CMake setting), the one the program's version resource names.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=$1 installer=$2
shift 2
[[ -n ${TAVRIN_PUBLISHER:-} ]] || { echo "pack_installer: TAVRIN_PUBLISHER, the build's publisher, is not given" >&2; exit 1; }
# The script by its full path: makensis finds the pages' pictures beside it.
exec "${TAVRIN_MAKENSIS:-makensis}" -WX -V2 -DVERSION="$(cat "$top/VERSION")" -DPUBLISHER="$TAVRIN_PUBLISHER" \
  -DPROGRAM="$program" -DICON="$top/res/app.ico" -DOUTFILE="$installer" "$@" "$top/dist/Tavrin.nsi"
