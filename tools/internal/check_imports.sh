#!/usr/bin/env bash
# A program that runs on a bare Windows installation: it must be of the
# expected machine type and import from Windows system libraries only (the C
# and C++ runtimes are linked in; msvcrt.dll is part of Windows).
set -euo pipefail
exe=$1 machine=$2
allowed='^(KERNEL32|USER32|GDI32|SHELL32|OLE32|OLEAUT32|COMCTL32|WTSAPI32|ADVAPI32|MSVCRT)\.DLL$'
objdump -f "$exe" | grep -q "file format pei-$machine" || { echo "$exe: not a pei-$machine program"; exit 1; }
bad=0
while read -r dll; do
  if [[ ! ${dll^^} =~ $allowed ]]; then echo "$exe: imports $dll"; bad=1; fi
done < <(objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
[[ $(objdump -p "$exe" | grep -c 'DLL Name:') -gt 0 ]] || { echo "$exe: no imports found"; exit 1; }
((bad == 0)) && echo "$exe: system imports only"
exit $bad
