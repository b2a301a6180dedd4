#!/usr/bin/env python3
"""The access log of dorvex-service:
  - standard output a pipe whose reader has stopped: the answers go on (the lines past what the
    pipe and the queue hold are dropped and counted on the status page), and SIGTERM still
    stops the service promptly;
  - a line per answer, with the peer and the client; `"`, control bytes and bytes from 0x80 up
    escaped as \\xHH, as nginx writes them;
  - the library's own answers to requests it cannot read (400, 414, 431) are logged too;
  - with --access-log FILE, SIGHUP reopens the file (moved aside by a rotation) and the service
    goes on; without it, SIGHUP does not end the service either.
    access_log.py SERVICE WORK_DIR
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service_lib import (report, POS, ask, connect, free_port, metrics, read_answer,  # noqa: E402
                         start_service, stop, wait_ready)

ANSWERS = 30000


def stalled_pipe(service, failures):
    port = free_port()
    # Nobody reads the pipe: it fills, then the queue behind it fills.
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, stdout=subprocess.PIPE)
    try:
        wait_ready(port)
        conns = [connect(port) for _ in range(4)]
        answered = 0
        start = time.monotonic()
        for i in range(ANSWERS):
            s = conns[i % 4]
            try:
                s.sendall(POS)
                answered += read_answer(s)[0] == 200
            except OSError:
                break
        took = time.monotonic() - start
        for s in conns:
            s.close()
        dropped = metrics(port).get("dorvex_log_lines_dropped_total", 0)
        print("stalled log: %d of %d answered in %.1f s, %d lines dropped"
              % (answered, ANSWERS, took, dropped))
        if answered != ANSWERS:
            failures.append("with the log's reader stopped, %d of %d answered"
                            % (answered, ANSWERS))
        if dropped <= 0:
            failures.append("no dropped lines on the status page: %r" % dropped)
    finally:
        took = stop(proc, 10)
    if took is None or took > 3:
        failures.append("with the log's reader stopped, SIGTERM took %s s" % took)


def lines_of(path, want, seconds=3):
    end = time.monotonic() + seconds
    while True:
        try:
            with open(path) as f:
                lines = f.read().splitlines()
        except OSError:
            lines = []
        if len(lines) >= want or time.monotonic() > end:
            return lines
        time.sleep(0.05)


def ask_to_the_close(port, request):
    """`request` answered and the connection closed by the service: the library's own answers
    are logged at their connection's close, and the next request waits for it, so that each
    line is the one its request was given."""
    with connect(port) as s:
        s.sendall(request)
        try:
            while s.recv(65536):
                pass
        except OSError:
            pass


def escaping_and_library(service, work, failures):
    port = free_port()
    log = os.path.join(work, "access.log")
    if os.path.exists(log):
        os.remove(log)
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port, "--access-log", log,
                         "--trust-proxy", "127.0.0.1")
    try:
        wait_ready(port)
        ask(port, b'GET /a"b\x01\xc3\xa9\\ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
        ask(port, b"GET /version/pos.php HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.7\r\n"
                  b"Connection: close\r\n\r\n")
        # A peer of three-, two- and one-digit numbers and a zero, as it connected.
        ask(port, b"GET /peer HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
            source="127.100.10.205")
        ask(port, b"GET /peer HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
            source="127.0.9.0")
        ask_to_the_close(port, b"GET /" + b"a" * 40000 + b" HTTP/1.1\r\nHost: x\r\n\r\n")
        # Past the 24 KiB a connection has for its request: 414 for the line, 431 for headers.
        ask_to_the_close(port, b"GET /big HTTP/1.1\r\nHost: x\r\nX-A: " + b"a" * 7000 +
                         b"\r\nX-B: " + b"b" * 14000 + b"\r\nX-C: " + b"c" * 14000 + b"\r\n\r\n")
        ask(port, b"DELETE /version/pos.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        ask_to_the_close(port, b"GET /bad HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n")
        lines = lines_of(log, 8)
        print("\n".join(lines))
        if not any('"GET /a\\x22b\\x01\\xC3\\xA9\\x5C" 404 ' in l for l in lines):
            failures.append("the target is not escaped as nginx does: %r" % lines[:1])
        if not any(' 127.0.0.1 198.51.100.7 "GET /version/pos.php" 200 ' in l for l in lines):
            failures.append("the line does not give the peer and the client: %r" % lines)
        for peer in ("127.100.10.205", "127.0.9.0"):
            if not any(' %s %s "GET /peer" 404 ' % (peer, peer) in l for l in lines):
                failures.append("the peer %s is not written as it connected: %r" % (peer, lines))
        for status in (400, 414, 431, 405):
            if not any('" %d ' % status in l for l in lines):
                failures.append("the %d is not logged" % status)

        # A rotation: the file moved aside, SIGHUP, and the next line is in a new file.
        os.rename(log, log + ".1")
        proc.send_signal(signal.SIGHUP)
        time.sleep(0.3)
        _, status, _, _ = ask(port, POS.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
        if proc.poll() is not None or status != 200:
            failures.append("after SIGHUP the service is gone (%r)" % proc.poll())
        elif not os.path.exists(log) or len(lines_of(log, 1)) != 1:
            failures.append("after SIGHUP the log was not reopened")
    finally:
        stop(proc)

    # Without a log file SIGHUP does nothing to the service.
    port = free_port()
    proc = start_service(service, "--listen", "127.0.0.1:%d" % port)
    try:
        wait_ready(port)
        proc.send_signal(signal.SIGHUP)
        time.sleep(0.3)
        _, status, _, _ = ask(port, POS.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
        if proc.poll() is not None or status != 200:
            failures.append("SIGHUP ended the service (%r)" % proc.poll())
    finally:
        stop(proc)


def main():
    service, work = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    failures = []
    stalled_pipe(service, failures)
    escaping_and_library(service, work, failures)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
