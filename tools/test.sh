#!/usr/bin/env bash
# Runs every test of Tavrin: installs what is missing, builds the three
# targets, runs the native unit tests (ASan+UBSan) and the fuzzer, checks the
# shipped program's imports, then, on the simulated notebook under Wine, the
# Windows-side unit tests and the end-to-end tests of the real Tavrin.exe.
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

# A gtest program's own summary; a crash or a silent exit counts as one failure.
count_gtest() {  # name, log, exit status
  local p f
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$2" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$2" | tail -1)
  p=${p:-0}; f=${f:-0}
  if (($3 != 0 && f == 0)); then f=1; fi
  if ((p == 0 && f == 0)); then f=1; fi
  count "$1" "$p" "$f"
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

# 3. Windows-side tests under Wine, in one prefix and one virtual desktop.
source tools/rig.sh
rig_init
if rig_make_prefix "$out/x64" && rig_open_desktop; then
  for exe in "$out"/x64/wintests/*.exe; do
    [[ -e $exe ]] || continue
    name=$(basename "$exe" .exe)
    (cd "$(dirname "$exe")" && RIG_TIMEOUT=600 rig_wine "$exe" --gtest_color=no) >"$logs/$name.log" 2>&1
    rc=$?
    grep -E "^\[  (FAILED|PASSED)|Failure|error" "$logs/$name.log" | head -40
    count_gtest "$name" "$logs/$name.log" $rc
  done

  mkdir -p "$RIG_PREFIX/drive_c/tavrin-artefacts"
  RIG_TIMEOUT=1500 rig_wine 'C:\tavrin-sim\tavrin_e2e.exe' --gtest_color=no >"$logs/e2e.log" 2>&1
  rc=$?
  grep -E "^\[ *(RUN|OK|FAILED|PASSED) *\]|Failure|Expected|Which is|Value of|actual" "$logs/e2e.log" | head -400
  count_gtest e2e "$logs/e2e.log" $rc
  cp -r "$RIG_PREFIX/drive_c/tavrin-artefacts/." "$artefacts/" 2>/dev/null || true
else
  count wine-rig 0 1
fi
rig_cleanup
trap - EXIT

echo "logs in $logs, artefacts in $artefacts"
((${#failures[@]})) && echo "failing: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
((failed == 0))
