#!/usr/bin/env python3
"""Checks on a built Windows program that need no Windows.

    check_exe.py imports OBJDUMP EXE ALLOWLIST
        Every function EXE imports is in ALLOWLIST ("dll function minimum-windows" lines): a
        function the allowlist does not hold, newer than the oldest Windows we start on, would
        make Windows refuse the program before it runs ("entry point not found"). And every DLL
        it imports at load time, and every DLL the allowlist names, is one of Windows' known
        DLLs: any other is looked for in the exe's own folder first, where a planted copy would
        run with the launcher's administrator rights before WinMain could stop it.
        No function of NEWER_THAN_7 may be imported or stand in the allowlist, whatever Windows
        its entry names.
    check_exe.py selftest
        The known-DLL rule refuses a load-time import of wininet, msimg32 or comctl32, and the
        import check refuses an exe importing GetDpiForSystem and an allowlist admitting it.
    check_exe.py manifest EXE
        The manifest EXE carries asks for administrator rights and declares per-monitor DPI
        awareness: dpiAwareness "PerMonitorV2, PerMonitor" (2016 namespace) and dpiAware
        "true/pm" (2005 namespace). Without it Windows stretches the launcher's bitmap; Wine
        scales nothing either way, so only this check sees the declaration.
    check_exe.py addresses EXE ADDRESS...
        EXE holds each ADDRESS and no loopback address: a release that looks for its service
        on the user's own PC shows the server-error box on every first start.

Prints what it found and "N passed, M failed"; exits 1 on any failure.
"""
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile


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


