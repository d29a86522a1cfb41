#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (osslsigncode), with
# the certificate and key the environment names:
#   TAVRIN_SIGN_CERT       the certificate (PEM), with its chain if any
#   TAVRIN_SIGN_KEY        its private key (PEM)
#   TAVRIN_SIGN_PASS_FILE  a file holding the key's passphrase (optional)
#   TAVRIN_SIGN_TIMESTAMP  a time-stamping server (RFC 3161); without it the
#                          signature carries no time stamp
#   TAVRIN_PUBLISHER       the build's publisher (tools/internal/pack_release.sh
#                          reads it from the build), which the certificate's
#                          subject must name as its common name: Windows
#                          shows that name as the publisher of a signed file,
#                          and the Add/Remove Programs entry and the version
#                          resources give the build's
# tools/dist.sh runs it on Tavrin.exe and, through makensis, on the
# uninstaller and the installer.
#
#   bash tools/internal/sign.sh FILE
set -euo pipefail
file=$1
fail() { echo "sign: $*" >&2; exit 1; }
[[ -n ${TAVRIN_SIGN_CERT:-} && -n ${TAVRIN_SIGN_KEY:-} ]] || fail "TAVRIN_SIGN_CERT and TAVRIN_SIGN_KEY must both be given"
[[ -f $TAVRIN_SIGN_CERT ]] || fail "no certificate $TAVRIN_SIGN_CERT"
[[ -f $TAVRIN_SIGN_KEY ]] || fail "no key $TAVRIN_SIGN_KEY"
[[ -f $file ]] || fail "no file $file"
[[ -n ${TAVRIN_PUBLISHER:-} ]] || fail "TAVRIN_PUBLISHER, the build's publisher, must be given"
subject=$(openssl x509 -in "$TAVRIN_SIGN_CERT" -noout -subject -nameopt multiline,utf8,-esc_msb 2>/dev/null |
  sed -n 's/^ *commonName *= //p') || true
[[ $subject == "$TAVRIN_PUBLISHER" ]] ||
  fail "the certificate $TAVRIN_SIGN_CERT names \"$subject\", the build's publisher is \"$TAVRIN_PUBLISHER\": sign with the publisher's certificate or build with its name (-DTAVRIN_PUBLISHER=...)"

# An encrypted key without its passphrase would have osslsigncode ask for it
# on the terminal, and wait there for ever under makensis in a build.
if [[ -z ${TAVRIN_SIGN_PASS_FILE:-} ]] && grep -qE '^(-----BEGIN ENCRYPTED PRIVATE KEY-----|Proc-Type: 4,ENCRYPTED)' "$TAVRIN_SIGN_KEY"; then
  fail "the key $TAVRIN_SIGN_KEY is encrypted: name its passphrase's file in TAVRIN_SIGN_PASS_FILE"
fi

args=(sign -certs "$TAVRIN_SIGN_CERT" -key "$TAVRIN_SIGN_KEY" -h sha256 -n Tavrin)
if [[ -n ${TAVRIN_SIGN_PASS_FILE:-} ]]; then
  [[ -f $TAVRIN_SIGN_PASS_FILE ]] || fail "no passphrase file $TAVRIN_SIGN_PASS_FILE"
  # The passphrase is read from its file, so it never shows in a process list.
  args+=(-readpass "$TAVRIN_SIGN_PASS_FILE")
fi
[[ -n ${TAVRIN_SIGN_TIMESTAMP:-} ]] && args+=(-ts "$TAVRIN_SIGN_TIMESTAMP")

# Everything temporary in one folder beside the file, gone on every exit.
work=$(mktemp -d "$(dirname "$file")/.sign.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
osslsigncode "${args[@]}" -in "$file" -out "$work/signed" </dev/null >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  fail "could not sign $file"
}
mv "$work/signed" "$file"
