#!/usr/bin/env bash
# What the scripts in tools/ share; each sources it first:
#   source "$(dirname "$0")/lib.sh"
# It sets `top` (the source tree, also the working folder from here on) and
# `out` (the build folder: TAVRIN_BUILD, or build/ under the top), and gives
#   tavrin_enter_i386 ARGS...   runs the calling script again, with ARGS,
#                               inside tools/internal/i386.sh (where 32-bit Wine runs),
#                               unless it already runs there
#   tavrin_prepare_i386 ARGS... sets up and builds first, then the same
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${TAVRIN_BUILD:-$top/build}
tavrin_script=$(readlink -f "$0")
cd "$top" || exit 1

tavrin_enter_i386() {
  [[ ${TAVRIN_I386_INSIDE:-} == 1 ]] && return 0
  # The shipped program is 32-bit: the rest runs where 32-bit Wine runs.
  exec bash "$top/tools/internal/i386.sh" bash "$tavrin_script" "$@"
}

tavrin_prepare_i386() {
  [[ ${TAVRIN_I386_INSIDE:-} == 1 ]] && return 0
  bash "$top/tools/setup.sh" || exit 1
  bash "$top/tools/build.sh" || exit 1
  tavrin_enter_i386 "$@"
}
