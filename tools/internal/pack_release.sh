#!/usr/bin/env bash
# Packs the release folder from an i686 build that is already there (tools/
# dist.sh builds first, then runs this): Tavrin.exe, the installer
# Tavrin-<version>-setup.exe, the user guide with its pictures, TOOLCHAIN
# (the package versions that built it) and SHA256SUMS of them all; and in
# winget/ the winget manifest of the installer (tools/internal/winget_manifest.py),
# with the installer's address when TAVRIN_RELEASE_URL gives the address
# the release's files are published under. The manifest carries the
# installer's hash itself and depends on that address, so SHA256SUMS leaves
# it out: the same commit gives the same sums wherever it is published.
#
# With TAVRIN_SIGN_CERT and TAVRIN_SIGN_KEY (tools/internal/sign.sh says what else it
# reads) the program, the uninstaller and the installer are signed, and
# SHA256SUMS.unsigned gives the hashes of the same release unsigned: the
# files anyone can rebuild from the same commit without the key.
#
#   bash tools/internal/pack_release.sh BUILD_I686 DIST_FOLDER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "$1")
dist=$2
version=$(cat VERSION)
setup_name=Tavrin-$version-setup.exe
program=$build/bin/Tavrin.exe
setup=$build/dist/$setup_name
fail() { echo "dist: $*" >&2; exit 1; }
[[ -f $program ]] || fail "no program $program"
[[ -f $setup ]] || fail "no installer $setup"
# The build's publisher: the installer is packed again with it, and a
# signing certificate must name it (tools/internal/sign.sh).
TAVRIN_PUBLISHER=$(sed -n 's/^TAVRIN_PUBLISHER:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null)
[[ -n $TAVRIN_PUBLISHER ]] || fail "$build/CMakeCache.txt names no TAVRIN_PUBLISHER"
export TAVRIN_PUBLISHER

signing=
if [[ -n ${TAVRIN_SIGN_CERT:-}${TAVRIN_SIGN_KEY:-} ]]; then
  [[ -n ${TAVRIN_SIGN_CERT:-} && -n ${TAVRIN_SIGN_KEY:-} ]] || fail "give both TAVRIN_SIGN_CERT and TAVRIN_SIGN_KEY, or neither"
  signing=1
fi

# What the release promises about the program, checked before it is copied.
check_program() {
  bash tools/internal/check_program.sh "$1" "$build/Tavrin.map" >/dev/null || fail "$(bash tools/internal/check_program.sh "$1" "$build/Tavrin.map")"
}
check_program "$program"
objdump -f "$program" | grep -q "file format pei-i386" || fail "$program is not a 32-bit program"
objdump -t "$program" | grep -q "no symbols" || fail "$program still has symbols"
dotted=${version//./, }
resources=$(i686-w64-mingw32-windres -i "$program" -O rc)
grep -q "PRODUCTVERSION $dotted\$" <<<"$resources" || fail "$program does not carry version $version"
# The version in words as well: a rule that reads it must see each release.
grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" ||
  fail "$program's FileVersion string is not $version"

# Identical bytes need identical tools: the packages that made them.
toolchain() {
  echo "Built on $(. /etc/os-release && echo "$PRETTY_NAME") with these packages:"
  dpkg-query -W -f='${Package} ${Version}\n' \
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix gcc-mingw-w64-i686-posix-runtime gcc-mingw-w64-base \
    binutils-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-common nsis nsis-common cmake ninja-build 2>/dev/null |
    sed 's/:[a-z0-9]* / /' | LC_ALL=C sort
}

sums() {  # folder: SHA256SUMS lines of every file in it but the sums and the winget manifest
  (cd "$1" && find . -type f ! -name 'SHA256SUMS*' ! -path './winget/*' -printf '%P\n' | LC_ALL=C sort |
    xargs -d '\n' sha256sum)
}

# Packed aside and put in place whole, so a failed signing leaves no
# half-signed release behind.
mkdir -p "$(dirname "$dist")"
stage=$(mktemp -d "$(dirname "$dist")/.release.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$stage" "$work"' EXIT
cp "$program" "$setup" "$stage/"
cp dist/USER-GUIDE.md "$stage/"
cp -r dist/guide "$stage/"
toolchain >"$stage/TOOLCHAIN"

if [[ -z $signing ]]; then
  sums "$stage" >"$stage/SHA256SUMS"
  echo "dist: no TAVRIN_SIGN_CERT and TAVRIN_SIGN_KEY given: the release is unsigned"
else
  sums "$stage" >"$stage/SHA256SUMS.unsigned"
  pack() {  # program, installer to write, more makensis arguments
    local from=$1 to=$2
    shift 2
    bash tools/internal/pack_installer.sh "$from" "$to" "$@" >"$work/makensis.log" 2>&1 ||
      { cat "$work/makensis.log" >&2; fail "makensis could not pack $to"; }
  }
  # The installer is packed again here, from the signed program. Packed
  # again from the unsigned one it must be the build's own, byte for byte:
  # then the signed installer differs from the build's by the signatures
  # alone.
  mkdir "$work/unsigned"
  pack "$program" "$work/unsigned/$setup_name"
  cmp -s "$work/unsigned/$setup_name" "$setup" ||
    fail "packed again, the installer differs from the build's: the packing is not reproducible"
  cp "$program" "$work/Tavrin.exe"
  bash tools/internal/sign.sh "$work/Tavrin.exe"
  check_program "$work/Tavrin.exe"
  pack "$work/Tavrin.exe" "$work/$setup_name" -DSIGN_SCRIPT="$top/tools/internal/sign.sh"
  cp "$work/Tavrin.exe" "$work/$setup_name" "$stage/"
  sums "$stage" >"$stage/SHA256SUMS"
  echo "dist: signed with $(openssl x509 -in "$TAVRIN_SIGN_CERT" -noout -subject -nameopt oneline)"
fi
# Of the installer as released, signed or not.
python3 tools/internal/winget_manifest.py --installer "$stage/$setup_name" --version "$version" \
  --publisher "$TAVRIN_PUBLISHER" --script dist/Tavrin.nsi --out "$stage/winget" --url "${TAVRIN_RELEASE_URL:-}" >/dev/null
[[ -n ${TAVRIN_RELEASE_URL:-} ]] ||
  echo "dist: no TAVRIN_RELEASE_URL given: the winget manifest names no address to download the installer from"
rm -rf "$dist"
mv "$stage" "$dist"
chmod 755 "$dist"

echo "dist: $dist"
(cd "$dist" && ls -l Tavrin.exe "$setup_name" | awk '{print "  " $NF ": " $5 " bytes"}')
