#!/usr/bin/env bash
# Runs every test of Tavrin: installs what is missing, builds the three
# builds by their presets (booting the simulated notebook's prefixes beside
# them), and runs each build's ctest: the native one (unit tests under
# ASan+UBSan, the fuzzers, the artwork and style checks, the core's layer
# checks), the x64 one (the program's imports) and the i686 one, whole
# through tools/test_wine.sh (the program's imports, size and promises,
# the layer checks and the second build of the release; the Windows-side
# unit tests, the end-to-end tests of the shipped Tavrin.exe and the
# installer's test on the simulated notebook). Every check is a ctest test:
# the closing line "tests: N passed, N failed" adds up ctest's summaries.
set -uo pipefail
source "$(dirname "$0")/internal/lib.sh"
logs=$out/test-logs
artefacts=$out/artefacts

bash tools/setup.sh || exit 1
rm -rf "$logs" "$artefacts"; mkdir -p "$logs" "$artefacts"
# The prefixes that the simulated notebooks are copied from boot beside the
# build: a boot needs nothing built and is mostly Wine waiting on itself.
# For the i686 build, whose programs are 32-bit.
notebooks=$(mktemp -d /tmp/tavrin-notebooks.XXXXXX)
bash tools/internal/rig_boot.sh "$notebooks" 32 >"$logs/boot.log" 2>&1 &
boot=$!
# Whatever ends the run, the boot has ended (and stopped its servers) first.
trap 'wait "$boot" 2>/dev/null; rm -rf "$notebooks"' EXIT
bash tools/build.sh || { echo "tests: 0 passed, 1 failed"; exit 1; }
wait "$boot" || echo "test: the boot beside the build failed ($logs/boot.log); tools/test_wine.sh boots again"
export RIG_NOTEBOOKS=$notebooks

passed=0 failed=0
failures=()
count() {  # name, passed, failed
  passed=$((passed + $2)); failed=$((failed + $3))
  if (($3)); then failures+=("$1"); fi
  echo "== $1: $2 passed, $3 failed"
}
# Counts a ctest run by its one summary line. A run without one counts as
# one failure, and so does a run that failed while all its tests passed.
count_ctest() {  # name, log, exit status
  local summary total nfail
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$2" | tail -1)
  if [[ -z $summary ]]; then count "$1" 0 1; return; fi
  total=${summary##* }
  nfail=$(echo "$summary" | sed 's/.*passed, \([0-9]*\) tests failed.*/\1/')
  count "$1" "$((total - nfail))" "$nfail"
  (($3 != 0 && nfail == 0)) && count "$1-exit-status-$3" 0 1
}
run_ctest() {  # preset, ctest arguments; output in $logs/PRESET.log, exit status in .rc
  local preset=$1; shift
  ctest --preset "$preset" --test-dir "$out/$preset" --output-junit "$logs/$preset.xml" "$@" >"$logs/$preset.log" 2>&1
  echo $? >"$logs/$preset.rc"
}

# The i686 build's ctest runs whole on the simulated notebook
# (tools/test_wine.sh), its checks that need no Wine beside the two lanes.
# The native and x64 ctest run beside it at the lowest priority: they take
# only what the Windows-side tests leave of the processor, which is much,
# since most of an end-to-end test is waiting.
(
  renice -n 19 -p "$BASHPID" >/dev/null
  run_ctest native -j2 &
  run_ctest x64
  wait
) &
bash tools/test_wine.sh 2>&1 | tee "$logs/wine.log" | grep -v '^rig: creating'
wine_rc=${PIPESTATUS[0]}
wine_ran=1
if ! grep -qE '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$logs/wine.log"; then
  # No notebook, so no ctest there: the checks that need none still count.
  wine_ran=0
  run_ctest i686 -LE 'win|e2e|install'
fi
wait

for preset in native x64; do
  grep -E "Test +#|tests passed|Failed|\*\*\*" "$logs/$preset.log" || true
  count_ctest "$preset" "$logs/$preset.log" "$(cat "$logs/$preset.rc")"
done
if ((wine_ran)); then
  count_ctest i686 "$logs/wine.log" "$wine_rc"
else
  grep -E "Test +#|tests passed|Failed|\*\*\*" "$logs/i686.log" || true
  count_ctest i686 "$logs/i686.log" "$(cat "$logs/i686.rc")"
  if ((wine_rc == 3)); then count i386-path 0 1; else count i686-wine 0 1; fi
fi
echo "logs in $logs, artefacts in $artefacts"
((${#failures[@]})) && echo "failing: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
((failed == 0))
