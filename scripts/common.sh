# Shared by the scripts, the end-to-end tests and the benchmarks (sourced, not run).

# The Windows build the Wine runs use: the shipped 32-bit one where this kernel runs 32-bit
# programs (wine32 needs that), else the same sources built for x86_64 and run by wine64.
windows_test_preset() {
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then echo win32; else echo win64-test; fi
}

# The Wine loader for EXE: wine64 for a 64-bit program where it is installed, else wine.
wine_for() {
  if [ -x /usr/lib/wine/wine64 ] && file "$1" | grep -q x86-64; then
    echo /usr/lib/wine/wine64
  else
    echo wine
  fi
}

# What every Wine run needs: no debug output, no Mono or Gecko prompt, and no proxy between
# WinINet and the loopback servers (WinINet follows http_proxy, and a dead proxy gives 12029).
wine_environment() {
  export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
}

# A prefix made once in DIR and reused (wineboot takes 10 s): windows are not managed, since
# without a window manager hiding a managed window waits about 2 s each time; and the fonts of
# dialogs and message boxes are linked to NanumGothic (fonts-nanum), since Wine's own have no
# Hangul and Debian's Wine links them to nothing: Korean texts would show as empty squares.
#   make_wine_prefix DIR WINE
make_wine_prefix() {
  local dir=$1 wine=$2 face
  [ -f "$dir/.ready-korean" ] && return 0
  rm -rf "$dir"
  # Wine makes the prefix's own folder, not its parents (a run that shares another's base may
  # come first).
  mkdir -p "$(dirname "$dir")"
  WINEPREFIX=$dir $wine wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$dir $wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'MS Sans Serif'; do
    WINEPREFIX=$dir $wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic' /f >/dev/null 2>&1
  done
  # Korean programs (the installer's pages among them) ask for Gulim by its Korean name.
  for face in 'Gulim' '굴림' 'GulimChe' '굴림체' 'Dotum' '돋움'; do
    WINEPREFIX=$dir $wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /d NanumGothic /f >/dev/null 2>&1
  done
  WINEPREFIX=$dir wineserver -w
  touch "$dir/.ready-korean"
}

# A run's own prefix made from a base. The DLL folders (1.2 GB of a 1.3 GB prefix) become hard
# links to the base's files: nothing in a run rewrites a DLL in place, and a file a run adds or
# deletes there is its own, since the folders themselves are new. Everything else (the registry,
# the profiles, C:\ and its folders) is a real copy. A full copy for each of the dozen runs of
# the tests took 20 GB of disk, more than a CI machine may have.
#   copy_wine_prefix BASE DEST
copy_wine_prefix() {
  local base=$1 dest=$2 f
  rm -rf "$dest"
  cp -a --link "$base" "$dest"
  find "$dest" -type f ! -path "$dest/drive_c/windows/system32/*" \
    ! -path "$dest/drive_c/windows/syswow64/*" ! -path "$dest/drive_c/windows/winsxs/*" -print0 |
    while IFS= read -r -d '' f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done
}

# The default browser of the prefix in $WINEPREFIX becomes the recorder, which appends every
# address it is asked to open to $DORVEX_E2E_RECORD.
#   use_browser_recorder WINE
use_browser_recorder() {
  local recorder
  recorder=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e" && pwd)/record-url.sh
  $1 reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$recorder" /f >/dev/null 2>&1
  wineserver -w
}
