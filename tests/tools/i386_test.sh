#!/usr/bin/env bash
# tools/internal/i386.sh's choice of the 32-bit path, one row per answer,
# against stand-ins: a "32-bit program" that starts (a script), one that no
# kernel loads but the private binfmt_misc hands to the emulator (a 32-bit
# ELF header and nothing behind it), and an emulator that says it ran. The
# command run reports the path it was given and whether it runs in the
# caller's user namespace.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tavrin-i386-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '#!/bin/sh\nexit 0\n' >"$work/runs"
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' >"$work/foreign"
head -c 64 /dev/zero >>"$work/foreign"
printf '#!/bin/sh\nexit 0\n' >"$work/qemu"
chmod +x "$work/runs" "$work/foreign" "$work/qemu"
"$work/foreign" 2>/dev/null
[[ $? == 126 ]] || { echo "FAILED: the stand-in 32-bit program loads natively here; the test means nothing"; exit 1; }

# What this kernel gives: Linux 6.7 and later mount a binfmt_misc per namespace.
if unshare -U -r -m --propagation private mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
  private=qemu
else
  private=none
fi
outer_ns=$(readlink /proc/self/ns/user)

bad=0
# forced, loader, emulator, expected: the path taken (native, qemu) or none (exit 3 and one line)
while read -r forced loader emulator expected; do
  [[ $forced == - ]] && forced=
  [[ $expected == private ]] && expected=$private
  TAVRIN_I386=$forced TAVRIN_I386_LOADER=$work/$loader TAVRIN_I386_QEMU=$work/$emulator TAVRIN_I386_INSIDE= \
    bash "$top/tools/internal/i386.sh" bash -c 'echo "$TAVRIN_I386_PATH $(readlink /proc/self/ns/user)"' \
    >"$work/out" 2>"$work/err"
  rc=$?
  path= ns=
  read -r path ns <"$work/out"
  ok=0
  case $expected in
    native) ((rc == 0)) && [[ $path == native && $ns == "$outer_ns" ]] && ok=1 ;;
    qemu) ((rc == 0)) && [[ $path == qemu && $ns != "$outer_ns" ]] && ok=1 ;;
    none) ((rc == 3)) && [[ ! -s $work/out && $(wc -l <"$work/err") == 1 && $(cat "$work/err") == i386:* ]] && ok=1 ;;
  esac
  if ((ok)); then
    echo "ok: TAVRIN_I386='$forced' $loader $emulator -> $expected"
  else
    echo "FAILED: TAVRIN_I386='$forced' $loader $emulator: expected $expected, got exit $rc, out '$(cat "$work/out")'"
    sed 's/^/  | /' "$work/err"
    bad=1
  fi
done <<'ROWS'
- runs qemu native
- runs missing native
- foreign qemu private
- foreign missing none
- missing qemu none
native runs qemu native
native foreign qemu none
qemu runs qemu private
qemu foreign missing none
other runs qemu none
ROWS
exit $bad
