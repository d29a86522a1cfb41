#!/usr/bin/env bash
# Prints the benchmark's figures: the keyboard hook's own cost per event, in
# the i686 build under 32-bit Wine and in the x86_64 build under 64-bit Wine
# (no emulator); Tavrin's memory after idle over a minimal hidden program's
# (bench/Baseline); the time from the hardware key event to the tray icon's
# update and to the popup's appearance, over two minimal correct programs'
# (bench/Floor: the least work, and the calls a correct press makes); the
# real slide timing against the nominal one; what the program does while
# idle; and the growth over 10,000 refreshes and 1,000 presses. Runs on the
# simulated notebook, for about a quarter of an hour. Arguments name the
# parts to run (hook, memory, latency, slide, longrun); none runs them all.
set -euo pipefail
source "$(dirname "$0")/internal/lib.sh"
tavrin_prepare_i386 "$@"
x64_bench=$out/x64/bin/tavrin_bench.exe
cmake --build "$out/x64" --target tavrin_bench >/dev/null
source tools/internal/rig.sh
rig_init
rig_make_prefix "$out/i686"
rig_open_desktop
RIG_TIMEOUT=3600 rig_wine 'C:\tavrin-sim\tavrin_bench.exe' "$@"
if (($# == 0)) || [[ " ${*,,} " == *" hook "* ]]; then
  RIG_TIMEOUT=600 rig_wine "$(winepath_of "$x64_bench")" hook
fi
