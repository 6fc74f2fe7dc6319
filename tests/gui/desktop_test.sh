#!/usr/bin/env bash
# The desktop program for real, under Xvfb with Mesa's software OpenGL, driven by
# xdotool: the title's frame rate, the splash screen, the window size per zoom, F12,
# Ctrl+P, Ctrl+M, the Configuration window (closing it applies and writes the ini
# file), the information windows and Ctrl+E (exit status 0, settings written).
# Pictures of the windows are left in OUTDIR.
#   desktop_test.sh BRINDLECAST ROM OUTDIR
set -u
bin=$1
rom=$(realpath "$2")  # the program runs in a folder of its own
out=$3
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

export SDL_AUDIODRIVER=disk
gui_begin "$bin" "$out" 480
export SDL_DISKAUDIOFILE="$work/audio.raw"

paused_title='Brindlecast: 0 fps - 0.00%'
title_is() { [ "$(gui_title "$1")" = "$2" ]; }
screenshot_written() { [ -s "$work/screenshots/$1" ]; }
ini_written() { [ -s "$work/Brindlecast.ini" ]; }

# --- A GB game runs in a 2x window; the splash screen shows beside it ---------------
# No settings file yet: the program starts with its defaults.
gui_start_game "$rom" || fail "the title never showed a frame rate (last: '$(gui_title "$(gui_main_window)")')"
echo "title: $(gui_title "$main")"
# The splash screen is up for its 4 seconds while the game already runs, then goes.
gui_window "$gui_splash" >/dev/null || fail "no splash screen beside the running game"
gui_wait_splash_gone || fail "the splash screen did not close by itself"
echo "splash: shown while the game ran, closed by itself"
gui_wait 10 gui_geometry_is "$main" "320x*"
size=$(gui_geometry "$main")
w=${size%x*}
h=${size#*x}
[ "$w" = 320 ] || fail "GB at x2 should be 320 wide, is $size"
bar=$((h - 288))
[ "$bar" -ge 12 ] && [ "$bar" -le 40 ] || fail "GB at x2: $size leaves no plausible menu bar"
echo "window: $size (menu bar $bar)"
gui_shoot "$main" "$out/window_x2.png"

# --- F12: a numbered screenshot of the game picture --------------------------------
gui_key "$main" F12 || fail "the main window did not take the focus"
gui_wait 10 screenshot_written gb_screenshot0.png || fail "F12 wrote no screenshots/gb_screenshot0.png"
shot=$(identify -format '%w %h %k' "$work/screenshots/gb_screenshot0.png")
set -- $shot
[ "$1 $2" = "160 144" ] || fail "screenshot is $1x$2, not 160x144"
[ "$3" -ge 2 ] || fail "screenshot has $3 colour(s): no game picture"
xdotool key F12
gui_wait 10 screenshot_written gb_screenshot1.png || fail "a second F12 wrote no gb_screenshot1.png"
echo "screenshots: gb_screenshot0.png and gb_screenshot1.png ($1x$2, $3 colours)"

# --- Ctrl+P pauses: the title shows no frames and stops changing; again resumes ------
xdotool key ctrl+p
gui_wait 15 title_is "$main" "$paused_title" || fail "paused title is '$(gui_title "$main")'"
sleep 1.5  # two more title updates: it must stay as it is
[ "$(gui_title "$main")" = "$paused_title" ] || fail "title changed while paused: '$(gui_title "$main")'"
# While paused, F12 writes the very picture the window shows (at 2x, under the menu bar).
xdotool key F12
gui_wait 10 screenshot_written gb_screenshot2.png || fail "F12 while paused wrote no gb_screenshot2.png"
# (Once the "Screenshot saved" message over the picture has gone again.)
paused_picture_matches() {
  gui_shoot "$main" "$out/paused_window.png" || return 1
  convert "$out/paused_window.png" -crop "320x288+0+$bar" +repage -sample 160x144 "$out/paused_game.png"
  differing=$(compare -metric AE "$out/paused_game.png" "$work/screenshots/gb_screenshot2.png" null: 2>&1)
}
gui_wait 10 paused_picture_matches ||
  fail "the screenshot taken while paused differs from the window's picture in $differing pixels"
xdotool key ctrl+p
gui_wait 20 gui_fps_shown "$main" || fail "Ctrl+P again did not resume (title '$(gui_title "$main")')"
echo "pause: '$paused_title', resumed: '$(gui_title "$main")'"

# --- Ctrl+M mutes (the setting is what the ini file will show) ----------------------
xdotool key ctrl+m

# --- Configuration window: opened from the menu, applied and written on close ------
[ -e "$work/Brindlecast.ini" ] && fail "the ini file exists before anything wrote it"
config=$(gui_menu "$main" 70 8 80 34 Configuration) || fail "Options > Configuration opened no window"
[ "$(gui_geometry "$config")" = 360x370 ] || fail "Configuration window is $(gui_geometry "$config")"
gui_shoot_settled "$config" "$out/configuration.png"
# Opening it again raises the same window.
gui_focus "$main"
gui_click "$main" 70 8
sleep "$gui_rest"
gui_click "$main" 80 34
sleep 1
[ "$(gui_count_windows Configuration)" = 1 ] || fail "a second Configuration window was opened"
# "Enable Blur" on (the tick must show), then close with the window's close button.
gui_click_changes "$config" 20 268 "$out/blur_off.png" "$out/blur_on.png" ||
  fail "a click on Enable Blur changed nothing"
rm -f "$out/blur_off.png"
python3 "$here/wm_close.py" "$config"
gui_wait_gone Configuration || fail "the Configuration window did not close"
gui_wait 10 ini_written || fail "closing the Configuration window wrote no ini file"
grep -q "enable_blur=true" "$work/Brindlecast.ini" || fail "Enable Blur was not applied: $(cat "$work/Brindlecast.ini")"
grep -q "sound_mute=true" "$work/Brindlecast.ini" || fail "Ctrl+M did not mute"
echo "configuration: ini written on close with enable_blur=true, sound_mute=true"

# --- Information windows ------------------------------------------------------------
gui_key "$main" F1 || fail "the main window did not take the focus back"
readme=$(gui_wait_window Readme) || fail "F1 opened no Readme window"
[ "$(gui_geometry "$readme")" = 600x565 ] || fail "Readme window is $(gui_geometry "$readme")"
gui_shoot_settled "$readme" "$out/readme.png"
python3 "$here/wm_close.py" "$readme"
gui_wait_gone Readme || fail "Readme did not close"
gui_focus "$main"
about=$(gui_menu "$main" 216 8 226 76 About) || fail "Help > About opened no window"
[ "$(gui_geometry "$about")" = 600x575 ] || fail "About window is $(gui_geometry "$about")"
gui_shoot_settled "$about" "$out/about.png"
gui_focus "$main"
status=$(gui_menu "$main" 70 8 80 76 "System Status") || fail "Options > System Status opened no window"
[ "$(gui_geometry "$status")" = 600x405 ] || fail "System Status window is $(gui_geometry "$status")"
gui_shoot_settled "$status" "$out/system_status.png"
echo "information windows: Readme, About, System Status"

# --- Ctrl+E: exits with status 0 and writes the settings -----------------------------
rm -f "$work/Brindlecast.ini"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
[ "$gui_app_status" = 0 ] || fail "exit status $gui_app_status"
[ -s "$work/Brindlecast.ini" ] || fail "no ini file written at exit"
grep -q "screen_size=2" "$work/Brindlecast.ini" || fail "ini at exit: $(cat "$work/Brindlecast.ini")"
[ -s "$work/audio.raw" ] || fail "the audio device never played (no audio.raw)"
echo "exit: status 0, settings written, audio stream $(stat -c %s "$work/audio.raw") bytes"

# --- The window follows the zoom setting --------------------------------------------
for zoom in 1 3; do
  sed -i "s/^screen_size=.*/screen_size=$zoom\r/" "$work/Brindlecast.ini"
  gui_start_game "$rom" || fail "zoom $zoom: no frame rate in the title"
  if [ "$zoom" = 3 ]; then
    want="480x$((432 + bar))"
    gui_wait 10 gui_geometry_is "$main" "$want"
    size=$(gui_geometry "$main")
    [ "$size" = "$want" ] || fail "GB at x3 should be $want, is $size"
  else
    # The menu bar is wider than 160 pixels: the window is as wide as the bar.
    gui_wait 10 gui_geometry_is "$main" "*x$((144 + bar))"
    size=$(gui_geometry "$main")
    w=${size%x*}
    h=${size#*x}
    [ "$w" -gt 160 ] && [ "$w" -lt 320 ] && [ "$h" = $((144 + bar)) ] ||
      fail "GB at x1 should be the menu bar's width by $((144 + bar)), is $size"
  fi
  gui_wait_splash_gone
  gui_shoot "$main" "$out/window_x$zoom.png"
  echo "zoom $zoom: $size"
  gui_app_quit "$main" || fail "zoom $zoom: Ctrl+E did not end the program"
done

# --- No display: the window error and exit status 1, not a run with nothing shown ---
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
  timeout 60 ./brindlecast "$rom") >"$out/no_display.log" 2>&1 </dev/null
status_code=$?
[ "$status_code" = 1 ] || fail "without a display the program ended with $status_code ($(cat "$out/no_display.log"))"
grep -q "Failed To Register The Window Class." "$out/no_display.log" ||
  fail "without a display: $(cat "$out/no_display.log")"
echo "no display: 'Failed To Register The Window Class.', exit status 1"

echo "PASS"
