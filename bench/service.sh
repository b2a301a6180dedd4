#!/usr/bin/env bash
# The position query at scale, on this machine, in one run.
#   bench/service.sh [SECONDS] [ROUNDS]   (default 10 s per measurement, 3 rounds)
# GET /version/pos.php, asked through a trusted proxy for a client in a directory of 100,000
# networks (X-Forwarded-For), from:
#   - nginx with the configuration `dorvex-service --emit-nginx` writes from that directory
#     (geo and realip: what runs the service at scale);
#   - nginx returning a fixed answer from its configuration: the ceiling, the fastest an HTTP
#     server answers anything;
#   - dorvex-service itself with the same directory (the embedded default for one machine).
# Each is loaded with a new connection per request (the launcher opens a session per call:
# "Connection: close") and with keep-alive, by wrk, 2 threads and 32 connections. Every server
# writes an access-log line per request.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10} rounds=${2:-3}
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
command -v wrk >/dev/null && [ -x /usr/sbin/nginx ] ||
  { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends wrk nginx-light >/dev/null; }
[ -x build/native/service/dorvex-service ] || { cmake --preset native >/dev/null && cmake --build --preset native --target dorvex-service; }
service=build/native/service/dorvex-service

work=$PWD/build/bench/service
rm -rf "$work"; mkdir -p "$work/static" "$work/content"
cp build/native/art/DorvexManager.ini "$work/content/"

