#!/usr/bin/env bash
# The operator's files as they ship (service/deploy):
#  - the systemd unit passes `systemd-analyze verify` with nothing to say about it, its
#    sandbox scores 2.0 or lower in `systemd-analyze security`, and the documentation it names
#    is a file the documented install puts there; the system calls the service makes (traced
#    with strace, where it runs) all pass its SystemCallFilter;
#  - dorvex-nginx-update --help prints its usage; without dorvex-service it says what to install;
#  - Debian's own nginx configuration (a copy of /etc/nginx), with the site that
#    dorvex-nginx-update writes for its root enabled, passes `nginx -t`, and a release written
#    under umask 077 is readable by everyone (nginx's workers run as www-data).
#   deploy_check.sh SERVICE DEPLOY_DIR WORK_DIR [DOCS_FILE]
set -euo pipefail
service=$1 deploy=$2 work=$3 docs=${4:-$(dirname "$0")/../../docs/service.md}
update=$deploy/dorvex-nginx-update
rm -rf "$work"; mkdir -p "$work"
status=0
fail() { echo "FAIL: $*"; status=1; }

# --help
if out=$("$update" --help 2>&1) && grep -q '^Usage: dorvex-nginx-update' <<<"$out" &&
  grep -q -- '--root DIR' <<<"$out"; then
  echo "dorvex-nginx-update --help: the usage"
else fail "dorvex-nginx-update --help: $out"; fi

# No dorvex-service on PATH: the message names the install, and nothing is written.
if out=$(PATH=/usr/bin:/bin "$update" --first --root "$work/none" -- --listen 127.0.0.1:1 2>&1); then
  fail "dorvex-nginx-update without dorvex-service succeeded"
elif ! grep -qF "install -m 755 build/native/service/dorvex-service /usr/local/bin/" <<<"$out" ||
  ! grep -qF "libmicrohttpd12" <<<"$out"; then
  fail "without dorvex-service it does not say what to install: $out"
elif [ -e "$work/none" ]; then fail "without dorvex-service it wrote $work/none"
else echo "dorvex-nginx-update without dorvex-service: says what to install"; fi

command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
# The unit as installed, but for where the program lies here.
unit=$work/dorvex-service.service
sed "s#/usr/local/bin/dorvex-service#$service#" "$deploy/dorvex-service.service" > "$unit"
out=$(systemd-analyze verify "$unit" 2>&1 | grep -F "dorvex-service" || true)
if [ -n "$out" ]; then fail "systemd-analyze verify: $out"
else echo "systemd unit: verified"; fi
# The sandbox, scored from the file alone (no running systemd needed).
score=$(systemd-analyze security --offline=yes "$unit" 2>&1 |
  sed -n 's/.*Overall exposure level for dorvex-service.service: \([0-9.]*\).*/\1/p')
if [ -z "$score" ]; then fail "systemd-analyze security gave no score"
elif awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
  echo "systemd unit: exposure $score (at most 2.0)"
else fail "systemd unit: exposure $score, above 2.0"; fi
# The options a long-running service needs kept.
for want in 'Restart=always' 'LogRateLimitIntervalSec=0'; do
  grep -qx "$want" "$deploy/dorvex-service.service" || fail "the unit lacks $want"
done
# Documentation= names files the documented install puts in place.
for doc in $(sed -n 's#^Documentation=##p' "$deploy/dorvex-service.service"); do
  case $doc in
    file://*) grep -qF " ${doc#file://}" "$docs" || fail "$doc: nothing in $docs installs it" ;;
    *) fail "Documentation=$doc: not a file the install puts there" ;;
  esac
done

