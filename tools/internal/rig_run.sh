#!/usr/bin/env bash
# Runs one Windows-side gtest program on the simulated notebook that
# tools/test_wine.sh has opened: in its Wine prefix and on its desktop
# (RIG_PREFIX and RIG_DISPLAY, exported there), from the program's own
# folder, bounded by RIG_TIMEOUT seconds. The Windows builds name it as the
# emulator of their test programs, so that ctest runs them under Wine.
#
#   bash tools/internal/rig_run.sh PROGRAM.exe [ARGUMENT...]
#   bash tools/internal/rig_run.sh --open     only says whether a rig is open
#
# The program's output goes to ctest, and to RIG_RUN_LOGS/NAME.log when that
# folder is set. qemu's emulation of 32-bit Wine now and then kills a process
# outright (a fault that Wine's own handler never sees: "qemu: uncaught
# target signal"); such a run, and only such a run, is said in one line (also
# appended to RIG_RUN_NOTES when set) and made once more, unless it had
# already reported a failed check, which a second run could hide. A failure
# that comes back in the second run stands. A run that ends without gtest's
# summary fails.
set -uo pipefail
[[ -n ${RIG_PREFIX:-} && -d $RIG_PREFIX && -n ${RIG_DISPLAY:-} ]] || {
  echo "rig_run: no open rig (RIG_PREFIX, RIG_DISPLAY): run the Windows-side tests through bash tools/test_wine.sh [CTEST ARGUMENTS]" >&2
  exit 1
}
[[ ${1:-} == --open ]] && { echo "rig_run: the rig is open in $RIG_PREFIX on display $RIG_DISPLAY"; exit 0; }
source "$(dirname "${BASH_SOURCE[0]}")/rig.sh"
program=$(readlink -f "$1")
shift
name=$(basename "$program" .exe)
log=$(mktemp /tmp/tavrin-run.XXXXXX)
trap 'rm -f "$log"' EXIT

run() {
  (cd "$(dirname "$program")" && rig_wine "$program" --gtest_color=no "$@") >"$log" 2>&1
  rc=$?
  cat "$log"
  [[ -n ${RIG_RUN_LOGS:-} ]] && cp "$log" "$RIG_RUN_LOGS/$name.log"
}

run "$@"
killed() { grep -q '^qemu: uncaught target signal' "$log"; }
# The program's own lines end in CR LF.
if killed && grep -qE $': Failure\r?$' "$log"; then
  echo "rig_run: $name: the emulator killed a process after a failed check; not run again"
elif killed && ! grep -q '^\[  PASSED  \]' "$log"; then
  note="$name: the emulator killed a process during $(sed -n 's/^\[ RUN      \] //p' "$log" | tail -1); once more"
  echo "rig_run: $note"
  [[ -n ${RIG_RUN_NOTES:-} ]] && echo "$note" >>"$RIG_RUN_NOTES"
  [[ -n ${RIG_RUN_LOGS:-} ]] && mv "$RIG_RUN_LOGS/$name.log" "$RIG_RUN_LOGS/$name.log.emulator-crash"
  run "$@"
fi
if ((rc == 0)) && ! grep -q '^\[  PASSED  \]' "$log"; then
  echo "rig_run: $name ended without gtest's summary"
  rc=1
fi
exit "$rc"
