#!/usr/bin/env python3
"""The launcher under Wine against a faulty server: each of its requests in turn meets each fault
of fault-proxy.py, and every outcome is checked against faults.json.

    faults.py EXE_DIR SERVICE ART_DIR WORK_DIR [--jobs N] [--only REGEX]

Writes WORK_DIR/faults/table.md (the README's fault table), prints one result per row with a
readable difference for a row that fails, and exits 1 if any row fails (77: cannot run here).

Rows run in parallel, each in a network namespace of its own (its own loopback, so every row's
service and proxy can listen on the launcher's fixed ports), with its own Wine prefix and X
server. Where no namespace can be made (not root, a chroot whose root is no mount point, a
container without the capability; or DORVEX_FAULTS_NETNS=0), the rows run one after the other
on this machine's loopback, and the first line says why.

Every row also watches the launcher's windows with IsHungAppWindow (tests/wine/hung_watch.c):
no row may leave one "Not Responding".

Blocked time: from the faulted request's arrival at the proxy (for "unaccepted", the first SYN
the kernel dropped) to the first box that appeared or the next request, whichever came first;
without either, to the end of the faulted answer.
"""
import argparse
import concurrent.futures
import filecmp
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COMMON = os.path.join(HERE, "..", "..", "scripts", "common.sh")
sys.path.insert(0, HERE)
import boxes  # noqa: E402
import fault_driver  # noqa: E402

SERVICE_PORT = 18180
PROXY_PORTS = (18080, 18081)  # the launcher's web and business servers in the test build
SCREEN = "1024x768"
COLUMNS = ["boxes", "process", "windows", "settings file", "loader", "pages opened",
           "unresponsive"]
DIRECTORIES = {
    "home": "0.0.0.0/0 home\n",
    "pcroom": "127.0.0.0/8 pcroom PCROOM00042 100 200 1\n",
    "business": "127.0.0.1/32 business 9 2\n",
}
PAGES = {
    "http://127.0.0.1:18080/free_zone/?menu=free_comic": "home comics",
    "http://127.0.0.1:18080/free_zone/?menu=free_novel": "home novels",
    "http://127.0.0.1:18081/comic.php": "business comics",
}


def common(function, *args, env=None):
    """Runs a function of scripts/common.sh and returns what it printed."""
    out = subprocess.run(["bash", "-c", '. "$0"; "$@"', COMMON, function, *args],
                         env=env, check=True, capture_output=True, text=True)
    return out.stdout.strip()


# --- one row -----------------------------------------------------------------------------------

class Slot:
    """What one row at a time uses: a network namespace, a Wine prefix, a temporary folder."""

    def __init__(self, n, work, base, netns):
        self.dir = os.path.join(work, "slot%d" % n)
        self.prefix = os.path.join(self.dir, "prefix")
        self.tmp = os.path.join(self.dir, "tmp")
        os.makedirs(self.tmp, exist_ok=True)
        if not os.path.isdir(self.prefix):
            common("copy_wine_prefix", base, self.prefix)
        self.ns = None
        if netns:
            self.ns = "dorvex-faults-%d-%d" % (os.getpid(), n)
            subprocess.run(["ip", "netns", "add", self.ns], check=True)
            subprocess.run(["ip", "-n", self.ns, "link", "set", "lo", "up"], check=True)

    def run(self, cmd):
        return (["ip", "netns", "exec", self.ns] if self.ns else []) + cmd

    def close(self):
        if self.ns:
            subprocess.run(["ip", "netns", "del", self.ns], check=False)


def file_state(path, served, old=None):
    if not os.path.exists(path):
        return "absent"
    if filecmp.cmp(path, served, shallow=False):
        return "served"
    if old and filecmp.cmp(path, old, shallow=False):
        return "old"

    # Rewritten by the system's profile functions, which may change the line ends and drop blank
    # lines: the same but for SKIN/TYPE.
    def lines(p):
        with open(p, "rb") as f:
            text = f.read().decode("latin-1")
        return [l.rstrip("\r") for l in text.split("\n") if l.rstrip("\r")]

    mine, theirs = lines(path), lines(served)
    if [l for l in mine if not l.startswith("TYPE=")] == \
            [l for l in theirs if not l.startswith("TYPE=")]:
        return "served, " + next((l for l in mine if l.startswith("TYPE=")), "no TYPE")
    return "other"


def proxy_events(path):
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[0] in ("pass", "fault", "end", "unaccepted", "syn"):
                events.append((parts[0], float(parts[1]), parts[2].strip()))
    return events


