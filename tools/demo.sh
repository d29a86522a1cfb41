#!/usr/bin/env bash
# Runs Tavrin.exe on the simulated notebook (a MORVANE TEKNIKA QB4R) in a
# Wine virtual desktop with a taskbar, presses the camera key a few times
# and saves what a user sees into one folder: the tray icon in each state,
# the popup fully shown in each state and an animated GIF of one slide.
# On $DISPLAY when set (the desktop then stays open for more presses),
# otherwise on a private Xvfb display. Output folder: $1 or build/demo.
set -euo pipefail
source "$(dirname "$0")/internal/lib.sh"
shots=${1:-$out/demo}
tavrin_prepare_i386 "$@"
mkdir -p "$shots"
shots=$(readlink -f "$shots")

source tools/internal/rig.sh
rig_init
rig_make_prefix "$out/i686"
rig_open_desktop "${DISPLAY:-}"
RIG_SMBIOS_WRITER=$out/native/sim/smbios/smbios_writer
rig_smbios --manufacturer "MORVANE TEKNIKA" --product QB4R
rig_camera on

grab() {  # name, geometry (WxH+X+Y) or "" for the whole screen
  if [[ -n $2 ]]; then
    DISPLAY=$RIG_DISPLAY import -window root -crop "$2" +repage "$shots/$1.png"
  else
    DISPLAY=$RIG_DISPLAY import -window root "$shots/$1.png"
  fi
  echo "demo: saved $shots/$1.png"
}
tray=64x20+1216+1004          # the notification area's corner of the taskbar
popup=213x119+1067+884        # the popup fully shown above a bottom taskbar
press() { rig_wine 'C:\tavrin-sim\camera_key.exe' "$1"; }

echo "demo: starting Tavrin.exe (camera on)"
RIG_TIMEOUT=86400 rig_wine 'C:\tavrin-app\Tavrin.exe' &
app=$!
sleep 6
grab desktop ""
grab tray-on "$tray"

# One slide, frame by frame, for the GIF.
frames=$RIG_DIR/frames
mkdir -p "$frames"
press off
for i in $(seq -w 1 14); do
  DISPLAY=$RIG_DISPLAY import -window root -crop 213x140+1067+884 +repage "$frames/$i.png"
done
grab popup-off "$popup"
convert -delay 6 -loop 0 "$frames"/*.png "$shots/slide.gif" && echo "demo: saved $shots/slide.gif"
sleep 5
grab tray-off "$tray"

press on
sleep 1.5
grab popup-on "$popup"
sleep 5
grab tray-on-again "$tray"

if [[ -z ${DISPLAY:-} ]]; then
  rig_wine 'C:\tavrin-app\Tavrin.exe' -q
  wait "$app" || true
  echo "demo: done; pictures in $shots"
else
  echo "demo: Tavrin runs on $DISPLAY. Press the camera key again with:"
  echo "  bash $top/tools/internal/i386.sh env WINEPREFIX=$RIG_PREFIX $RIG_WINE 'C:\\tavrin-sim\\camera_key.exe' toggle"
  echo "and end Tavrin with:"
  echo "  bash $top/tools/internal/i386.sh env WINEPREFIX=$RIG_PREFIX $RIG_WINE 'C:\\tavrin-app\\Tavrin.exe' -q"
  RIG_KEEP=1
  wait "$app" || true
fi
