#!/usr/bin/env bash
# Builds the three targets of the one source tree:
#   build/native  platform-free code and its unit tests (clang, ASan+UBSan)
#   build/i686    the shipped 32-bit Tavrin.exe, the simulated notebook, the
#                 Windows-side and end-to-end tests and the benchmark (run
#                 under 32-bit Wine)
#   build/x64     the same program for x86_64, built and import-checked only
#                 (TAVRIN_X64_TESTS=1 adds its tests, for comparing the two)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${TAVRIN_BUILD:-$top/build}
jobs=${JOBS:-2}

configure() {  # dir, extra cmake arguments
  local dir=$1; shift
  cmake -S "$top" -B "$out/$dir" "$@" >/dev/null
  cmake --build "$out/$dir" -j"$jobs"
}

configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
configure i686 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
x64_tests=OFF; [[ ${TAVRIN_X64_TESTS:-} == 1 ]] && x64_tests=ON
configure x64 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" -DTAVRIN_TESTS=$x64_tests
echo "build: native, i686 and x64 built in $out"
