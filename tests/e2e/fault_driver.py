#!/usr/bin/env python3
"""One launcher run of the fault table, inside the row's own X server (faults.py --drive):
start the launcher, answer its boxes as a user would, click comics for the click row, and
report what is left on the screen."""
import json
import os
import re
import subprocess
import time

CLICK_COMICS = (362, 660)  # inside button 1 of skin A at its default place


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def drive(args):
    """Starts the launcher, answers every box with Return as a user would (noting when each
    appeared), clicks comics for the click row, then reports what is left on the screen."""
    subprocess.run(["xsetroot", "-solid", "#2060c0"], check=False)
    env = dict(os.environ, WINEDEBUG="-all,trace+win")
    with open(args.log, "wb") as log:
        started = time.time()
        launcher = subprocess.Popen([args.wine, args.exe], stderr=log, stdout=subprocess.DEVNULL,
                                    env=env)
        seen, box_times = set(), []

        def settle(seconds):
            end = time.time() + seconds
            while time.time() < end:
                time.sleep(0.25)
                # A box's caption is the application's name; the launcher's window has none.
                shown = xdotool("search", "--onlyvisible", "--name", "^DorvexLauncher$")
                for w in shown:
                    if w not in seen:
                        seen.add(w)
                        box_times.append(time.time())
                if shown:
                    time.sleep(0.25)
                    xdotool("key", "Return")

        settle(args.settle)
        clicked = None
        if args.click:
            clicked = time.time()
            xdotool("mousemove", str(CLICK_COMICS[0]), str(CLICK_COMICS[1]), "click", "1")
            settle(args.settle)
        time.sleep(1)
        running = launcher.poll() is None
        windows = []
        for w in xdotool("search", "--onlyvisible", "--class", "dorvexlauncher.exe"):
            info = subprocess.run(["xwininfo", "-id", w], capture_output=True, text=True).stdout
            g = {k: int(v) for k, v in re.findall(
                r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
            if g.get("Width", 0) > 1 and g.get("Height", 0) > 1:
                windows.append("%dx%d+%d+%d" % (g["Width"], g["Height"],
                                                g["Absolute upper-left X"],
                                                g["Absolute upper-left Y"]))
        subprocess.run(["import", "-window", "root", args.shot], capture_output=True)
        if running:
            launcher.kill()
        launcher.wait()
    with open(args.state, "w") as f:
        json.dump({"started": started, "clicked": clicked, "box_times": box_times,
                   "process": "running" if running else "ended",
                   "windows": sorted(set(windows))}, f)
