#!/usr/bin/env bash
# Prints the benchmark's figures: the keyboard hook's own cost per event, in
# the i686 build under 32-bit Wine and in the x86_64 build under 64-bit Wine
# (no emulator); Tavrin's committed memory after a press and idle over a
# minimal hidden program's (bench/Baseline) and over a program that does the
# required work (bench/MemoryFloor, with and without a hook thread), in both
# builds, attributed allocation by allocation; the time from the hardware
# key event to the tray icon's update and to the popup's appearance, over
# two minimal correct programs' (bench/Floor: the least work, and the calls
# a correct press makes with the slide timer's first period); where
# Tavrin's key-to-popup time goes, stage by stage, timed from outside; the
# real slide timing against the nominal one; what the program does while
# idle; and the growth over 10,000 refreshes and 1,000 presses. Every figure
# says which build and which 32-bit path (native or qemu) it was taken on,
# and the machine's load beside it.
#
#   bash tools/bench.sh [PART...] [runs=N] [screenreader]
#
# Parts: hook, memory, latency, breakdown, slide, longrun; none runs them
# all, and at its very end the script prints its own running time.
# "screenreader" takes the i686 figures with the screen-reader flag set. The
# memory and latency figures come from N runs (TAVRIN_BENCH_RUNS, else 3),
# the programs interleaved in each run. The idle figures come with slide.
set -euo pipefail
# A misspelt part would otherwise run nothing of its own and say nothing.
for a in "$@"; do
  [[ ${a,,} =~ ^(hook|memory|latency|breakdown|slide|longrun|screenreader|runs=[0-9]+)$ ]] && continue
  echo "bench: no part \"$a\": the parts are hook, memory, latency, breakdown, slide (with the idle figures)" \
    "and longrun; also runs=N and screenreader" >&2
  exit 2
done
source "$(dirname "$0")/internal/lib.sh"
tavrin_prepare_i386 "$@"
began=$(date +%s)
echo "bench: $(uptime | sed 's/^ *//'), 32-bit path: ${TAVRIN_I386_PATH:-unknown}"

args=("$@")
[[ " $* " == *" runs="* ]] || args+=("runs=${TAVRIN_BENCH_RUNS:-3}")
wanted() {  # part: named, or no part named at all
  local a named=0
  for a in "${args[@]}"; do
    [[ $a == runs=* || ${a,,} == screenreader ]] && continue
    named=1
    [[ ${a,,} == "$1" ]] && return 0
  done
  ((named == 0))
}

# The x86_64 build's program, yardsticks and simulated parts, for its hook
# and memory figures.
x64=$out/x64
cmake --build "$x64" --target tavrin_bench Tavrin tavrin_baseline tavrin_memory_floor tavrin_memory_floor_thread \
  fwrelay_dll simwmi rig_probe >/dev/null
source tools/internal/rig.sh
rig_init
rig_make_prefix "$out/i686"
x64_sim=$RIG_PREFIX/drive_c/tavrin-sim/x64
mkdir -p "$x64_sim"
cp "$x64/bin/Tavrin.exe" "$x64/bin/tavrin_baseline.exe" "$x64/bin/tavrin_memory_floor.exe" \
  "$x64/bin/tavrin_memory_floor_thread.exe" "$x64/bin/rig_probe.dll" "$x64/sim/fwrelay/fwrelay_dll.dll" \
  "$x64/sim/wmi/simwmi.dll" "$x64_sim/"
# 64-bit programs ask the 64-bit view for the WMI locator.
bash sim/wmi/register.sh "$RIG_PREFIX" 'C:\tavrin-sim\x64\simwmi.dll' 64 >/dev/null
rig_open_desktop

RIG_TIMEOUT=3600 rig_wine 'C:\tavrin-sim\tavrin_bench.exe' "${args[@]}"

x64_parts=()
wanted hook && x64_parts+=(hook)
wanted memory && x64_parts+=(memory)
if ((${#x64_parts[@]})); then
  # The i686 figures are done: the x86_64 program and its parts take their
  # places on the notebook.
  c=$RIG_PREFIX/drive_c
  cp "$x64_sim/Tavrin.exe" "$c/tavrin-app/"
  cp "$x64_sim/fwrelay_dll.dll" "$c/tavrin-sim/fwrelay/"
  cp "$x64_sim"/tavrin_*.exe "$x64_sim/rig_probe.dll" "$c/tavrin-sim/"
  RIG_TIMEOUT=1200 rig_wine "$(winepath_of "$x64/bin/tavrin_bench.exe")" "${x64_parts[@]}" \
    "$(printf '%s\n' "${args[@]}" | grep '^runs=' | tail -1)"
fi
echo "bench: done in $(($(date +%s) - began)) s, $(uptime | sed 's/^ *//')"
