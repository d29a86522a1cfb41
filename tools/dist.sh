#!/usr/bin/env bash
# Writes the release folder build/dist: the shipped 32-bit Tavrin.exe, the
# installer Tavrin-<version>-setup.exe, the user guide with its pictures,
# TOOLCHAIN and SHA256SUMS of them all (tools/internal/pack_release.sh, which also
# signs when TAVRIN_SIGN_CERT and TAVRIN_SIGN_KEY are given). Sets up and
# builds the program and its installer first (an up-to-date build is
# reused). The version is the one in VERSION. The same commit gives the same
# unsigned bytes, from a clone or an export of the tree, in any folder.
set -euo pipefail
source "$(dirname "$0")/internal/lib.sh"

bash tools/setup.sh
bash tools/build.sh release
bash tools/internal/pack_release.sh "$out/i686" "$out/dist"
