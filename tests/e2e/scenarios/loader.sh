# An older loader is installed: the first start replaces it with the served one, signed by the
# launcher's own publisher, atomically (nothing else left in the folder); a second start finds
# it current and downloads nothing. Then the same build with its signature stripped (a build
# made signed that can no longer vouch for itself) takes no loader at all, not even one signed
# by its publisher: it fails closed.
signature=$(osslsigncode verify -in "$exe" 2>&1 || true) # no root trusts the test certificate
grep -q 'Signer' <<<"$signature" || fail "the test build's launcher is not signed"
mkdir -p "$valmor"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
cmp -s "$valmor/LauncherLoader.exe" "$content/LauncherLoader.exe" && fail "the old loader is the served one"
served=$(curl -s 'http://127.0.0.1:18080/version/?app_name=LauncherLoader.exe')
[ "$served" = "$loader_version" ] || fail "service answers version '$served', expected $loader_version"
expect_loader_replaced "the old loader was not replaced by the served one"
root_colour
start_launcher
wait_window 500 700
# Three version queries: this script's own, and one per start.
for _ in $(seq 40); do [ "$(grep -c 'GET /version/?app_name=' "$run/service.log")" = 3 ] && break; sleep 0.25; done
[ "$(grep -c 'GET /version/?app_name=LauncherLoader.exe' "$run/service.log")" = 3 ] || fail "the second start did not ask for the version"
[ "$(grep -c 'GET /cab/LauncherLoader.exe' "$run/service.log")" = 1 ] || fail "the second start downloaded the loader again"
shot loader-second-start
running || fail "the launcher ended"
kill "$launcher_pid"; wait "$launcher_pid" 2>/dev/null || true
WINEPREFIX=$WINEPREFIX wineserver -w
osslsigncode remove-signature -in "$exe" -out "$run/DorvexLauncher.exe" >/dev/null
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
exe=$run/DorvexLauncher.exe start_launcher
for _ in $(seq 60); do [ "$(grep -c 'GET /cab/LauncherLoader.exe' "$run/service.log")" = 2 ] && break; sleep 0.25; done
[ "$(grep -c 'GET /cab/LauncherLoader.exe' "$run/service.log")" = 2 ] || fail "the stripped launcher did not download the loader"
sleep 1
cmp "$valmor/LauncherLoader.exe" "$test_loaders/loader_old.exe" || fail "a launcher that cannot read its own signature replaced the loader"
[ "$(ls -A "$valmor" | sort | tr '\n' ' ')" = "DorvexManager.ini LauncherLoader.exe " ] ||
  fail "the install folder holds more than it should: $(ls -A "$valmor")"
