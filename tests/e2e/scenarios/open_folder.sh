# An install folder others may change (made with mode 777 from the Unix side, which Wine reports
# as Everyone allowed to modify): one box says the folder is not protected; once it is closed
# the launcher runs with the settings it reads, and asks for nothing it would write: no settings
# fetch, no loader version query, no download. Both files stay byte for byte.
mkdir -p "$valmor"
cp "$content/DorvexManager.ini" "$valmor/DorvexManager.ini"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
chmod 777 "$valmor"
root_colour
start_launcher
for _ in $(seq 60); do xdotool search --name '^DorvexLauncher$' >/dev/null 2>&1 && break; sleep 0.25; done
xdotool search --name '^DorvexLauncher$' >/dev/null 2>&1 || fail "no message box"
shot open-folder-box
is_root 500 700 || fail "the launcher window came before the box"
xdotool key Return
wait_window 500 700
sleep 2
shot open-folder-window
running || fail "the launcher ended"
! grep -q 'GET /cab/' "$run/service.log" || fail "something was downloaded: $(grep 'GET /cab/' "$run/service.log")"
! grep -q 'GET /version/?app_name=' "$run/service.log" || fail "the loader version was asked"
cmp "$valmor/DorvexManager.ini" "$content/DorvexManager.ini" || fail "the settings file changed"
cmp "$valmor/LauncherLoader.exe" "$test_loaders/loader_old.exe" || fail "the loader changed"
[ "$(ls -A "$valmor" | sort | tr '\n' ' ')" = "DorvexManager.ini LauncherLoader.exe " ] ||
  fail "something was written in the folder: $(ls -A "$valmor")"
