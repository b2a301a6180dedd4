#!/usr/bin/env bash
# The installer under Wine, as a fleet tool runs it: each outcome with its whole exit code, and
# every run under a time limit, so that a hang fails instead of stalling.
#  - a silent install, the installed launcher against the service, an upgrade over a running
#    older launcher, an uninstall that leaves nothing behind;
#  - an upgrade while the launcher shows its start-up box; an exe held open by another program
#    (3010, the rename pending); another install running (1618); /D= naming another folder
#    (1603); an uninstall with a file held open (3010); the log naming each;
#  - an install over a folder an earlier version made, and a folder it refuses.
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
log_has() { cat "$WINEPREFIX"/drive_c/windows/[Ll]ogs/DorvexLauncherSetup.log | iconv -f UTF-16LE -t UTF-8 | grep -q -- "$1"; }
uninstall() { exit_of 'C:\VALMOR\uninstall.exe' /S '_?=C:\VALMOR'; }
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
             'UninstallString +REG_SZ +"C:\\VALMOR\\uninstall.exe" _\?=C:\\VALMOR' \
             'QuietUninstallString +REG_SZ +"C:\\VALMOR\\uninstall.exe" /S _\?=C:\\VALMOR'; do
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
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "the upgrade exited $rc"
launcher_runs && fail "the installer left the older launcher running"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the upgrade did not replace the launcher"
cmp "$valmor/DorvexManager.ini" "$run/settings-before" || fail "the upgrade changed the settings file"
cmp "$valmor/LauncherLoader.exe" "$run/loader-before" || fail "the upgrade changed the loader"
is_root 500 700 || fail "the older launcher's window is still there"

echo "== uninstall while the launcher runs in the tray"
$WINE 'C:\VALMOR\DorvexLauncher.exe' & sleep 1
wait_window
xdotool mousemove 310 700; sleep 0.3; xdotool click 3; sleep 1; xdotool key Up Return; sleep 1.5
is_root 500 700 || fail "Tray did not hide the launcher"
tray=$(xdotool search --onlyvisible --name 'Wine System Tray' | head -n1 || true)
[ -n "$tray" ] || fail "no tray icon to see go"
rc=$(uninstall)
[ "$rc" = 0 ] || fail "the uninstall exited $rc"
# No waiting for Wine here: the uninstaller returned only once it was done.
launcher_runs && fail "the uninstaller left the launcher running"
xdotool search --onlyvisible --name 'Wine System Tray' >/dev/null 2>&1 && fail "a tray icon is left behind"
[ -e "$valmor" ] && fail "the install folder is left: $(ls -A "$valmor")"
[ -e "$shortcut" ] && fail "the Start-menu shortcut is left"
has_uninstall_entry && fail "the Apps & features entry is left"

echo "== install over a folder an earlier version made"
# Made by the launcher itself before the installer protected folders: the drive root's rights,
# the settings file and an older loader, and a file and folder of someone else's.
mkdir -p "$valmor/extra"
cp "$run/settings-before" "$valmor/DorvexManager.ini"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
echo notes > "$valmor/notes.txt"; echo more > "$valmor/extra/more.txt"
chmod -R a+w "$valmor"
rc=$(exit_of "$setup" /S)
[ "$rc" = 0 ] || fail "the install over an existing folder exited $rc"
cmp "$valmor/DorvexLauncher.exe" "$built" || fail "the launcher was not installed over the existing folder"
cmp "$valmor/DorvexManager.ini" "$run/settings-before" || fail "the install changed the settings file"
cmp "$valmor/LauncherLoader.exe" "$test_loaders/loader_old.exe" || fail "the install changed the loader"
[ -f "$valmor/notes.txt" ] && [ -f "$valmor/extra/more.txt" ] || fail "the install lost files it does not own"
has_uninstall_entry || fail "no Apps & features entry after installing over an existing folder"
rc=$(uninstall)
[ "$rc" = 0 ] || fail "the uninstall after the install over an existing folder exited $rc"
rm -rf "$valmor"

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
hold_for file 'C:\VALMOR\DorvexLauncher.exe'
rc=$(exit_of "$setup" /S)
release
[ "$rc" = 3010 ] || fail "an exe held open: exit $rc, expected 3010"
pending | grep -q 'DorvexLauncher.exe.new' || fail "no rename pending for the next restart: $(pending)"
uninstall_entry | grep -Eq 'DisplayVersion +REG_SZ +[0-9.]+' || fail "no DisplayVersion once the exe is scheduled"
log_has 'in use: replaced at the next restart (exit 3010)' || fail "the log does not name the file in use"
$WINE reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
rm -f "$valmor/DorvexLauncher.exe.new"

echo "== another install running"
hold_for mutex 'Global\DorvexLauncherSetup'
rc=$(exit_of "$setup" /S)
release
[ "$rc" = 1618 ] || fail "another install running: exit $rc, expected 1618"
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

echo "== uninstall with a file held open"
cp "$test_loaders/loader_old.exe" "$valmor/LauncherLoader.exe"
hold_for file 'C:\VALMOR\LauncherLoader.exe'
rc=$(uninstall)
release
[ "$rc" = 3010 ] || fail "an uninstall with a file held open: exit $rc, expected 3010"
pending | grep -q 'LauncherLoader.exe' || fail "the loader's deletion is not pending: $(pending)"
has_uninstall_entry && fail "the entry stayed although everything is removed or scheduled"
log_has 'deleted at the next restart (exit 3010)' || fail "the log does not name the file in use"
echo "PASS [install]"
INNER
timeout 240 xvfb-run -a -s '-screen 0 1024x768x24 -noreset' bash "$run/in-x.sh"
# Passed: the prefix goes (a failed run keeps it to look into).
kill $svc 2>/dev/null; wineserver -k 2>/dev/null || true; trap - EXIT
rm -rf "$WINEPREFIX"
