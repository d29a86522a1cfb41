#!/usr/bin/env bash
# Runs a command where 32-bit Windows programs run under Wine: in a private
# user and mount namespace with a binfmt_misc of its own, in which qemu's
# user-mode i386 emulator is registered for 32-bit ELF programs (the kernel
# here cannot run them itself, and 32-bit Wine is such a program). Nothing
# outside the command's own namespace changes.
#
#   bash tools/i386.sh COMMAND [ARGUMENT...]
#
# When the 32-bit path cannot be set up it says why in one line and exits 3.
set -uo pipefail

fail() { echo "i386: $*" >&2; exit 3; }

if [[ ${TAVRIN_I386_INSIDE:-} != 1 ]]; then
  [[ -x /usr/bin/qemu-i386 ]] || fail "no /usr/bin/qemu-i386 (package qemu-user) to run 32-bit Wine with"
  [[ -x /usr/lib/wine/wine ]] || fail "no 32-bit Wine loader /usr/lib/wine/wine (package wine32:i386)"
  [[ -e /usr/lib/wine/wine-preloader ]] || fail "no 32-bit Wine preloader (package wine32-preloader:i386)"
  TAVRIN_I386_INSIDE=1 exec unshare -U -r -m --propagation private bash "${BASH_SOURCE[0]}" "$@" \
    || fail "cannot make a private user and mount namespace (unshare -U -r -m)"
fi

binfmt=/proc/sys/fs/binfmt_misc
mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null \
  || fail "cannot mount a private binfmt_misc (the kernel needs 6.7 or later for one per namespace)"
# qemu's own i386 magic and mask; F opens the emulator now, so it is found
# whatever root a program later runs under.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":tavrin-i386:M::$magic:$mask:/usr/bin/qemu-i386:F" > "$binfmt/register" 2>/dev/null \
  || fail "cannot register qemu-i386 in the private binfmt_misc"
/usr/lib/wine/wine-preloader --version >/dev/null 2>&1
[[ $? -ne 126 ]] || fail "32-bit programs still do not run with qemu-i386 registered"

# qemu's default 32-bit processor lacks instructions that Wine's exception
# dispatch uses: every exception, even one Wine itself would catch, then
# kills the process.
export QEMU_CPU=${QEMU_CPU:-max}
exec "$@"
