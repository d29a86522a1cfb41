#!/usr/bin/env bash
# Runs every test of Tavrin: installs what is missing, builds the three
# targets, runs the native unit tests (ASan+UBSan) and the fuzzer, checks the
# programs' imports, then, on the simulated notebook under 32-bit Wine, the
# Windows-side unit tests and the end-to-end tests of the shipped Tavrin.exe.
# Ends with one line "tests: N passed, N failed".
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

# 1. Native unit tests, the fuzzer and the artwork check (ctest).
ctest --test-dir "$out/native" --output-on-failure --timeout 600 >"$logs/native.log" 2>&1
native_rc=$?
cat "$logs/native.log" | grep -E "Test +#|tests passed|Failed|\*\*\*" || true
total=$(sed -n 's/.* tests failed out of \([0-9]*\)/\1/p' "$logs/native.log" | tail -1)
nfail=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$logs/native.log" | tail -1)
total=${total:-0}; nfail=${nfail:-0}
((native_rc != 0 && nfail == 0)) && nfail=1
count native "$((total - nfail))" "$nfail"

# 2. The programs import from Windows system libraries only.
bash tools/check_imports.sh "$out/i686/bin/Tavrin.exe" i386 >"$logs/imports.log" 2>&1 \
  && count imports-i686 1 0 || { cat "$logs/imports.log"; count imports-i686 0 1; }
bash tools/check_imports.sh "$out/x64/bin/Tavrin.exe" x86-64 >>"$logs/imports.log" 2>&1 \
  && count imports-x64 1 0 || { cat "$logs/imports.log"; count imports-x64 0 1; }
# The shipped program's size and the run-time support it must not carry.
bash tools/check_program.sh "$out/i686/bin/Tavrin.exe" "$out/i686/Tavrin.map" >"$logs/program.log" 2>&1 \
  && count program-i686 1 0 || { cat "$logs/program.log"; count program-i686 0 1; }

# 3. Windows-side tests under Wine, with the shipped 32-bit program: inside a
# namespace where 32-bit Wine runs (tools/i386.sh), which fails with one
# plain line when it cannot be set up.
counts=$logs/wine.counts
: >"$counts"
bash tools/i386.sh bash tools/test_wine.sh "$counts" 2>&1 | tee "$logs/wine.log" | grep -v '^rig: creating'
i386_rc=${PIPESTATUS[0]}
while read -r name p f; do count "$name" "$p" "$f"; done <"$counts"
if ((i386_rc == 3)); then
  count i386-path 0 1
elif [[ ! -s $counts ]]; then
  count wine-tests 0 1
fi

echo "logs in $logs, artefacts in $artefacts"
((${#failures[@]})) && echo "failing: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
((failed == 0))
