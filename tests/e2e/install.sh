#!/usr/bin/env bash
# The installer under Wine, as a fleet tool runs it: each outcome with its whole exit code, and
# every run under a time limit, so that a hang fails instead of stalling.
#  - a silent install, the installed launcher against the service, an upgrade over a running
#    older launcher, an uninstall that leaves nothing behind;
#  - an upgrade while the launcher shows its start-up box; an exe held open by another program
#    (3010, the rename pending); another install running (1618); /D= naming another folder
#    (1603); an uninstall with a file held open (3010); the log naming each;
#  - an install over a folder an earlier version made, and a folder it refuses;
#  - a standard user's preparations: a planted DorvexLauncher.exe.new hard-linked to another
#    file, files of the old folder (no file of the new one is an object from before), a
#    user-made D:\VALMOR, /LOG= at a hard link, a squatted setup mutex, and nothing run or loaded
#    from %TEMP%;
#  - each way a fleet tool uninstalls: the entry's QuietUninstallString, its UninstallString
#    with /S appended, and uninstall.exe /S: silent, waiting, exit 0, nothing left.
#   install.sh SETUP_EXE LAUNCHER_EXE SERVICE ART_DIR WORK_DIR SIGNER_CERT
set -euo pipefail
setup=$1 built=$2 service=$3 art=$4 work=$5 signer=$6
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$setup" ] || { echo "SKIP: $setup not built"; exit 77; }
/lib/ld-linux.so.2 --version >/dev/null 2>&1 || { echo "SKIP: the installer is a 32-bit program, which this kernel cannot run"; exit 77; }
. "$here/../../scripts/common.sh"
WINE=wine
wine_environment
export TMPDIR=$work/tmp; mkdir -p "$TMPDIR"
make_wine_prefix "$work/prefix-base" "$WINE"
run=$work/install
rm -rf "$run"; mkdir -p "$run/content"
export WINEPREFIX=$run/prefix
copy_wine_prefix "$work/prefix-base" "$WINEPREFIX"
cp "$art/DorvexManager.ini" "$(dirname "$built")/LauncherLoader.exe" "$run/content/"
"$service" --content "$run/content" > "$run/service.log" 2> "$run/service.err" &
svc=$!
trap 'kill $svc 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
test_loaders=$(dirname "$built")/../test-loaders
exit_code=$(dirname "$built")/../tests/wine/exit_code.exe
hold=$(dirname "$built")/../tests/wine/hold.exe
export run setup built WINE signer test_loaders exit_code hold svc
cat > "$run/in-x.sh" <<'INNER'
set -euo pipefail
fail() { echo "FAIL [install]: $*"; import -window root "$run/fail.png" 2>/dev/null || true; exit 1; }
pixel() { import -window root "$run/px.png" && convert "$run/px.png" -format "%[pixel:p{$1,$2}]" info:; }
is_root() { [ "$(pixel "$1" "$2")" = "srgb(32,96,192)" ]; }
xsetroot -solid '#2060c0'
valmor=$WINEPREFIX/drive_c/VALMOR
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\DorvexLauncher'
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/DorvexLauncher.lnk
uninstall_entry() { $WINE reg query "$key" /reg:32 2>/dev/null | tr -d '\r' || true; }
has_uninstall_entry() { $WINE reg query "$key" /reg:32 >/dev/null 2>&1; }
launcher_runs() { pgrep -f 'VALMOR.DorvexLauncher.exe' >/dev/null; }
wait_window() { for _ in $(seq 60); do ! is_root 500 700 && return 0; sleep 0.25; done; fail "no launcher window"; }
# The whole exit code of a Windows program (a Unix shell sees it modulo 256), within 60 s.
exit_of() {
  local program=$1
  case "$program" in [A-Za-z]:\\*) ;; *) program=$(winepath -w "$program") ;; esac
  timeout 60 $WINE "$exit_code" "$program" "${@:2}" | tr -d '\r' | sed -n 's/^exit //p'
}
# C:\Windows\Logs, whichever case Wine gave the folder.
the_log() { cat "$WINEPREFIX"/drive_c/windows/[Ll]ogs/DorvexLauncherSetup.log | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'; }
log_has() { the_log > "$run/log.txt"; grep -q -- "$1" "$run/log.txt"; }
uninstall() { exit_of 'C:\VALMOR\uninstall.exe' /S; }
# Runs a command line as the registry holds it: its words, as a shell splits them.
run_line() { local line; line=$(tr -d '\r' <<<"$1" | sed 's/\\/\\\\/g'); eval "set -- $line"; exit_of "$@"; }
entry_value() { uninstall_entry | sed -n "s/^ *$1 \+REG_SZ \+//p"; }
inodes() { find "$1" -type f -printf '%i\n' | sort; }
# Nothing of the install is left: the folder, the entry, the shortcut, a new or old folder.
nothing_left() {
  [ -e "$valmor" ] && fail "$1: the install folder is left: $(ls -A "$valmor")"
  has_uninstall_entry && fail "$1: the Apps & features entry is left"
  [ -e "$shortcut" ] && fail "$1: the Start-menu shortcut is left"
  ls -d "$WINEPREFIX"/drive_c/VALMOR.new-* 2>/dev/null && fail "$1: a new folder is left"
  return 0
}
pending() { $WINE reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' || true; }
# Holds something for 30 s in the background: hold_for file|mutex WHAT
hold_for() { $WINE "$hold" "$1" "$2" 30 > "$run/hold.out" 2>&1 & holder=$!; for _ in $(seq 40); do grep -q held "$run/hold.out" && return; sleep 0.25; done; fail "could not hold $2"; }
release() { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true; pkill -f 'hold.exe' 2>/dev/null || true; }

echo "== silent install"
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "the silent install exited $rc"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the installed launcher is not the built one"
[ -f "$valmor/uninstall.exe" ] || fail "no uninstaller"
osslsigncode verify -CAfile "$signer" -in "$valmor/uninstall.exe" >/dev/null || fail "the uninstaller is not signed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
entry=$(uninstall_entry)
for value in 'DisplayName +REG_SZ +DorvexLauncher' 'DisplayVersion +REG_SZ +[0-9.]+' \
             'Publisher +REG_SZ +Dorvex' 'EstimatedSize +REG_DWORD +0x[0-9a-f]+' \
             'UninstallString +REG_SZ +"C:\\VALMOR\\uninstall.exe"' \
             'QuietUninstallString +REG_SZ +"C:\\VALMOR\\uninstall.exe" /S'; do
  grep -Eq "^ +$value\$" <<<"$entry" || fail "Apps & features entry lacks '$value': $entry"
done
size=$(grep -Eo 'EstimatedSize +REG_DWORD +0x[0-9a-f]+' <<<"$entry" | grep -Eo '0x[0-9a-f]+$')
[ $((size)) -ge $(( $(stat -c %s "$built") / 1024 )) ] || fail "EstimatedSize $((size)) KB is less than the launcher"

echo "== the installed launcher against the service"
$WINE 'C:\VALMOR\DorvexLauncher.exe' & sleep 1
wait_window
for _ in $(seq 40); do [ -f "$valmor/LauncherLoader.exe" ] && break; sleep 0.25; done
sleep 1
cmp "$valmor/DorvexManager.ini" "$run/content/DorvexManager.ini" || fail "no settings file from the service"
cmp "$valmor/LauncherLoader.exe" "$run/content/LauncherLoader.exe" || fail "no loader from the service"
import -window root "$run/installed.png"

echo "== upgrade over a running older launcher"
wineserver -k; sleep 0.5
cp "$valmor/DorvexManager.ini" "$run/settings-before"; cp "$valmor/LauncherLoader.exe" "$run/loader-before"
# An older launcher: the same program with bytes after its end, which Windows ignores.
{ cat "$built"; printf 'an older DorvexLauncher'; } > "$valmor/DorvexLauncher.exe"
$WINE 'C:\VALMOR\DorvexLauncher.exe' & sleep 1
wait_window
launcher_runs || fail "the older launcher is not running"
# A standard user's preparation: DorvexLauncher.exe.new as a hard link to a file of theirs,
# which an installer writing through that name would overwrite as administrator.
printf 'a file elsewhere' > "$run/victim-new"
ln "$run/victim-new" "$valmor/DorvexLauncher.exe.new"
before=$(inodes "$valmor")
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "the upgrade exited $rc"
[ "$(cat "$run/victim-new")" = 'a file elsewhere' ] || fail "the installer wrote through a planted hard link"
[ -z "$(comm -12 <(echo "$before") <(inodes "$valmor"))" ] || fail "a file of the upgraded folder is an object from before: $(comm -12 <(echo "$before") <(inodes "$valmor"))"
launcher_runs && fail "the installer left the older launcher running"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the upgrade did not replace the launcher"
cmp "$valmor/DorvexManager.ini" "$run/settings-before" || fail "the upgrade changed the settings file"
cmp "$valmor/LauncherLoader.exe" "$run/loader-before" || fail "the upgrade changed the loader"
is_root 500 700 || fail "the older launcher's window is still there"

echo "== uninstall while the launcher runs in the tray (the QuietUninstallString)"
$WINE 'C:\VALMOR\DorvexLauncher.exe' & sleep 1
wait_window
xdotool mousemove 310 700; sleep 0.3; xdotool click 3; sleep 1; xdotool key Up Return; sleep 1.5
is_root 500 700 || fail "Tray did not hide the launcher"
tray=$(xdotool search --onlyvisible --name 'Wine System Tray' | head -n1 || true)
[ -n "$tray" ] || fail "no tray icon to see go"
rc=$(run_line "$(entry_value QuietUninstallString)")
[ "$rc" = 0 ] || fail "the QuietUninstallString exited $rc"
# No waiting for Wine here: the uninstaller returned only once it was done.
launcher_runs && fail "the uninstaller left the launcher running"
xdotool search --onlyvisible --name 'Wine System Tray' >/dev/null 2>&1 && fail "a tray icon is left behind"
nothing_left "the QuietUninstallString"
# Its own program, which cannot delete itself while it runs, waits in an administrators-only
# folder beside the install folder for the next restart.
pending | grep -q 'VALMOR.removed-[0-9a-f]*.uninstall.exe' || fail "the uninstaller's own program is not deleted at the next restart: $(pending)"
xdotool search --onlyvisible --name '^DorvexLauncher$' >/dev/null 2>&1 && fail "the silent uninstall showed a box"

echo "== the UninstallString with /S appended"
rc=$(exit_of "$setup" /S); [ "$rc" = 0 ] || fail "the install before the UninstallString exited $rc"
rc=$(run_line "$(entry_value UninstallString) /S")
[ "$rc" = 0 ] || fail "the UninstallString with /S exited $rc"
nothing_left "the UninstallString with /S"

echo "== install over a folder an earlier version made"
# Made by the launcher itself before the installer protected folders: the drive root's rights,
# the settings file and an older loader, and a file and folder of someone else's.
mkdir -p "$valmor/extra"
cp "$run/settings-before" "$valmor/DorvexManager.ini"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
echo notes > "$valmor/notes.txt"; echo more > "$valmor/extra/more.txt"
chmod -R a+w "$valmor"
before=$(inodes "$valmor")
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "the install over an existing folder exited $rc"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the launcher was not installed over the existing folder"
cmp "$valmor/DorvexManager.ini" "$run/settings-before" || fail "the settings file was not carried over byte for byte"
[ -z "$(comm -12 <(echo "$before") <(inodes "$valmor"))" ] || fail "a file of the new folder is an object from before"
# An unsigned loader, someone else's file and folder: not in the new folder, moved aside into
# an administrators-only folder, each named in the log.
[ -e "$valmor/LauncherLoader.exe" ] && fail "an unsigned loader was carried over"
[ -e "$valmor/notes.txt" ] || [ -e "$valmor/extra" ] && fail "a stranger's file stayed in the install folder"
aside=$(the_log | tr -d '\r' | sed -n 's/.*moved aside: \(C:.*\)\\notes.txt$/\1/p' | tail -n1)
[ -n "$aside" ] || fail "the log does not name where notes.txt went: $(the_log | tail -n 12)"
unix_aside=$WINEPREFIX/drive_c/$(sed 's/^C:\\//; s/\\/\//g' <<<"$aside")
[ "$(cat "$unix_aside/notes.txt")" = notes ] && [ -f "$unix_aside/extra/more.txt" ] && [ -f "$unix_aside/LauncherLoader.exe" ] || fail "the stranger's files are not at $aside"
log_has 'moved aside: .*extra$' || fail "the log does not name the stranger's folder"
has_uninstall_entry || fail "no Apps & features entry after installing over an existing folder"
echo "== uninstall.exe /S from the install folder"
rc=$(exit_of 'C:\VALMOR\uninstall.exe' /S)
[ "$rc" = 0 ] || fail "uninstall.exe /S exited $rc"
nothing_left "uninstall.exe /S"
rm -rf "$WINEPREFIX"/drive_c/VALMOR.old-*

echo "== a folder the installer refuses"
# A file in the folder's place: the installer writes nothing, shows nothing under /S, and fails
# with 1603. (A junction in its place is refused the same way on Windows; Wine can neither make
# one nor reports a Unix link as one, so that row is in the unit tests' decision table.)
echo "not a folder" > "$valmor"
rc=$(exit_of "$setup" /S)
[ "$rc" = 1603 ] || fail "a file in the folder's place: exit $rc, expected 1603"
[ "$(cat "$valmor")" = "not a folder" ] || fail "the file in the folder's place was changed"
has_uninstall_entry && fail "an Apps & features entry after a refused install"
[ -e "$shortcut" ] && fail "a Start-menu shortcut after a refused install"
rm -f "$valmor"

echo "== upgrade while the launcher shows its start-up box"
rc=$(exit_of "$setup" /S); [ "$rc" = 0 ] || fail "the install before the start-up box exited $rc"
rm -f "$valmor/DorvexManager.ini"
kill -STOP "$svc" # the service accepts and says nothing: the settings download fails
$WINE 'C:\VALMOR\DorvexLauncher.exe' &
for _ in $(seq 80); do xdotool search --onlyvisible --name '^DorvexLauncher$' >/dev/null 2>&1 && break; sleep 0.25; done
xdotool search --onlyvisible --name '^DorvexLauncher$' >/dev/null 2>&1 || fail "no start-up box"
launcher_runs || fail "the launcher with its box is not running"
rc=$(exit_of "$setup" /S)
kill -CONT "$svc"
[ "$rc" = 0 ] || fail "the upgrade over a launcher showing its box exited $rc"
launcher_runs && fail "the launcher showing its box still runs"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the exe was not replaced"

echo "== upgrade while another program holds the exe open"
# Windows refuses to rename a folder with a file held open in it (exit 1603, the program named
# in the log: the unit tests' swap table); Wine renames it as Unix does, and the holder's handle
# goes with the old folder: it can change nothing in the new one.
hold_for file 'C:\VALMOR\DorvexLauncher.exe'
held=$(stat -c %i "$valmor/DorvexLauncher.exe")
rc=$(exit_of "$setup" /S)
release
[ "$rc" = 0 ] || fail "an exe held open: exit $rc"
[ "$(stat -c %i "$valmor/DorvexLauncher.exe")" != "$held" ] || fail "the held exe is still the installed one"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the exe was not replaced"
rm -rf "$WINEPREFIX"/drive_c/VALMOR.old-*

echo "== a squatted setup mutex"
# Made first by a program that is not an installer (under Wine, owned by the user's own SID,
# not by Administrators): ignored, said in the log.
hold_for mutex 'Global\DorvexLauncherSetup'
rc=$(exit_of "$setup" /S)
release
[ "$rc" = 0 ] || fail "a squatted mutex: exit $rc, expected 0"
log_has 'Global.DorvexLauncherSetup is squatted' || fail "the log does not say the mutex is squatted"
echo "== another install running"
# Two installers at once: the first waits 10 s for a "launcher" that never closes (a program
# that sleeps, at the launcher's path), and the second starts meanwhile.
cp "$hold" "$valmor/DorvexLauncher.exe"
$WINE 'C:\VALMOR\DorvexLauncher.exe' mutex 'Local\dorvex-test-sleeper' 60 >/dev/null 2>&1 &
sleep 2
exit_of "$setup" /S > "$run/first.rc" &
first=$!
sleep 4
second=$(exit_of "$setup" /S)
wait "$first"
[ "$second" = 1618 ] || fail "the second of two installers exited $second, expected 1618"
[ "$(cat "$run/first.rc")" = 0 ] || fail "the first of two installers exited $(cat "$run/first.rc")"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the first installer did not put the launcher in place"
log_has 'another install or uninstall of DorvexLauncher is running (exit 1618)' || fail "the log does not name the running install"

echo "== /LOG= at a hard link"
printf 'a file elsewhere' > "$run/victim-log"
ln "$run/victim-log" "$WINEPREFIX/drive_c/linked.log"
rc=$(exit_of "$setup" /S '/LOG=C:\linked.log')
[ "$rc" = 0 ] || fail "/LOG= at a hard link: exit $rc"
[ "$(cat "$run/victim-log")" = 'a file elsewhere' ] || fail "the installer appended through a hard link"
log_has 'linked.log) is a link, a folder or a file with another name elsewhere' || fail "the default log does not say why it was used"
rm -f "$WINEPREFIX/drive_c/linked.log"

echo "== nothing run or loaded from %TEMP%"
# Everything NSIS extracts (plug-ins, the helper) and every uninstaller copy would appear here
# for the time of the run; both temporary folders are watched through an install and an
# uninstall.
temps=("$WINEPREFIX"/drive_c/users/*/[Tt]emp "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp "$WINEPREFIX"/drive_c/windows/[Tt]emp)
: > "$run/temp-seen"
( while [ ! -e "$run/temp-stop" ]; do find "${temps[@]}" -type f \( -iname '*.dll' -o -iname '*.exe' \) 2>/dev/null >> "$run/temp-seen" || true; sleep 0.05; done ) &
watcher=$!
rc=$(exit_of "$setup" /S); [ "$rc" = 0 ] || fail "the watched install exited $rc"
rc=$(uninstall); [ "$rc" = 0 ] || fail "the watched uninstall exited $rc"
touch "$run/temp-stop"; wait "$watcher" || true; rm -f "$run/temp-stop"
[ -s "$run/temp-seen" ] && fail "programs in %TEMP% during an install: $(sort -u "$run/temp-seen" | head)"
rc=$(exit_of "$setup" /S); [ "$rc" = 0 ] || fail "the install after the watch exited $rc"

echo "== /D= naming another folder"
rc=$(exit_of "$setup" /S '/D=C:\Elsewhere')
[ "$rc" = 1603 ] || fail "/D=C:\\Elsewhere: exit $rc, expected 1603"
[ -e "$WINEPREFIX/drive_c/Elsewhere" ] && fail "the installer wrote into C:\\Elsewhere"
log_has 'installs only into C:\\VALMOR, not C:\\Elsewhere (exit 1603)' || fail "the log does not name the refused folder"

echo "== /AUTOSTART: a logon task, kept on upgrade, removed on uninstall"
# Wine cannot fire a logon trigger, and its Task Scheduler keeps a definition's description and
# settings but drops its triggers, principal and command (measured): the task's presence and
# what Wine keeps of it are checked here.
task() { find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 2 -ipath '*/tasks/DorvexLauncher' | head -n1; }
rc=$(exit_of "$setup" /S /AUTOSTART)
[ "$rc" = 0 ] || fail "/AUTOSTART: exit $rc"
[ -n "$(task)" ] || fail "no logon task registered"
grep -q 'Starts DorvexLauncher at logon.' "$(task)" || fail "the task is not ours: $(cat "$(task)")"
grep -q '<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>' "$(task)" || fail "the task would start a second launcher"
log_has 'logon task DorvexLauncher registered' || fail "the log does not name the logon task"
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] && [ -n "$(task)" ] || fail "an upgrade without /AUTOSTART lost the logon task (exit $rc)"
rc=$(uninstall)
[ "$rc" = 0 ] || fail "the uninstall with a logon task exited $rc"
[ -z "$(task)" ] || fail "the uninstall left the logon task"
rc=$(exit_of "$setup" /S); [ "$rc" = 0 ] || fail "the install before the held file exited $rc"

echo "== a user-made D:\VALMOR with a DorvexLauncher.exe"
# Any user may make folders at the root of a data drive. Its owner is not Administrators and its
# rights are not the installer's: the install goes to C:, and D:\VALMOR is not touched.
rc=$(uninstall); [ "$rc" = 0 ] || fail "the uninstall before the D: case exited $rc"
wineserver -w || true
mkdir -p "$run/d-drive/VALMOR"
printf 'a user file' > "$run/d-drive/VALMOR/DorvexLauncher.exe"
ln -sfn "$run/d-drive" "$WINEPREFIX/dosdevices/d:"
$WINE reg add 'HKLM\Software\Wine\Drives' /v d: /d hd /f >/dev/null 2>&1
{ wineserver -k || true; }; sleep 0.5
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "a user-made D:\VALMOR: exit $rc"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "a user-made D:\VALMOR chose the drive"
[ "$(cat "$run/d-drive/VALMOR/DorvexLauncher.exe")" = 'a user file' ] && [ ! -e "$run/d-drive/VALMOR/uninstall.exe" ] || fail "the installer wrote into the user-made D:\VALMOR"
log_has 'D:\\VALMOR was not made by an installer' || fail "the log does not say why D: was not chosen"
{ wineserver -w || true; }; rm -f "$WINEPREFIX/dosdevices/d:"; { wineserver -k || true; }; sleep 0.5

echo "== uninstall with a file held open"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
hold_for file 'C:\VALMOR\LauncherLoader.exe'
rc=$(uninstall)
release
[ "$rc" = 3010 ] || fail "an uninstall with a file held open: exit $rc, expected 3010"
pending | grep -q 'LauncherLoader.exe' || fail "the loader's deletion is not pending: $(pending)"
has_uninstall_entry && fail "the entry stayed although everything is removed or scheduled"
log_has 'deleted at the next restart (exit 3010)' || fail "the log does not name the file in use"
# Every run, refused ones included, removed its own folder under Program Files.
left=$(ls -d "$WINEPREFIX/drive_c/Program Files"/ns*.tmp 2>/dev/null || true)
[ -z "$left" ] || fail "the installer's own folder is left: $left"
echo "PASS [install]"
INNER
timeout 420 xvfb-run -a -s '-screen 0 1024x768x24 -noreset' bash "$run/in-x.sh"
# Passed: the prefix goes (a failed run keeps it to look into).
kill $svc 2>/dev/null; wineserver -k 2>/dev/null || true; trap - EXIT
rm -rf "$WINEPREFIX"
