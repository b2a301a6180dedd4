#!/usr/bin/env python3
"""Checks on a built Windows program that need no Windows.

    check_exe.py imports OBJDUMP EXE ALLOWLIST
        Every function EXE imports is in ALLOWLIST ("dll function minimum-windows" lines): a
        function the allowlist does not hold, newer than the oldest Windows we start on, would
        make Windows refuse the program before it runs ("entry point not found"). And every DLL
        it imports at load time, and every DLL the allowlist names, is one of Windows' known
        DLLs: any other is looked for in the exe's own folder first, where a planted copy would
        run with the launcher's administrator rights before WinMain could stop it.
    check_exe.py selftest
        The known-DLL rule refuses a load-time import of wininet, msimg32 or comctl32.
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

# DLLs that Windows 7 and every later Windows list under the KnownDLLs key: the loader maps them
# from the system folder whatever the exe's folder holds.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}


def not_known(dlls):
    """The DLLs of `dlls` that are not known DLLs, sorted."""
    return sorted({d.lower() for d in dlls} - KNOWN_DLLS)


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
    unknown = not_known({dll for dll, _ in found} | {dll for dll, _ in allowed})
    for dll in unknown:
        print("FAIL: %s is imported at load time or allowed in %s, but is no known DLL: load "
              "it from the system folder at first use (late_bound.h)" % (dll, allowlist))
    if not bad and not unknown:
        print("%d imports, all in the allowlist, all from known DLLs" % len(found))
    failed = len(bad) + len(unknown)
    print("%d passed, %d failed" % (len(found) - len(bad), failed))
    return 1 if failed else 0


def selftest():
    cases = [
        ({"kernel32.dll", "USER32.dll", "advapi32.dll", "gdi32.dll", "msvcrt.dll"}, []),
        ({"kernel32.dll", "wininet.dll"}, ["wininet.dll"]),
        ({"msimg32.dll", "comctl32.dll", "user32.dll"}, ["comctl32.dll", "msimg32.dll"]),
        ({"version.dll"}, ["version.dll"]),
    ]
    failed = 0
    for dlls, want in cases:
        got = not_known(dlls)
        if got != want:
            print("FAIL: not_known(%s) = %s, expected %s" % (sorted(dlls), got, want))
            failed += 1
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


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
    if sys.argv[1] == "selftest":
        return selftest()
    if sys.argv[1] == "addresses":
        return check_addresses(sys.argv[2], sys.argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
