# A drive D: (a data drive, a USB stick) holding a VALMOR folder with a file named
# DorvexLauncher.exe, which any user can prepare. A launcher started from C:\VALMOR pays it no
# attention: it fetches its settings file and brings the loader up to date in C:\VALMOR, and
# writes nothing on D:. (The drive is a link in dosdevices, made while no wineserver runs.)
ddrive=$run/drive-d
mkdir -p "$ddrive/VALMOR"
printf 'MZ planted by a user' > "$ddrive/VALMOR/DorvexLauncher.exe"
ln -sfn "$ddrive" "$WINEPREFIX/dosdevices/d:"
mkdir -p "$valmor"
cp "$exe" "$valmor/DorvexLauncher.exe"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
root_colour
exe='C:\VALMOR\DorvexLauncher.exe' start_launcher
wait_window 500 700
for _ in $(seq 40); do grep -q 'GET /cab/LauncherLoader.exe' "$run/service.log" && break; sleep 0.25; done
sleep 1
shot drive-d-start
[ "$(grep -c 'GET /cab/DorvexManager.ini' "$run/service.log")" = 1 ] || fail "the settings file was not fetched once"
cmp "$valmor/DorvexManager.ini" "$content/DorvexManager.ini" || fail "the settings file in C:\\VALMOR is not the served one"
cmp "$valmor/LauncherLoader.exe" "$content/LauncherLoader.exe" || fail "the loader in C:\\VALMOR was not brought up to date"
[ "$(ls -A "$ddrive/VALMOR")" = "DorvexLauncher.exe" ] || fail "something was written on D:: $(ls -A "$ddrive/VALMOR")"
[ "$(ls -A "$ddrive")" = "VALMOR" ] || fail "something was written on D:: $(ls -A "$ddrive")"
running || fail "the launcher ended"
