#!/usr/bin/env python3
"""A PC room is one public address with hundreds of seats. From one loopback address:
  - 300 seats each ask on a connection they keep open (as WinINet does), and all are answered;
    with the 300 held, a new seat is answered within 1 s, and every held connection is answered
    again;
  - 200 clients drip their request headers a byte at a time (reconnecting when closed) while
    other seats of the same address ask on new connections: each is answered within 1 s.
The same is asked of nginx running the configuration dorvex-service --emit-nginx writes (where
nginx is installed).
    nat.py SERVICE WORK_DIR
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service_lib import (report, POS, ask, connect, free_port, nginx_binary, raise_open_files,  # noqa: E402
                         read_answer, start_nginx, start_service, stop, wait_ready)

ROOM = "127.0.0.9"
SEATS, DRIPPERS = 300, 200


def kept_alive(port, failures, name):
    held = []
    answered = 0
    for _ in range(SEATS):
        try:
            s = connect(port, ROOM)
            s.sendall(POS)
            if read_answer(s)[0] == 200:
                answered += 1
            held.append(s)
        except OSError:
            pass
    if answered != SEATS:
        failures.append("%s: %d of %d kept-alive seats answered" % (name, answered, SEATS))
    seconds, status, _, _ = ask(port, POS, ROOM)
    if status != 200 or seconds > 1:
        failures.append("%s: with %d seats held, a new seat got %r after %.2f s"
                        % (name, SEATS, status, seconds))
    again = 0
    for s in held:
        try:
            s.sendall(POS)
            again += read_answer(s)[0] == 200
        except OSError:
            pass
        s.close()
    if again != SEATS:
        failures.append("%s: %d of %d held seats answered again" % (name, again, SEATS))
    print("%s: %d of %d kept-alive seats answered, a new seat in %.3f s, %d answered again"
          % (name, answered, SEATS, seconds, again))


def dripping(port, failures, name):
    stop_drip = threading.Event()

    def drip():
        socks = [None] * DRIPPERS
        sent = [0] * DRIPPERS
        while not stop_drip.is_set():
            reconnects = 0
            for i in range(DRIPPERS):
                if socks[i] is None and reconnects < 20:
                    try:
                        socks[i] = connect(port, ROOM)
                        sent[i] = 0
                        reconnects += 1
                    except OSError:
                        continue
                if socks[i] is None:
                    continue
                try:
                    socks[i].send(POS[sent[i] % 40:sent[i] % 40 + 1])
                    sent[i] += 1
                except OSError:
                    socks[i].close()
                    socks[i] = None
            time.sleep(0.1)
        for s in socks:
            if s:
                s.close()

    t = threading.Thread(target=drip)
    t.start()
    time.sleep(1)
    times, bad = [], 0
    t0 = time.monotonic()
    while time.monotonic() - t0 < 5:
        seconds, status, _, _ = ask(port, POS.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"),
                                    ROOM)
        times.append(seconds)
        bad += status != 200
        time.sleep(0.1)
    stop_drip.set()
    t.join()
    if bad or max(times) > 1:
        failures.append("%s: with %d clients dripping from the same address, %d of %d seats "
                        "not answered, slowest %.2f s" % (name, DRIPPERS, bad, len(times),
                                                          max(times)))
    print("%s: %d dripping from the seats' address; %d seats asked, %d not answered, slowest "
          "%.3f s" % (name, DRIPPERS, len(times), bad, max(times)))


def main():
    service, work = sys.argv[1], os.path.abspath(sys.argv[2])
    if raise_open_files() < 2 * (SEATS + DRIPPERS) + 200:
        print("SKIP: too few open files here for %d seats" % SEATS)
        return 77
    failures = []

    def both_cases(name, port, proc, stopped_by_sigterm):
        try:
            if not wait_ready(port):
                failures.append("%s did not start" % name)
            else:
                kept_alive(port, failures, name)
                dripping(port, failures, name)
        finally:
            if stop(proc) is None and stopped_by_sigterm:
                failures.append("the service did not stop on SIGTERM")

    port = free_port()
    both_cases("dorvex-service", port, start_service(service, "--listen", "127.0.0.1:%d" % port),
               True)
    if nginx_binary():
        port = free_port()
        both_cases("nginx", port, start_nginx(service, os.path.join(work, "nginx"), port), False)
    else:
        print("no nginx here: dorvex-service alone")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
