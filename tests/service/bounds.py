#!/usr/bin/env python3
"""The bounds of dorvex-service, each against what a client sees and what the log says:
  - the total cap: with every connection taken by requests still coming in, a new connection
    gets a 503 with Retry-After (never a bare close), and the log has it; with idle kept-alive
    connections among them, the newcomer is answered and an idle one makes room;
  - the per-address cap counts requests still coming in: over it, that address's oldest one gets
    the 503 and the newcomer is answered;
  - a GET announcing a body past the bound gets 413 and a close at once; a body dripped a byte a
    second is cut off when the request's deadline is up, like dripped headers;
  - under an open-file limit lowered with prlimit, the total is clamped at start (and said so),
    connections past it get a 503, the service does not spin, and it answers again afterwards.
    bounds.py SERVICE
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service_lib import (report, POS, ask, closed_by_peer, connect, free_port, metrics,  # noqa: E402
                         raise_open_files, read_answer, start_service, stop, wait_ready)

HEADER_LIMIT = 10
CLOSE = POS.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n")


def log_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def caps(service, work, failures):
    port = free_port()
    log = os.path.join(work, "caps.log")
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, "--max-connections", "20",
                         "--max-per-client", "5", stdout=open(log, "w"))
    try:
        wait_ready(port)
        time.sleep(0.3)  # the readiness probe's connection is gone
        # 20 requests still coming in, 4 from each of 5 addresses: the total is taken.
        held = [connect(port, "127.0.0.%d" % (20 + i % 5)) for i in range(20)]
        for s in held:
            s.send(b"GET /")
        time.sleep(0.3)
        _, status, headers, _ = ask(port, CLOSE, "127.0.0.30")
        if status != 503 or "retry-after" not in headers:
            failures.append("at the total cap a new connection got %r %r, not 503 with "
                            "Retry-After" % (status, headers))
        for s in held:
            s.close()
        time.sleep(0.3)

        # Idle kept-alive connections make room: 20 answered and held, then a newcomer.
        idle = []
        for i in range(20):
            s = connect(port, "127.0.0.%d" % (40 + i % 5))
            s.sendall(POS)
            read_answer(s)
            idle.append(s)
        _, status, _, _ = ask(port, CLOSE, "127.0.0.30")
        if status != 200:
            failures.append("with the total taken by idle connections a newcomer got %r" % status)
        time.sleep(0.3)
        if sum(closed_by_peer(s) for s in idle) != 1:
            failures.append("not exactly one idle connection made room")
        for s in idle:
            s.close()
        time.sleep(0.3)

        # The per-address cap: 5 requests coming in from one address, then a sixth.
        drip = [connect(port, "127.0.0.50") for _ in range(5)]
        for s in drip:
            s.send(b"GET /")
            time.sleep(0.05)
        _, status, _, _ = ask(port, CLOSE, "127.0.0.50")
        if status != 200:
            failures.append("over its address's cap a newcomer got %r, not an answer" % status)
        status, headers, _ = read_answer(drip[0])
        if status != 503 or "retry-after" not in headers:
            failures.append("the address's oldest incomplete request got %r, not 503 with "
                            "Retry-After" % status)
        if any(closed_by_peer(s) for s in drip[1:]):
            failures.append("more than the oldest incomplete request was closed")
        for s in drip:
            s.close()
        figures = metrics(port)
    finally:
        stop(proc)
    lines = log_lines(log)
    refused = [l for l in lines if '" 503 ' in l]
    if len(refused) != 2:
        failures.append("%d refusals logged, not 2: %r" % (len(refused), lines))
    if figures.get('dorvex_cap_refusals_total{cap="total"}') != 1 or \
            figures.get('dorvex_cap_refusals_total{cap="per_client"}') != 1 or \
            figures.get("dorvex_idle_closed_total") != 1:
        failures.append("the status page's refusals: %r" % figures)
    print("caps: %d lines logged, refusals %r" % (len(lines), refused))


def body(service, work, failures):
    port = free_port()
    log = os.path.join(work, "body.log")
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, stdout=open(log, "w"))
    try:
        wait_ready(port)
        s = connect(port)
        s.sendall(b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n")
        status, headers, _ = read_answer(s)
        if status != 413 or not closed_by_peer_wait(s, 2):
            failures.append("a GET announcing a 1 GB body got %r and no close" % status)
        s.close()
        # A small body is read and thrown away; the answer follows.
        _, status, _, _ = ask(port, b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                    b"5\r\nConnection: close\r\n\r\nhello")
        if status != 200:
            failures.append("a GET with a 5-byte body got %r" % status)
        # The body dripped a byte a second: the whole request must be in within the deadline.
        s = connect(port)
        start = time.monotonic()
        s.sendall(b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n")
        closed = None
        while time.monotonic() - start < HEADER_LIMIT + 5:
            try:
                s.send(b"x")
            except OSError:
                closed = time.monotonic() - start
                break
            if closed_by_peer(s):
                closed = time.monotonic() - start
                break
            time.sleep(1)
        if closed is None or closed > HEADER_LIMIT + 2:
            failures.append("a body dripped a byte a second was still open after %.1f s"
                            % (time.monotonic() - start))
        print("body: a dripped body closed after %s s" % (closed and "%.1f" % closed))
        figures = metrics(port)
        if figures.get("dorvex_deadline_closes_total") != 1:
            failures.append("deadline closes on the status page: %r" % figures)
    finally:
        stop(proc)
    lines = log_lines(log)
    if not any('" 413 ' in l for l in lines) or not any('" 408 ' in l for l in lines):
        failures.append("the 413 and the deadline's close are not both logged: %r" % lines)


def closed_by_peer_wait(s, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if closed_by_peer(s):
            return True
        time.sleep(0.05)
    return False


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def open_files(service, work, failures):
    port = free_port()
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, "--threads", "2",
                         "--max-per-client", "0", prefix=("prlimit", "--nofile=200:200", "--"))
    held = []
    try:
        if not wait_ready(port):
            failures.append("the service did not start under a limit of 200 open files")
            return
        time.sleep(0.3)
        for i in range(300):
            try:
                s = connect(port, "127.0.0.%d" % (60 + i % 50), timeout=2)
                s.send(b"GET /")
                held.append(s)
            except OSError:
                pass
        time.sleep(0.5)
        busy = 0
        for s in held:
            s.settimeout(0.05)
            try:
                busy += s.recv(4096).startswith(b"HTTP/1.1 503")
            except OSError:
                pass
        before = cpu_seconds(proc.pid)
        time.sleep(2)
        spent = cpu_seconds(proc.pid) - before
        for s in held:
            s.close()
        time.sleep(0.5)
        _, status, _, _ = ask(port, CLOSE)
        print("open files: %d of 300 connections turned away with 503; %.2f s of CPU in 2 s "
              "while full; answered again: %r" % (busy, spent, status))
        if busy == 0:
            failures.append("past the clamped total no connection got a 503")
        if spent > 0.5:
            failures.append("the service spun: %.2f s of CPU in 2 s with its descriptors taken"
                            % spent)
        if status != 200:
            failures.append("the service did not answer once the connections were gone")
    finally:
        stop(proc)
    said = proc.stderr.read().decode()
    if "lowered to" not in said:
        failures.append("the clamped total was not said: %r" % said)


def main():
    service = sys.argv[1]
    work = os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    if raise_open_files() < 1000:
        print("SKIP: too few open files here")
        return 77
    failures = []
    caps(service, work, failures)
    body(service, work, failures)
    open_files(service, work, failures)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
