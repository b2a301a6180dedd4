"""What the service tests share: a port, the service (or nginx) started and stopped, and raw
HTTP/1.1 on sockets, so that a test decides exactly what is sent, from which loopback address,
and when."""
import atexit
import os
import shutil
import socket
import subprocess
import tempfile
import time

POS = b"GET /version/pos.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, source="127.0.0.1", timeout=5):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s):
    """One answer from `s`: (status, headers dict with lower-case names, body); (None, {}, b"")
    when the connection ends first."""
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                return None, {}, data
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        headers = {}
        for line in lines[1:]:
            k, _, v = line.partition(":")
            headers[k.strip().lower()] = v.strip()
        length = int(headers.get("content-length", "0"))
        while len(body) < length:
            chunk = s.recv(65536)
            if not chunk:
                break
            body += chunk
        return status, headers, body
    except OSError:
        return None, {}, data


def ask(port, request=POS, source="127.0.0.1", timeout=5):
    """`request` on a new connection: (seconds, status, headers, body)."""
    start = time.monotonic()
    try:
        with connect(port, source, timeout) as s:
            s.sendall(request)
            status, headers, body = read_answer(s)
    except OSError:
        status, headers, body = None, {}, b""
    return time.monotonic() - start, status, headers, body


def closed_by_peer(s):
    """True when the other end has closed `s` (end of stream or reset); reads what is left."""
    s.setblocking(False)
    try:
        while True:
            if s.recv(65536) == b"":
                return True
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        s.setblocking(True)


def wait_ready(port, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


_content = []


def content_folder():
    """An empty content folder, for a service started without one of the test's own: the
    service refuses to start on a folder that is not there."""
    if not _content:
        _content.append(tempfile.mkdtemp(prefix="dorvex-content-"))
        atexit.register(shutil.rmtree, _content[0], True)
    return _content[0]


def with_content(args):
    return list(args) if "--content" in args else [*args, "--content", content_folder()]


def start_service(service, *args, stdout=subprocess.DEVNULL, prefix=()):
    proc = subprocess.Popen([*prefix, service, *with_content(args)], stdout=stdout,
                            stderr=subprocess.PIPE)
    return proc


def stop(proc, seconds=20):
    """SIGTERM; the seconds it took to end (None: killed after `seconds`)."""
    start = time.monotonic()
    proc.terminate()
    try:
        proc.wait(seconds)
        return time.monotonic() - start
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def nginx_binary():
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    return nginx if os.path.exists(nginx) else None


def start_nginx(service, work, port):
    """nginx with the configuration dorvex-service --emit-nginx writes, on `port`."""
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run([service, "--emit-nginx", work, "--listen", "127.0.0.1:%d" % port,
                    "--content", content_folder()],
                   check=True, stderr=subprocess.DEVNULL)
    return subprocess.Popen([nginx_binary(), "-c", os.path.join(work, "nginx.conf"), "-g",
                             "daemon off;"], stderr=subprocess.DEVNULL)


def metrics(port):
    _, status, _, body = ask(port, b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    figures = {}
    if status == 200:
        for line in body.decode().splitlines():
            if line and not line.startswith("#"):
                name, _, value = line.rpartition(" ")
                figures[name] = float(value)
    return figures


def raise_open_files():
    import resource
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def report(failures):
    """Prints each failure and the verdict; the test's exit code."""
    for f in failures:
        print("FAIL:", f)
    print("PASS" if not failures else "%d failed" % len(failures))
    return 1 if failures else 0
