#!/usr/bin/env bash
# Every path of the desktop program that writes (or must not write) a player's saves,
# with a battery cartridge and a clock cartridge of our own (tests/roms/savegame.s:
# each boot adds one to the count at 0x10 of its RAM; the clock one also sets a
# halted clock): Ctrl+E, File > Exit, File > Close, File > Close without saving,
# Cancel in the Load dialog (nothing written or closed), loading another ROM over a
# running game, and the window's close button. Also the
# game's whole picture, shot with F12, against the one the model draws from the
# program's own bytes, and the frame skip after two error boxes.
#   saves.sh BRINDLECAST SAVEGAME.gb SAVEGAME_RTC.gb MODEL.py OUTDIR
set -u
bin=$1
battery_rom=$(realpath "$2")
clock_rom=$(realpath "$3")
model=$(realpath "$4")
out=$5
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

gui_begin "$bin" "$out" 540
mkdir "$work/games"
cp "$battery_rom" "$work/games/battery.gb"
cp "$clock_rom" "$work/games/clock.gb"
start_time=$(date +%s)

# Positions in the main window of the File menu's items (the menu opens at 20,8).
menu_close=72
menu_close_no_save=91
menu_exit=198

sav() { echo "$work/games/$1.sav"; }
rtc() { echo "$work/games/$1.rtc"; }
boots() { [ -s "$(sav "$1")" ] && od -An -tu1 -j16 -N1 "$(sav "$1")" | tr -d ' '; }
boots_are() { [ "$(boots "$1")" = "$2" ]; }
fingerprint() { cat "$(sav "$1")" "$(rtc "$1")" 2>/dev/null | md5sum; }

# check_save GAME BOOTS WHAT: the save holds the game's signature and the boot count;
# the clock cartridge's clock file holds its halted clock and a time of this run.
check_save() {
  local file fields stamp
  file=$(sav "$1")
  [ -s "$file" ] || fail "$3: no $1.sav"
  [ "$(stat -c %s "$file")" = 8192 ] || fail "$3: $1.sav is $(stat -c %s "$file") bytes"
  [ "$(head -c 16 "$file")" = "BRINDLECAST SAVE" ] || fail "$3: $1.sav has no signature"
  [ "$(od -An -tu1 -j256 -N4 "$file" | tr -s ' ')" = " 0 1 2 3" ] || fail "$3: $1.sav lacks the bytes at 0x100"
  [ "$(boots "$1")" = "$2" ] || fail "$3: $1.sav counts $(boots "$1") boots, wanted $2"
  [ "$1" = clock ] || return 0
  file=$(rtc clock)
  [ "$(stat -c %s "$file" 2>/dev/null)" = 28 ] || fail "$3: no 28-byte clock.rtc"
  fields=$(od -An -td4 -w24 -N24 "$file" | tr -s ' ')
  [ "$fields" = " 21 42 7 259 0 1" ] || fail "$3: clock.rtc holds$fields"
  stamp=$(od -An -td4 -j24 -N4 "$file" | tr -d ' ')
  [ "$stamp" -ge "$start_time" ] || fail "$3: clock.rtc was written at $stamp, before the test began"
}

title_is() { [ "$(gui_title "$1")" = "$2" ]; }

# start GAME: the program running GAME, its window in $main, the splash screen gone.
start() {
  gui_start_game "$work/games/$1.gb" || fail "$1 did not start (title '$(gui_title "$(gui_main_window)")')"
  gui_wait_splash_gone || fail "the splash screen stayed"
}

menu_item() {  # Y of the File menu's item
  gui_click "$main" 20 8 || fail "no main window for the File menu"
  sleep "$gui_rest"
  gui_click "$main" 40 "$1" || fail "no main window for the menu item"
}

ended() {  # WHAT: the program ended by itself with status 0
  gui_wait "$(gui_limit 30)" gui_app_gone || fail "$1 did not end the program"
  wait "$app_pid"
  local status=$?
  app_pid=
  [ "$status" = 0 ] || fail "$1: exit status $status"
}

