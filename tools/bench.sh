#!/usr/bin/env bash
# Prints the benchmark's figures: the keyboard hook's own cost per event,
# the time from the hardware key event to the tray icon's update and to the
# popup's first move, the real slide timing against the nominal one, and
# what the program does while idle. Runs on the simulated notebook.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${TAVRIN_BUILD:-$top/build}
if [[ ${TAVRIN_I386_INSIDE:-} != 1 ]]; then
  bash tools/setup.sh
  bash tools/build.sh
  # The shipped program is 32-bit: the rest runs where 32-bit Wine runs.
  exec bash tools/i386.sh bash "$0" "$@"
fi
source tools/rig.sh
rig_init
rig_make_prefix "$out/i686"
rig_open_desktop
rig_wine 'C:\tavrin-sim\tavrin_bench.exe'
