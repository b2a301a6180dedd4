#!/usr/bin/env bash
# End-to-end scenarios: the real DorvexLauncher.exe under Wine + Xvfb against dorvex-service.
#   e2e.sh SCENARIO EXE_DIR SERVICE ART_DIR WORK_DIR [BASE_PREFIX]
# BASE_PREFIX (made on first use, WORK_DIR/prefix-base by default) is what the scenario's own
# prefix is copied from; runs in other folders share one this way.
set -euo pipefail
scenario=$1 exe_dir=$2 service=$3 art=$4 work=$5 base=${6:-$5/prefix-base}
here=$(cd "$(dirname "$0")" && pwd)
exe=$exe_dir/DorvexLauncher.exe
[ -f "$exe" ] || { echo "SKIP: $exe not built"; exit 77; }
command -v xvfb-run >/dev/null || { echo "SKIP: no xvfb-run"; exit 77; }

. "$here/../../scripts/common.sh"
WINE=$(wine_for "$exe")
wine_environment
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

make_wine_prefix "$base" "$WINE"
run=$work/$scenario
rm -rf "$run"; mkdir -p "$run"
export WINEPREFIX=$run/prefix
copy_wine_prefix "$base" "$WINEPREFIX"
export DORVEX_E2E_RECORD=$run/opened.txt
: > "$DORVEX_E2E_RECORD"
use_browser_recorder "$WINE"
valmor=$WINEPREFIX/drive_c/VALMOR
content=$run/content
mkdir -p "$content"
cp "$art/DorvexManager.ini" "$content/"
[ -f "$exe_dir/LauncherLoader.exe" ] && cp "$exe_dir/LauncherLoader.exe" "$content/"

fail() { echo "FAIL [$scenario]: $*"; exit 1; }
service_pid=
start_service() { # [directory file]
  local args=(--content "$content")
  [ $# -gt 0 ] && args+=(--directory "$1")
  if [ "${DORVEX_E2E_SERVER:-}" = nginx ]; then
    # The same answers from nginx, configured by the service from the same directory and files.
    "$service" "${args[@]}" --emit-nginx "$run/nginx" --listen 127.0.0.1:18080 \
      --listen 127.0.0.1:18081 --listen 127.0.0.1:18082 2> "$run/service.err"
    ln -sf "$run/nginx/access.log" "$run/service.log"
    /usr/sbin/nginx -c "$run/nginx/nginx.conf" -g 'daemon off;' 2>> "$run/service.err" &
    service_pid=$!
    for _ in $(seq 50); do
      # The probe's own request leaves the log, which the scenario reads as the launcher's: once
      # nginx has written its line (after the answer, so not always before curl is back).
      if curl -s -o /dev/null http://127.0.0.1:18082/; then
        for _ in $(seq 50); do [ -s "$run/nginx/access.log" ] && break; sleep 0.02; done
        : > "$run/nginx/access.log"; return
      fi
      sleep 0.1
    done
    fail "nginx did not start: $(cat "$run/service.err")"
  fi
  "$service" "${args[@]}" > "$run/service.log" 2> "$run/service.err" &
  service_pid=$!
  for _ in $(seq 50); do grep -q 18082 "$run/service.err" 2>/dev/null && return; sleep 0.1; done
  fail "service did not start: $(cat "$run/service.err")"
}
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# The scenario body runs inside Xvfb; it sees these helpers through the environment.
cat > "$run/in-x.sh" <<'INNER'
set -euo pipefail
fail() { echo "FAIL [$scenario]: $*"; exit 1; }
pixel() { import -window root "$run/px.png" && convert "$run/px.png" -format "%[pixel:p{$1,$2}]" info:; }
root_colour() { xsetroot -solid '#2060c0'; }
is_root() { [ "$(pixel "$1" "$2")" = "srgb(32,96,192)" ]; }
wait_window() { for _ in $(seq 60); do if ! is_root "$1" "$2"; then return 0; fi; sleep 0.25; done; fail "no launcher at ($1,$2)"; }
start_launcher() { $WINE "$exe" & launcher_pid=$!; }
running() { kill -0 "$launcher_pid" 2>/dev/null; }
shot() { import -window root "$run/$1.png"; echo "screenshot: $run/$1.png"; }
# A start that must download the served loader over the installed one, leaving nothing else in
# the folder; the launcher is ended afterwards.   expect_loader_replaced FAILURE-TEXT
expect_loader_replaced() {
  root_colour
  start_launcher
  wait_window 500 700
  for _ in $(seq 40); do grep -q 'GET /cab/LauncherLoader.exe' "$run/service.log" && break; sleep 0.25; done
  sleep 1
  cmp "$valmor/LauncherLoader.exe" "$content/LauncherLoader.exe" || fail "$1"
  [ "$(ls -A "$valmor" | sort | tr '\n' ' ')" = "DorvexManager.ini LauncherLoader.exe " ] ||
    fail "the install folder holds more than it should: $(ls -A "$valmor")"
  kill "$launcher_pid"; wait "$launcher_pid" 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX wineserver -w
}
INNER
cat "$here/scenarios/$scenario.sh" >> "$run/in-x.sh"
test_loaders=$exe_dir/../test-loaders
loader_version=${DORVEX_LOADER_VERSION:-1.0.0.1}
e2e_dir=$here
scale_check=$here/scale_check.py
export scenario run exe WINE valmor content test_loaders loader_version service e2e_dir scale_check
# The customer kind the service gives 127.0.0.1 in this scenario.
case "$scenario" in
  unreachable|requests) ;; # no service, or services of the scenario's own
  business) printf '127.0.0.1/32 business 9 2\n' > "$run/dir.txt"; start_service "$run/dir.txt" ;;
  pcroom) printf '127.0.0.0/8 pcroom PCROOM00042 100 200 1\n' > "$run/dir.txt"; start_service "$run/dir.txt" ;;
  *) start_service ;;
esac
# A scenario that starts the launcher several times asks for more (DORVEX_E2E_TIMEOUT).
timeout "${DORVEX_E2E_TIMEOUT:-150}" xvfb-run -a -s '-screen 0 1024x768x24 -noreset' bash "$run/in-x.sh"
# A failed run keeps its prefix to look into; a passed one keeps its logs and screenshots only.
cleanup; trap - EXIT
rm -rf "$WINEPREFIX"
echo "PASS [$scenario]"
