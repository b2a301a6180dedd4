#!/usr/bin/env bash
# The operator's files as they ship (service/deploy):
#  - the systemd unit passes `systemd-analyze verify` with nothing to say about it;
#  - Debian's own nginx configuration (a copy of /etc/nginx), with the site enabled over a
#    release the update script wrote, passes `nginx -t`.
#   deploy_check.sh SERVICE DEPLOY_DIR WORK_DIR
set -euo pipefail
service=$1 deploy=$2 work=$3
rm -rf "$work"; mkdir -p "$work"
status=0

if command -v systemd-analyze >/dev/null; then
  # The unit as installed, but for where the program lies here.
  sed "s#/usr/local/bin/dorvex-service#$service#" "$deploy/dorvex-service.service" \
    > "$work/dorvex-service.service"
  out=$(systemd-analyze verify "$work/dorvex-service.service" 2>&1 | grep -F "dorvex-service" || true)
  if [ -n "$out" ]; then echo "FAIL: systemd-analyze verify: $out"; status=1
  else echo "systemd unit: verified"; fi
else
  echo "SKIP: no systemd-analyze"; exit 77
fi

[ -f /etc/nginx/nginx.conf ] || { echo "SKIP: no Debian nginx configuration"; exit 77; }
etc=$work/etc-nginx root=$work/dorvex-nginx
cp -a /etc/nginx "$etc"
find "$etc" -type f -exec sed -i "s#/etc/nginx#$etc#g" {} +
rm -f "$etc"/sites-enabled/*
sed "s#/etc/dorvex/nginx#$root#" "$deploy/nginx-site.conf" > "$etc/sites-available/dorvex"
ln -s "$etc/sites-available/dorvex" "$etc/sites-enabled/dorvex"
mkdir -p "$work/content"
"$deploy/dorvex-nginx-update" --first --root "$root" --nginx-conf "$etc/nginx.conf" \
  --service "$service" -- --listen 0.0.0.0:80 --content "$work/content"
if out=$(/usr/sbin/nginx -t -c "$etc/nginx.conf" 2>&1); then echo "nginx site: nginx -t passes"
else echo "FAIL: nginx -t: $out"; status=1; fi
# The check can fail: a site over a release that is not there.
sed -i "s#current/dorvex.conf#missing/dorvex.conf#" "$etc/sites-available/dorvex"
if /usr/sbin/nginx -t -c "$etc/nginx.conf" >/dev/null 2>&1; then
  echo "FAIL: nginx -t passed a site that includes nothing"; status=1
fi
exit $status
