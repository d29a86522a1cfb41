#!/usr/bin/env bash
# Runs one choice of Windows-side tests again and again, each time on a new
# simulated notebook, optionally beside CPU-bound loops, and says one line a
# run. A failure that comes once in ten runs, or only when the machine is
# busy, shows in such a series and not in one run of the test command.
#
#   bash tools/series.sh [RUNS [LOOPS]] [-- CTEST ARGUMENTS]
#
# Defaults: 20 runs of the end-to-end tests (-L e2e, both parts) beside 2 loops.
# Runs on the build that tools/build.sh made (TAVRIN_BUILD as there); each
# run's logs go to build/series/run-N. Exits 0 only when every run passed.
set -uo pipefail
source "$(dirname "$0")/internal/lib.sh"
tavrin_enter_i386 "$@"

runs=20 loops=2
[[ $# -gt 0 && $1 != -- ]] && { runs=$1; shift; }
[[ $# -gt 0 && $1 != -- ]] && { loops=$1; shift; }
[[ ${1:-} == -- ]] && shift
ctest_args=("$@")
((${#ctest_args[@]})) || ctest_args=(-L e2e)
[[ $runs =~ ^[0-9]+$ && $loops =~ ^[0-9]+$ ]] || { echo "usage: bash tools/series.sh [RUNS [LOOPS]] [-- CTEST ARGUMENTS]" >&2; exit 2; }

source tools/internal/rig.sh
bits=$(rig_pe_bits "$out/i686/bin/Tavrin.exe") || { echo "series: no build in $out/i686: run tools/build.sh first" >&2; exit 1; }

dir=$(mktemp -d /tmp/tavrin-series.XXXXXX)
busy=() run=
stop() {
  # The run's timeout passes the signal on to its own process group, which
  # an interrupt at the terminal does not reach.
  [[ -n $run ]] && { kill "$run" 2>/dev/null; wait "$run" 2>/dev/null; }
  ((${#busy[@]})) && { kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null; }
  rig_end_server "$dir/template"
  rig_end_server "$dir/notebook"
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM

# Every run copies these prefixes: booting new ones for each would add up to
# a minute a run and measure wineboot, not the tests.
rig_boot_notebooks "$dir" "$bits" || exit 1
export RIG_NOTEBOOKS=$dir

for ((i = 0; i < loops; i++)); do
  ( while :; do :; done ) &
  busy+=($!)
done

rm -rf "$out/series"
passed=0
for ((n = 1; n <= runs; n++)); do
  logs=$out/series/run-$n
  mkdir -p "$logs"
  start=$(date +%s)
  # In the background, so that an interrupt stops the series at once, not
  # after the run.
  TAVRIN_BUILD=$out TAVRIN_TEST_LOGS=$logs timeout --kill-after=30 3600 \
    bash tools/test_wine.sh "${ctest_args[@]}" >"$logs/console.log" 2>&1 &
  run=$!
  wait "$run"
  rc=$?
  run=
  seconds=$(($(date +%s) - start))
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$logs/console.log" | tail -1)
  # The programs' own lines end in CR LF.
  cases=$(cat "$logs"/*.log 2>/dev/null | tr -d '\r' | grep -E '^\[  FAILED  \] [A-Za-z_][A-Za-z0-9_/]*\.' |
    sed 's/^\[  FAILED  \] //; s/ .*//' | sort -u | tr '\n' ' ')
  reruns=$(cat "$logs/emulator-reruns.txt" 2>/dev/null | wc -l)
  if ((rc == 0)); then
    verdict=passed
    passed=$((passed + 1))
  else
    verdict="FAILED (exit $rc)"
  fi
  echo "run $n: $verdict in $seconds s; ${summary:-no ctest summary}; failed cases: ${cases:-none}; emulator reruns: $reruns; load $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "series: $runs runs beside $loops loops, $passed passed, $((runs - passed)) failed; logs in $out/series"
((passed == runs))
