#!/usr/bin/env bash
# The shipped program stays small: at most 250 KB, and none of the run-time
# support it is built without (exception handling, type information, the
# demangler, thread-local emulation, winpthread) linked in. The linker's map
# of the program says which member came in and what asked for it.
#
#   bash tools/internal/check_program.sh TAVRIN_EXE LINKER_MAP
set -euo pipefail
exe=$1 map=$2
limit=$((250 * 1024))
bad=0
size=$(stat -c %s "$exe")
if ((size > limit)); then
  echo "$exe: $size bytes, more than $limit"
  bad=1
fi
# "Archive member included to satisfy reference by file (symbol)": a member
# at the start of a line, then, on the same line or indented on the next,
# the file and symbol that asked for it.
pulled=$(awk '/^Archive member included/ {on = 1; next}
              /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ {on = 0}
              !on {next}
              /^[^ \t]/ {if (member != "") print member " <- " why; member = $1; why = $0; sub(/^[^ \t]+[ \t]*/, "", why); next}
              {why = $0; sub(/^[ \t]+/, "", why)}
              END {if (member != "") print member " <- " why}' "$map" |
         grep -E '^[^ ]*((libgcc_eh|libpthread|libwinpthread)\.a\(|libstdc\+\+\.a\((eh_|guard|tinfo|class_type_info|si_class_type_info|vmi_class_type_info|cp-demangle|vterminate|bad_alloc|new_op\.|new_opv\.))' || true)
if [[ -n $pulled ]]; then
  echo "$exe: run-time support the program is built without was linked in:"
  echo "$pulled" | sed 's|[^ (]*/||g; s/^/  /'
  bad=1
fi
((bad == 0)) && echo "$exe: $size bytes, no exception, type-information or thread run-time support"
exit $bad
