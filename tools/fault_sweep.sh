#!/usr/bin/env bash
# The whole fault sweep, longer than the test command's budget allows: every
# import of the x86_64 program and every function it finds at run time,
# each failed at its first CALLS calls (default 3), one run each, under the
# sweep's script (tests/e2e/FaultSweepTest.cpp); 187 runs in about 7 min
# here (2 cores, nothing else running). The test
# command fails the first call of a table of them on each program
# (fault-sweep-x64, fault-sweep-i686). Needs both Windows builds
# (tools/build.sh).
#
#   bash tools/fault_sweep.sh [CALLS] [FUNCTION,FUNCTION...]
set -uo pipefail
source "$(dirname "$0")/internal/lib.sh"
tavrin_enter_i386 "$@"
export TAVRIN_SWEEP_CALLS=${1:-3} TAVRIN_SWEEP_ONLY=${2:-all}
# The bound of the whole sweep's run (rig_run.sh).
export RIG_TIMEOUT=${RIG_TIMEOUT:-14400} RIG_RUN_LOGS=${RIG_RUN_LOGS:-$out/test-logs}
mkdir -p "$RIG_RUN_LOGS"
start=$(date +%s)
bash tools/internal/rig_x64.sh "$out/i686" "$out/x64" tavrin_fault_sweep-x64 tavrin_fault_sweep.exe
rc=$?
echo "fault_sweep: $(($(date +%s) - start)) s; the sweep's lines are in $RIG_RUN_LOGS/tavrin_fault_sweep-x64.log"
exit "$rc"