# Functions of user32, kernel32, gdi32 and shcore that Windows 7 SP1 lacks, by name: the scale
# functions above all, which are the ones a program made sharp at every scale reaches for. An
# exe importing one is refused by Windows 7's loader before it runs (an installer that imported
# GetDpiForSystem once stopped starting there). They are looked up at run time (late_bound.h);
# an allowlist entry naming one is refused, whatever Windows it claims.
NEWER_THAN_7 = {
    ("user32.dll", f) for f in (
        "GetDpiForSystem", "GetDpiForWindow", "GetSystemMetricsForDpi",
        "AdjustWindowRectExForDpi", "SystemParametersInfoForDpi", "EnableNonClientDpiScaling",
        "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
        "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext",
        "GetAwarenessFromDpiAwarenessContext", "GetDpiFromDpiAwarenessContext",
        "AreDpiAwarenessContextsEqual", "IsValidDpiAwarenessContext", "GetDpiForShellUIComponent",
        "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
        "SetDialogDpiChangeBehavior", "SetDialogControlDpiChangeBehavior", "GetPointerType",
        "GetPointerInfo", "EnableMouseInPointer", "RegisterPointerInputTarget",
        "GetDisplayAutoRotationPreferences", "SetDisplayAutoRotationPreferences",
        "IsImmersiveProcess")
} | {
    ("shcore.dll", f) for f in (
        "GetDpiForMonitor", "SetProcessDpiAwareness", "GetProcessDpiAwareness",
        "GetScaleFactorForMonitor")
} | {
    ("kernel32.dll", f) for f in (
        "GetSystemTimePreciseAsFileTime", "CreateFile2", "SetDefaultDllDirectories",
        "AddDllDirectory", "RemoveDllDirectory", "GetCurrentPackageId", "GetCurrentPackageFullName",
        "CreateFileMappingFromApp", "MapViewOfFileFromApp", "GetProcessMitigationPolicy",
        "SetProcessMitigationPolicy", "GetProcessInformation", "SetProcessInformation",
        "SetThreadDescription", "GetThreadDescription", "VirtualAlloc2", "WaitOnAddress",
        "WakeByAddressSingle", "WakeByAddressAll", "GetFirmwareType", "GetOverlappedResultEx",
        "PrefetchVirtualMemory", "DiscardVirtualMemory", "OfferVirtualMemory",
        "ReclaimVirtualMemory")
} | {
    ("gdi32.dll", f) for f in (
        "GetFontFileData", "GetFontFileInfo", "GetFontRealizationInfo",
        "D3DKMTCheckMultiPlaneOverlaySupport")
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
                if (dll.lower(), function) in NEWER_THAN_7:
                    print("FAIL: %s lists %s!%s, which Windows 7 SP1 lacks: look it up at run "
                          "time (late_bound.h)" % (allowlist, dll, function))
                    return 1
                allowed[(dll.lower(), function)] = minimum
    found = imports(objdump, exe)
    if not found:
        print("FAIL: no imports read from %s" % exe)
        return 1
    return judge_imports(exe, found, allowed, allowlist)


def judge_imports(exe, found, allowed, allowlist):
    """Prints and counts what `found` breaks of the rules; 1 on any failure."""
    for dll, function in sorted(found & NEWER_THAN_7):
        print("FAIL: %s imports %s!%s, which Windows 7 SP1 lacks: it would not start there"
              % (exe, dll, function))
    allowed = {k: v for k, v in allowed.items() if k not in NEWER_THAN_7}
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


def read_allowlist_text(text):
    """check_imports' reading of an allowlist, on a text: 1 where it refuses it."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        # An exe is not read when the allowlist is refused; a missing one fails after it.
        try:
            code = check_imports("true", os.devnull, f.name)
        except Exception:
            code = 0
    os.unlink(f.name)
    return code, out.getvalue()


def selftest():
    failed = 0
    # An exe that imports a function Windows 7 lacks fails, even where an allowlist admits it.
    base = {("kernel32.dll", "ExitProcess"): "2000", ("user32.dll", "GetDC"): "2000"}
    for found, allowed, want in [
        ({("kernel32.dll", "ExitProcess"), ("user32.dll", "GetDC")}, base, 0),
        ({("kernel32.dll", "ExitProcess"), ("user32.dll", "GetDpiForSystem")}, base, 1),
        ({("user32.dll", "GetDpiForSystem")}, {**base, ("user32.dll", "GetDpiForSystem"): "7"},
         1),
        ({("kernel32.dll", "SetDefaultDllDirectories")}, base, 1),
    ]:
        with contextlib.redirect_stdout(io.StringIO()):
            got = judge_imports("test.exe", found, allowed, "imports.txt")
        if got != want:
            print("FAIL: imports %s against %s gave %d, expected %d"
                  % (sorted(found), sorted(allowed), got, want))
            failed += 1
    # An allowlist entry for such a function is refused itself, whatever Windows it names.
    for text, want in [("user32.dll GetDC 2000\n", 0), ("user32.dll GetDpiForSystem 7\n", 1),
                       ("shcore.dll GetDpiForMonitor 7\n", 1), ("user32.dll GetDC 8\n", 1)]:
        code, out = read_allowlist_text(text)
        refused = 1 if "lists" in out else 0
        if refused != want:
            print("FAIL: the allowlist %r was %s" % (text, "refused" if refused else "taken"))
            failed += 1
    cases = [
        ({"kernel32.dll", "USER32.dll", "advapi32.dll", "gdi32.dll", "msvcrt.dll"}, []),
        ({"kernel32.dll", "wininet.dll"}, ["wininet.dll"]),
        ({"msimg32.dll", "comctl32.dll", "user32.dll"}, ["comctl32.dll", "msimg32.dll"]),
        ({"version.dll"}, ["version.dll"]),
    ]
    for dlls, want in cases:
        got = not_known(dlls)
        if got != want:
            print("FAIL: not_known(%s) = %s, expected %s" % (sorted(dlls), got, want))
            failed += 1
    print("%d passed, %d failed" % (len(cases) + 8 - failed, failed))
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


def check_manifest(exe):
    import xml.etree.ElementTree as ET
    data = open(exe, "rb").read()
    start = data.find(b"<?xml")
    end = data.find(b"</assembly>", start)
    failed = []
    if start < 0 or end < 0:
        print("FAIL: %s holds no manifest" % exe)
        return 1
    root = ET.fromstring(data[start:end + len(b"</assembly>")].decode("utf-8"))
    ns2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
    ns2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
    found = {el.tag: (el.text or "").strip() for el in root.iter()}
    want = {
        ns2005 + "dpiAware": "true/pm",
        ns2016 + "dpiAwareness": "PerMonitorV2, PerMonitor",
    }
    for tag, text in want.items():
        if found.get(tag) != text:
            failed.append("%s is %r, expected %r" % (tag, found.get(tag), text))
    levels = [el.get("level") for el in root.iter() if el.tag.endswith("requestedExecutionLevel")]
    if levels != ["requireAdministrator"]:
        failed.append("execution level %s, expected requireAdministrator" % levels)
    for f in failed:
        print("FAIL: %s: %s" % (exe, f))
    print("%d passed, %d failed" % (3 - len(failed), len(failed)))
    return 1 if failed else 0


def main():
    if sys.argv[1] == "imports":
        return check_imports(*sys.argv[2:5])
    if sys.argv[1] == "selftest":
        return selftest()
    if sys.argv[1] == "manifest":
        return check_manifest(sys.argv[2])
    if sys.argv[1] == "addresses":
        return check_addresses(sys.argv[2], sys.argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