# The system calls the unit allows are those the service makes: it runs under strace, answers
# a few requests and stops on SIGTERM, and every call it made must pass the unit's
# SystemCallFilter lines (a call outside them would fail with EPERM under systemd).
expand() { # @group or name: the system call names it stands for
  case $1 in
    @*) systemd-analyze syscall-filter "$1" < /dev/null | sed -n 's/^ \{4\}\([-@a-z0-9_]*\)$/\1/p' |
          while read -r n; do expand "$n"; done ;;
    *) echo "$1" ;;
  esac
}
if command -v strace >/dev/null && command -v curl >/dev/null; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/traced-content"
  printf '[Dorvex]\r\n' > "$work/traced-content/DorvexManager.ini" # a file sent from its descriptor
  # The access log in a file of its own, reopened once: its writer thread's calls are traced too.
  strace -f -qq -o "$work/strace.txt" "$service" --listen "127.0.0.1:$port" --directory /dev/null \
    --content "$work/traced-content" --access-log "$work/traced-access.log" > /dev/null 2>&1 &
  tracer=$!
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  curl -s -o /dev/null -o /dev/null "http://127.0.0.1:$port/version/pos.php" \
    "http://127.0.0.1:$port/cab/DorvexManager.ini" || true
  curl -s -o /dev/null -H 'Connection: close' "http://127.0.0.1:$port/version/?app_name=LauncherLoader.exe" || true
  kill -HUP $(pgrep -P $tracer) 2>/dev/null || true
  curl -s -o /dev/null "http://127.0.0.1:$port/version/pos.php" || true
  kill -TERM $(pgrep -P $tracer) 2>/dev/null || true
  wait $tracer || true
  sed -E 's/^[0-9]+ +//; s/^<\.\.\. ([a-z0-9_]+) resumed>.*/\1/; s/^([a-z0-9_]+)\(.*/\1/' "$work/strace.txt" |
    grep -E '^[a-z0-9_]+$' | sort -u > "$work/used.txt" || true
  if ! grep -qx accept4 "$work/used.txt"; then
    echo "system calls: not traced here (strace could not follow the service)"
  else
    allowed=$work/allowed.txt; : > "$allowed"
    while read -r line; do
      case $line in
        '~'*) for n in ${line#\~}; do expand "$n"; done | sort -u > "$work/deny.txt"
              grep -vxFf "$work/deny.txt" "$allowed" > "$allowed.new" || true; mv "$allowed.new" "$allowed" ;;
        *) for n in $line; do expand "$n"; done >> "$allowed"; sort -u -o "$allowed" "$allowed" ;;
      esac
    done < <(sed -n 's/^SystemCallFilter=//p' "$deploy/dorvex-service.service")
    refused=$(grep -vxFf "$allowed" "$work/used.txt" | tr '\n' ' ' || true)
    if [ -n "$refused" ]; then fail "the unit's SystemCallFilter refuses calls the service makes: $refused"
    else echo "system calls: the $(wc -l < "$work/used.txt") the service made pass the unit's filter"; fi
  fi
else
  echo "system calls: not traced here (no strace)"
fi

[ -f /etc/nginx/nginx.conf ] || { echo "SKIP: no Debian nginx configuration"; exit 77; }
etc=$work/etc-nginx
# A root short enough for the release's socket path, that nginx's user can reach.
root=$(mktemp -d /tmp/dorvex-deploy.XXXXXX)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
cp -a /etc/nginx "$etc"
find "$etc" -type f -exec sed -i "s#/etc/nginx#$etc#g" {} +
rm -f "$etc"/sites-enabled/*
# Root's umask is often 077; the release must still be readable by nginx's workers.
mkdir -p "$work/content"
(umask 077 && "$update" --first --root "$root/nginx" --nginx-conf "$etc/nginx.conf" \
  --service "$service" -- --listen 0.0.0.0:80 --content "$work/content") || fail "the first release under umask 077"
ln -s "$root/nginx/nginx-site.conf" "$etc/sites-enabled/dorvex"
if out=$(/usr/sbin/nginx -t -c "$etc/nginx.conf" 2>&1); then echo "nginx site for --root: nginx -t passes"
else fail "nginx -t: $out"; fi
closed=$(find "$root/nginx" \( -type d ! -perm -o=rx \) -o \( -type f ! -perm -o=r \) | head -n 3)
if [ -n "$closed" ]; then fail "under umask 077 the release is not readable by all: $closed"
else echo "release under umask 077: readable by nginx's user"; fi
# The check can fail: a site over a release that is not there.
rm "$etc/sites-enabled/dorvex"
sed "s#current/#missing/#" "$root/nginx/nginx-site.conf" > "$etc/sites-enabled/dorvex"
if /usr/sbin/nginx -t -c "$etc/nginx.conf" >/dev/null 2>&1; then
  fail "nginx -t passed a site that includes nothing"
fi
exit $status