def blocked_seconds(fault, request, events, state):
    """From the faulted request (see the module's text) to what ended the launcher's wait."""
    if fault == "unaccepted":
        syns = [t for e, t, _ in events if e == "syn"]
        if not syns:
            return None
        start, target = syns[0], None
    else:
        faulted = [(t, target) for e, t, target in events if e == "fault"]
        if not faulted:
            return None
        start, target = faulted[0]
    later = [t for e, t, _ in events if e in ("pass", "fault") and t > start]
    later += [t for t in state["box_times"] if t > start]
    if later:
        return min(later) - start
    # Answered at once and nothing followed: the wait was the answer's own.
    ends = [t for e, t, what in events if e == "end" and t >= start and what == target]
    return ends[0] - start if ends else None


def run_row(ctx, slot, request, fault):
    name = "%s-%s" % (request["name"].replace(" ", "-"), fault)
    run = os.path.join(ctx.run, name)
    os.makedirs(run, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=slot.prefix, TMPDIR=slot.tmp,
               DORVEX_E2E_RECORD=os.path.join(run, "opened.txt"))
    open(env["DORVEX_E2E_RECORD"], "w").close()
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
    valmor = os.path.join(slot.prefix, "drive_c", "VALMOR")
    shutil.rmtree(valmor, ignore_errors=True)
    if request["installed"] != "nothing":
        os.makedirs(valmor)
        shutil.copy(os.path.join(ctx.content, "DorvexManager.ini"), valmor)
        loader = ctx.old_loader if request["installed"] == "settings+old-loader" else \
            os.path.join(ctx.content, "LauncherLoader.exe")
        shutil.copy(loader, os.path.join(valmor, "LauncherLoader.exe"))
    directory = os.path.join(run, "directory.txt")
    with open(directory, "w") as f:
        f.write(DIRECTORIES[request["customer"]])

    service_log = open(os.path.join(run, "service.log"), "w")
    service = subprocess.Popen(slot.run([ctx.service, "--listen", "127.0.0.1:%d" % SERVICE_PORT,
                                         "--content", ctx.content, "--directory", directory]),
                               stdout=service_log, stderr=subprocess.STDOUT)
    proxy_log_path = os.path.join(run, "proxy.log")
    proxy_log = open(proxy_log_path, "w")
    proxy = subprocess.Popen(slot.run([sys.executable, os.path.join(HERE, "fault-proxy.py"),
                                       *map(str, PROXY_PORTS), "--upstream", str(SERVICE_PORT),
                                       "--path", request["path"], "--nth", str(request["nth"]),
                                       "--after", str(request["before"]), "--fault", fault,
                                       "--body", os.path.join(ctx.loaders,
                                                              "loader_%s.exe" % fault)]),
                             stdout=proxy_log, stderr=subprocess.STDOUT)
    try:
        for _ in range(100):
            with open(os.path.join(run, "service.log")) as s, open(proxy_log_path) as p:
                if "listening on" in s.read() and "listening" in p.read():
                    break
            time.sleep(0.1)
        state_path = os.path.join(run, "state.json")
        wine_log = os.path.join(run, "wine.log")
        drive_cmd = ["timeout", "120", "xvfb-run", "-a", "-s",
                     "-screen 0 %sx24 -noreset" % SCREEN,
                     sys.executable, os.path.abspath(__file__), "--drive",
                     "--wine", ctx.wine, "--exe", ctx.exe, "--log", wine_log,
                     "--settle", str(ctx.settle[fault]), "--state", state_path,
                     "--shot", os.path.join(run, "screen.png")]
        if request.get("click"):
            drive_cmd.append("--click")
        if request.get("second_click"):
            drive_cmd.append("--second-click")
        subprocess.run(slot.run(drive_cmd), env=env, capture_output=True)
    finally:
        for p in (proxy, service):
            p.kill()
            p.wait()
        service_log.close()
        proxy_log.close()
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)

    try:
        with open(state_path) as f:
            state = json.load(f)
    except (OSError, ValueError):
        state = {"started": 0, "box_times": [], "process": "ended", "windows": [],
                 "unresponsive": "not watched"}
    shown = boxes.names(wine_log) if os.path.exists(wine_log) else []
    with open(env["DORVEX_E2E_RECORD"]) as f:
        opened = [PAGES.get(l.strip(), l.strip()) for l in f if l.strip()]
    got = {
        "boxes": "+".join(shown) or "none",
        "process": state["process"],
        "windows": "+".join(state["windows"]) or "none",
        "settings file": file_state(os.path.join(valmor, "DorvexManager.ini"),
                                    os.path.join(ctx.content, "DorvexManager.ini")),
        "loader": file_state(os.path.join(valmor, "LauncherLoader.exe"),
                             os.path.join(ctx.content, "LauncherLoader.exe"), ctx.old_loader),
        "pages opened": "+".join(opened) or "none",
        # Whether Windows would have called any launcher window "Not Responding".
        "unresponsive": state.get("unresponsive", "not watched"),
    }
    # Anything else in the install folder (a temporary file left behind) fails the row.
    left = sorted(set(os.listdir(valmor) if os.path.isdir(valmor) else []) -
                  {"DorvexManager.ini", "LauncherLoader.exe"})
    if left:
        got["loader"] += "; left behind: " + " ".join(left)

    events = proxy_events(proxy_log_path)
    blocked = blocked_seconds(fault, request, events, state)
    problems = []
    # No row may leave a window unresponsive, so faults.json need not say it row by row.
    want = dict({"unresponsive": "no"}, **ctx.expected[request["name"]][fault])
    compared = dict(got, boxes=re.sub(r'(^|\+)(internal-error|"[^"]*")', r"\1dispatch",
                                      got["boxes"]))
    for column in COLUMNS:
        if compared[column] != want[column]:
            problems.append("%s: got %r, want %r" % (column, got[column], want[column]))
    if fault == "unaccepted":
        arrived = sum(1 for e, _, _ in events if e in ("pass", "fault"))
        if not any(e == "unaccepted" for e, _, _ in events) or arrived != request["before"]:
            problems.append("the connection was not left unaccepted as planned "
                            "(%d requests arrived)" % arrived)
    else:
        applied = sum(1 for e, _, _ in events if e == "fault")
        if applied != 1:
            problems.append("the fault was applied %d times" % applied)
    limit = ctx.bound + ctx.margin
    if blocked is None:
        problems.append("no blocked time could be measured")
    elif blocked > limit:
        problems.append("blocked %.1f s, over the bound of %d s and %d s of margin" %
                        (blocked, ctx.bound, ctx.margin))
    elif fault == "stall" and blocked < 7.5:
        problems.append("a stall of 8 s blocked only %.1f s: was it applied?" % blocked)
    if problems:
        # Only the printed lines reach a reader of a CI run: say when everything happened.
        problems.append("timeline: " + timeline(state, events, state_path + ".hung"))
    return request, fault, got, blocked, problems, run


