#!/usr/bin/env bash
# Writes the release folder build/dist: the shipped 32-bit Tavrin.exe, the
# installer Tavrin-<version>-setup.exe, the user guide with its pictures,
# and SHA256SUMS of them all. Sets up and builds first, as tools/demo.sh
# does (an up-to-date build is reused). The version is the one in VERSION.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dist=$out/dist
version=$(cat VERSION)

bash tools/setup.sh
bash tools/build.sh

program=$out/i686/bin/Tavrin.exe
setup=$out/i686/dist/Tavrin-$version-setup.exe
fail() { echo "dist: $*" >&2; exit 1; }
[[ -f $setup ]] || fail "no installer $setup"

# What the release promises about the program, checked before it is copied.
bash tools/check_program.sh "$program" "$out/i686/Tavrin.map" >/dev/null || fail "$(bash tools/check_program.sh "$program" "$out/i686/Tavrin.map")"
objdump -f "$program" | grep -q "file format pei-i386" || fail "$program is not a 32-bit program"
objdump -t "$program" | grep -q "no symbols" || fail "$program still has symbols"
dotted=${version//./, }
i686-w64-mingw32-windres -i "$program" -O rc | grep -q "PRODUCTVERSION $dotted\$" \
  || fail "$program does not carry version $version"

rm -rf "$dist"
mkdir -p "$dist"
cp "$program" "$setup" "$dist/"
cp dist/USER-GUIDE.md "$dist/"
cp -r dist/guide "$dist/"
(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)

echo "dist: $dist"
(cd "$dist" && ls -l Tavrin.exe "Tavrin-$version-setup.exe" | awk '{print "  " $NF ": " $5 " bytes"}')
