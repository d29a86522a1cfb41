#!/usr/bin/env bash
# Builds the three targets of the one source tree:
#   build/native  platform-free code and its unit tests (clang, ASan+UBSan)
#   build/x64     the program, test doubles and Windows-side tests (run under Wine)
#   build/i686    the shipped 32-bit Tavrin.exe and its 32-bit test doubles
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
configure x64 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake"
# No 32-bit Wine here: the shipped build carries no test programs.
configure i686 -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DTAVRIN_TESTS=OFF
echo "build: native, x64 and i686 built in $out"
