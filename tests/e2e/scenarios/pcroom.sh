# A PC room placed at (100,200) with skin B; no drag, no menu. Another program of the session
# made a mapping named "DorvexLauncher" first, with the default rights: it does not stop the
# launcher.
root_colour
hold_exe=$(dirname "$exe")/../tests/wine/hold.exe
$WINE "$hold_exe" mapping DorvexLauncher 140 > "$run/squatter.txt" 2>&1 &
for _ in $(seq 40); do grep -q held "$run/squatter.txt" && break; sleep 0.25; done
grep -q held "$run/squatter.txt" || fail "the squatter could not make its mapping: $(cat "$run/squatter.txt")"
start_launcher
wait_window 195 350
shot pcroom-start
grep -q '^TYPE=100002' "$valmor/DorvexManager.ini" || fail "TYPE not written"
grep -q 'GET /desktop/pcroom/PCROOM00042' "$run/service.log" || fail "no PC-room query"
# A press on the panel's background starts no drag. (110,350) is the panel's own pixel left of
# button 1 and above button 3 (client 10,150): no button, not see-through.
! is_root 110 350 || fail "the press point is see-through"
xdotool mousemove 110 350 mousedown 1 mousemove 300 500; sleep 0.3; xdotool mouseup 1; sleep 0.5
! is_root 195 350 || fail "the PC-room window moved"
xdotool mousemove 238 310 click 1; sleep 2
grep -qx 'http://127.0.0.1:18081/novel.php' "$DORVEX_E2E_RECORD" || fail "business novel page not opened: $(cat "$DORVEX_E2E_RECORD")"
