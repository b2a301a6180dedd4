#!/usr/bin/env python3
"""The stop, and what a load balancer and a monitor ask:
  - two listening addresses, each sending a large answer to a client that does not read it,
    and each with a request whose body is dripped a byte a second (bounded by the request's
    deadline, never waited for by the stop): SIGTERM stops taking connections on both at once
    and the service has ended within one drain (15 s), not one drain per address, which would
    reach the unit's TimeoutStopSec (30 s);
  - /healthz: 200 and a tiny body, not in the access log;
  - /metrics: the figures in Prometheus' text format to the machine itself (127.0.0.1) and to a
    peer of a trusted network (--trust-proxy 127.0.0.4/30); 403 to any other peer; the log
    line of a request through that proxy gives the proxy and the client it forwarded.
    stop_health.py SERVICE WORK_DIR
"""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service_lib import (report, ask, connect, free_port, start_service, stop, wait_ready)  # noqa: E402

# The stop's one drain (Limits::stopSeconds); two of them would reach the unit's TimeoutStopSec
# (30 s).
DRAIN_SEC = 15
GET = "GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"


def the_stop(service, work, failures):
    content = os.path.join(work, "content")
    os.makedirs(content, exist_ok=True)
    with open(os.path.join(content, "LauncherLoader.exe"), "wb") as f:
        f.write(os.urandom(16 << 20))
    ports = [free_port(), free_port()]
    proc = start_service(service, "--content", content, "--threads", "1",
                         *sum((["--listen", "127.0.0.1:%d" % p] for p in ports), []))
    slow = []
    try:
        for p in ports:
            wait_ready(p)
        for p in ports:
            s = connect(p)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.sendall((GET % "/cab/LauncherLoader.exe").encode())
            slow.append(s)
        drips = []
        for p in ports:
            s = connect(p)
            s.sendall(b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n")
            drips.append(s)
        done = threading.Event()

        def drip():
            while not done.wait(1):
                for s in drips:
                    try:
                        s.send(b"x")
                    except OSError:
                        pass
        dripper = threading.Thread(target=drip)
        dripper.start()
        time.sleep(1)
        took = stop(proc, 2 * DRAIN_SEC + 10)
        done.set()
        dripper.join()
        slow += drips
        print("stop with two slow downloads on two addresses: %s s" % took)
        if took is None or took >= DRAIN_SEC + 3:
            failures.append("the stop took %s s, not within one drain of %d s"
                            % (took, DRAIN_SEC))
        if proc.returncode != 0:
            failures.append("the stop ended with %r" % proc.returncode)
    finally:
        for s in slow:
            s.close()
        if proc.poll() is None:
            proc.kill()


def health(service, work, failures):
    port = free_port()
    log = os.path.join(work, "health.log")
    # A trusted network, as a proxy tier is given: 127.0.0.4 to 127.0.0.7.
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, "--trust-proxy",
                         "127.0.0.4/30", stdout=open(log, "w"))
    try:
        wait_ready(port)
        _, status, headers, body = ask(port, (GET % "/healthz").encode())
        if status != 200 or len(body) > 16:
            failures.append("/healthz gave %r %r" % (status, body))
        _, status, headers, body = ask(port, (GET % "/version/pos.php").encode())
        _, status, headers, body = ask(port, (GET % "/metrics").encode())
        text = body.decode()
        for name in ("dorvex_connections_open ", 'dorvex_answers_total{status="200"} 2',
                     "dorvex_cap_refusals_total", "dorvex_deadline_closes_total",
                     "dorvex_log_lines_dropped_total", "# TYPE dorvex_answers_total counter"):
            if name not in text:
                failures.append("/metrics lacks %r" % name)
        if status != 200 or not headers.get("content-type", "").startswith("text/plain"):
            failures.append("/metrics from 127.0.0.1 gave %r %r" % (status, headers))
        _, status, _, _ = ask(port, (GET % "/metrics").encode(), source="127.0.0.7")
        if status != 200:
            failures.append("/metrics from a trusted proxy gave %r" % status)
        _, status, _, body = ask(port, (GET % "/metrics").encode(), source="127.0.0.8")
        if status != 403 or b"dorvex_" in body:
            failures.append("/metrics from an untrusted peer gave %r %r" % (status, body[:40]))
        # Through a proxy of that network, the log gives the proxy and the client it forwarded.
        ask(port, b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.9\r\n"
                  b"Connection: close\r\n\r\n", source="127.0.0.7")
    finally:
        stop(proc)
    with open(log) as f:
        text = f.read()
    if "/healthz" in text or "/version/pos.php" not in text:
        failures.append("the log: /healthz should be absent, the rest present: %r" % text)
    if ' 127.0.0.7 198.51.100.9 "GET /version/pos.php" 200 ' not in text:
        failures.append("the log lacks the proxy and its client: %r" % text)
    print(text)


def main():
    service, work = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    failures = []
    health(service, work, failures)
    the_stop(service, work, failures)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
