#!/usr/bin/env bash
# Installs what building and testing Tavrin needs on Debian 12: the packages
# below and the i386 architecture they need. Run it once as root; after that
# every other command (demo, tests, release, benchmark) runs as an ordinary
# user, and calls this only to find nothing missing. Safe to run again: it
# installs only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build clang clang-format g++ binutils python3
  # Reading the release's winget manifest back (tools/internal/check_winget_manifest.sh).
  python3-yaml
  mingw-w64 g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
  googletest
  wine wine64 fonts-wine xvfb imagemagick
  # The shipped program is 32-bit: 32-bit Wine beside 64-bit Wine, run by
  # the kernel where it can, else through qemu's user-mode emulator
  # (tools/internal/i386.sh registers it privately).
  wine32:i386 wine32-preloader:i386
  nsis
  # Signing a release (tools/internal/sign.sh) and the throw-away certificate its test makes.
  osslsigncode openssl
)
# Without recommendations: qemu-user-binfmt would register the emulator for
# the whole machine wherever a service applies it.
plain_packages=(qemu-user)

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

need=($(missing "${packages[@]}"))
need_plain=($(missing "${plain_packages[@]}"))
if ((${#need[@]} + ${#need_plain[@]})); then
  if ((EUID != 0)); then
    echo "setup: missing ${need[*]} ${need_plain[*]}: run 'bash tools/setup.sh' once as root" >&2
    exit 1
  fi
  echo "setup: installing ${need[*]} ${need_plain[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  ((${#need_plain[@]})) && apt-get install -y -q --no-install-recommends "${need_plain[@]}"
  ((${#need[@]})) && apt-get install -y -q "${need[@]}"
fi
exit 0
