#!/usr/bin/env bash
# Prints the benchmark's figures: the keyboard hook's own cost per event;
# Tavrin's memory after idle over a minimal hidden program's (bench/Baseline);
# the time from the hardware key event to the tray icon's update and to the
# popup's appearance, over a minimal correct program's (bench/Floor); the
# real slide timing against the nominal one; what the program does while
# idle; and the growth over 10,000 refreshes and 1,000 presses. Runs on the
# simulated notebook, for about a quarter of an hour. Arguments name the
# parts to run (hook, memory, latency, slide, longrun); none runs them all.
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
RIG_TIMEOUT=3600 rig_wine 'C:\tavrin-sim\tavrin_bench.exe' "$@"
