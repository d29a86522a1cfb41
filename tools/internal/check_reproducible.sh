#!/usr/bin/env bash
# The same sources give the same release bytes wherever and whenever they
# are built: copies the source tree into a new folder, with other file times
# (as an export of the tree carries), builds the program and its installer
# there with BUILD_I686's options and compares both with BUILD_I686's, byte
# for byte. The i686 build's ctest runs it as the test "reproducible".
#
#   bash tools/internal/check_reproducible.sh BUILD_I686
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "$1")
version=$(cat "$top/VERSION")
cache=$build/CMakeCache.txt
[[ -f $cache ]] || { echo "reproducible: no build in $build"; exit 1; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

work=$(mktemp -d /tmp/tavrin-again.XXXXXX)
trap 'rm -rf "$work"' EXIT
# A longer path than the first build's, so that a path kept anywhere shows.
copy=$work/another/checkout/of/tavrin
mkdir -p "$copy"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy" 2>/dev/null)
else
  (cd "$top" && find . -mindepth 1 -maxdepth 1 ! -name build -print0 | xargs -0 cp -r -t "$copy")
fi
find "$copy" -exec touch -h -d @978307200 {} +

toolchain=$(basename "$(cached CMAKE_TOOLCHAIN_FILE)")
again=$work/b
if ! cmake -S "$copy" -B "$again" -G "$(cached CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" \
  -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/$toolchain" -DTAVRIN_PUBLISHER="$(cached TAVRIN_PUBLISHER)" -DTAVRIN_TESTS=OFF >"$work/build.log" 2>&1 ||
  ! cmake --build "$again" -j1 --target Tavrin tavrin_setup >>"$work/build.log" 2>&1; then
  tail -30 "$work/build.log"
  echo "reproducible: the second build failed"
  exit 1
fi

bad=0
for file in bin/Tavrin.exe "dist/Tavrin-$version-setup.exe"; do
  if cmp -s "$build/$file" "$again/$file"; then
    echo "reproducible: $file: the same $(stat -c %s "$build/$file") bytes"
  else
    echo "reproducible: $file differs: $(cmp "$build/$file" "$again/$file" 2>&1 | head -1);" \
      "$(cmp -l "$build/$file" "$again/$file" 2>/dev/null | wc -l) bytes differ;" \
      "$(stat -c %s "$build/$file") and $(stat -c %s "$again/$file") bytes long"
    bad=1
  fi
done
exit $bad
