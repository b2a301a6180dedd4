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
# writes an access-log line per request. Besides the rates, the CPU time each server spent per
# answer (its processes' user and system time from /proc over the run, divided by the answers):
# wrk shares the machine's cores with the server, which moves the rates far more than it.
# Writes bench/results/service.md (the machine, the date, the table, the memory and the sizing
# arithmetic); bench/refresh-docs copies it into README.md and docs/service.md.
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

# The processes of each server: dorvex-service's one (its threads count in it), an nginx's master
# and workers.
pids() {
  case $1 in
    service) echo "$service_pid" ;;
    static) local m; m=$(cat "$work/static/nginx.pid"); echo "$m" $(pgrep -P "$m") ;;
    generated) local m; m=$(cat "$work/nginx/nginx.pid"); echo "$m" $(pgrep -P "$m") ;;
  esac
}
# User and system CPU time of those processes so far, in clock ticks.
ticks() { # PID...
  local t=0 p
  for p in "$@"; do
    t=$((t + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$p/stat")))
  done
  echo "$t"
}
hz=$(getconf CLK_TCK)

# One wrk run against SERVER: prints "requests/s p50 p90 p99 cpu" (latencies in ms, CPU time per
# answer in µs).
measure() { # SERVER URL close|keepalive
  local hdr=(-H "X-Forwarded-For: $client") procs before after
  [ "$3" = close ] && hdr+=(-H "Connection: close")
  procs=$(pids "$1")
  # shellcheck disable=SC2086
  before=$(ticks $procs)
  wrk -t2 -c32 -d"${secs}s" --latency "${hdr[@]}" "$2" > "$work/wrk.txt" 2>&1
  # shellcheck disable=SC2086
  after=$(ticks $procs)
  local errs
  errs=$(grep -E 'Socket errors|Non-2xx' "$work/wrk.txt" || true)
  [ -z "$errs" ] || echo "  ($errs)" >&2
  awk -v cpu=$((after - before)) -v hz="$hz" '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    $1 == "50%" { p50 = ms($2) } $1 == "90%" { p90 = ms($2) } $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 } $2 == "requests" && $3 == "in" { n = $1 }
    END { printf "%.0f %.3f %.3f %.3f %.1f\n", rps, p50, p90, p99, n ? cpu / hz * 1e6 / n : 0 }' "$work/wrk.txt"
}

results=bench/results/service.md
mkdir -p bench/results
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
exec 3> "$results.new"
# Every line goes to the terminal and to the results file.
out() { printf '%s\n' "$*"; printf '%s\n' "$*" >&3; }
out "<!-- Written by bench/service.sh; bench/refresh-docs copies it into the documents. -->"
out "<!-- part:machine -->"
out "Machine: $(nproc) cores, ${cpu_model:-unknown CPU}, Linux $(uname -r); $(date -u +%F); \`bench/service.sh $secs $rounds\`: wrk -t2 -c32 -d${secs}s, $([ "$rounds" = 1 ] && echo "one round" || echo "medians of $rounds rounds"); 100,000 networks."
out "<!-- /part -->"
out ""
out "<!-- part:table -->"
rm -f "$work"/rounds-*.txt
out "| server | connections | req/s | p50 ms | p90 ms | p99 ms | / ceiling | CPU µs per answer | / ceiling |"
out "|---|---|---:|---:|---:|---:|---:|---:|---:|"
declare -A cpu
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
      measure $server "http://127.0.0.1:$port/version/pos.php" $mode >> "$work/rounds-$server-$mode.txt"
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
    p99=$(awk '{ print $4 }' "$f" | median) us=$(awk '{ print $5 }' "$f" | median)
    rate[$server-$mode]=$rps cpu[$server-$mode]=$us
    ratio=$(awk -v a="$rps" -v b="${rate[static-$mode]}" 'BEGIN { printf "%.2f×", a / b }')
    cost=$(awk -v a="$us" -v b="${cpu[static-$mode]}" 'BEGIN { printf "%.2f×", a / b }')
    out "| $name | $label | $rps | $p50 | $p90 | $p99 | $ratio | $us | $cost |"
  done
done
out "<!-- /part -->"
out ""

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
# nginx's with the generated configuration: master and workers summed (pages they share
# counted in each).
nginx_rss=0
for p in $(pids generated); do
  nginx_rss=$((nginx_rss + $(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status")))
done
out "<!-- part:memory -->"
out "Resident memory: \`dorvex-service\` $idle_rss KB idle, $held_rss KB with 1,000 idle connections open ($(( (held_rss - idle_rss) / 1000 )) KB each); nginx with the generated configuration (100,000 networks) $nginx_rss KB, master and $(($(pids generated | wc -w) - 1)) workers summed."
out "<!-- /part -->"
out ""

# How many instances carry the national peak (docs/service.md, "How many instances"): 7,667
# requests/s on new connections, each instance run at no more than half of what it can answer.
# Two estimates of that: the rate wrk measured, low where wrk and other load share the cores;
# and the cores divided by the CPU time per answer, high since the kernel's share of the
# network work is not all charged to nginx. The larger count of instances is the one to run.
out "<!-- part:sizing -->"
out "$(awk -v r="${rate[generated-close]}" -v c="${rate[static-close]}" -v us="${cpu[generated-close]}" -v cores="$(nproc)" 'BEGIN {
  peak = 7667; byrate = int(r / 2); bycpu = int(cores * 1e6 / us / 2)
  n1 = int(peak / byrate) + (peak % byrate > 0); n2 = int(peak / bycpu) + (peak % bycpu > 0)
  n = n1 > n2 ? n1 : n2; per = byrate < bycpu ? byrate : bycpu
  printf "On this machine nginx with the generated configuration answered %d requests/s on new connections (%.2f× nginx returning a fixed answer), with wrk on the same cores, and spent %.1f µs of CPU time per answer: %d cores could give %d requests/s. At half of each, %d and %d requests/s, the peak of 7,667 requests/s needs %d and %d instances: run **%d** (the larger, plus one so that one can fail or be reloaded), and add one per further %d requests/s at the peak.", r, r / c, us, cores, cores * 1e6 / us, byrate, bycpu, n1, n2, n + 1, per }')"
out "<!-- /part -->"
exec 3>&-
mv "$results.new" "$results"
echo
echo "written: $results (bench/refresh-docs puts it into README.md and docs/service.md)"
