#!/usr/bin/env python3
"""dorvex-service under slow and idle clients, bounded in time:
  - 1,000 connections drip a request's headers one byte every 2 s, and 100 connect and send
    nothing, from 22 client addresses of their own (127.0.0.2 on); meanwhile requests on a new
    connection from 127.0.0.1 are answered, in at most 5 times their time with no attackers
    (medians) and never over 1 s;
  - once the attackers' 10 s are up, the service has closed every one of them;
  - a kept-alive connection idle for 15 s is closed;
  - a client address over its cap of incomplete requests: its next connection is answered, its
    oldest incomplete one gets a 503 with Retry-After, and 127.0.0.1 is still served.
    slow_clients.py SERVICE
"""
import multiprocessing
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

DRIPPERS, SILENT, PER_ADDRESS = 1000, 100, 50
HEADER_LIMIT, IDLE_LIMIT, CAP = 10, 15, 64
REQUEST = b"GET /version/pos.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ask(port, source="127.0.0.1"):
    """One request on a new connection: (seconds, the answer's body, None for no answer in 5 s)."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5,
                                      source_address=(source, 0)) as s:
            s.sendall(REQUEST)
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
    except OSError:
        return time.monotonic() - start, None
    return time.monotonic() - start, data.split(b"\r\n\r\n", 1)[-1]


def closed_by_peer(s):
    """True when the server has closed `s` (end of stream or reset)."""
    s.setblocking(False)
    try:
        return s.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def attack(port, started, report):
    """The attackers, in a process of their own so that they never slow the measuring side."""
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    socks = []
    for i in range(DRIPPERS + SILENT):
        source = "127.0.0.%d" % (2 + i // PER_ADDRESS)
        s = socket.socket()
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        socks.append(s)
    started.set()
    drippers, t0 = socks[:DRIPPERS], time.monotonic()
    sent = 0
    # One byte of the request every 2 s on each dripping connection, never its end.
    while time.monotonic() - t0 < HEADER_LIMIT + 2.5:
        for s in drippers:
            try:
                s.send(REQUEST[sent:sent + 1])
            except OSError:
                pass
        sent += 1
        time.sleep(2)
    report.put(sum(closed_by_peer(s) for s in drippers))
    report.put(sum(closed_by_peer(s) for s in socks[DRIPPERS:]))


def main():
    service = sys.argv[1]
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    if hard != resource.RLIM_INFINITY and hard < DRIPPERS + SILENT + CAP + 100:
        print("SKIP: %d open files at most here; the attack needs %d" %
              (hard, DRIPPERS + SILENT + CAP + 100))
        return 77
    port = free_port()
    content = tempfile.mkdtemp(prefix="dorvex-slow-")  # nothing to serve: the position query
    proc = subprocess.Popen([service, "--listen", "127.0.0.1:%d" % port, "--content", content,
                             "--max-per-client", str(CAP)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    failures = []
    try:
        for _ in range(100):
            if ask(port)[1] is not None:
                break
            time.sleep(0.05)
        want = ask(port)[1]
        base = []
        for _ in range(50):  # paced as the requests under attack are
            base.append(ask(port)[0])
            time.sleep(0.05)
        base = statistics.median(base)

        # A kept-alive connection that then says nothing.
        idle = socket.create_connection(("127.0.0.1", port))
        idle.sendall(REQUEST.replace(b"Connection: close", b"Connection: keep-alive"))
        idle.recv(4096)
        idle_since = time.monotonic()

        started = multiprocessing.Event()
        report = multiprocessing.Queue()
        attacker = multiprocessing.Process(target=attack, args=(port, started, report))
        attacker.start()
        if not started.wait(30):
            failures.append("the attackers could not connect")
        t0 = time.monotonic()
        times = []
        while time.monotonic() - t0 < HEADER_LIMIT - 2:
            seconds, body = ask(port)
            times.append(seconds)
            if body != want:
                failures.append("an answer under attack was %r, not %r" % (body, want))
                break
            time.sleep(0.05)
        under = statistics.median(times)
        print("no attackers: median %.3f ms; under attack: median %.3f ms, slowest %.3f ms, %d "
              "requests" % (base * 1e3, under * 1e3, max(times) * 1e3, len(times)))
        if under > 5 * base:
            failures.append("under attack the median answer took %.1f× as long" % (under / base))
        if max(times) > 1:
            failures.append("an answer under attack took %.2f s" % max(times))

        # The cap counts an address's requests still coming in: one address holds CAP silent
        # connections; its next is answered and its oldest silent one gets a 503 with
        # Retry-After, never a bare close; others are served all along.
        held = [socket.create_connection(("127.0.0.1", port), source_address=("127.0.0.200", 0))
                for _ in range(CAP)]
        time.sleep(0.2)
        seconds, body = ask(port, "127.0.0.200")
        if body != want:
            failures.append("a new connection of an address over its cap got %r" % body)
        held[0].settimeout(2)
        try:
            refusal = held[0].recv(4096)
        except OSError:
            refusal = b""
        if not refusal.startswith(b"HTTP/1.1 503") or b"Retry-After:" not in refusal:
            failures.append("the oldest incomplete connection of an address over its cap got "
                            "%r, not a 503 with Retry-After" % refusal[:40])
        if ask(port)[1] != want:
            failures.append("another address was not served while one was over its cap")
        for s in held:
            s.close()

        attacker.join(HEADER_LIMIT + 20)
        dripped, silent = report.get(timeout=5), report.get(timeout=5)
        print("closed by the service after %d s: %d of %d drippers, %d of %d silent"
              % (HEADER_LIMIT + 2, dripped, DRIPPERS, silent, SILENT))
        if dripped != DRIPPERS or silent != SILENT:
            failures.append("attackers still open after %d s: %d drippers, %d silent"
                            % (HEADER_LIMIT + 2, DRIPPERS - dripped, SILENT - silent))
        time.sleep(max(0.0, idle_since + IDLE_LIMIT + 2 - time.monotonic()))
        if not closed_by_peer(idle):
            failures.append("a kept-alive connection idle for %d s is still open" % IDLE_LIMIT)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            failures.append("the service did not stop on SIGTERM")
        os.rmdir(content)
    if proc.returncode not in (0, -9):
        failures.append("the service stopped with %d: %s" % (proc.returncode,
                                                             proc.stderr.read().decode()))
    for f in failures:
        print("FAIL:", f)
    print("PASS" if not failures else "%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
