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
CLICK_NOVELS = (452, 660)  # inside button 2
AFTER_LAST_BOX = 8  # seconds left after the last box of a click row


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def drive(args):
    """Starts the launcher, answers every box with Return as a user would (noting when each
    appeared), clicks comics for the click row, then reports what is left on the screen."""
    subprocess.run(["xsetroot", "-solid", "#2060c0"], check=False)
    env = dict(os.environ, WINEDEBUG="-all,trace+win")
    # A program of the same prefix asks IsHungAppWindow of the launcher's windows all along.
    watch_exe = os.path.join(os.path.dirname(args.exe), "..", "tests", "wine", "hung_watch.exe")
    watch_out, watch_stop = args.state + ".hung", args.state + ".stop"
    for f in (watch_out, watch_stop):
        if os.path.exists(f):
            os.remove(f)
    watch = subprocess.Popen([args.wine, watch_exe, watch_out, watch_stop, "110"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, WINEDEBUG="-all"))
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
            if args.second_click:
                # Novels, while the comics click still waits for its query: handled once that
                # request is over, and only once.
                time.sleep(2)
                xdotool("mousemove", str(CLICK_NOVELS[0]), str(CLICK_NOVELS[1]), "click", "1")
            settle(args.settle)
            # What a click does once its box is answered (the second click runs only then) is
            # given as long as anything else, however late the box came on a busy machine.
            while box_times and time.time() < box_times[-1] + AFTER_LAST_BOX:
                settle(box_times[-1] + AFTER_LAST_BOX - time.time())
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
        open(watch_stop, "w").close()
        try:
            watch.wait(timeout=10)
        except subprocess.TimeoutExpired:
            watch.kill()
        if running:
            launcher.kill()
        launcher.wait()
    try:
        with open(watch_out) as f:
            unresponsive = "no" if f.read().strip() == "responsive" else "yes"
    except OSError:
        unresponsive = "not watched"
    with open(args.state, "w") as f:
        json.dump({"started": started, "clicked": clicked, "box_times": box_times,
                   "process": "running" if running else "ended",
                   "windows": sorted(set(windows)), "unresponsive": unresponsive}, f)
