#!/usr/bin/env bash
# Runs Tavrin.exe on the simulated notebook in a Wine virtual desktop with a
# taskbar. On $DISPLAY when set (the desktop stays open), otherwise on a
# private Xvfb display, saving screenshots. Output folder: $1 or
# build/demo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${TAVRIN_BUILD:-$top/build}
shots=$(readlink -f "${1:-$out/demo}")

bash tools/setup.sh
bash tools/build.sh
mkdir -p "$shots"

source tools/rig.sh
rig_init
rig_make_prefix "$out/x64"
if [[ -n ${DISPLAY:-} ]]; then
  RIG_DISPLAY=$DISPLAY
else
  rig_start_display
fi
RIG_SMBIOS_WRITER=$out/native/sim/smbios/smbios_writer
rig_smbios --manufacturer "MORVANE TEKNIKA" --product QB4R
rig_camera on

shot() {  # name
  DISPLAY=$RIG_DISPLAY import -window root "$shots/$1.png"
  echo "demo: saved $shots/$1.png"
}

echo "demo: starting Tavrin.exe on a simulated MORVANE TEKNIKA QB4R"
RIG_TIMEOUT=86400 rig_wine 'C:\tavrin-app\Tavrin.exe' &
app=$!
sleep 6
shot desktop
DISPLAY=$RIG_DISPLAY import -window root -crop 200x20+1080+1004 "$shots/tray.png" && echo "demo: saved $shots/tray.png"

if [[ -z ${DISPLAY:-} ]]; then
  rig_wine 'C:\tavrin-app\Tavrin.exe' -q
  wait "$app" || true
  echo "demo: done; screenshots in $shots"
else
  echo "demo: Tavrin is running on $DISPLAY. To end it:"
  echo "  WINEPREFIX=$RIG_PREFIX $RIG_WINE 'C:\\tavrin-app\\Tavrin.exe' -q"
  RIG_KEEP=1
  wait "$app" || true
fi
