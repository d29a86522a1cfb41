#!/usr/bin/env python3
"""The installer's exit codes, said in three places, must agree: the EXIT_
defines of dist/Tavrin.nsi, the table in the user guide, and, with --seen
LOG, the codes the installer test saw (its driver's last line, "exit codes
seen: ..."). Every define has a row, every row a define, and every code an
installer or uninstaller ended with in the test has a row.

    check_exit_codes.py [--seen INSTALL_TEST_LOG]
"""
import argparse
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parents[2]


def defined_codes():
    text = (root / "dist/Tavrin.nsi").read_text()
    return {int(code): name for name, code in re.findall(r"^!define (EXIT_\w+) (\d+)", text, re.M)}


def guide_codes():
    # The guide's one table whose first column is a number: the exit codes.
    text = (root / "dist/USER-GUIDE.md").read_text()
    return {int(code) for code in re.findall(r"^\| (\d+) \|", text, re.M)}


def seen_codes(log):
    lines = [line for line in pathlib.Path(log).read_text(errors="replace").splitlines()
             if line.startswith("exit codes seen:")]
    if not lines:
        return None
    return {int(code) for code in lines[-1].split(":", 1)[1].split()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seen")
    args = parser.parse_args()
    defined, listed = defined_codes(), guide_codes()
    faults = []
    if not defined:
        faults.append("no EXIT_ defines in dist/Tavrin.nsi")
    for code in sorted(set(defined) - listed):
        faults.append(f"{defined[code]} ({code}) has no row in the user guide's table")
    for code in sorted(listed - set(defined)):
        faults.append(f"the user guide's table lists {code}, which the installer does not define")
    if args.seen:
        seen = seen_codes(args.seen)
        if seen is None:
            faults.append(f"{args.seen} has no line \"exit codes seen:\"")
        else:
            for code in sorted(seen - listed):
                faults.append(f"the installer test saw exit code {code}, which the user guide's table lacks")
            print("exit codes: seen " + " ".join(map(str, sorted(seen))) +
                  "; listed, not seen: " + (" ".join(map(str, sorted(listed - seen))) or "none"))
    for fault in faults:
        print("exit codes: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
