#!/usr/bin/env python3
"""One table of requests, two servers: dorvex-service, and nginx running the configuration that
dorvex-service --emit-nginx wrote from the same directory, content and trusted proxy. Every
answer must be the same: status, body byte for byte, Content-Type and Cache-Control.

    nginx_conformance.py SERVICE WORK_DIR SERVED_FILE...

Covers each kind of customer, IPv4 and IPv6, the most specific network, X-Forwarded-For from a
trusted proxy (127.0.0.1) and from peers that are not (127.0.0.2, ::1), over several lines and
through a trusted network of proxies; the requests real clients send (absolute targets, dot
segments, encoded and other-case names, large cookies, many headers and arguments) and those
refused whole (doubtful framing, no Host, too large); an unknown path; a served file that
cannot be read; a client dripping its headers and one idle on a kept-alive connection. Also
checks that a directory the service refuses is refused by --emit-nginx with the same file,
line and reason, that a loader with no version is refused by both, and --help and --check.
Exits 77 where there is no nginx.
"""
import http.client
import os
import shutil
import socket
import subprocess
import stat
import sys
import threading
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
    # a proxy's own line after the client's: the client's line names nobody to believe
    ("127.0.0.1", ("10.1.9.9", "10.1.2.3")), ("127.0.0.1", ("10.1.2.3", "")),
    ("127.0.0.1", ("10.1.9.9", "10.1.2.3, 2001:db8:ff::7")),  # through a trusted network
    ("127.0.0.1", ("10.1.9.9,,  2001:db8:ff::7", "2001:db8:ff::8")),
]
TRUSTED = ["127.0.0.1", "2001:db8:ff::/48"]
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
    conn.putrequest("GET", path)
    for line in ((xff,) if isinstance(xff, str) else xff or ()):
        conn.putheader("X-Forwarded-For", line)
    conn.endheaders()
    r = conn.getresponse()
    answer = (r.status, r.read(), r.getheader("Content-Type"), r.getheader("Cache-Control"))
    conn.close()
    return answer


# Requests as clients send them, byte for byte: (what, request). Each ends its connection.
def _get(target, extra=b"", version=b"HTTP/1.1", host=b"Host: x\r\n"):
    return b"GET " + target + b" " + version + b"\r\n" + host + extra + b"Connection: close\r\n\r\n"


