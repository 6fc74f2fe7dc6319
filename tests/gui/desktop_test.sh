#!/usr/bin/env bash
# The desktop program for real, under Xvfb with Mesa's software OpenGL, driven by
# xdotool: the title's frame rate, the splash screen, the window size per zoom, F12,
# Ctrl+P, Ctrl+M, the Configuration window (closing it applies and writes the ini
# file), the information windows and Ctrl+E (exit status 0, settings written).
#   desktop_test.sh BRINDLECAST ROM WORKDIR
set -u
bin=$1
rom=$2
work=$3
here="$(cd "$(dirname "$0")" && pwd)"

rm -rf "$work"
mkdir -p "$work/screenshots"
# The program keeps its ini file and screenshots beside itself: run a copy in $work.
# The display is the test's own, so every window on it is the program's.
cp "$bin" "$work/brindlecast"

xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log"
  exit 1
}

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
export LIBGL_ALWAYS_SOFTWARE=1

start_app() {  # start_app [ROM]
  "$work/brindlecast" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

main_window() {  # the main window: the one showing the frame-rate title
  local id name
  for id in $(xdotool search --name '^Brindlecast: ' 2>/dev/null); do
    name=$(xdotool getwindowname "$id" 2>/dev/null)
    case "$name" in "Brindlecast: "*) echo "$id"; return 0 ;; esac
  done
  return 1
}
title() { xdotool getwindowname "$main" 2>/dev/null; }
fps() { title | sed -n 's/^Brindlecast: \([0-9]*\) fps.*/\1/p'; }
wait_fps_above() {  # wait_fps_above N SECONDS
  local f
  for _ in $(seq $(($2 * 10))); do
    f=$(fps)
    [ -n "$f" ] && [ "$f" -gt "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -1; }
wait_window() {  # wait_window TITLE: prints its id
  local id
  for _ in $(seq 50); do
    id=$(window_named "$1") && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_gone() {
  for _ in $(seq 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
geometry() {  # WxH of a window
  xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'
}
click() {  # click WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
focus_main() {
  xdotool windowfocus "$main" 2>/dev/null
  sleep 0.3
}

# --- A GB game runs at full speed in a 2x window ----------------------------------
start_app "$rom"
for _ in $(seq 100); do main=$(main_window) && break; sleep 0.1; done
[ -n "${main:-}" ] || fail "no main window"
wait_fps_above 50 20 || fail "title never showed the frame rate (last: '$(title)')"
echo "title: $(title)"
# The splash screen is up for its 4 seconds while the game already runs, then goes.
[ -n "$(window_named 'Brindlecast v0.1.0')" ] || fail "no splash screen beside the running game"
for _ in $(seq 60); do [ -z "$(window_named 'Brindlecast v0.1.0')" ] && break; sleep 0.1; done
[ -z "$(window_named 'Brindlecast v0.1.0')" ] || fail "the splash screen did not close by itself"
echo "splash: shown while the game ran, closed by itself"
size=$(geometry "$main")
w=${size%x*}
h=${size#*x}
[ "$w" = 320 ] || fail "GB at x2 should be 320 wide, is $size"
bar=$((h - 288))
[ "$bar" -ge 12 ] && [ "$bar" -le 40 ] || fail "GB at x2: $size leaves no plausible menu bar"
echo "window: $size (menu bar $bar)"
import -window "$main" "$work/window_x2.png" 2>/dev/null

# --- F12: a numbered screenshot of the game picture --------------------------------
focus_main
xdotool key F12
for _ in $(seq 50); do [ -s "$work/screenshots/gb_screenshot0.png" ] && break; sleep 0.1; done
[ -s "$work/screenshots/gb_screenshot0.png" ] || fail "F12 wrote no screenshots/gb_screenshot0.png"
shot=$(identify -format '%w %h %k' "$work/screenshots/gb_screenshot0.png")
set -- $shot
[ "$1 $2" = "160 144" ] || fail "screenshot is $1x$2, not 160x144"
[ "$3" -ge 2 ] || fail "screenshot has $3 colour(s): no game picture"
xdotool key F12
for _ in $(seq 50); do [ -s "$work/screenshots/gb_screenshot1.png" ] && break; sleep 0.1; done
[ -s "$work/screenshots/gb_screenshot1.png" ] || fail "a second F12 wrote no gb_screenshot1.png"
echo "screenshots: gb_screenshot0.png and gb_screenshot1.png ($1x$2, $3 colours)"

# --- Ctrl+P pauses: the title shows no frames and stops changing; again resumes ------
xdotool key ctrl+p
sleep 2.5
paused=$(title)
[ "$paused" = "Brindlecast: 0 fps - 0.00%" ] || fail "paused title is '$paused'"
sleep 1.5
[ "$(title)" = "$paused" ] || fail "title changed while paused: '$(title)'"
xdotool key ctrl+p
wait_fps_above 50 5 || fail "Ctrl+P again did not resume (title '$(title)')"
echo "pause: '$paused', resumed: '$(title)'"

# --- Ctrl+M mutes (the setting is what the ini file will show at exit) --------------
xdotool key ctrl+m
sleep 0.3

# --- Configuration window: opened from the menu, applied and written on close ------
[ -e "$work/Brindlecast.ini" ] && fail "the ini file exists before anything wrote it"
click "$main" 70 8   # Options
click "$main" 80 34  # Configuration
config=$(wait_window Configuration) || fail "Options > Configuration opened no window"
[ "$(geometry "$config")" = 360x370 ] || fail "Configuration window is $(geometry "$config")"
import -window "$config" "$work/configuration.png" 2>/dev/null
# Opening it again raises the same window.
focus_main
click "$main" 70 8
click "$main" 80 34
[ "$(xdotool search --name '^Configuration$' | wc -l)" = 1 ] ||
  fail "a second Configuration window was opened"
# "Enable Blur" on, then close with the window's close button.
click "$config" 20 268
python3 "$here/wm_close.py" "$config"
wait_gone Configuration || fail "the Configuration window did not close"
for _ in $(seq 30); do [ -s "$work/Brindlecast.ini" ] && break; sleep 0.1; done
[ -s "$work/Brindlecast.ini" ] || fail "closing the Configuration window wrote no ini file"
grep -q "enable_blur=true" "$work/Brindlecast.ini" || fail "Enable Blur was not applied: $(cat "$work/Brindlecast.ini")"
grep -q "sound_mute=true" "$work/Brindlecast.ini" || fail "Ctrl+M did not mute"
echo "configuration: ini written on close with enable_blur=true, sound_mute=true"

# --- Information windows ------------------------------------------------------------
focus_main
xdotool key F1
readme=$(wait_window Readme) || fail "F1 opened no Readme window"
[ "$(geometry "$readme")" = 600x565 ] || fail "Readme window is $(geometry "$readme")"
import -window "$readme" "$work/readme.png" 2>/dev/null
python3 "$here/wm_close.py" "$readme"
wait_gone Readme || fail "Readme did not close"
focus_main
click "$main" 170 8  # Help
click "$main" 180 76 # About
about=$(wait_window About) || fail "Help > About opened no window"
[ "$(geometry "$about")" = 600x575 ] || fail "About window is $(geometry "$about")"
import -window "$about" "$work/about.png" 2>/dev/null
focus_main
click "$main" 70 8   # Options
click "$main" 80 76  # System Status
status=$(wait_window "System Status") || fail "Options > System Status opened no window"
[ "$(geometry "$status")" = 600x405 ] || fail "System Status window is $(geometry "$status")"
import -window "$status" "$work/system_status.png" 2>/dev/null
echo "information windows: Readme, About, System Status"

# --- Ctrl+E: exits with status 0 and writes the settings -----------------------------
rm -f "$work/Brindlecast.ini"
focus_main
xdotool key ctrl+e
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Ctrl+E did not end the program"
wait "$app_pid"
status_code=$?
app_pid=
[ "$status_code" = 0 ] || fail "exit status $status_code"
[ -s "$work/Brindlecast.ini" ] || fail "no ini file written at exit"
grep -q "screen_size=2" "$work/Brindlecast.ini" || fail "ini at exit: $(cat "$work/Brindlecast.ini")"
[ -s "$work/audio.raw" ] || fail "the audio device never played (no $work/audio.raw)"
echo "exit: status 0, settings written, audio stream $(stat -c %s "$work/audio.raw") bytes"

# --- The window follows the zoom setting --------------------------------------------
for zoom in 1 3; do
  sed -i "s/^screen_size=.*/screen_size=$zoom\r/" "$work/Brindlecast.ini"
  main=
  start_app "$rom"
  for _ in $(seq 100); do main=$(main_window) && break; sleep 0.1; done
  [ -n "$main" ] || fail "no main window at zoom $zoom"
  wait_fps_above 30 20 || fail "zoom $zoom: no frame rate in the title"
  size=$(geometry "$main")
  w=${size%x*}
  h=${size#*x}
  if [ "$zoom" = 3 ]; then
    [ "$w" = 480 ] && [ "$h" = $((432 + bar)) ] || fail "GB at x3 should be 480x$((432 + bar)), is $size"
  else
    # The menu bar is wider than 160 pixels: the window is as wide as the bar.
    [ "$w" -gt 160 ] && [ "$w" -lt 320 ] && [ "$h" = $((144 + bar)) ] ||
      fail "GB at x1 should be the menu bar's width by $((144 + bar)), is $size"
  fi
  import -window "$main" "$work/window_x$zoom.png" 2>/dev/null
  echo "zoom $zoom: $size"
  focus_main
  xdotool key ctrl+e
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$app_pid" 2>/dev/null
  app_pid=
done

echo "PASS"
