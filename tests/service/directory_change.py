#!/usr/bin/env python3
"""The documented directory change, exactly as docs/service.md gives it, under load: nginx runs
a Debian-like main configuration that includes the site dorvex-nginx-update writes for its root;
launchers keep asking (a new connection per request, as they do) while dorvex-nginx-update puts
a new directory file into service. Every request must be answered (200, by the old directory or
the new one, never anything else), the new answer must be served within 3 s of the script's
return and from then on only it; a directory the service refuses must change nothing. Then,
with nginx still running:
  - every update runs under umask 077 (root's, often), and nginx's workers still serve the
    loader from the release;
  - a release nginx cannot take on reload (its address is in use) is reported, rolled back
    (`current` on the release before, still answering) and removed from disk;
  - an update waits while another holds the lock, and two at once both end in service;
  - old releases are pruned to five, never the one in service.
Exits 77 where there is no nginx or no curl.
    directory_change.py SERVICE UPDATE_SCRIPT WORK_DIR
"""
import fcntl
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

OLD = "127.0.0.0/8 pcroom PCROOM-00042 100 200 1\n"
NEW = "127.0.0.0/8 business 9 2\n"
BAD = "127.0.0.0/8 pcroom SHORT 1 2 0\n"
OTHER = "127.0.0.0/8 pcroom PCROOM-00077 1 2 0\n"
LATER = "127.0.0.0/8 pcroom PCROOM-00088 1 2 0\n"
INI = b"[Dorvex]\r\nversion=1\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        c.request("GET", path)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def main():
    service, script, work = sys.argv[1:4]
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    if not os.path.exists(nginx):
        print("SKIP: no nginx")
        return 77
    if not shutil.which("curl"):
        print("SKIP: no curl (dorvex-nginx-update checks the reload with it)")
        return 77
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "logs"))
    # The releases hold a unix socket each, whose path must stay short: the root goes in a
    # fresh folder of /tmp that nginx's workers (nobody) can reach.
    top = tempfile.mkdtemp(prefix="dorvex-dc.", dir="/tmp")
    os.chmod(top, 0o755)
    try:
        return run(service, script, work, os.path.join(top, "nginx"), nginx)
    finally:
        shutil.rmtree(top, ignore_errors=True)


