#!/usr/bin/env bash
# Builds the three targets of the one source tree:
#   build/native  platform-free code and its unit tests (clang, ASan+UBSan)
#   build/i686    the shipped 32-bit Tavrin.exe, the simulated notebook, the
#                 Windows-side and end-to-end tests and the benchmark (run
#                 under 32-bit Wine)
#   build/x64     the same program for x86_64, built and import-checked, and
#                 the one test program that needs 64-bit Wine
# `tools/build.sh release` builds only what a release ships: the i686
# program and its installer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${TAVRIN_BUILD:-$top/build}
jobs=${JOBS:-2}

configure() {  # dir, extra cmake arguments
  local dir=$1; shift
  cmake -S "$top" -B "$out/$dir" "$@" >/dev/null
  cmake --build "$out/$dir" -j"$jobs" ${targets[@]+"${targets[@]}"}
}

# The i686 build's ctest runs the x86_64 build's WMI reader test program.
i686_args=(-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake"
  -DTAVRIN_X64_BINARY_DIR="$out/x64")
targets=()
if [[ ${1:-} == release ]]; then
  targets=(--target Tavrin tavrin_setup)
  configure i686 "${i686_args[@]}"
  echo "build: the i686 program and installer built in $out/i686"
  exit 0
fi
configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
configure i686 "${i686_args[@]}"
# Of the x86_64 build only the program and the WMI reader's test program,
# which 32-bit Wine under emulation cannot run (tests/platform/CMakeLists.txt
# says why);
# TAVRIN_X64_TESTS=1 builds every test program, to compare the two builds.
x64_targets=(--target Tavrin platform_smbios_reader_test)
[[ ${TAVRIN_X64_TESTS:-} == 1 ]] && x64_targets=()
cmake -S "$top" -B "$out/x64" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" -DTAVRIN_TESTS=ON >/dev/null
cmake --build "$out/x64" -j"$jobs" "${x64_targets[@]}"
echo "build: native, i686 and x64 built in $out"
