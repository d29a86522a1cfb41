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
# qemu's user-mode emulator, which runs the 32-bit programs where the kernel
# cannot (tools/internal/i386.sh): the one in Debian 12's backports, 10.0.
# Debian 12's own, 7.2, also works, but spends about a fifth more processor
# time on each 32-bit Wine program, and the tests start hundreds of them.
# Without recommendations: qemu-user-binfmt would register the emulator for
# the whole machine wherever a service applies it.
qemu_version=1:10.0
backports=/etc/apt/sources.list.d/tavrin-bookworm-backports.sources

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
qemu_current() {
  local v
  v=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null) || return 1
  [[ $v == "install ok installed "* ]] && dpkg --compare-versions "${v##* }" ge "$qemu_version"
}
has_backports() {
  grep -rqsE '(^|[[:space:]])bookworm-backports([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/
}

need=($(missing "${packages[@]}"))
# An older qemu-user (the machine's own) is replaced once, as root; if the
# backports do not give it, the older one serves (said then, and tried
# again at the next run as root only if the backports could not be read).
qemu=0
if [[ -n $(missing qemu-user) ]]; then
  qemu=1
elif ! qemu_current && [[ ! -e $backports ]]; then
  if ((EUID == 0)); then
    qemu=1
  else
    echo "setup: qemu-user is older than ${qemu_version#1:}, which makes the 32-bit tests slower: run 'bash tools/setup.sh' once as root to take ${qemu_version#1:} from bookworm-backports" >&2
  fi
fi
wanted=("${need[@]}")
((qemu)) && wanted+=(qemu-user)
if ((${#wanted[@]})); then
  if ((EUID != 0)); then
    echo "setup: missing ${wanted[*]}: run 'bash tools/setup.sh' once as root" >&2
    exit 1
  fi
  echo "setup: installing ${wanted[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  # Backports are taken only when asked for by name (-t below), so adding
  # them changes no other package of the machine.
  added=0
  if ((qemu)) && ! has_backports; then
    printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' >"$backports"
    added=1
  fi
  if ! apt-get update -q; then
    ((added)) || exit 1
    echo "setup: bookworm-backports cannot be read; without it" >&2
    rm -f "$backports"
    apt-get update -q
  fi
  if ((qemu)); then
    apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user \
      || { echo "setup: no qemu-user from bookworm-backports: Debian 12's own, which is slower" >&2
           apt-get install -y -q --no-install-recommends qemu-user; }
  fi
  ((${#need[@]})) && apt-get install -y -q "${need[@]}"
fi
exit 0
