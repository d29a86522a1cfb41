#!/usr/bin/env bash
# Runs a command where 32-bit Windows programs run under Wine. 32-bit Wine is
# a 32-bit Linux program, and the path to run it is chosen in this order:
#   native  32-bit programs already run: the kernel runs them itself (Debian
#           12's own 6.1 kernel does), or an emulator that the machine's
#           owner registered does; the command runs as it is;
#   qemu    otherwise, in a private user and mount namespace with a
#           binfmt_misc of its own (Linux 6.7 and later), in which qemu's
#           user-mode i386 emulator is registered for 32-bit ELF programs;
#           nothing outside the command's own namespace changes.
# Neither: one line says why and what can be done, and it exits 3. Nothing
# here ever registers anything for the whole machine.
#
#   bash tools/internal/i386.sh COMMAND [ARGUMENT...]
#
# TAVRIN_I386=native or TAVRIN_I386=qemu forces that path (and fails, saying
# why, where it does not work). The command sees the path taken in
# TAVRIN_I386_PATH. TAVRIN_I386_LOADER and TAVRIN_I386_QEMU name another
# 32-bit program to try and another emulator (tests/tools/i386_test.sh).
set -uo pipefail

fail() { echo "i386: $*" >&2; exit 3; }
loader=${TAVRIN_I386_LOADER:-/usr/lib/wine/wine-preloader}
qemu=${TAVRIN_I386_QEMU:-/usr/bin/qemu-i386}

# Whether 32-bit programs start here: a program the kernel cannot load fails
# with 126 (exec format error).
runs_32bit() {
  "$loader" --version >/dev/null 2>&1
  [[ $? -ne 126 ]]
}

if [[ ${TAVRIN_I386_INSIDE:-} != 1 ]]; then
  [[ -e $loader ]] \
    || fail "no 32-bit Wine (packages wine32:i386 and wine32-preloader:i386): run tools/setup.sh as root"
  case ${TAVRIN_I386:-} in
    native | '')
      if runs_32bit; then
        export TAVRIN_I386_INSIDE=1 TAVRIN_I386_PATH=native
        exec "$@"
      fi
      [[ ${TAVRIN_I386:-} == native ]] && fail "TAVRIN_I386=native, but this kernel cannot run 32-bit programs"
      ;;
    qemu) ;;
    *) fail "TAVRIN_I386 is native, qemu or unset, not '$TAVRIN_I386'" ;;
  esac
  [[ -x $qemu ]] \
    || fail "this kernel cannot run 32-bit programs, and there is no $qemu (package qemu-user) to emulate them"
  TAVRIN_I386_INSIDE=1 exec unshare -U -r -m --propagation private bash "${BASH_SOURCE[0]}" "$@" \
    || fail "this kernel cannot run 32-bit programs, and no private user and mount namespace can be made to emulate them in (unshare -U -r -m)"
fi

binfmt=/proc/sys/fs/binfmt_misc
mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null \
  || fail "this kernel cannot run 32-bit programs, nor give a private binfmt_misc to emulate them in (that needs Linux 6.7 or later): use a kernel with 32-bit support (CONFIG_IA32_EMULATION), or register qemu-i386 for the machine (package qemu-user-binfmt)"
# qemu's own i386 magic and mask; F opens the emulator now, so it is found
# whatever root a program later runs under.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":tavrin-i386:M::$magic:$mask:$qemu:F" > "$binfmt/register" 2>/dev/null \
  || fail "cannot register qemu-i386 in the private binfmt_misc"
runs_32bit || fail "32-bit programs still do not run with qemu-i386 registered"

# qemu's default 32-bit processor lacks instructions that Wine's exception
# dispatch uses: every exception, even one Wine itself would catch, then
# kills the process.
export QEMU_CPU=${QEMU_CPU:-max} TAVRIN_I386_PATH=qemu
exec "$@"