RAW = [
    ("absolute form", _get(b"http://x/version/pos.php")),
    ("absolute form, a file", _get(b"http://x/cab/DorvexManager.ini")),
    ("empty segments", _get(b"//version//pos.php")),
    ("a dot segment", _get(b"/version/./pos.php")),
    ("a dot-dot segment", _get(b"/cab/../version/pos.php")),
    ("above the root", _get(b"/../version/pos.php")),
    ("an encoded path", _get(b"/version/pos%2Ephp")),
    ("a name with %2E", _get(b"/version/?app_name=LauncherLoader%2Eexe")),
    ("a name with %2e", _get(b"/version/?app_name=LauncherLoader%2eexe")),
    ("a name in another case", _get(b"/version/?app_name=launcherloader.EXE")),
    ("the argument in another case", _get(b"/version/?APP_NAME=LauncherLoader.exe")),
    ("a menu with %5F", _get(b"/free_zone/?menu=free%5Fnovel")),
    ("a menu in another case", _get(b"/free_zone/?menu=FREE_NOVEL")),
    ("an unknown path", _get(b"/nowhere")),
    ("an unknown folder", _get(b"/version/")),
    ("the name of the configuration's own page", _get(b"/.dorvex/bad-request")),
    ("Content-Length and Transfer-Encoding",
     _get(b"/version/pos.php", b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n")),
    ("two Content-Length values",
     _get(b"/version/pos.php", b"Content-Length: 0\r\nContent-Length: 5\r\n")),
    ("no Host", _get(b"/version/pos.php", host=b"")),
    ("two Host lines", _get(b"/version/pos.php", host=b"Host: x\r\nHost: y\r\n")),
    ("HTTP/1.0 with no Host", _get(b"/version/pos.php", version=b"HTTP/1.0", host=b"")),
    ("a 2.3 KB cookie", _get(b"/version/pos.php", b"Cookie: " + b"c" * 2300 + b"\r\n")),
    ("a 12 KB cookie", _get(b"/version/pos.php", b"Cookie: " + b"c" * 12000 + b"\r\n")),
    ("200 small headers",
     _get(b"/version/pos.php", b"".join(b"X-Header-%d: value\r\n" % i for i in range(200)))),
    ("300 query arguments",
     _get(b"/version/pos.php?" + b"&".join(b"a%d=1" % i for i in range(300)))),
]
# Refused whole by both, each in its own words: a status of 400 or more, and the connection closed.
TOO_LARGE = [
    ("a 20 KB cookie", _get(b"/version/pos.php", b"Cookie: " + b"c" * 20000 + b"\r\n")),
    ("a 40 KB header", _get(b"/version/pos.php", b"X-Big: " + b"c" * 40000 + b"\r\n")),
]
# The body bound of a GET (request_limits.h, kMaxBodyBytes: 1 KiB): a body up to it is read and
# dropped, one announced past it is refused with 413 before it is sent (each server in its own
# words), by both.
BODY = [
    ("a body at the bound", 200,
     _get(b"/version/pos.php", b"Content-Length: 1024\r\n") + b"b" * 1024),
    ("a body past the bound", 413, _get(b"/version/pos.php", b"Content-Length: 1025\r\n")),
]


def raw(port, request):
    """(status, body, Content-Type, Cache-Control) of the answer, read to the server's close."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(request)
        data = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    try:
        status = int(lines[0].split()[1])
    except (IndexError, ValueError):
        return (None, data[:80], None, None)
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    if "content-length" in headers:
        body = body[:int(headers["content-length"])]
    return (status, body, headers.get("content-type"), headers.get("cache-control"),
            headers.get("retry-after"))


def closed_after(port, drip):
    """Seconds until the server closes a connection that drips its headers a byte a second
    (drip) or sits idle after one answer on a kept-alive connection."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        if drip:
            s.settimeout(1)
            request = b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: x\r\n" * 10
            for byte in request:
                try:
                    s.sendall(bytes([byte]))
                    if s.recv(1) == b"":
                        break
                except socket.timeout:
                    continue
                except OSError:
                    break
        else:
            s.sendall(b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\n\r\n")
            s.settimeout(30)
            s.recv(4096)
            start = time.monotonic()
            try:
                while s.recv(4096):
                    pass
            except OSError:
                pass
    return time.monotonic() - start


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

    # --help, --check, and a content folder that is not there.
    r = subprocess.run([service, "--help"], capture_output=True, text=True, timeout=10)
    if r.returncode != 0 or "--trust-proxy" not in r.stdout:
        failed += 1
        print("FAIL: --help: %d %r" % (r.returncode, r.stdout[:200]))
    r = subprocess.run([service, "--check", "--content", content, "--directory", directory],
                       capture_output=True, text=True, timeout=10)
    if r.returncode != 0 or "LauncherLoader.exe" not in r.stdout or "10 networks" not in r.stdout:
        failed += 1
        print("FAIL: --check of a good folder: %d %r" % (r.returncode, r.stdout))
    r = subprocess.run([service, "--content", os.path.join(work, "nothing"), "--listen",
                        "127.0.0.1:%d" % free_port()], capture_output=True, text=True, timeout=10)
    if r.returncode == 0 or "content folder" not in r.stderr:
        failed += 1
        print("FAIL: a missing content folder: %d %r" % (r.returncode, r.stderr))
    # A loader without a version (a half-copied one) is refused by --check and --emit-nginx.
    half = os.path.join(work, "half")
    os.makedirs(half)
    with open(os.path.join(content, "LauncherLoader.exe"), "rb") as f:
        data = f.read()
    with open(os.path.join(half, "LauncherLoader.exe"), "wb") as f:
        f.write(data[:len(data) // 3])
    for extra in (["--check"], ["--emit-nginx", os.path.join(work, "half-nginx")]):
        r = subprocess.run([service, "--content", half] + extra, capture_output=True, text=True,
                           timeout=10)
        if r.returncode == 0 or "holds no file version" not in r.stdout + r.stderr:
            failed += 1
            print("FAIL: %s with a half-copied loader: %d %r" % (extra[0], r.returncode,
                                                                  r.stdout + r.stderr))
    passed += 1

    sport, nport = free_port(), free_port()
    common = ["--content", content, "--directory", directory]
    for network in TRUSTED:
        common += ["--trust-proxy", network]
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
        for what, request in RAW:
            a, b = raw(sport, request), raw(nport, request)
            if a == b and a[0] is not None:
                passed += 1
            else:
                failed += 1
                print("FAIL: %s:\n  dorvex-service %r\n  nginx          %r" % (what, a, b))
        for what, status, request in BODY:
            a, b = raw(sport, request), raw(nport, request)
            if a[0] == status and b[0] == status:
                passed += 1
            else:
                failed += 1
                print("FAIL: %s is not %d:\n  dorvex-service %r\n  nginx          %r"
                      % (what, status, a, b))
        for what, request in TOO_LARGE:
            a, b = raw(sport, request), raw(nport, request)
            if a[0] and b[0] and a[0] >= 400 and b[0] >= 400:
                passed += 1
            else:
                failed += 1
                print("FAIL: %s is not refused:\n  dorvex-service %r\n  nginx          %r"
                      % (what, a, b))

        # The served file cannot be read: the service's folder holds a folder in its place, and
        # nginx's copy is unreadable to its workers (nobody when started as root).
        broken = os.path.join(work, "broken")
        os.makedirs(os.path.join(broken, "LauncherLoader.exe"))
        bport = free_port()
        procs.append(subprocess.Popen([service, "--listen", "127.0.0.1:%d" % bport, "--content",
                                       broken], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        wait_for(bport)
        copy = os.path.join(emitted, "files", "LauncherLoader.exe")
        os.chmod(copy, 0)
        request = _get(b"/cab/LauncherLoader.exe")
        a, b = raw(bport, request), raw(nport, request)
        os.chmod(copy, stat.S_IRUSR | stat.S_IWUSR | stat.S_IRGRP | stat.S_IROTH)
        if a == b and a[0] == 503 and a[4]:
            passed += 1
        else:
            failed += 1
            print("FAIL: an unreadable file:\n  dorvex-service %r\n  nginx          %r" % (a, b))
        a = raw(bport, _get(b"/version/?app_name=LauncherLoader.exe"))
        if a[0] == 503 and a[4]:
            passed += 1
        else:
            failed += 1
            print("FAIL: the version of an unreadable loader: %r" % (a,))

        # A client dripping its headers, and one idle after an answer on a kept-alive
        # connection: each server closes both at the same bound, all four watched at once.
        timings = {}

        def watch(name, port, drip):
            timings[(name, drip)] = closed_after(port, drip)

        threads = [threading.Thread(target=watch, args=(name, port, drip))
                   for name, port in (("dorvex-service", sport), ("nginx", nport))
                   for drip in (True, False)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        for (name, drip), bound in ((("dorvex-service", True), 10), (("nginx", True), 10),
                                    (("dorvex-service", False), 15), (("nginx", False), 15)):
            took = timings.get((name, drip))
            what = "a dripping client" if drip else "an idle kept-alive client"
            if took is not None and bound - 1 <= took <= bound + 3:
                passed += 1
            else:
                failed += 1
                print("FAIL: %s closes %s after %s s, not %d" % (name, what, took, bound))
    finally:
        for p in procs:
            p.terminate()
            p.wait()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
