#!/usr/bin/env bash
# Builds the three builds of the one source tree, each by its CMake preset
# (CMakePresets.json), into the build folder (TAVRIN_BUILD or build/):
#   native  platform-free code, its unit tests (clang, ASan+UBSan), fuzzers
#   i686    the shipped 32-bit Tavrin.exe and its installer, the simulated
#           notebook, the Windows-side and end-to-end tests, the benchmark
#   x64     the same program for x86_64, and the test programs that the i686
#           tests run under 64-bit Wine (the build preset's targets)
# TAVRIN_X64_TESTS=1 builds every x64 test program, to compare the two builds.
# `tools/build.sh release` builds only what a release ships: the i686
# program and its installer.
set -euo pipefail
source "$(dirname "$0")/internal/lib.sh"
jobs=${JOBS:-2}

# The build preset's targets, for a build folder other than the preset's own
# (cmake --build --preset builds only there).
targets() {
  python3 - "$1" <<'PY'
import json, sys
for preset in json.load(open("CMakePresets.json"))["buildPresets"]:
    if preset["name"] == sys.argv[1]:
        print("\n".join(preset.get("targets", [])))
PY
}

# Configures a build folder by its preset. A folder an earlier version
# configured for another generator cannot be reused, so it starts afresh.
configure() {  # preset
  local dir=$out/$1 generator
  generator=$(python3 - "$1" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open("CMakePresets.json"))["configurePresets"]}
def generator(name):
    p = presets[name]
    if "generator" in p:
        return p["generator"]
    inherits = p.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        if generator(parent):
            return generator(parent)
    return ""
print(generator(sys.argv[1]))
PY
)
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
    echo "build: $dir was configured for another generator than $generator; it starts afresh"
    rm -rf "$dir"
  fi
  cmake --preset "$1" -B "$dir" >/dev/null
}

if [[ ${1:-} == release ]]; then
  configure i686
  cmake --build "$out/i686" -j"$jobs" --target Tavrin tavrin_setup
  echo "build: the i686 program and installer built in $out/i686"
  exit 0
fi

# Builds one preset's targets.
build() {  # preset
  local wanted=() target
  if [[ $1 != x64 || ${TAVRIN_X64_TESTS:-} != 1 ]]; then
    for target in $(targets "$1"); do wanted+=(--target "$target"); done
  fi
  cmake --build "$out/$1" -j"$jobs" "${wanted[@]}"
}

# A configure runs one compiler check after another, on one core: the three
# run at once (about 13 s instead of 22 here).
pids=()
for preset in native i686 x64; do
  configure "$preset" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
((status == 0)) || { echo "build: a configure failed"; exit 1; }
for preset in native i686 x64; do build "$preset"; done
echo "build: native, i686 and x64 built in $out"
