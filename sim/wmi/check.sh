#!/bin/bash
# Runs simwmi_probe.exe under 64-bit Wine in a fresh copy of a booted,
# pristine prefix and checks what it reports, before and after simwmi.dll is
# registered. The i686 build's ctest runs it (test simwmi-x64) on the
# prefix that tools/test_wine.sh booted (RIG_TEMPLATE).
#
#   check.sh DIR_WITH_SIMWMI_DLL_AND_PROBE [PREFIX_TEMPLATE]
#
# The DLL and the probe are the x86_64 build's <build>/sim/wmi outputs.
set -u

bin=${1:?usage: $0 DIR_WITH_SIMWMI_DLL_AND_PROBE [PREFIX_TEMPLATE]}
template=${2:-${RIG_TEMPLATE:-}}
[ -d "$template/drive_c" ] || { echo "simwmi: no booted prefix to copy (PREFIX_TEMPLATE or RIG_TEMPLATE)"; exit 1; }
[ -f "$bin/simwmi.dll" ] && [ -f "$bin/simwmi_probe.exe" ] || { echo "simwmi: no simwmi.dll and simwmi_probe.exe in $bin"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d /tmp/simwmi-check.XXXXXX)
export WINEPREFIX=$work/pfx WINEDEBUG=-all
cleanup() {
    # The server is gone before its prefix is: a server outliving its folder
    # would be found by the next prefix that gets the folder's inode number.
    timeout 30 "$wineserver" -k 2>/dev/null
    timeout 30 "$wineserver" -w 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp -a "$template" "$WINEPREFIX"
drive=$WINEPREFIX/drive_c
mkdir -p "$drive/tavrin-sim" "$drive/elsewhere"
cp "$bin/simwmi.dll" "$drive/tavrin-sim/"
cp "$bin/simwmi_probe.exe" "$drive/"

# Two small structure tables: a supported board, and another maker's board.
python3 - "$drive" <<'PY'
import struct, sys
def structure(typ, handle, body, strings):
    head = bytes([typ, 4 + len(body)]) + struct.pack('<H', handle) + body
    tail = b''.join(s.encode() + b'\0' for s in strings) + b'\0' if strings else b'\0\0'
    return head + tail
end = structure(127, 0xfeff, b'', [])
bios = structure(0, 0, bytes([1, 2, 0, 0xe0, 3, 0x7f]) + bytes(8), ['Morvane', '1.07', '03/14/2009'])
board = structure(2, 0x200, bytes([1, 2, 3, 4, 0, 9, 0]) + struct.pack('<H', 0x300) + bytes([10, 0]),
                  ['MORVANE TEKNIKA', 'QB4R', 'Rev A', 'SN123'])
other = structure(2, 0x201, bytes([1, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0]), ['ACME', 'Z1'])
open(sys.argv[1] + '/tavrin-sim/smbios.bin', 'wb').write(bios + board + end)
open(sys.argv[1] + '/elsewhere/other.bin', 'wb').write(other + end)
PY

passed=0
failed=0
out=$work/out.txt
rc=0

probe() {  # probe [VAR=value ...]: runs the probe, sets $rc, output in $out
    # Into a file, not a pipe: the prefix's services, which the persistent
    # server below keeps, hold the first probe's output open.
    env "$@" timeout 120 "$wine" 'C:\simwmi_probe.exe' >"$out.raw" 2>&1
    rc=$?
    tr -d '\r' <"$out.raw" >"$out"
}
bytes_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }
dumped() { grep -E '^  [0-9a-f]{4}:' "$out" | cut -d: -f2 | tr -d ' \n'; }
check() {  # check NAME CONDITION...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name (exit $rc)"
        sed 's/^/    /' "$out"
        # Exit 1 and no line at all is how a wineserver stopping with the probe
        # still in it looks (-k0 only asks whether one is up).
        if [ ! -s "$out" ]; then
            if timeout 10 "$wineserver" -k0 2>/dev/null; then
                echo "    (no output; the prefix's wineserver is still up)"
            else
                echo "    (no output; the prefix's wineserver is gone)"
            fi
        fi
    fi
}
has() { grep -qF -- "$1" "$out"; }

probe
check "stock Wine serves the locator" has 'locator served by: C:\windows\system32\wbem\wbemprox.dll'
check "stock Wine has no SmbiosMajorVersion" has 'SmbiosMajorVersion: Get failed 0x80041002'
check "stock Wine: probe reports a property failure" test $rc -eq 3

