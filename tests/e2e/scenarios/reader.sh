# What a screen reader sees, read by a program in the same prefix the way readers read it
# (AccessibleObjectFromWindow from another process): a tool bar named DorvexLauncher with four
# push buttons, each named and at its button's place on the screen, on skin A and on skin B;
# a reader's "activate" on the video button opens its page; the focus cue on skin B; in the
# tray, the bar is invisible.
root_colour
start_launcher
wait_window 500 700
probe=$(dirname "$exe")/../tests/wine/reader_probe.exe
read_bar() { # FILE [press N]: the probe's lines, or the scenario fails
  local out=$1; shift
  timeout 60 $WINE "$probe" "$@" > "$out" 2> "$out.err" || fail "the probe read nothing: $(cat "$out" "$out.err")"
  tr -d '\r' < "$out" > "$out.txt"
}
# Each line the probe must print for the four buttons at the window's place (x, y), of size
# (w, h), with the buttons' tops-left in the window as the rest of the arguments. Role 43 is a
# push button; state 0x100000 is focusable; the names are the launcher's own.
expect_buttons() {
  local x=$1 y=$2 w=$3 h=$4 i=1 names=(만화 소설 동영상 '음악 플레이어'); shift 4
  while [ $# -gt 0 ]; do
    echo "button $i role=43 rect=$((x + $1)),$((y + $2)),$w,$h state=0x100000 action=누르기 name=${names[$((i - 1))]}"
    i=$((i + 1)); shift 2
  done
}
check_bar() { # FILE EXPECTED-BUTTON-LINES...
  local file=$1; shift
  grep -qx 'bar DorvexLauncher role=22 children=4 state=0x10000[04]' "$file.txt" ||
    fail "not a tool bar named DorvexLauncher with four children: $(cat "$file.txt")"
  diff <(grep '^button' "$file.txt") <(printf '%s\n' "$@") > "$file.diff" ||
    fail "the buttons a reader sees are not the launcher's: $(cat "$file.diff")"
}

# Skin A at its default place (302, 635): buttons of 60 x 72.
read_bar "$run/reader-a"
mapfile -t want < <(expect_buttons 302 635 60 72 45 6 135 6 225 6 315 6)
check_bar "$run/reader-a" "${want[@]}"
# A reader's "activate" on button 3: the video page, after the click's own query.
queries=$(grep -c 'GET /version/pos.php' "$run/service.log")
read_bar "$run/reader-press" press 3
grep -qx 'pressed 3 0x0' "$run/reader-press.txt" || fail "accDoDefaultAction failed: $(cat "$run/reader-press.txt")"
for _ in $(seq 40); do [ -s "$DORVEX_E2E_RECORD" ] && break; sleep 0.25; done
[ "$(cat "$DORVEX_E2E_RECORD")" = 'http://127.0.0.1:18080/vod/' ] || fail "the reader's press did not open the video page once: $(cat "$DORVEX_E2E_RECORD")"
[ "$(grep -c 'GET /version/pos.php' "$run/service.log")" = $((queries + 1)) ] || fail "the reader's press made no click query"

# Skin B at its default place (834, 426): buttons of 72 x 100, two by two.
xdotool mousemove 310 700; sleep 0.3; xdotool click 3; sleep 1
xdotool key Down Down Return; sleep 1.5
! is_root 929 572 || { shot reader-skin-b; fail "skin B is not at its default place"; }
read_bar "$run/reader-b"
mapfile -t want < <(expect_buttons 834 426 72 100 16 62 102 62 16 176 102 176)
check_bar "$run/reader-b" "${want[@]}"
# The focus cue on skin B: the keyboard needs the window, given by a click on its background.
xdotool mousemove 842 440 click 1; sleep 0.5
xdotool key Tab; sleep 0.3; xdotool key Tab; sleep 0.5
shot reader-skin-b-focus
read_bar "$run/reader-focus"
grep -q '^button 2 .* state=0x100004 ' "$run/reader-focus.txt" ||
  fail "button 2 does not report the keyboard focus: $(cat "$run/reader-focus.txt")"

# In the tray the bar and its buttons are invisible (0x8000).
xdotool mousemove 842 440; sleep 0.3; xdotool click 3; sleep 1
xdotool key Up Return; sleep 1.5
is_root 929 572 || { shot reader-tray; fail "Tray did not hide the launcher"; }
read_bar "$run/reader-tray"
grep -q '^bar DorvexLauncher .* state=0x108000$' "$run/reader-tray.txt" ||
  fail "the hidden bar does not report itself invisible: $(cat "$run/reader-tray.txt")"
running || fail "the launcher ended"
