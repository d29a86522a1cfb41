#!/usr/bin/env bash
# The installer's test, on a simulated notebook of its own under Wine:
# tavrin_install_test runs BUILD_I686/dist/Tavrin-<version>-setup.exe
# silently (install, install again over the running copy, a copy that does
# not close, refused folders, removal), and the test build of it that
# finds no desktop shell. Run it inside tools/internal/i386.sh (the i686 build's ctest
# runs it as the test "install"); it prints the driver's output and ends with
# the driver's exit status, or fails when the driver ends without gtest's
# summary, or when an exit code it saw is missing from the user guide's
# table. The driver comes from the x64 build (BUILD_X64, by default the
# x64 build folder beside BUILD_I686).
#
#   bash tools/internal/i386.sh bash tools/internal/test_install.sh [BUILD_I686 [BUILD_X64]]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "${1:-$out/i686}")
build_x64=$(readlink -f "${2:-$build/../x64}")
setup=$build/dist/Tavrin-$(cat VERSION)-setup.exe
no_shell=$build/tests/dist/Tavrin-$(cat VERSION)-noshell-setup.exe
[[ -f $setup ]] || { echo "install: no installer $setup"; exit 1; }
[[ -f $no_shell ]] || { echo "install: no installer $no_shell"; exit 1; }

source tools/internal/rig.sh
rig_init
rig_make_prefix "$build" && rig_install_installer_driver "$build_x64" && rig_open_desktop || exit 1
log=${RIG_RUN_LOGS:-$RIG_DIR}/install.log
RIG_TIMEOUT=1200 rig_wine 'C:\tavrin-sim\tavrin_install_test.exe' "$(winepath_of "$setup")" "$(winepath_of "$no_shell")" --gtest_color=no 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if ((rc == 0)) && ! grep -q '^\[  PASSED  \]' "$log"; then
  echo "install: the driver ended without gtest's summary"
  rc=1
fi
# The exit codes the installers ended with must be those the user guide lists.
python3 tools/internal/check_exit_codes.py --seen "$log" || rc=1
exit "$rc"
