#!/usr/bin/env bash
# The program check must see each thing it is there for go missing: copies
# of the built program (or of its map), each with one fault made in it, must
# each fail with the fault's own message, and the unchanged copy must pass.
#
#   bash tests/tools/check_program_test.sh TAVRIN_EXE LINKER_MAP
set -uo pipefail
exe=$1 map=$2
check=$(dirname "$0")/../../tools/internal/check_program.sh
work=$(mktemp -d /tmp/tavrin-check-program.XXXXXX)
trap 'rm -rf "$work"' EXIT
i686=0
objdump -f "$exe" | grep -q 'file format pei-i386' && i686=1

# Edits a copy of the program in place: FAULT names what to break.
patch() {  # file fault
  python3 - "$@" <<'PY'
import struct, sys
path, fault = sys.argv[1], sys.argv[2]
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
sections = optional + struct.unpack_from("<H", data, pe + 20)[0]
count = struct.unpack_from("<H", data, pe + 6)[0]
dll_flags = {"DYNAMIC_BASE": 0x40, "NX_COMPAT": 0x100, "TERMINAL_SERVER_AWARE": 0x8000,
             "NO_SEH": 0x400, "HIGH_ENTROPY_VA": 0x20}
if fault in dll_flags:
    at = optional + 70
    struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] & ~dll_flags[fault])
elif fault == "relocs-stripped":
    at = pe + 22
    struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] | 0x1)
elif fault == "low-image-base":
    struct.pack_into("<Q", data, optional + 24, 0x400000)
elif fault == "writable-text":
    for i in range(count):
        at = sections + 40 * i
        if data[at:at + 8].rstrip(b"\0") == b".text":
            struct.pack_into("<I", data, at + 36, struct.unpack_from("<I", data, at + 36)[0] | 0x80000000)
elif fault == "handler-list":
    # The C runtime's start reads the thread block's own address
    # (mov %fs:0x18,%eax); made to read the handler list instead.
    at = data.find(bytes.fromhex("64a118000000"))
    if at < 0:
        sys.exit("no read of %fs:0x18 to turn into one of %fs:0")
    data[at + 2] = 0
elif fault == "handler-import":
    # An import renamed to one of the C runtime's frame handlers.
    at = data.find(b"SetUnhandledExceptionFilter\0")
    if at < 0:
        sys.exit("no import of SetUnhandledExceptionFilter to rename")
    data[at:at + 28] = b"_except_handler3".ljust(28, b"\0")
elif fault == "oversized":
    data += bytes(250 * 1024 + 1 - len(data))
else:
    sys.exit("unknown fault " + fault)
open(path, "wb").write(data)
PY
}

bad=0
expect() {  # name expected-message exe map
  local out
  if out=$(bash "$check" "$3" "$4" 2>&1); then
    echo "FAIL $1: the check passed"
    bad=1
  elif ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL $1: the check failed without \"$2\":"
    echo "$out" | sed 's/^/  /'
    bad=1
  else
    echo "ok   $1: $(grep -F -- "$2" <<<"$out" | head -1)"
  fi
}

if out=$(bash "$check" "$exe" "$map" 2>&1); then
  echo "ok   as built: $out"
else
  echo "FAIL as built:"
  echo "$out" | sed 's/^/  /'
  bad=1
fi

# name:fault:expected message
cases=(
  "no ASLR:DYNAMIC_BASE:lacks DYNAMIC_BASE"
  "no NX:NX_COMPAT:lacks NX_COMPAT"
  "not terminal server aware:TERMINAL_SERVER_AWARE:lacks TERMINAL_SERVER_AWARE"
  "relocations stripped:relocs-stripped:relocations are stripped"
  "writable code:writable-text:writable and executable sections: .text"
)
if ((i686)); then
  cases+=(
    "SEH not ruled out:NO_SEH:lacks NO_SEH"
    "no SEH, yet a handler-list access:handler-list:touches the handler list"
    "no SEH, yet a frame handler imported:handler-import:imports frame handlers: _except_handler3"
    "over 250 KB:oversized:more than 256000"
  )
else
  cases+=(
    "no high-entropy ASLR:HIGH_ENTROPY_VA:lacks HIGH_ENTROPY_VA"
    "image base below 4 GB:low-image-base:is below 4 GB"
  )
fi
for c in "${cases[@]}"; do
  IFS=: read -r name fault message <<<"$c"
  copy=$work/$fault.exe
  cp "$exe" "$copy"
  if patch "$copy" "$fault"; then
    expect "$name" "$message" "$copy" "$map"
  else
    echo "FAIL $name: could not make the fault"
    bad=1
  fi
done

# The map's view of the stack protector: gcc's libssp gone from it, and a
# __stack_chk_fail that nothing calls.
grep -v 'libssp\.a' "$map" >"$work/no-ssp.map"
expect "no libssp" "has no stack protector" "$exe" "$work/no-ssp.map"
awk '$2 == "__stack_chk_fail" {$1 = "0x00000010"} {print}' "$map" >"$work/uncalled.map"
expect "no canary checks" "none of its functions checks a stack canary" "$exe" "$work/uncalled.map"
exit $bad