"$here/register.sh" "$WINEPREFIX" 'C:\tavrin-sim\simwmi.dll' && "$here/register.sh" "$WINEPREFIX" 'C:\tavrin-sim\simwmi.dll'
check "register.sh, run twice, succeeds" test $? -eq 0
# From here on one server stays up for every probe: a new one would start the
# prefix's services again for each, several seconds a time. wineserver -p
# exits 2, silently, while another server still has the prefix (one that a
# late process of the registration started): wait for that one to end.
for attempt in 1 2 3; do
    "$wineserver" -p
    rc=$?
    [ $rc -eq 0 ] && break
    timeout 60 "$wineserver" -w
done
echo "wineserver -p: exit $rc at attempt $attempt" >"$out"
check "one wineserver kept for the probes" test $rc -eq 0

probe
check "registered: probe succeeds" test $rc -eq 0
check "registered: simwmi.dll serves the locator" has 'locator served by: C:\tavrin-sim\simwmi.dll'
check "registered: ROOT\\WMI is ours" has 'ROOT\WMI served by: C:\tavrin-sim\simwmi.dll'
check "registered: major version 3 as VT_UI1" has 'SmbiosMajorVersion: 3 (vt=0x0011'
check "registered: minor version 4 as VT_UI1" has 'SmbiosMinorVersion: 4 (vt=0x0011'
check "registered: SMBiosData is VT_ARRAY|VT_UI1" has 'SMBiosData: vt=0x2011'
check "registered: SMBiosData is the file, byte for byte" test "$(dumped)" = "$(bytes_of "$drive/tavrin-sim/smbios.bin")"
check "registered: only one instance" has 'second Next: hr=0x00000001, returned 0'
check "registered: ROOT\\CIMV2 goes to Wine" has 'ROOT\CIMV2 served by: C:\windows\system32\wbem\wbemprox.dll'
check "registered: Win32_OperatingSystem read through Wine" has 'Win32_OperatingSystem.Caption: '
check "registered: every object freed" has 'DllCanUnloadNow=0x00000000'

probe TAVRIN_SIM_SMBIOS='C:\elsewhere\other.bin'
check "TAVRIN_SIM_SMBIOS: probe succeeds" test $rc -eq 0
check "TAVRIN_SIM_SMBIOS: that file's bytes" test "$(dumped)" = "$(bytes_of "$drive/elsewhere/other.bin")"

probe TAVRIN_SIM_SMBIOS='C:\elsewhere\missing.bin'
check "TAVRIN_SIM_SMBIOS naming no file: no instance" test $rc -eq 2
check "no instance: Next gives WBEM_S_FALSE and 0" has 'Next: hr=0x00000001, returned 0'

probe TAVRIN_SIM_SMBIOS_VERSION=2.7
check "TAVRIN_SIM_SMBIOS_VERSION sets major" has 'SmbiosMajorVersion: 2 (vt=0x0011'
check "TAVRIN_SIM_SMBIOS_VERSION sets minor" has 'SmbiosMinorVersion: 7 (vt=0x0011'
probe TAVRIN_SIM_SMBIOS_VERSION=2.x
check "malformed TAVRIN_SIM_SMBIOS_VERSION keeps 3.4" has 'SmbiosMajorVersion: 3 (vt=0x0011'

cp "$drive/elsewhere/other.bin" "$drive/tavrin-sim/smbios.bin"
probe
check "file replaced between starts: new bytes" test "$(dumped)" = "$(bytes_of "$drive/elsewhere/other.bin")"

: >"$drive/tavrin-sim/smbios.bin"
probe
check "empty file: one instance with an empty array" has 'SMBiosData: vt=0x2011, cimtype=8209, 0 bytes'
check "empty file: probe succeeds" test $rc -eq 0

rm "$drive/tavrin-sim/smbios.bin"
probe
check "file absent: no instance" test $rc -eq 2
check "file absent: Next gives WBEM_S_FALSE and 0" has 'Next: hr=0x00000001, returned 0'
check "file absent: ROOT\\CIMV2 still works" has 'Win32_OperatingSystem.Caption: '
check "file absent: every object freed" has 'DllCanUnloadNow=0x00000000'

probe TAVRIN_SIM_SMBIOS='C:\elsewhere'
check "unreadable table (a folder): CreateInstanceEnum fails" has 'CreateInstanceEnum failed 0x80041001'

echo "simwmi: $passed passed, $failed failed"
[ $failed -eq 0 ]