def timeline(state, events, hung_path):
    """The row's events in seconds from the launcher's start: requests, boxes, the click."""
    t0 = state.get("started") or 0
    marks = [(t, "%s %s" % (e, what)) for e, t, what in events]
    marks += [(t, "box") for t in state.get("box_times", [])]
    if state.get("clicked"):
        marks.append((state["clicked"], "click"))
    try:
        with open(hung_path) as f:
            hung = f.read().strip()
    except OSError:
        hung = "no watcher output"
    return ", ".join("%.1f %s" % (t - t0, m) for t, m in sorted(marks)) + "; watcher: " + hung


# --- the table ---------------------------------------------------------------------------------

def namespaces_work():
    """(True, "") where a network namespace with its own loopback can be made here, else
    (False, why). Tried for real: a chroot whose root is no mount point, or a container without
    the capability, lists namespaces but cannot make one."""
    if os.environ.get("DORVEX_FAULTS_NETNS") == "0":
        return False, "DORVEX_FAULTS_NETNS=0"
    if os.geteuid() != 0:
        return False, "not root"
    if not shutil.which("ip"):
        return False, "no ip command"
    probe = "dorvex-faults-probe-%d" % os.getpid()
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        return False, "ip netns add: " + (made.stderr.strip() or "failed")
    try:
        up = subprocess.run(["ip", "-n", probe, "link", "set", "lo", "up"], capture_output=True,
                            text=True)
        if up.returncode != 0:
            return False, "ip -n %s link set lo up: %s" % (probe, up.stderr.strip() or
                                                           "exit %d" % up.returncode)
    finally:
        subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return True, ""



