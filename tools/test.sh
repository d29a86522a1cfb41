#!/usr/bin/env bash
# Runs every test of Tavrin: installs what is missing, builds the three
# targets, runs the native ctest (unit tests under ASan+UBSan, the fuzzers,
# the artwork check, the core's layer checks), checks the programs' imports
# and size, then, on the simulated notebook under 32-bit Wine, the i686
# build's ctest (the layer checks, the Windows-side unit tests, the
# end-to-end tests of the shipped Tavrin.exe and the installer's test).
# Counts ctest tests (a test program is one test) and the three checks, and
# ends with one line "tests: N passed, N failed".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${TAVRIN_BUILD:-$top/build}
logs=$out/test-logs
artefacts=$out/artefacts

bash tools/setup.sh || exit 1
bash tools/build.sh || { echo "tests: 0 passed, 1 failed"; exit 1; }
rm -rf "$logs" "$artefacts"; mkdir -p "$logs" "$artefacts"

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

# 1. Native ctest.
ctest --test-dir "$out/native" --no-tests=error --output-on-failure --timeout 600 >"$logs/native.log" 2>&1
native_rc=$?
grep -E "Test +#|tests passed|Failed|\*\*\*" "$logs/native.log" || true
count_ctest native "$logs/native.log" $native_rc

# 2. The programs import from Windows system libraries only.
bash tools/check_imports.sh "$out/i686/bin/Tavrin.exe" i386 >"$logs/imports.log" 2>&1 \
  && count imports-i686 1 0 || { cat "$logs/imports.log"; count imports-i686 0 1; }
bash tools/check_imports.sh "$out/x64/bin/Tavrin.exe" x86-64 >>"$logs/imports.log" 2>&1 \
  && count imports-x64 1 0 || { cat "$logs/imports.log"; count imports-x64 0 1; }
# The shipped program's size and the run-time support it must not carry.
bash tools/check_program.sh "$out/i686/bin/Tavrin.exe" "$out/i686/Tavrin.map" >"$logs/program.log" 2>&1 \
  && count program-i686 1 0 || { cat "$logs/program.log"; count program-i686 0 1; }

# Every C and C++ file git tracks is in the tree's one style (.clang-format).
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror >"$logs/format.log" 2>&1 \
  && count format 1 0 || { head -40 "$logs/format.log"; count format 0 1; }

# 3. The i686 build's ctest under Wine, with the shipped 32-bit program:
# inside a namespace where 32-bit Wine runs (tools/i386.sh), which fails with
# one plain line when it cannot be set up.
bash tools/i386.sh bash tools/test_wine.sh 2>&1 | tee "$logs/wine.log" | grep -v '^rig: creating'
i386_rc=${PIPESTATUS[0]}
if ((i386_rc == 3)); then
  count i386-path 0 1
else
  count_ctest wine "$logs/wine.log" "$i386_rc"
fi

echo "logs in $logs, artefacts in $artefacts"
((${#failures[@]})) && echo "failing: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
((failed == 0))
