#!/usr/bin/env python3
"""A fault-injecting HTTP proxy in front of dorvex-service, for the end-to-end fault table.

    fault-proxy.py LISTEN_PORT... --upstream PORT --path PREFIX --nth N --fault KIND [--after K]
                   [--body FILE]

Every request is passed to the service on 127.0.0.1:UPSTREAM, one connection per request. The
N-th request (from 1) whose target starts with PREFIX gets the fault instead:
  refuse      the connection is reset as soon as the request has arrived, nothing answered
  reset       the service's answer is cut in the middle of its body by a reset
  error       500 with an HTML page, as a failing web server answers
  wrongbody   200 with an HTML page (a proxy's or captive portal's), not what was asked
  stall       nothing for 8 seconds, then the service's answer
  silent      the request is read and never answered
  stalledbody the status, the headers with the Content-Length and half the body, then silence
  trickle     the service's answer one byte every 2 seconds, from its first byte, without end
  unsigned, foreign, tampered
              200 with the file --body (a loader without signature, signed by a stranger, or
              signed and then changed): a program a signed launcher must not take
  unaccepted  the connection is never accepted: a full listen queue drops the client's SYNs.
              It cannot be told by its path, so it starts once K requests (--after) have come:
              the first listening port then takes no more connections.
Each event is logged on standard output as "EVENT TIME TARGET", TIME in seconds since the
epoch: "pass" or "fault" when a request has arrived, "end" when its answer is over (sent, cut
or given up by the client), "unaccepted" when the listen queue was filled, "syn" when the
first connection attempt was dropped after that.
"""
import argparse
import socket
import struct
import sys
import threading
import time

HTML = b"<html><head><title>Error</title></head><body><h1>Something went wrong</h1></body></html>\r\n"
FAULTS = ["refuse", "reset", "error", "wrongbody", "stall", "silent", "stalledbody", "trickle",
          "unaccepted", "unsigned", "foreign", "tampered"]


def log(event, target):
    print("%s %.3f %s" % (event, time.time(), target), flush=True)


def listen_overflows():
    """SYNs this network namespace's kernel dropped because a listen queue was full."""
    with open("/proc/net/netstat") as f:
        rows = [line.split() for line in f if line.startswith("TcpExt:")]
    return int(dict(zip(rows[0][1:], rows[1][1:])).get("ListenOverflows", 0))


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def fetch_upstream(port, head):
    # One request, one connection: the service closes after answering "Connection: close".
    lines = head.split(b"\r\n")
    kept = [l for l in lines[1:] if l and not l.lower().startswith(b"connection:")]
    request = b"\r\n".join([lines[0]] + kept + [b"Connection: close", b"", b""])
    with socket.create_connection(("127.0.0.1", port)) as up:
        up.sendall(request)
        answer = b""
        while True:
            chunk = up.recv(65536)
            if not chunk:
                return answer
            answer += chunk


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def answer_page(status, body):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: text/html\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)


def hold(conn, seconds=600):
    """Keeps the connection open, answering nothing, until the client closes it."""
    conn.settimeout(seconds)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


class Proxy:
    def __init__(self, args):
        self.args = args
        self.seen = 0     # requests whose target matches --path
        self.arrived = 0  # every request
        self.lock = threading.Lock()
        self.listeners = []
        self.queue_fillers = []
        self.accepting = True

    def stop_accepting(self):
        """Leaves the first listening socket open but takes no more connections: with a queue
        of one, filled by a connection of our own, the kernel drops every further SYN. The
        first SYN dropped after that is logged as "syn", from the kernel's count of them."""
        self.accepting = False
        time.sleep(0.3)  # the first port's accept loop has seen it and stopped
        s = self.listeners[0]
        s.listen(0)
        self.queue_fillers.append(socket.create_connection(s.getsockname()))
        baseline = listen_overflows()
        log("unaccepted", "-")

        def watch():
            while listen_overflows() == baseline:
                time.sleep(0.02)
            log("syn", "-")
        threading.Thread(target=watch, daemon=True).start()

    def handle(self, conn):
        target = "-"
        try:
            head = read_head(conn)
            if head is None:
                conn.close()
                return
            target = head.split(b" ", 2)[1].decode("latin-1")
            fault = False
            with self.lock:
                self.arrived += 1
                if self.args.fault != "unaccepted" and target.startswith(self.args.path):
                    self.seen += 1
                    fault = self.seen == self.args.nth
                if self.args.fault == "unaccepted" and self.arrived == self.args.after:
                    # Before this answer goes out: the launcher's next connection must find
                    # the queue full already.
                    self.stop_accepting()
            log("fault" if fault else "pass", target)
            kind = self.args.fault if fault else None
            if kind == "refuse":
                reset(conn)
                return
            if kind == "error":
                conn.sendall(answer_page(b"500 Internal Server Error", HTML))
                conn.close()
                return
            if kind == "wrongbody":
                conn.sendall(answer_page(b"200 OK", HTML))
                conn.close()
                return
            if kind in ("unsigned", "foreign", "tampered"):
                with open(self.args.body, "rb") as f:
                    body = f.read()
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             b"Content-Length: " + str(len(body)).encode() +
                             b"\r\nConnection: close\r\n\r\n" + body)
                conn.close()
                return
            if kind == "silent":
                hold(conn)
                conn.close()
                return
            if kind == "stall":
                time.sleep(8)
            answer = fetch_upstream(self.args.upstream, head)
            split = answer.find(b"\r\n\r\n") + 4
            body = len(answer) - split
            if kind == "reset":
                conn.sendall(answer[: split + body // 2])
                time.sleep(0.2)
                reset(conn)
                return
            if kind == "stalledbody":
                conn.sendall(answer[: split + body // 2])
                hold(conn)
                conn.close()
                return
            if kind == "trickle":
                for i in range(len(answer)):
                    conn.sendall(answer[i:i + 1])
                    time.sleep(2)
                hold(conn)  # the answer is longer than anyone waits: never reached in a run
                conn.close()
                return
            conn.sendall(answer)
            conn.close()
        except OSError as e:
            print("proxy error: %s" % e, file=sys.stderr, flush=True)
            conn.close()
        finally:
            log("end", target)

    def serve(self, s, first):
        s.settimeout(0.1)
        while True:
            if first and not self.accepting:
                time.sleep(0.1)
                continue
            try:
                conn, _ = s.accept()
            except socket.timeout:
                continue
            conn.settimeout(None)
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("ports", type=int, nargs="+")
    p.add_argument("--upstream", type=int, required=True)
    p.add_argument("--path", default="/")
    p.add_argument("--nth", type=int, default=1)
    p.add_argument("--after", type=int, default=0)
    p.add_argument("--fault", choices=FAULTS, required=True)
    p.add_argument("--body", help="the file the unsigned, foreign and tampered faults serve")
    args = p.parse_args()
    proxy = Proxy(args)
    for port in args.ports:
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        s.listen(64)
        proxy.listeners.append(s)
    for s in proxy.listeners[1:]:
        threading.Thread(target=proxy.serve, args=(s, False), daemon=True).start()
    if args.fault == "unaccepted" and args.after == 0:
        threading.Thread(target=proxy.stop_accepting, daemon=True).start()
        time.sleep(0.5)
    print("listening", flush=True)
    proxy.serve(proxy.listeners[0], True)


if __name__ == "__main__":
    main()
