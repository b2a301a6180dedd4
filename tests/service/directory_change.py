#!/usr/bin/env python3
"""The documented directory change, exactly as docs/service.md gives it, under load: nginx runs
a Debian-like main configuration that includes ROOT/current/dorvex.conf (the site file of
service/deploy); launchers keep asking (a new connection per request, as they do) while
dorvex-nginx-update puts a new directory file into service. Every request must be answered
(200, by the old directory or the new one, never anything else), the new answer must be served
within 3 s of the script's return and from then on only it; a directory the service refuses
must change nothing. Exits 77 where there is no nginx.
    directory_change.py SERVICE UPDATE_SCRIPT SITE_FILE WORK_DIR
"""
import http.client
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

OLD = "127.0.0.0/8 pcroom PCROOM-00042 100 200 1\n"
NEW = "127.0.0.0/8 business 9 2\n"
BAD = "127.0.0.0/8 pcroom SHORT 1 2 0\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    service, script, site, work = sys.argv[1:5]
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    if not os.path.exists(nginx):
        print("SKIP: no nginx")
        return 77
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "logs"))
    root = os.path.join(work, "dorvex-nginx")
    port = free_port()
    directory = os.path.join(work, "directory.txt")
    # The main configuration as Debian's includes a site: inside http, the site file as shipped
    # with only its root changed to this test's.
    with open(site) as f:
        site_text = f.read().replace("/etc/dorvex/nginx", root)
    os.makedirs(os.path.join(work, "sites-enabled"))
    with open(os.path.join(work, "sites-enabled", "dorvex"), "w") as f:
        f.write(site_text)
    main_conf = os.path.join(work, "nginx.conf")
    with open(main_conf, "w") as f:
        f.write("worker_processes 2;\npid %s/nginx.pid;\nerror_log %s/logs/error.log;\n"
                "events { worker_connections 1024; }\nhttp {\n    access_log %s/logs/access.log;\n"
                "    client_body_temp_path %s/logs;\n    proxy_temp_path %s/logs;\n"
                "    fastcgi_temp_path %s/logs;\n    uwsgi_temp_path %s/logs;\n"
                "    scgi_temp_path %s/logs;\n    include %s/sites-enabled/*;\n}\n"
                % ((work,) * 9))
    content = os.path.join(work, "content")
    os.makedirs(content)

    def update(text, *extra):
        with open(directory, "w") as f:
            f.write(text)
        return subprocess.run([script, "--root", root, "--nginx-conf", main_conf, "--service",
                               service, *extra, "--", "--directory", directory, "--content",
                               content, "--listen", "127.0.0.1:%d" % port],
                              capture_output=True, text=True, timeout=60)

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
        current = os.readlink(os.path.join(root, "current"))
        with open(os.path.join(root, current, "dorvex.conf")) as f:
            if '"1"' not in f.read():
                failures.append("current does not hold the new configuration")
        print("%d requests during the change, %d old answers, %d new; the new one %.2f s after "
              "the script returned" % (len(answers), sum(a[2] == "PCROOM-00042" for a in answers),
                                       sum(a[2] == "1" for a in answers),
                                       (first_new or done) - done))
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
