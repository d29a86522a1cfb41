#!/usr/bin/env bash
# The program as built, read from its own file and the linker's map of it:
# - the shipped i686 program stays small: at most 250 KB;
# - none of the run-time support it is built without (exception handling,
#   type information, the demangler, thread-local emulation, winpthread) is
#   linked in; the map says which member came in and what asked for it;
# - the header asks Windows for what its binary checks look for: a
#   relocatable image with its relocations (ASLR), NX, terminal server
#   aware; on x86_64 high-entropy ASLR from an image base above 4 GB; on i686
#   "no SEH", and then no frame handler may be registered anywhere in the
#   image: no instruction touches the thread's handler list (%fs:0) and no
#   frame handler of the C runtime is imported;
# - no section is both writable and executable;
# - the program's own functions check a stack canary: calls of
#   __stack_chk_fail from outside gcc's libssp, which is linked in (the
#   import check refuses a libssp DLL).
#
#   bash tools/internal/check_program.sh TAVRIN_EXE LINKER_MAP
set -euo pipefail
exe=$1 map=$2
limit=$((250 * 1024))
bad=0
fail() {
  echo "$exe: $*"
  bad=1
}

format=$(objdump -f "$exe" | sed -n 's/.*file format //p')
case $format in
  pei-i386) i686=1 ;;
  pei-x86-64) i686=0 ;;
  *)
    echo "$exe: not a Windows program for i686 or x86_64 ($format)"
    exit 1
    ;;
esac

size=$(stat -c %s "$exe")
if ((i686 && size > limit)); then fail "$size bytes, more than $limit"; fi

# "Archive member included to satisfy reference by file (symbol)": a member
# at the start of a line, then, on the same line or indented on the next,
# the file and symbol that asked for it.
members=$(awk '/^Archive member included/ {on = 1; next}
               /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ {on = 0}
               !on {next}
               /^[^ \t]/ {if (member != "") print member " <- " why; member = $1; why = $0; sub(/^[^ \t]+[ \t]*/, "", why); next}
               {why = $0; sub(/^[ \t]+/, "", why)}
               END {if (member != "") print member " <- " why}' "$map")
pulled=$(grep -E '^[^ ]*((libgcc_eh|libpthread|libwinpthread)\.a\(|libstdc\+\+\.a\((eh_|guard|tinfo|class_type_info|si_class_type_info|vmi_class_type_info|cp-demangle|vterminate|bad_alloc|new_op\.|new_opv\.))' <<<"$members" || true)
if [[ -n $pulled ]]; then
  fail "run-time support the program is built without was linked in:"
  echo "$pulled" | sed 's|[^ (]*/||g; s/^/  /'
fi

headers=$(objdump -p "$exe")
header() { sed -n "s/^$1[[:space:]]\+//p" <<<"$headers" | head -1; }
characteristics=$((0x$(header DllCharacteristics)))
file_characteristics=$(header Characteristics)
# IMAGE_DLLCHARACTERISTICS_* of the optional header.
flags=(DYNAMIC_BASE:0x40 NX_COMPAT:0x100 TERMINAL_SERVER_AWARE:0x8000)
if ((i686)); then flags+=(NO_SEH:0x400); else flags+=(HIGH_ENTROPY_VA:0x20); fi
for flag in "${flags[@]}"; do
  ((characteristics & ${flag#*:})) || fail "the header lacks ${flag%%:*}"
done
# IMAGE_FILE_RELOCS_STRIPPED: ASLR cannot move an image without them.
if ((file_characteristics & 0x1)); then fail "its relocations are stripped"; fi
relocations=$(awk '$1 == "Entry" && $5 == "Base" && $6 == "Relocation" {print $4; exit}' <<<"$headers")
((0x${relocations:-0} > 0)) || fail "has no base relocation table"
if ((!i686 && 0x$(header ImageBase) <= 0xffffffff)); then fail "image base $(header ImageBase) is below 4 GB"; fi

# objdump -h: a section's flags on the line after it; writable is the
# absence of READONLY.
writable_code=$(objdump -h "$exe" | awk '/^ *[0-9]+ / {name = $2; next}
                                         /CODE/ && !/READONLY/ {print name}')
[[ -z $writable_code ]] || fail "writable and executable sections: $writable_code"

code=$(objdump -d --no-show-raw-insn "$exe")
if ((i686)); then
  handlers=$(grep -E '%fs:(0x0)?([^0-9a-fx]|$)' <<<"$code" || true)
  [[ -z $handlers ]] || fail "says no SEH but touches the handler list:"$'\n'"$handlers"
  imported=$(sed -n 's/^\s*[0-9a-f]\+\s\+[0-9]\+\s\+//p' <<<"$headers" |
    grep -E '^(_except_handler[0-9]*|_except_handler4_common|__CxxFrameHandler[0-9]*|_EH_prolog|__C_specific_handler)$' || true)
  [[ -z $imported ]] || fail "says no SEH but imports frame handlers: $imported"
fi

# The map gives the addresses that the stripped file no longer names.
read -r ssp_start ssp_size < <(awk '$1 == ".text" && $NF ~ /libssp\.a\(ssp\.o\)$/ {print $2, $3; exit}' "$map") || true
chk_fail=$(awk '$2 == "__stack_chk_fail" {print $1; exit}' "$map")
if [[ -z $chk_fail || -z ${ssp_start:-} ]] || ! grep -q '^[^ ]*libssp\.a(ssp\.o)' <<<"$members"; then
  fail "has no stack protector: gcc's libssp is not linked in"
else
  checked=0
  while read -r at; do
    ((0x$at >= ssp_start && 0x$at < ssp_start + ssp_size)) || checked=$((checked + 1))
  done < <(awk -v target="$(printf '0x%x' "$((chk_fail))")" '$2 == "call" && $3 == target {sub(/:$/, "", $1); print $1}' <<<"$code")
  ((checked > 0)) || fail "none of its functions checks a stack canary"
fi

if ((bad == 0)); then
  extra=$( ((i686)) && echo "no SEH" || echo "high-entropy ASLR")
  echo "$exe: $size bytes, no exception, type-information or thread run-time support;" \
    "ASLR, NX, terminal server aware, $extra; $checked canary checks"
fi
exit $bad