# One round of every path with FIRST as the game the paths start from and SECOND as
# the one loaded over it; N1 and N2 are their boot counts so far.
round() {
  local first=$1 second=$2 n1=$3 n2=$4 before
  start "$first"
  gui_app_quit "$main" || fail "Ctrl+E did not end the program"
  [ "$gui_app_status" = 0 ] || fail "Ctrl+E: exit status $gui_app_status"
  check_save "$first" $((n1 += 1)) "Ctrl+E with $first"

  start "$first"
  menu_item $menu_exit
  ended "File > Exit"
  check_save "$first" $((n1 += 1)) "File > Exit with $first"

  start "$first"
  menu_item $menu_close
  gui_wait 10 title_is "$main" Brindlecast || fail "File > Close left the title '$(gui_title "$main")'"
  check_save "$first" $((n1 += 1)) "File > Close with $first"
  before=$(fingerprint "$first")
  gui_app_quit "$main" || fail "Ctrl+E without a game did not end the program"
  [ "$(fingerprint "$first")" = "$before" ] || fail "Ctrl+E after Close wrote $first's save again"

  start "$first"
  before=$(fingerprint "$first")
  menu_item $menu_close_no_save
  gui_wait 10 title_is "$main" Brindlecast || fail "Close without saving left the title '$(gui_title "$main")'"
  gui_app_quit "$main" || fail "Ctrl+E after Close without saving did not end the program"
  [ "$(fingerprint "$first")" = "$before" ] || fail "Close without saving changed $first's save files"
  check_save "$first" $n1 "Close without saving with $first"

  start "$first"
  # The Load dialog's Cancel button (at 581,395 of the dialog) changes nothing: the game
  # runs on, and nothing is saved or closed.
  before=$(fingerprint "$first")
  gui_key "$main" ctrl+l || fail "the main window did not take the focus for Ctrl+L"
  dialog=$(gui_wait_window "Load ROM" 10) || fail "Ctrl+L opened no Load ROM window"
  gui_click "$dialog" 581 395
  gui_wait_gone "Load ROM" 10 || fail "Cancel did not close the Load ROM window"
  sleep 1.5  # the title's next one-second count, so it tells the state after Cancel
  main=$(gui_wait_running 10) || fail "$first did not run on after Cancel in the Load dialog"
  [ "$(fingerprint "$first")" = "$before" ] || fail "Cancel in the Load dialog wrote $first's save files"
  gui_key "$main" ctrl+l || fail "the main window did not take the focus for Ctrl+L"
  dialog=$(gui_wait_window "Load ROM" 10) || fail "Ctrl+L opened no Load ROM window"
  gui_focus "$dialog" || fail "the Load ROM window did not take the focus"
  xdotool type --delay 20 "$work/games/$second.gb"
  xdotool key Return
  gui_wait_gone "Load ROM" 10 || fail "the Load ROM window stayed"
  gui_wait 10 boots_are "$first" $((n1 += 1))
  check_save "$first" $n1 "loading $second over $first"
  main=$(gui_wait_running 30) || fail "$second did not run after the load"

  python3 "$here/wm_close.py" "$main"
  ended "the window's close button"
  check_save "$second" $((n2 += 1)) "the window's close button with $second"
  echo "$first: Ctrl+E, File > Exit, Close, Close without saving, Cancel, loading $second over it;" \
       "$second: the close button (boots now $n1 and $n2)"
}

# --- The picture, and the frame rate of a running game -------------------------------
start battery
echo "title: $(gui_title "$main")"
gui_key "$main" F12 || fail "the main window did not take the focus for F12"
gui_wait 10 test -s "$work/screenshots/gb_screenshot0.png" || fail "F12 wrote no gb_screenshot0.png"
python3 "$model" "$work/games/battery.gb" GBC "$out/expected_gbc.ppm" || fail "the model drew nothing"
cp "$work/screenshots/gb_screenshot0.png" "$out/screenshot_gbc.png"
differing=$(compare -metric AE "$out/expected_gbc.ppm" "$out/screenshot_gbc.png" null: 2>&1) ||
  fail "the F12 picture differs from the model's in $differing pixels"
echo "picture: the F12 screenshot is the model's picture"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
check_save battery 1 "the first run"
rm -f "$(sav battery)"

# --- The paths, from each cartridge ---------------------------------------------------
round battery clock 0 0
round clock battery 1 4

# --- Error boxes leave the automatic frame skip as it was ------------------------------
# F12 without a screenshots folder opens an error box; the title keeps counting while it
# is open, and after two of them the game runs on without a frame skip ("(N)"). The box
# is the program's own even where SDL could show one of its own (whose event loop would
# stop the title): here SDL would use the zenity found on the PATH, which only says
# that it was asked.
rm -rf "$work/screenshots"
mkdir "$work/path"
printf '#!/bin/sh\ntouch "%s"\nsleep 20\n' "$work/zenity_asked" >"$work/path/zenity"
chmod +x "$work/path/zenity"
saved_path=$PATH
export PATH="$work/path:$PATH"
start battery
PATH=$saved_path
for box in 1 2; do
  gui_key "$main" F12 || fail "the main window did not take the focus for F12"
  error=$(gui_wait_window Error 10) || fail "F12 without a screenshots folder showed no error box"
  gui_wait 10 title_is "$main" "Brindlecast: 0 fps - 0.00%" ||
    fail "the title did not count the seconds of the box: '$(gui_title "$main")'"
  gui_key "$error" Return || fail "the error box did not take the focus"
  gui_wait_gone Error 10 || fail "the error box stayed"
done
sleep 4  # the seconds after the boxes, when the skip used to rise
gui_wait 20 gui_fps_near_60 "$main" || fail "no rate near 60 after the boxes: '$(gui_title "$main")'"
case "$(gui_title "$main")" in
  *"fps ("*) fail "a frame skip after two error boxes: '$(gui_title "$main")'" ;;
esac
[ -e "$work/zenity_asked" ] && fail "an error box was left to SDL's own"
echo "error boxes: the title counted 0 fps while open, then '$(gui_title "$main")'"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
echo "PASS"
