#!/usr/bin/env python3
"""One table of requests, two servers: dorvex-service, and nginx running the configuration that
dorvex-service --emit-nginx wrote from the same directory, content and trusted proxy. Every
answer must be the same: status, body byte for byte, Content-Type and Cache-Control.

    nginx_conformance.py SERVICE WORK_DIR SERVED_FILE...

Covers each kind of customer, IPv4 and IPv6, the most specific network, and X-Forwarded-For
from a trusted proxy (127.0.0.1) and from peers that are not (127.0.0.2, ::1). Also checks that
a directory the service refuses is refused by --emit-nginx with the same file, line and reason.
Exits 77 where there is no nginx.
"""
import http.client
import os
import shutil
import socket
import subprocess
import sys
import time

DIRECTORY = """\
# every kind of customer, nested networks, IPv4 and IPv6
0.0.0.0/0            home
::/0                 home
10.1.0.0/16          pcroom    PCROOM-00042 100 200 1
10.1.2.0/24          business  9 2
10.1.2.128/25        home
2001:db8::/32        pcroom    PCROOM-V6-0001 5 6 0
2001:db8:5::/48      business  5 1
127.0.0.2/32         business  3 2
::1/128              pcroom    PCROOM-LOOP-V6 7 8 1
::ffff:10.9.0.0/112  business  8 1
"""
# (peer address, X-Forwarded-For or None): who asks.
CLIENTS = [
    ("127.0.0.1", None), ("127.0.0.1", "10.1.9.9"), ("127.0.0.1", "10.1.2.3"),
    ("127.0.0.1", "10.1.2.200"), ("127.0.0.1", "10.9.1.1"), ("127.0.0.1", "192.0.2.1"),
    ("127.0.0.1", "2001:db8:1::1"), ("127.0.0.1", "2001:db8:5::1"), ("127.0.0.1", "2001:db9::1"),
    ("127.0.0.1", "10.1.2.3, 127.0.0.1"), ("127.0.0.1", "10.1.2.3, 10.1.9.9"),
    ("127.0.0.1", "garbage"), ("127.0.0.2", None), ("127.0.0.2", "10.1.9.9"),
    ("::1", None), ("::1", "10.1.2.3"),
]
PER_CLIENT = ["/version/pos.php", "/version/pos2.php", "/desktop/pcroom/PCROOM-00042",
              "/desktop/pcroom/PCROOM-V6-0001", "/desktop/pcroom/PCROOM-LOOP-V6",
              "/desktop/pcroom/WRONG-KEY-0000", "/desktop/pcroom/"]
ONCE = ["/version/?app_name=LauncherLoader.exe", "/version/?app_name=DorvexManager.ini",
        "/version/?app_name=nothing.exe", "/version/?app_name=../../etc/passwd",
        "/cab/DorvexManager.ini", "/cab/LauncherLoader.exe", "/cab/passwd",
        "/free_zone/?menu=free_comic", "/free_zone/?menu=free_novel", "/vod/", "/comic.php",
        "/novel.php", "/vod.php", "/Product/AlSong_Intro.aspx"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ask(port, peer, xff, path):
    family_host = "::1" if ":" in peer else "127.0.0.1"
    conn = http.client.HTTPConnection(family_host, port, timeout=10, source_address=(peer, 0))
    headers = {"X-Forwarded-For": xff} if xff is not None else {}
    conn.request("GET", path, headers=headers)
    r = conn.getresponse()
    answer = (r.status, r.read(), r.getheader("Content-Type"), r.getheader("Cache-Control"))
    conn.close()
    return answer


def wait_for(port):
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on %d" % port)


def main():
    service, work, served = sys.argv[1], sys.argv[2], sys.argv[3:]
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    if not os.path.exists(nginx):
        print("SKIP: no nginx")
        return 77
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    directory = os.path.join(work, "directory.txt")
    with open(directory, "w") as f:
        f.write(DIRECTORY)
    content = os.path.join(work, "content")
    os.makedirs(content)
    for f in served:
        shutil.copy(f, content)
    failed = passed = 0

    # A directory the service refuses is refused the same way when writing the configuration.
    bad = os.path.join(work, "bad.txt")
    with open(bad, "w") as f:
        f.write("10.0.0.0/8 home\n10.1.0.0/16 pcroom SHORT 1 2 0\n")
    said = []
    for extra in (["--listen", "127.0.0.1:%d" % free_port()], ["--emit-nginx", work + "/x"]):
        r = subprocess.run([service, "--directory", bad] + extra, capture_output=True, text=True,
                           timeout=10)
        said.append((r.returncode, r.stderr.strip()))
    if said[0] == said[1] and "bad.txt:2: a PC-room key needs 11 characters" in said[0][1]:
        passed += 1
    else:
        failed += 1
        print("FAIL: a refused directory: service %r, --emit-nginx %r" % tuple(said))

    sport, nport = free_port(), free_port()
    common = ["--content", content, "--directory", directory, "--trust-proxy", "127.0.0.1"]
    emitted = os.path.join(work, "nginx")
    subprocess.run([service, "--emit-nginx", emitted, "--listen", "127.0.0.1:%d" % nport,
                    "--listen", "[::1]:%d" % nport] + common, check=True, timeout=30)
    procs = [
        subprocess.Popen([service, "--listen", "127.0.0.1:%d" % sport, "--listen",
                          "[::1]:%d" % sport] + common, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL),
        subprocess.Popen([nginx, "-c", os.path.join(emitted, "nginx.conf"), "-g", "daemon off;"],
                         stderr=subprocess.DEVNULL),
    ]
    try:
        wait_for(sport)
        wait_for(nport)
        cases = [(p, x, path) for p, x in CLIENTS for path in PER_CLIENT]
        cases += [("127.0.0.1", None, path) for path in ONCE]
        for peer, xff, path in cases:
            a, b = ask(sport, peer, xff, path), ask(nport, peer, xff, path)
            if a == b:
                passed += 1
            else:
                failed += 1
                print("FAIL: %s from %s, X-Forwarded-For %r:\n  dorvex-service %r\n  nginx          %r"
                      % (path, peer, xff, a, b))
    finally:
        for p in procs:
            p.terminate()
            p.wait()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
