#!/usr/bin/env bash
# tools/internal/rig_run.sh against a stand-in for Wine that plays one scripted run
# per call: its exit status, whether it reran, and what it said.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tavrin-rig-run-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix" "$work/logs"
touch "$work/program.exe"

# The stand-in: each call takes the next line of $work/plays, a kind of run.
cat >"$work/wine" <<'WINE'
#!/usr/bin/env bash
n=$(cat "$PLAYS.n" 2>/dev/null || echo 0); echo $((n + 1)) >"$PLAYS.n"
case $(sed -n "$((n + 1))p" "$PLAYS") in
  pass)  echo "[ RUN      ] A.B"; echo "[  PASSED  ] 1 test."; exit 0 ;;
  fail)  echo "[ RUN      ] A.B"; echo "[  FAILED  ] 1 test, listed below:"; exit 1 ;;
  crash) echo "[ RUN      ] A.B"; echo "qemu: uncaught target signal 11 (Segmentation fault) - core dumped"; exit 139 ;;
  crash-after-pass) echo "[  PASSED  ] 1 test."; echo "qemu: uncaught target signal 11 (Segmentation fault) - core dumped"; exit 139 ;;
  crash-after-failure) echo "[ RUN      ] A.B"; printf 'a.cpp:1: Failure\r\n'; echo "qemu: uncaught target signal 11 (Segmentation fault) - core dumped"; exit 139 ;;
  silent) exit 0 ;;
  *) echo "no more runs scripted"; exit 99 ;;
esac
WINE
chmod +x "$work/wine"

bad=0
# plays, expected exit status, expected runs, expected notes
while read -r plays status runs notes; do
  printf '%s\n' ${plays//,/ } >"$work/plays"
  rm -f "$work/plays.n" "$work/notes"
  PLAYS=$work/plays RIG_WINE=$work/wine RIG_PREFIX=$work/prefix RIG_DISPLAY=:0 \
    RIG_RUN_LOGS=$work/logs RIG_RUN_NOTES=$work/notes \
    bash "$top/tools/internal/rig_run.sh" "$work/program.exe" >"$work/out" 2>&1
  got_status=$?
  got_runs=$(cat "$work/plays.n")
  got_notes=$(cat "$work/notes" 2>/dev/null | wc -l)
  if [[ $got_status != "$status" || $got_runs != "$runs" || $got_notes != "$notes" ]]; then
    echo "FAILED $plays: exit $got_status, $got_runs runs, $got_notes notes; expected exit $status, $runs runs, $notes notes"
    sed 's/^/  | /' "$work/out"
    bad=1
  else
    echo "ok $plays: exit $status, $runs runs, $notes notes"
  fi
done <<'CASES'
pass              0   1 0
fail              1   1 0
silent            1   1 0
crash,pass        0   2 1
crash,fail        1   2 1
crash,crash       139 2 1
crash-after-pass  139 1 0
crash-after-failure,pass 139 1 0
CASES

# The note names the program and the case under way when the emulator struck,
# and the first run's log is kept beside the second's.
printf '%s\n' crash pass >"$work/plays"; rm -f "$work/plays.n" "$work/notes"
PLAYS=$work/plays RIG_WINE=$work/wine RIG_PREFIX=$work/prefix RIG_DISPLAY=:0 \
  RIG_RUN_LOGS=$work/logs RIG_RUN_NOTES=$work/notes bash "$top/tools/internal/rig_run.sh" "$work/program.exe" >/dev/null 2>&1
if ! grep -qx 'program: the emulator killed a process during A.B; once more' "$work/notes"; then
  echo "FAILED the note reads: $(cat "$work/notes")"; bad=1
elif ! grep -q '^qemu:' "$work/logs/program.log.emulator-crash" || ! grep -q PASSED "$work/logs/program.log"; then
  echo "FAILED the logs of the two runs are not kept apart"; bad=1
else
  echo "ok the note and the two logs"
fi

# Without an open rig it refuses to run anything, and the guard that the
# Windows-side ctest tests wait for says why in one line and fails; with one
# the guard passes and runs nothing.
rm -f "$work/plays.n"
if RIG_PREFIX= RIG_DISPLAY= RIG_WINE=$work/wine bash "$top/tools/internal/rig_run.sh" "$work/program.exe" >/dev/null 2>&1; then
  echo "FAILED ran without a rig"; bad=1
else
  echo "ok refuses without a rig"
fi
guard=$(RIG_PREFIX= RIG_DISPLAY= bash "$top/tools/internal/rig_run.sh" --open 2>&1)
guard_status=$?
if ((guard_status == 0)) || [[ $(wc -l <<<"$guard") != 1 || $guard != *tools/test_wine.sh* ]]; then
  echo "FAILED the guard outside a rig: exit $guard_status, said: $guard"; bad=1
elif ! RIG_PREFIX=$work/prefix RIG_DISPLAY=:0 RIG_WINE=$work/wine bash "$top/tools/internal/rig_run.sh" --open >/dev/null 2>&1 \
  || [[ -e $work/plays.n ]]; then
  echo "FAILED the guard inside a rig did not pass, or ran something"; bad=1
else
  echo "ok the guard: one line outside a rig, passes inside without running anything"
fi
exit $bad
