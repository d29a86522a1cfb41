#!/usr/bin/env bash
# A release signed with a throw-away certificate, on a simulated notebook of
# its own: makes a code-signing certificate whose key has a passphrase,
# packs the release from BUILD_I686 with it (tools/internal/pack_release.sh) and
# checks that every signature (program, installer, and the uninstaller the
# installer writes) verifies against that certificate and no other, that
# a certificate that does not name the build's publisher fails the release,
# that the published unsigned hashes are the build's own files, that a time
# stamp is added only when a time-stamping server is named (one runs on the
# loopback address for this), that the signed program stays within its size
# limit, and that the signed installer installs, starts the signed program
# and uninstalls without a trace (tavrin_install_test). Run it inside tools/internal/i386.sh; the i686 build's ctest
# runs it as the test "signed_release".
#
# The installer test's driver comes from the x64 build (BUILD_X64, by default
# the x64 build folder beside BUILD_I686).
#
#   bash tools/internal/i386.sh bash tools/internal/test_signed_release.sh [BUILD_I686 [BUILD_X64]]
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "${1:-$out/i686}")
build_x64=$(readlink -f "${2:-$build/../x64}")
version=$(cat VERSION)
setup_name=Tavrin-$version-setup.exe

failed=0
ok() { echo "signed: ok: $*"; }
bad() { echo "signed: FAILED: $*"; failed=1; }

source tools/internal/rig.sh
rig_init
keys=$RIG_DIR/keys release=$RIG_DIR/release
mkdir -p "$keys"

# The publisher's certificate, for code signing only, its key under a
# passphrase, naming the build's publisher as Windows shows it; and a
# stranger's, which no signature may verify against.
export TAVRIN_PUBLISHER
TAVRIN_PUBLISHER=$(sed -n 's/^TAVRIN_PUBLISHER:STRING=//p' "$build/CMakeCache.txt")
printf 'not the real passphrase\n' >"$keys/pass"
for who in publisher stranger; do
  name="Tavrin test stranger"
  [[ $who == publisher ]] && name=$TAVRIN_PUBLISHER
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=$name" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$keys/$who.key" -passout "file:$keys/pass" -out "$keys/$who.pem" >/dev/null 2>&1 ||
    { echo "signed: could not make the throw-away certificate"; exit 1; }
done

TAVRIN_SIGN_CERT=$keys/publisher.pem TAVRIN_SIGN_KEY=$keys/publisher.key TAVRIN_SIGN_PASS_FILE=$keys/pass \
  bash tools/internal/pack_release.sh "$build" "$release" >"$RIG_DIR/pack.log" 2>&1
rc=$?
cat "$RIG_DIR/pack.log"
((rc == 0)) || { echo "signed: the signed release could not be packed"; exit 1; }
grep -q '^dist: signed with' "$RIG_DIR/pack.log" || bad "the release does not say it is signed"

# A certificate whose subject is not the build's publisher would have
# Windows name someone else than the entry and the version resources do:
# the release fails in one line naming both, before anything is signed,
# and leaves no release behind.
TAVRIN_SIGN_CERT=$keys/stranger.pem TAVRIN_SIGN_KEY=$keys/stranger.key TAVRIN_SIGN_PASS_FILE=$keys/pass \
  bash tools/internal/pack_release.sh "$build" "$RIG_DIR/strange" >"$RIG_DIR/strange.log" 2>&1
rc=$?
if ((rc != 0)) && [[ ! -e $RIG_DIR/strange ]] &&
  grep -qF "names \"Tavrin test stranger\", the build's publisher is \"$TAVRIN_PUBLISHER\"" "$RIG_DIR/strange.log"; then
  ok "a certificate that names another publisher fails the release: $(grep -F 'Tavrin test stranger' "$RIG_DIR/strange.log")"
else
  sed 's/^/  | /' "$RIG_DIR/strange.log"
  bad "a certificate naming another publisher: exit $rc$([[ -e $RIG_DIR/strange ]] && echo ', and a release was written')"
fi

