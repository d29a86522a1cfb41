#!/usr/bin/env python3
"""Writes the release's winget manifest: the three files of a multi-file
manifest (version, installer, default locale) for the installer beside it.

    python3 tools/internal/winget_manifest.py --installer SETUP_EXE --version V
        --publisher NAME --script dist/Tavrin.nsi --out FOLDER [--url BASE]

The installer's exit codes come from the installer script's EXIT_ defines,
each with the response winget gives an administrator for it; a code this
file does not know stops the release, so a new code cannot ship without
one. BASE is the address the release's files are published under: the
installer's address is BASE/<its file name>. winget needs that address to
download the installer; without BASE the manifest has none, and says so in
a comment.
"""
import argparse
import hashlib
import os
import re
import sys

MANIFEST_VERSION = "1.6.0"
LOCALE = "en-US"
# The Add/Remove Programs entry's key (dist/Tavrin.nsi, UNINSTALL_KEY): the
# product code by which winget finds the installed package.
PRODUCT_CODE = "Tavrin"
PACKAGE_NAME = "Tavrin"

# winget's responses (the installer manifest's ReturnResponse) for the exit
# codes the installer ends with, by code: Windows Installer's codes where
# the installer uses them, Win32 error codes elsewhere.
RESPONSES = {
    1602: "cancelledByUser",  # cancelled by the user
    1603: "contactSupport",  # a file or registry value could not be written
    1618: "installInProgress",  # another installation holds the machine-wide lock
    1638: "downgrade",  # a newer version is installed
    32: "packageInUse",  # the running copy did not close, or its file is held
    161: "invalidParameter",  # the folder given was refused
    # "requires elevation": winget has no response of its own for it.
    740: "custom",
    3010: "rebootRequiredToFinish",
}


def fail(message):
    sys.exit("winget manifest: " + message)


def exit_codes(script):
    """The installer's exit codes but success, from its EXIT_ defines."""
    codes = {}
    with open(script, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*!define\s+(EXIT_\w+)\s+(\d+)\b", line)
            if m:
                codes[m.group(1)] = int(m.group(2))
    if not codes:
        fail(f"{script} defines no EXIT_ codes")
    return sorted(set(codes.values()) - {0})


def package_identifier(publisher):
    # A segment of the identifier holds no dot, space or character a file
    # name cannot hold, and at most 32 characters.
    segment = re.sub(r'[.\s\\/:*?"<>|\x00-\x1f]', "", publisher)[:32]
    if not segment:
        fail(f'no package identifier can be made of the publisher "{publisher}"')
    return f"{segment}.{PACKAGE_NAME}"


def quoted(text):
    # A single-quoted YAML scalar: only the quote itself needs doubling.
    return "'" + text.replace("'", "''") + "'"


def header(kind):
    return (
        f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json\n"
        f"# Written by tools/internal/winget_manifest.py for this release.\n\n"
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--publisher", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--url", default="")
    args = parser.parse_args()

    if len(args.publisher) < 2:
        fail(f'the publisher "{args.publisher}" is shorter than winget allows (2 characters)')
    codes = exit_codes(args.script)
    unknown = [code for code in codes if code not in RESPONSES]
    if unknown:
        fail(f"no winget response for the installer's exit codes {unknown}: add them to {__file__}")
    with open(args.installer, "rb") as f:
        sha256 = hashlib.sha256(f.read()).hexdigest().upper()
    identifier = package_identifier(args.publisher)
    common = f"PackageIdentifier: {identifier}\nPackageVersion: {quoted(args.version)}\n"

    version = header("version") + common + (
        f"DefaultLocale: {LOCALE}\n" f"ManifestType: version\n" f"ManifestVersion: {MANIFEST_VERSION}\n"
    )

    if args.url:
        url = f"InstallerUrl: {quoted(args.url.rstrip('/') + '/' + os.path.basename(args.installer))}\n"
    else:
        url = "# InstallerUrl: none was given (TAVRIN_RELEASE_URL); winget needs one to download the installer.\n"
    returns = "".join(f"  - InstallerReturnCode: {code}\n    ReturnResponse: {RESPONSES[code]}\n" for code in codes)
    installer = header("installer") + common + (
        "InstallerType: nullsoft\n"
        "Scope: machine\n"
        # The installer asks for administrator rights itself.
        "ElevationRequirement: elevatesSelf\n"
        "InstallModes:\n"
        "  - interactive\n"
        "  - silent\n"
        "InstallerSwitches:\n"
        "  Silent: /S\n"
        "  SilentWithProgress: /S\n"
        # In quotes: winget's log folder is under the user's profile, whose
        # name may hold spaces.
        '  Log: /LOG="<LOGPATH>"\n'
        "UpgradeBehavior: install\n"
        f"ProductCode: {quoted(PRODUCT_CODE)}\n"
        "ExpectedReturnCodes:\n"
        f"{returns}"
        "AppsAndFeaturesEntries:\n"
        f"  - DisplayName: {quoted(PACKAGE_NAME)}\n"
        f"    Publisher: {quoted(args.publisher)}\n"
        f"    DisplayVersion: {quoted(args.version)}\n"
        f"    ProductCode: {quoted(PRODUCT_CODE)}\n"
        "Installers:\n"
        "  - Architecture: x86\n"
        f"    {url.replace(chr(10), '')}\n"
        f"    InstallerSha256: {sha256}\n"
        "ManifestType: installer\n"
        f"ManifestVersion: {MANIFEST_VERSION}\n"
    )

    locale = header("defaultLocale") + common + (
        f"PackageLocale: {LOCALE}\n"
        f"Publisher: {quoted(args.publisher)}\n"
        f"PackageName: {PACKAGE_NAME}\n"
        # The project states no licence; winget requires the field.
        "License: Not stated\n"
        "ShortDescription: Shows whether the notebook's camera is on or off after each press of the camera key.\n"
        "ManifestType: defaultLocale\n"
        f"ManifestVersion: {MANIFEST_VERSION}\n"
    )

    os.makedirs(args.out, exist_ok=True)
    for name, text in (
        (f"{identifier}.yaml", version),
        (f"{identifier}.installer.yaml", installer),
        (f"{identifier}.locale.{LOCALE}.yaml", locale),
    ):
        with open(os.path.join(args.out, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    print(identifier)


if __name__ == "__main__":
    main()
