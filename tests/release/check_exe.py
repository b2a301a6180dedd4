#!/usr/bin/env python3
"""Checks on a built Windows program that need no Windows.

    check_exe.py imports OBJDUMP EXE ALLOWLIST
        Every function EXE imports is in ALLOWLIST ("dll function minimum-windows" lines): a
        function the allowlist does not hold, newer than the oldest Windows we start on, would
        make Windows refuse the program before it runs ("entry point not found").
    check_exe.py addresses EXE ADDRESS...
        EXE holds each ADDRESS and no loopback address: a release that looks for its service
        on the user's own PC shows the server-error box on every first start.

Prints what it found and "N passed, M failed"; exits 1 on any failure.
"""
import re
import subprocess
import sys


def imports(objdump, exe):
    """(dll, function) for every function the program imports by name."""
    out = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    found, dll = set(), None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
        if dll and m:
            found.add((dll, m.group(1)))
        elif not line.strip():
            dll = None if line == "" and dll is None else dll
    return found


# The Windows versions the launcher starts on, oldest first: an allowlist entry may name no
# other.
STARTS_ON = ("2000", "XP", "XP-SP1", "Vista", "7")


def check_imports(objdump, exe, allowlist):
    allowed = {}
    with open(allowlist) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                dll, function, minimum = line.split()
                if minimum not in STARTS_ON:
                    print("FAIL: %s lists %s!%s from Windows %s, newer than the launcher "
                          "starts on" % (allowlist, dll, function, minimum))
                    return 1
                allowed[(dll.lower(), function)] = minimum
    found = imports(objdump, exe)
    if not found:
        print("FAIL: no imports read from %s" % exe)
        return 1
    bad = sorted(found - allowed.keys())
    for dll, function in bad:
        print("FAIL: %s imports %s!%s, which is not in %s" % (exe, dll, function, allowlist))
    if not bad:
        print("%d imports, all in the allowlist" % len(found))
    print("%d passed, %d failed" % (len(found) - len(bad), len(bad)))
    return 1 if bad else 0


def check_addresses(exe, addresses):
    data = open(exe, "rb").read()
    failed = 0
    for a in addresses:
        if a.encode() not in data:
            print("FAIL: %s does not hold %s" % (exe, a))
            failed += 1
    for loop in (b"127.0.0.1", b"localhost", b"[::1]", b"http://127."):
        if loop in data:
            print("FAIL: %s holds a loopback address (%s)" % (exe, loop.decode()))
            failed += 1
    total = len(addresses) + 4
    print("%d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


def main():
    if sys.argv[1] == "imports":
        return check_imports(*sys.argv[2:5])
    if sys.argv[1] == "addresses":
        return check_addresses(sys.argv[2], sys.argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
