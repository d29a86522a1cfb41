#!/usr/bin/env bash
# The release's winget manifest says what the release holds: packs the
# release from BUILD_I686 (tools/internal/pack_release.sh, unsigned) twice,
# with and without TAVRIN_RELEASE_URL, and checks that the manifest's three
# files agree on the package and version, that its hash is the released
# installer's (and the build's), its address the installer's under the one
# given, its product code the Add/Remove Programs entry's key, its publisher
# the build's, and that its expected return codes are exactly the codes of
# each exit-code table in the user guide, each with one of the responses
# winget's schema 1.6.0 knows. The user guide's page for deployment tools
# is held to the same records: it lists the exit codes again, and its
# detection rule reads the key the installer writes. The i686 build's ctest
# runs it as the test "winget_manifest".
#
#   bash tools/internal/check_winget_manifest.sh BUILD_I686
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(readlink -f "$1")
work=$(mktemp -d /tmp/tavrin-winget.XXXXXX)
trap 'rm -rf "$work"' EXIT

url=https://downloads.invalid/tavrin/releases/$(cat VERSION)
TAVRIN_RELEASE_URL=$url bash tools/internal/pack_release.sh "$build" "$work/with" >"$work/with.log" 2>&1 ||
  { cat "$work/with.log"; echo "winget: the release could not be packed"; exit 1; }
TAVRIN_RELEASE_URL= bash tools/internal/pack_release.sh "$build" "$work/without" >"$work/without.log" 2>&1 ||
  { cat "$work/without.log"; echo "winget: the release could not be packed without an address"; exit 1; }

python3 - "$build" "$work" "$url" <<'PY'
import glob, hashlib, os, re, sys
import yaml

build, work, url = sys.argv[1:]
version = open("VERSION").read().strip()
publisher = re.search(r"^TAVRIN_PUBLISHER:STRING=(.*)$", open(f"{build}/CMakeCache.txt").read(), re.M).group(1)
setup_name = f"Tavrin-{version}-setup.exe"
# The entry's key, as the installer script writes it.
uninstall_key = re.search(r'^!define UNINSTALL_KEY "([^"]+)"', open("dist/Tavrin.nsi").read(), re.M).group(1)
product_code = uninstall_key.rsplit("\\", 1)[1]
guide = open("dist/USER-GUIDE.md", encoding="utf-8").read()
# The responses schema 1.6.0 allows (manifest.installer.1.6.0.json, ReturnResponse).
responses = {"packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
             "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
             "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
             "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom"}
failed = []
def check(ok, what):
    print(("winget: ok: " if ok else "winget: FAILED: ") + what)
    if not ok:
        failed.append(what)

def sha256(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()

# Every table of the user guide whose rows each begin with a number: the
# exit codes, once as the installer's table and again wherever the guide
# lists them for a deployment tool.
tables, rows = [], None
for line in guide.splitlines() + [""]:
    if line.startswith("|"):
        rows = rows if rows is not None else []
        cell = line.split("|")[1].strip()
        if re.fullmatch(r"\d+", cell):
            rows.append(int(cell))
    else:
        if rows:
            tables.append(rows)
        rows = None
check(len(tables) >= 2, f"the user guide lists the exit codes for the installer and for deployment tools: "
                        f"{len(tables)} table(s)")
# Registry paths are compared as the registry compares names.
check(f"`hkey_local_machine\\{uninstall_key.lower()}`" in guide.lower(),
      f"the guide's detection rule reads the entry's key HKEY_LOCAL_MACHINE\\{uninstall_key}")

for case in ("with", "without"):
    folder = f"{work}/{case}/winget"
    files = sorted(os.path.basename(p) for p in glob.glob(f"{folder}/*.yaml"))
    identifier = min(files, key=len)[: -len(".yaml")] if files else "?"
    check(files == [f"{identifier}.installer.yaml", f"{identifier}.locale.en-US.yaml", f"{identifier}.yaml"],
          f"{case} an address: the three files of a multi-file manifest: {files}")
    if len(files) != 3:
        continue
    version_m, installer_m, locale_m = (yaml.safe_load(open(f"{folder}/{identifier}{suffix}.yaml"))
                                        for suffix in ("", ".installer", ".locale.en-US"))
    check(identifier.endswith(".Tavrin") and identifier.split(".")[0] == re.sub(r"[.\s]", "", publisher)[:32],
          f"the package identifier {identifier} is the publisher's name and Tavrin")
    for m, kind in ((version_m, "version"), (installer_m, "installer"), (locale_m, "defaultLocale")):
        check(m.get("PackageIdentifier") == identifier and str(m.get("PackageVersion")) == version and
              m.get("ManifestType") == kind and m.get("ManifestVersion") == "1.6.0",
              f"the {kind} manifest names {identifier} {version}, its type and version 1.6.0")
    check(version_m.get("DefaultLocale") == locale_m.get("PackageLocale") == "en-US", "the default locale is en-US")
    check(locale_m.get("Publisher") == publisher, f"the locale names the build's publisher {publisher!r}")

    installers = installer_m.get("Installers") or [{}]
    one = installers[0]
    released = f"{work}/{case}/{setup_name}"
    check(len(installers) == 1 and str(one.get("InstallerSha256", "")).lower() == sha256(released) ==
          sha256(f"{build}/dist/{setup_name}"),
          f"InstallerSha256 {one.get('InstallerSha256')} is the released installer's, which is the build's")
    if case == "with":
        check(one.get("InstallerUrl") == f"{url}/{setup_name}", f"InstallerUrl {one.get('InstallerUrl')}")
    else:
        check("InstallerUrl" not in one and "no TAVRIN_RELEASE_URL given" in open(f"{work}/without.log").read(),
              "without an address the manifest has no InstallerUrl, and the release says so")
    check(one.get("Architecture") == "x86", "the installer is for x86")
    check((installer_m.get("InstallerType"), installer_m.get("Scope"), installer_m.get("ElevationRequirement")) ==
          ("nullsoft", "machine", "elevatesSelf"), "nullsoft, for the machine, elevating itself")
    switches = installer_m.get("InstallerSwitches") or {}
    check(switches.get("Silent") == "/S" and "/LOG=" in switches.get("Log", "") and
          "<LOGPATH>" in switches.get("Log", ""), f"the switches: {switches}")
    entries = installer_m.get("AppsAndFeaturesEntries") or [{}]
    check(entries == [{"DisplayName": "Tavrin", "Publisher": publisher, "DisplayVersion": version,
                       "ProductCode": product_code}],
          f"the Add/Remove Programs entry, by its key {product_code!r}: {entries}")

    returns = installer_m.get("ExpectedReturnCodes") or []
    codes = [r.get("InstallerReturnCode") for r in returns]
    check(len(codes) == len(set(codes)) and all(r.get("ReturnResponse") in responses for r in returns),
          f"each return code once, with a response schema 1.6.0 knows: {returns}")
    for table in tables:
        check(set(codes) == set(table) - {0},
              f"the return codes {sorted(codes)} are the user guide's table's {sorted(set(table) - {0})}")

sys.exit(1 if failed else 0)
PY
rc=$?
((rc == 0)) && echo "winget: every check passed" || echo "winget: some checks failed"
exit "$rc"
