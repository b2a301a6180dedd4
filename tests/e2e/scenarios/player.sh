# The music button: the player from the registry (a path with blanks, started as the program
# itself, through the desktop's shell), then, with the key gone, the product page; a path that
# names no program opens the product page too. Then a launcher that can reach neither the
# desktop's shell nor the Task Scheduler: a Korean box for a page and for the player, nothing
# opened, nothing started.
root_colour
player_dir="$WINEPREFIX/drive_c/Program Files/ALSong Player"
mkdir -p "$player_dir"
cp "$(dirname "$exe")/../tests/wine/player_standin.exe" "$player_dir/ALSong.exe"
# A decoy where an unquoted command line would look first.
cp "$(dirname "$exe")/../tests/wine/player_standin.exe" "$WINEPREFIX/drive_c/Program.exe"
$WINE reg add 'HKCU\Software\ESTsoft\ALSong' /v ProgramPath /d 'C:\Program Files\ALSong Player\ALSong.exe' /f >/dev/null 2>&1
start_launcher
wait_window 500 700
xdotool mousemove 647 665; sleep 0.3; xdotool click 1
for _ in $(seq 40); do [ -f "$player_dir/player-ran.txt" ] && break; sleep 0.25; done
[ -f "$player_dir/player-ran.txt" ] || fail "the player did not start"
# Started by the desktop's shell (Wine's explorer), not by the elevated launcher itself.
grep -qi '^parent=explorer\.exe' "$player_dir/player-ran.txt" || fail "the player was not started by the desktop's shell: $(cat "$player_dir/player-ran.txt")"
[ ! -f "$WINEPREFIX/drive_c/player-ran.txt" ] || fail "the unquoted path started C:\\Program.exe"
[ ! -s "$DORVEX_E2E_RECORD" ] || fail "a page opened although the player started: $(cat "$DORVEX_E2E_RECORD")"
$WINE reg delete 'HKCU\Software\ESTsoft\ALSong' /f >/dev/null 2>&1
xdotool mousemove 647 660; sleep 0.3; xdotool click 1
for _ in $(seq 40); do [ -s "$DORVEX_E2E_RECORD" ] && break; sleep 0.25; done
grep -qx 'http://127.0.0.1:18082/Product/AlSong_Intro.aspx' "$DORVEX_E2E_RECORD" || fail "no product page: $(cat "$DORVEX_E2E_RECORD")"
# A path that names no program: the product page, not a silent failure in the shell.
: > "$DORVEX_E2E_RECORD"
$WINE reg add 'HKCU\Software\ESTsoft\ALSong' /v ProgramPath /d 'C:\Program Files\ALSong Player\gone.exe' /f >/dev/null 2>&1
xdotool mousemove 647 665; sleep 0.3; xdotool click 1
for _ in $(seq 40); do [ -s "$DORVEX_E2E_RECORD" ] && break; sleep 0.25; done
grep -qx 'http://127.0.0.1:18082/Product/AlSong_Intro.aspx' "$DORVEX_E2E_RECORD" || fail "no product page for a missing player: $(cat "$DORVEX_E2E_RECORD")"
# No desktop shell and no Task Scheduler: COM is taken from the launcher (ole32 and oleaut32
# disabled for its process), so both ways of starting with the user's rights fail. Wine's Task
# Scheduler cannot run a task anyway (IRegisteredTask::Run is not implemented there).
kill "$launcher_pid" 2>/dev/null; wait "$launcher_pid" 2>/dev/null || true
rm -f "$player_dir/player-ran.txt"
: > "$DORVEX_E2E_RECORD"
$WINE reg add 'HKCU\Software\ESTsoft\ALSong' /v ProgramPath /d 'C:\Program Files\ALSong Player\ALSong.exe' /f >/dev/null 2>&1
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;ole32,oleaut32=d" WINEDEBUG=-all,trace+win $WINE "$exe" 2> "$run/no-shell.log" & launcher_pid=$!
wait_window 500 700
box_up() { for _ in $(seq 40); do xdotool search --name '^DorvexLauncher$' >/dev/null 2>&1 && return 0; sleep 0.25; done; return 1; }
xdotool mousemove 362 660; sleep 0.3; xdotool click 1
box_up || fail "no box for the page"
sleep 0.5; shot no-user-rights-page
xdotool key Return; sleep 1
xdotool mousemove 647 665; sleep 0.3; xdotool click 1
box_up || fail "no box for the player"
sleep 0.5; shot no-user-rights-player
xdotool key Return; sleep 1
running || fail "the launcher ended"
shown=$(python3 "$e2e_dir/boxes.py" "$run/no-shell.log")
[ "$shown" = "page-not-opened+player-not-started" ] || fail "boxes shown: $shown"
[ ! -s "$DORVEX_E2E_RECORD" ] || fail "a page opened: $(cat "$DORVEX_E2E_RECORD")"
[ ! -f "$player_dir/player-ran.txt" ] || fail "the player started"