def run(service, script, work, root, nginx):
    port = free_port()
    site = os.path.join(root, "nginx-site.conf")
    main_conf = os.path.join(work, "nginx.conf")
    with open(main_conf, "w") as f:
        f.write("worker_processes 2;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\n"
                "events { worker_connections 1024; }\nhttp {\n    access_log %s/logs/access.log;\n"
                "    client_body_temp_path %s/logs;\n    proxy_temp_path %s/logs;\n"
                "    fastcgi_temp_path %s/logs;\n    uwsgi_temp_path %s/logs;\n"
                "    scgi_temp_path %s/logs;\n    include %s;\n}\n"
                % ((work,) * 8 + (site,)))
    content = os.path.join(work, "content")
    os.makedirs(content)
    with open(os.path.join(content, "DorvexManager.ini"), "wb") as f:
        f.write(INI)

    written = [0]

    def command(text, *extra, listens=(port,)):
        # A file of its own for every update: two may run at once.
        written[0] += 1
        directory = os.path.join(work, "directory-%d.txt" % written[0])
        with open(directory, "w") as f:
            f.write(text)
        args = [script, "--root", root, "--nginx-conf", main_conf, "--service", service, *extra,
                "--", "--directory", directory, "--content", content]
        for p in listens:
            args += ["--listen", "127.0.0.1:%d" % p]
        return args

    def umask077():
        os.umask(0o077)

    def update(text, *extra, **kw):
        return subprocess.run(command(text, *extra, **kw), capture_output=True, text=True,
                              timeout=90, preexec_fn=umask077)

    def serves(answer):
        # Old workers may take a connection for a moment after the reload: within 3 s.
        deadline = time.monotonic() + 3
        while get(port, "/version/pos.php") != (200, answer):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def current():
        return os.readlink(os.path.join(root, "current"))

    def releases():
        return sorted(os.listdir(os.path.join(root, "releases")))

    failures = []
    first = update(OLD, "--first")
    if first.returncode != 0:
        print("FAIL: the first release: %s" % first.stderr)
        return 1
    nginx_proc = subprocess.Popen([nginx, "-c", main_conf, "-g", "daemon off;"])
    answers = []  # (time, status or error, body)
    lock = threading.Lock()
    stop = threading.Event()

    def load():
        while not stop.is_set():
            try:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                c.request("GET", "/version/pos.php")
                r = c.getresponse()
                got = (time.monotonic(), r.status, r.read().decode())
                c.close()
            except OSError as e:
                got = (time.monotonic(), repr(e), "")
            with lock:
                answers.append(got)
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.05)
        threads = [threading.Thread(target=load) for _ in range(4)]
        for t in threads:
            t.start()
        time.sleep(1.5)
        changed = update(NEW)
        done = time.monotonic()
        time.sleep(4)
        refused = update(BAD)
        time.sleep(1.5)
        stop.set()
        for t in threads:
            t.join()

        if changed.returncode != 0:
            failures.append("the change failed: %s" % changed.stderr)
        bad = [a for a in answers if a[1] != 200 or a[2] not in ("PCROOM-00042", "1")]
        if bad:
            failures.append("%d of %d requests failed, first %r" % (len(bad), len(answers), bad[0]))
        first_new = next((a[0] for a in answers if a[2] == "1"), None)
        if first_new is None or first_new > done + 3:
            failures.append("the new answer was not served within 3 s")
        else:
            late_old = [a for a in answers if a[0] > first_new + 1 and a[2] != "1"]
            if late_old:
                failures.append("%d old answers after the new one" % len(late_old))
        if refused.returncode == 0 or "a PC-room key needs 11 characters" not in refused.stderr:
            failures.append("a refused directory was not reported: %r" % refused.stderr)
        with open(os.path.join(root, current(), "dorvex.conf")) as f:
            if '"1"' not in f.read():
                failures.append("current does not hold the new configuration")
        print("%d requests during the change, %d old answers, %d new; the new one %.2f s after "
              "the script returned" % (len(answers), sum(a[2] == "PCROOM-00042" for a in answers),
                                       sum(a[2] == "1" for a in answers),
                                       (first_new or done) - done))

        # Written under umask 077, and still served by nginx's workers.
        status, body = get(port, "/cab/DorvexManager.ini")
        if (status, body) != (200, INI):
            failures.append("the loader's settings file under umask 077: %r %r" % (status, body))

        # A release nginx cannot take: its second address is in use when nginx reloads (nginx -t
        # does not bind, so only the reload finds out).
        before, listed = current(), releases()
        with socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            held.listen()
            taken = update(OTHER, "--wait", "3", listens=(port, held.getsockname()[1]))
        if taken.returncode == 0:
            failures.append("a reload nginx refused was reported as served: %r" % taken.stderr)
        if current() != before:
            failures.append("after a refused reload current is %s, not %s" % (current(), before))
        if releases() != listed:
            failures.append("the refused release stayed: %s" % sorted(set(releases()) - set(listed)))
        if not serves(b"1") or get(port, "/version/pos.php") != (200, b"1"):
            failures.append("after a refused reload nginx answers otherwise")
        print("refused reload: %s" % taken.stderr.strip().splitlines()[-1:])

        # The lock: an update waits while another holds it, then goes on.
        before = current()
        with open(os.path.join(root, "update.lock"), "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            waiting = subprocess.Popen(command(OTHER), stderr=subprocess.PIPE, text=True,
                                       preexec_fn=umask077)
            time.sleep(2)
            if waiting.poll() is not None or current() != before:
                failures.append("an update went on while another held the lock")
        _, err = waiting.communicate(timeout=90)
        if waiting.returncode != 0 or current() == before:
            failures.append("the update that waited for the lock failed: %r" % err)
        elif not serves(b"PCROOM-00077"):
            failures.append("the update that waited is not served")
        # Two at once: both end in service, one after the other.
        before = current()
        both = [subprocess.Popen(command(text), stderr=subprocess.PIPE, text=True,
                                 preexec_fn=umask077) for text in (OLD, LATER)]
        errs = [p.communicate(timeout=90)[1] for p in both]
        served = [e.split("serving ")[-1].strip() for e in errs if "serving " in e]
        if any(p.returncode != 0 for p in both) or len(set(served)) != 2:
            failures.append("two updates at once: %r" % errs)
        elif current() not in ["releases/" + n for n in served]:
            failures.append("after two updates current is %s" % current())
        # Pruned to five, the one in service among them.
        if len(releases()) > 5 or current()[len("releases/"):] not in releases():
            failures.append("releases after the updates: %s, current %s" % (releases(), current()))
    finally:
        stop.set()
        nginx_proc.terminate()
        nginx_proc.wait(10)
    for f in failures:
        print("FAIL:", f)
    print("PASS" if not failures else "%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
