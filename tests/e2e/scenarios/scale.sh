# The launcher at 100, 125, 150 and 200 % (the prefix's LogPixels, read when the wineserver
# starts): skin A's window has the scaled size at the scaled default place, a click on button
# 2's scaled centre opens novels, no pixel near magenta shows, and the tile's edge is as hard as
# at 100 %. Each start is a first start of its own prefix state; the wineserver ends between them.
root_colour
scaled() { echo $(( ($1 * $2 + 48) / 96 )); }
unscaled() { echo $(( ($1 * 96 + $2 / 2) / $2 )); }
set_dpi() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null || true
  $WINE reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 || fail "reg add LogPixels $1"
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null || true
}
base_colours=
for dpi in 96 120 144 192; do
  set_dpi "$dpi"
  sw=$(unscaled 1024 "$dpi"); sh=$(unscaled 768 "$dpi")
  left=$(scaled $(( sw / 2 - 210 )) "$dpi"); top=$(scaled $(( sh - 83 - 50 )) "$dpi")
  w=$(scaled 420 "$dpi"); h=$(scaled 83 "$dpi")
  : > "$DORVEX_E2E_RECORD"
  start_launcher
  # The bar's middle, below the button row: opaque at every scale.
  wait_window $(( left + w / 2 )) $(( top + h - 4 ))
  sleep 1
  geometry=
  for id in $(xdotool search --onlyvisible --class dorvexlauncher.exe 2>/dev/null); do
    geometry="$geometry $(xdotool getwindowgeometry "$id" | awk '/Position/ {p=$2} /Geometry/ {print $2 "+" p}')"
  done
  echo "dpi $dpi: expected ${w}x${h}+${left},${top}; windows:$geometry"
  case " $geometry " in *" ${w}x${h}+${left},${top} "*) ;; *) shot "scale-$dpi"; fail "at $dpi DPI no ${w}x${h} window at ${left},${top}:$geometry";; esac
  shot "scale-$dpi"
  read -r near colours < <(python3 "$scale_check" "$run/scale-$dpi.png" "$dpi" "$left" "$top" | sed 's/[a-z_]*=//g')
  echo "dpi $dpi: near-magenta pixels $near, colours across button 2's left edge $colours"
  [ "$near" = 0 ] || fail "at $dpi DPI $near pixels near magenta"
  if [ "$dpi" = 96 ]; then base_colours=$colours
  else [ "$colours" -le "$base_colours" ] || fail "at $dpi DPI the edge has $colours colours, at 100 % $base_colours"
  fi
  # A click on button 2's centre at this scale opens novels.
  xdotool mousemove $(( left + $(scaled 165 "$dpi") )) $(( top + $(scaled 42 "$dpi") )); sleep 0.5
  xdotool click 1
  for _ in $(seq 40); do [ -s "$DORVEX_E2E_RECORD" ] && break; sleep 0.25; done
  grep -qx 'http://127.0.0.1:18080/free_zone/?menu=free_novel' "$DORVEX_E2E_RECORD" || fail "at $dpi DPI novels did not open: $(cat "$DORVEX_E2E_RECORD")"
done
set_dpi 96