class Context:
    pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--drive", action="store_true")
    p.add_argument("--wine")
    p.add_argument("--exe")
    p.add_argument("--log")
    p.add_argument("--settle", type=float)
    p.add_argument("--state")
    p.add_argument("--shot")
    p.add_argument("--click", action="store_true")
    p.add_argument("--second-click", action="store_true")
    p.add_argument("dirs", nargs="*")
    p.add_argument("--jobs", type=int, default=int(os.environ.get("DORVEX_FAULTS_JOBS", "3")))
    p.add_argument("--only", default=os.environ.get("DORVEX_FAULTS_ONLY", "."))
    args = p.parse_args()
    if args.drive:
        return fault_driver.drive(args)

    exe_dir, service, art, work = args.dirs
    exe = os.path.join(os.path.abspath(exe_dir), "DorvexLauncher.exe")
    old_loader = os.path.join(os.path.abspath(exe_dir), "..", "test-loaders", "loader_old.exe")
    for needed in (exe, old_loader):
        if not os.path.isfile(needed):
            print("SKIP: %s not built" % needed)
            return 77
    for tool in ("xvfb-run", "xdotool", "xwininfo", "wineserver"):
        if not shutil.which(tool):
            print("SKIP: no %s" % tool)
            return 77
    with open(os.path.join(HERE, "faults.json")) as f:
        table = json.load(f)

    ctx = Context()
    ctx.exe, ctx.service, ctx.old_loader = exe, os.path.abspath(service), old_loader
    ctx.loaders = os.path.dirname(old_loader)
    ctx.expected, ctx.settle = table["expected"], table["settle_seconds"]
    ctx.bound, ctx.margin = table["bound_seconds"], table["margin_seconds"]
    ctx.wine = common("wine_for", exe)
    work = os.path.abspath(work)
    ctx.run = os.path.join(work, "faults")
    shutil.rmtree(ctx.run, ignore_errors=True)
    ctx.content = os.path.join(ctx.run, "content")
    os.makedirs(ctx.content)
    shutil.copy(os.path.join(art, "DorvexManager.ini"), ctx.content)
    shutil.copy(os.path.join(exe_dir, "LauncherLoader.exe"), ctx.content)

    env = dict(os.environ)
    for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
        env.pop(k, None)
    env.update(WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
    os.environ.clear()
    os.environ.update(env)
    base = os.path.join(work, "prefix-base")
    os.environ["TMPDIR"] = os.path.join(work, "tmp")
    os.makedirs(os.environ["TMPDIR"], exist_ok=True)
    common("make_wine_prefix", base, ctx.wine)
    base_env = dict(os.environ, WINEPREFIX=base)
    common("use_browser_recorder", ctx.wine, env=base_env)

    # Every request meets every fault; some requests meet faults of their own besides.
    cases = [(r, f) for r in table["requests"] for f in table["expected"][r["name"]]
             if re.search(args.only, "%s:%s" % (r["name"], f))]
    if not cases:
        print("no row matches %r" % args.only)
        return 1
    netns, why = namespaces_work()
    jobs = max(1, min(args.jobs if netns else 1, len(cases)))
    print("== %d rows, %d at a time%s" % (len(cases), jobs,
                                         "" if netns else
                                         ", on this machine's loopback (%s)" % why),
          flush=True)
    slots = queue.Queue()
    made = [Slot(n, ctx.run, base, netns) for n in range(jobs)]
    for s in made:
        slots.put(s)
    results = {}
    lock = threading.Lock()

    def one(case):
        slot = slots.get()
        try:
            result = run_row(ctx, slot, *case)
        finally:
            slots.put(slot)
        request, fault, got, blocked, problems, run = result
        with lock:
            mark = "FAIL" if problems else "PASS"
            print("%s [%s, %s] blocked %s" % (mark, request["name"], fault,
                                              "?" if blocked is None else "%.1f s" % blocked),
                  flush=True)
            for problem in problems:
                print("     %s" % problem)
            if problems:
                print("     logs: %s" % run, flush=True)
        return result

    try:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            for result in pool.map(one, cases):
                results[(result[0]["name"], result[1])] = result
    finally:
        for s in made:
            s.close()

    failed = 0
    lines = ["| request | fault | boxes | process | windows | settings file | loader | "
             "pages opened | unresponsive | blocked |",
             "|---|---|---|---|---|---|---|---|---|---:|"]
    for request, fault in cases:
        _, _, got, blocked, problems, _ = results[(request["name"], fault)]
        failed += bool(problems)
        lines.append("| %s | %s | %s | %s |" % (
            request["name"], fault, " | ".join(got[c] for c in COLUMNS),
            "?" if blocked is None else "%.1f s" % blocked))
    with open(os.path.join(ctx.run, "table.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("table: %s" % os.path.join(ctx.run, "table.md"))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    if not failed:
        for s in made:  # the rows' logs stay; the prefixes are only worth keeping on a failure
            shutil.rmtree(s.prefix, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
