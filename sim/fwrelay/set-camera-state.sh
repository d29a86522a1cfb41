#!/bin/sh
# Sets the simulated firmware's camera state for the bridge stand-in.
#
#   set-camera-state.sh STATE [FILE]
#
# STATE: on | off | untouched | reply=0xNN | word=0xNNNNNNNN | fill=0xNN
#        | "delay=MS STATE" (one argument: a slow firmware answering STATE)
# FILE:  the state file as seen from Linux; default: the default location
#        C:\tavrin-sim\camera.txt inside $WINEPREFIX (or ~/.wine).
# The library reads the file on every call, so the next query sees the new
# state. Point the library elsewhere with TAVRIN_SIM_BRIDGE (a Windows path).
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 STATE [FILE]" >&2
  exit 2
fi
case "$1" in
  on|off|untouched|reply=0x*|word=0x*|fill=0x*|delay=*) ;;
  *) echo "$0: unknown state '$1'" >&2; exit 2 ;;
esac
file=${2:-${WINEPREFIX:-$HOME/.wine}/drive_c/tavrin-sim/camera.txt}
mkdir -p "$(dirname "$file")"
printf '%s\n' "$1" > "$file.tmp"
mv "$file.tmp" "$file"
