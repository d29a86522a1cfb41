#!/usr/bin/env bash
# Every C and C++ file git tracks is in the tree's one style (.clang-format):
# prints the first lines that clang-format would change and fails on any.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
log=$(mktemp /tmp/tavrin-style.XXXXXX)
trap 'rm -f "$log"' EXIT
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror >"$log" 2>&1
rc=$?
head -40 "$log"
((rc == 0)) && echo "style: $(git ls-files '*.c' '*.cpp' '*.h' | wc -l) files as .clang-format has them"
exit "$rc"
