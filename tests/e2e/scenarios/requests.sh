# The requests each kind of start makes, in order, exactly as the service logged them: nothing
# asked twice, nothing extra, nothing missing.
check_requests() { # NAME DIRECTORY-LINE SETTINGS-TYPE|none LOADER(none|current|old) EXPECTED...
  local name=$1 dir=$2 type=$3 loader=$4; shift 4
  rm -rf "$valmor"
  if [ "$type" != none ]; then
    mkdir -p "$valmor"
    sed "s/^TYPE=.*/TYPE=$type\r/" "$content/DorvexManager.ini" > "$valmor/DorvexManager.ini"
  fi
  case $loader in
    current) cp "$content/LauncherLoader.exe" "$valmor/" ;;
    old) cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe" ;;
  esac
  printf '%s\n' "$dir" > "$run/dir-$name.txt"
  "$service" --content "$content" --directory "$run/dir-$name.txt" > "$run/service-$name.log" 2>&1 &
  local svc=$!
  for _ in $(seq 50); do grep -q 'listening on 127.0.0.1:18080' "$run/service-$name.log" && break; sleep 0.1; done
  start_launcher
  # Settled once no request has come for two seconds.
  sleep 2
  local before=-1 now
  for _ in $(seq 40); do
    now=$(grep -c '"GET ' "$run/service-$name.log" || true)
    [ "$now" = "$before" ] && break
    before=$now; sleep 2
  done
  kill "$launcher_pid" "$svc"; wait "$launcher_pid" "$svc" 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  local got want
  got=$(sed -nE 's/^[^"]*"GET ([^ "]*)[^"]*".*/\1/p' "$run/service-$name.log" | paste -sd' ')
  want="$*"
  [ "$got" = "$want" ] || fail "$name: requests '$got', want '$want'"
  echo "requests of a $name start: $got"
}
root_colour
check_requests first-start '0.0.0.0/0 home' none none \
  /cab/DorvexManager.ini /version/pos.php '/version/?app_name=LauncherLoader.exe' /cab/LauncherLoader.exe
check_requests home '0.0.0.0/0 home' 100001 current /version/pos.php '/version/?app_name=LauncherLoader.exe'
check_requests pcroom '127.0.0.0/8 pcroom PCROOM00042 100 200 1' 100001 current \
  /version/pos.php /desktop/pcroom/PCROOM00042 '/version/?app_name=LauncherLoader.exe'
check_requests business '127.0.0.1/32 business 9 2' 100001 current \
  /version/pos.php /version/pos2.php '/version/?app_name=LauncherLoader.exe'
check_requests pcroom-b2b '127.0.0.0/8 pcroom PCROOM00042 1 200 0' 100001 current \
  /version/pos.php /desktop/pcroom/PCROOM00042 /version/pos2.php '/version/?app_name=LauncherLoader.exe'
check_requests outdated-loader '0.0.0.0/0 home' 100001 old \
  /version/pos.php '/version/?app_name=LauncherLoader.exe' /cab/LauncherLoader.exe