# 100,000 networks: /24s of 10.0.0.0/8 and 100.64.0.0/10, every kind of customer, and /48s of
# IPv6; the client asked for is in one of the PC rooms.
python3 - "$work/directory.txt" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("0.0.0.0/0 home\n::/0 home\n")
    n = 0
    for a in range(256):
        for b in range(256):
            if n >= 65536:
                break
            kind = ("pcroom PCROOM-%06d %d %d %d" % (n, n % 1000, n % 700, n % 2), "business %d %d" % (n % 9 + 1, n % 2 + 1), "home")[n % 3]
            f.write("10.%d.%d.0/24 %s\n" % (a, b, kind))
            n += 1
    for i in range(100000 - n - 2):
        f.write("2001:db8:%x:%x::/64 business %d 1\n" % (i // 65536, i % 65536, i % 9 + 1))
PY
client=10.77.10.34 # network 10.77.10.0/24: number 77*256+10 = 19722, a PC room
$service --emit-nginx "$work/nginx" --listen 127.0.0.1:18190 --directory "$work/directory.txt" \
  --content "$work/content" --trust-proxy 127.0.0.1
cat > "$work/static/nginx.conf" <<CONF
worker_processes auto;
pid $work/static/nginx.pid;
error_log $work/static/error.log;
events { worker_connections 4096; }
http {
  access_log $work/static/access.log;
  client_body_temp_path $work/static; proxy_temp_path $work/static;
  fastcgi_temp_path $work/static; uwsgi_temp_path $work/static; scgi_temp_path $work/static;
  server {
    listen 127.0.0.1:18191;
    location = /version/pos.php { default_type text/plain; return 200 "PCROOM-019722"; }
  }
}
CONF
/usr/sbin/nginx -c "$work/nginx/nginx.conf"
/usr/sbin/nginx -c "$work/static/nginx.conf"
$service --listen 127.0.0.1:18192 --directory "$work/directory.txt" --content "$work/content" \
  --trust-proxy 127.0.0.1 > "$work/service-access.log" 2> "$work/service.err" &
service_pid=$!
trap 'kill $service_pid 2>/dev/null; kill $(cat "$work/nginx/nginx.pid" "$work/static/nginx.pid" 2>/dev/null) 2>/dev/null || true' EXIT
for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:18192/ && break; sleep 0.1; done
want=$(curl -s -H "X-Forwarded-For: $client" http://127.0.0.1:18192/version/pos.php)
for port in 18190 18191; do
  got=$(curl -s -H "X-Forwarded-For: $client" http://127.0.0.1:$port/version/pos.php)
  [ "$got" = "$want" ] || { echo "port $port answers '$got', dorvex-service '$want'"; exit 1; }
done

# One wrk run: prints "requests/s p50 p90 p99" (latencies in ms).
measure() { # URL close|keepalive
  local hdr=(-H "X-Forwarded-For: $client")
  [ "$2" = close ] && hdr+=(-H "Connection: close")
  wrk -t2 -c32 -d"${secs}s" --latency "${hdr[@]}" "$1" > "$work/wrk.txt" 2>&1
  local errs
  errs=$(grep -E 'Socket errors|Non-2xx' "$work/wrk.txt" || true)
  [ -z "$errs" ] || echo "  ($errs)" >&2
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    $1 == "50%" { p50 = ms($2) } $1 == "90%" { p90 = ms($2) } $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    END { printf "%.0f %.3f %.3f %.3f\n", rps, p50, p90, p99 }' "$work/wrk.txt"
}

echo "machine: $(nproc) cores, $(uname -r); wrk -t2 -c32 -d${secs}s, medians of $rounds rounds; 100,000 networks; $(date -u +%F)"
echo
rm -f "$work"/rounds-*.txt
echo "| server | connections | req/s | p50 ms | p90 ms | p99 ms | / ceiling |"
echo "|---|---|---:|---:|---:|---:|---:|"
declare -A rate
# The three servers take turns, round after round, and each figure is the median of its rounds:
# a burst of other load on the machine then costs one round of each, not one server's only run.
# Three rounds or a multiple of three give each server each place in the order equally.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for mode in close keepalive; do
  label=new; [ $mode = keepalive ] && label=keep-alive
  for round in $(seq "$rounds"); do
    # Each round starts with the next server: a run leaves tens of thousands of closed
    # connections in TIME_WAIT, which slow the run after it, so no server always comes last.
    order=(static generated service static generated)
    for server in "${order[@]:$(((round - 1) % 3)):3}"; do
      case $server in static) port=18191 ;; generated) port=18190 ;; service) port=18192 ;; esac
      measure "http://127.0.0.1:$port/version/pos.php" $mode >> "$work/rounds-$server-$mode.txt"
    done
  done
  for server in static generated service; do
    case $server in
      static) name="nginx, fixed answer (ceiling)" ;;
      generated) name="nginx, generated configuration" ;;
      service) name="dorvex-service" ;;
    esac
    f=$work/rounds-$server-$mode.txt
    rps=$(awk '{ print $1 }' "$f" | median)
    p50=$(awk '{ print $2 }' "$f" | median) p90=$(awk '{ print $3 }' "$f" | median)
    p99=$(awk '{ print $4 }' "$f" | median)
    rate[$server-$mode]=$rps
    ratio=$(awk -v a="$rps" -v b="${rate[static-$mode]}" 'BEGIN { printf "%.2f×", a / b }')
    echo "| $name | $label | $rps | $p50 | $p90 | $p99 | $ratio |"
  done
done

# Resident memory of dorvex-service, idle and holding 1,000 idle connections (from 20 client
# addresses, under the cap of 64 each), each having sent nothing yet.
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$service_pid/status"; }
idle_rss=$(rss)
held_rss=$(python3 - "$service_pid" <<'PY'
import socket, sys, time, resource
hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
socks = []
for i in range(1000):
    s = socket.socket()
    s.bind(("127.0.0.%d" % (10 + i // 50), 0))
    s.connect(("127.0.0.1", 18192))
    socks.append(s)
time.sleep(1)
print(next(l.split()[1] for l in open("/proc/%s/status" % sys.argv[1]) if l.startswith("VmRSS:")))
PY
)
echo
echo "dorvex-service resident memory: $idle_rss KB idle, $held_rss KB with 1,000 idle connections open ($(( (held_rss - idle_rss) / 1000 )) KB each)"