verifies() {  # file, certificate
  osslsigncode verify -CAfile "$2" -in "$1" >"$RIG_DIR/verify.log" 2>&1
}
signature_of() {  # file, name to show
  if verifies "$1" "$keys/publisher.pem"; then ok "$2 is signed by the publisher"; else
    cat "$RIG_DIR/verify.log"; bad "$2: the signature does not verify"; fi
  if verifies "$1" "$keys/stranger.pem"; then bad "$2 verifies against a stranger's certificate"; else
    ok "$2 does not verify against a stranger's certificate"; fi
}
signature_of "$release/Tavrin.exe" Tavrin.exe
signature_of "$release/$setup_name" "$setup_name"

# The hashes of the signed files, and of the build's unsigned ones as the
# unsigned twin of the release.
(cd "$release" && sha256sum --quiet -c SHA256SUMS) && ok "SHA256SUMS matches the signed files" ||
  bad "SHA256SUMS does not match the release"
for pair in "Tavrin.exe:$build/bin/Tavrin.exe" "$setup_name:$build/dist/$setup_name"; do
  name=${pair%%:*} unsigned=${pair#*:}
  published=$(awk -v n="$name" '$2 == n {print $1}' "$release/SHA256SUMS.unsigned")
  [[ $published == "$(sha256sum <"$unsigned" | cut -d' ' -f1)" ]] &&
    ok "SHA256SUMS.unsigned gives the build's unsigned $name" || bad "SHA256SUMS.unsigned: $name is '$published'"
  cmp -s "$release/$name" "$unsigned" && bad "the released $name is the unsigned one"
done

# A time stamp only where a server is named: none in the release above; one
# from a throw-away time-stamping authority on the loopback address when
# TAVRIN_SIGN_TIMESTAMP names it.
stamps() {  # file: the RFC 3161 counter-signatures in its signature
  rm -f "$RIG_DIR/signature.pem"
  osslsigncode extract-signature -pem -in "$1" -out "$RIG_DIR/signature.pem" >/dev/null 2>&1 &&
    openssl asn1parse -in "$RIG_DIR/signature.pem" >"$RIG_DIR/signature.txt" 2>&1 &&
    awk '/:1\.3\.6\.1\.4\.1\.311\.3\.3\.1$/ {n++} END {print n + 0}' "$RIG_DIR/signature.txt"
}
if count=$(stamps "$release/Tavrin.exe") && [[ $count == 0 ]]; then
  ok "without TAVRIN_SIGN_TIMESTAMP the signature carries no time stamp"
else
  bad "the release's signature carries ${count:-an unreadable number of} time stamps"
fi
tsa=$RIG_DIR/tsa
mkdir -p "$tsa"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Tavrin test time stamps" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$tsa/tsa.key" -out "$tsa/tsa.pem" >/dev/null 2>&1
echo 01 >"$tsa/serial"
cat >"$tsa/ts.cnf" <<CONFIG
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tsa/serial
signer_cert = $tsa/tsa.pem
signer_key = $tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
CONFIG
timeout 120 python3 tests/dist/timestamp_server.py "$tsa/ts.cnf" 4 >"$tsa/port" &
tsa_pid=$!
for _ in $(seq 100); do [[ -s $tsa/port ]] && break; sleep 0.1; done
cp "$build/bin/Tavrin.exe" "$tsa/Tavrin.exe"
if TAVRIN_SIGN_CERT=$keys/publisher.pem TAVRIN_SIGN_KEY=$keys/publisher.key TAVRIN_SIGN_PASS_FILE=$keys/pass \
  TAVRIN_SIGN_TIMESTAMP=http://127.0.0.1:$(cat "$tsa/port")/ bash tools/internal/sign.sh "$tsa/Tavrin.exe" &&
  count=$(stamps "$tsa/Tavrin.exe") && [[ $count == 1 ]] &&
  osslsigncode verify -CAfile "$keys/publisher.pem" -TSA-CAfile "$tsa/tsa.pem" -in "$tsa/Tavrin.exe" >"$RIG_DIR/verify.log" 2>&1; then
  ok "with TAVRIN_SIGN_TIMESTAMP the signature carries a time stamp that verifies"
else
  cat "$RIG_DIR/verify.log" 2>/dev/null
  bad "signing with a time-stamping server"
fi
kill "$tsa_pid" 2>/dev/null
wait "$tsa_pid" 2>/dev/null

# An encrypted key without its passphrase's file is refused at once in one
# line (osslsigncode would ask on a terminal, and wait there under makensis);
# the file stays as it was and nothing is left beside it. Off any terminal,
# so that a prompt fails instead of waiting here.
mkdir -p "$RIG_DIR/nopass"
cp "$build/bin/Tavrin.exe" "$RIG_DIR/nopass/Tavrin.exe"
TAVRIN_SIGN_CERT=$keys/publisher.pem TAVRIN_SIGN_KEY=$keys/publisher.key \
  timeout 60 setsid bash tools/internal/sign.sh "$RIG_DIR/nopass/Tavrin.exe" </dev/null >"$RIG_DIR/nopass.log" 2>&1
rc=$?
if ((rc == 1)) && [[ $(wc -l <"$RIG_DIR/nopass.log") == 1 ]] && grep -q 'encrypted' "$RIG_DIR/nopass.log" &&
  cmp -s "$RIG_DIR/nopass/Tavrin.exe" "$build/bin/Tavrin.exe" && [[ $(ls -A "$RIG_DIR/nopass") == Tavrin.exe ]]; then
  ok "an encrypted key without a passphrase file is refused in one line, with nothing changed or left behind"
else
  sed 's/^/  | /' "$RIG_DIR/nopass.log"
  bad "an encrypted key without a passphrase file: exit $rc, $(ls -A "$RIG_DIR/nopass" | wc -l) files left"
fi

size=$(bash tools/internal/check_program.sh "$release/Tavrin.exe" "$build/Tavrin.map") && ok "$size" || bad "$size"

# On the notebook: the signed program is the one the driver expects to find
# installed.
rig_make_prefix "$build" && rig_install_installer_driver "$build_x64" && rig_open_desktop || { echo "signed: the simulated notebook could not be set up"; exit 1; }
cp "$release/Tavrin.exe" "$RIG_PREFIX/drive_c/tavrin-app/Tavrin.exe"
installed="$RIG_PREFIX/drive_c/Program Files (x86)/Tavrin"

# The installer's own integrity check still runs behind the signature: a
# copy with one byte of its packed data changed installs nothing.
cp "$release/$setup_name" "$RIG_DIR/damaged.exe"
at=$(($(stat -c %s "$RIG_DIR/damaged.exe") / 2))
byte=$(od -An -t u1 -j "$at" -N 1 "$RIG_DIR/damaged.exe" | tr -d ' ')
printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of="$RIG_DIR/damaged.exe" bs=1 seek="$at" conv=notrunc 2>/dev/null
RIG_TIMEOUT=120 rig_wine "$(winepath_of "$RIG_DIR/damaged.exe")" /S
rc=$?
if ((rc != 0)) && [[ ! -e $installed ]]; then
  ok "a damaged copy of the signed installer is refused (exit code $rc) and installs nothing"
else
  bad "a damaged copy of the signed installer ended with $rc$([[ -e $installed ]] && echo ', and installed')"
fi
# The driver also takes the test build that finds no shell; this one case
# does not run it.
RIG_TIMEOUT=600 rig_wine 'C:\tavrin-sim\tavrin_install_test.exe' "$(winepath_of "$release/$setup_name")" \
  "$(winepath_of "$build/tests/dist/Tavrin-$version-noshell-setup.exe")" --gtest_filter='*InstallsForEveryUserStartsTavrinAndUninstallsWithoutATrace' --gtest_color=no 2>&1 |
  tee "$RIG_DIR/install.log"
if ((PIPESTATUS[0] == 0)) && grep -q '^\[  PASSED  \] 1 test' "$RIG_DIR/install.log"; then
  ok "the signed installer installs, starts the signed program and uninstalls without a trace"
else
  bad "the signed installer's run on the notebook"
fi

# Installed once more, for the uninstaller the installer writes.
RIG_TIMEOUT=120 rig_wine "$(winepath_of "$release/$setup_name")" /S
rc=$?
if ((rc != 0)) || [[ ! -f $installed/uninstall.exe ]]; then
  bad "the signed installer ended with $rc and wrote no uninstaller"
else
  signature_of "$installed/uninstall.exe" "the installed uninstall.exe"
  cmp -s "$installed/Tavrin.exe" "$release/Tavrin.exe" && ok "the installed Tavrin.exe is the signed one" ||
    bad "the installed Tavrin.exe is not the signed one"
fi

((failed == 0)) && echo "signed: every check passed" || echo "signed: some checks failed"
exit "$failed"
