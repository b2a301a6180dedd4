# A loader that carries the served version but not the publisher's signature (the served loader
# with its signature taken off, as anyone who could once write in the folder might leave it):
# the signed launcher does not count it as current, downloads the served one and puts it in its
# place; the next start finds that one current and downloads nothing.
mkdir -p "$valmor"
cp "$test_loaders/loader_unsigned.exe" "$valmor/LauncherLoader.exe"
cmp -s "$valmor/LauncherLoader.exe" "$content/LauncherLoader.exe" && fail "the planted loader is the served one"
served=$(curl -s 'http://127.0.0.1:18080/version/?app_name=LauncherLoader.exe')
[ "$served" = "$loader_version" ] || fail "service answers version '$served', expected $loader_version"
osslsigncode verify -in "$valmor/LauncherLoader.exe" 2>&1 | grep -q 'Signer' && fail "the planted loader is signed"
expect_loader_replaced "the unsigned loader of the served version was kept"
start_launcher
wait_window 500 700
for _ in $(seq 40); do [ "$(grep -c 'GET /version/?app_name=' "$run/service.log")" = 3 ] && break; sleep 0.25; done
[ "$(grep -c 'GET /version/?app_name=LauncherLoader.exe' "$run/service.log")" = 3 ] || fail "the second start did not ask for the version"
[ "$(grep -c 'GET /cab/LauncherLoader.exe' "$run/service.log")" = 1 ] || fail "the publisher's loader was not counted as current"
running || fail "the launcher ended"
