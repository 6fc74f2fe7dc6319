#!/usr/bin/env bash
# A player's comforts for real, under Xvfb: a game controller plugged in while the game
# runs presses A and the game sees it (our joypad program turns the screen dark), and
# unplugging it stops nothing; Alt+F and F10 open the File menu; the Configuration
# window closes with Escape (nothing applied), Cancel, OK and Enter (applied); a key
# bound in the Controls window works after a restart; Recent ROMs lists the game after
# a restart and loads it; Alt+Enter goes fullscreen with the picture a whole multiple
# of the game screen, and is remembered; a .zip and a .7z ROM load; a damaged archive
# shows its message. Pictures of each step are left in OUTDIR.
#   player.sh BRINDLECAST JOYPAD_ROM OUTDIR VIRTUAL_PAD_SO MAKE_ARCHIVE
set -u
bin=$1
rom_src=$(realpath "$2")
out=$3
pad_so=$(realpath "$4")
make_archive=$(realpath "$5")
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

gui_begin "$bin" "$out" 360
cp "$rom_src" "$work/joypad.gb"
rom="$work/joypad.gb"
cfg="$work/Brindlecast.cfg"
ini="$work/Brindlecast.ini"
export BRINDLECAST_TEST_PAD="$work/pad.txt" LD_PRELOAD="$pad_so"
pad() { printf '%s\n%s\n' "$1" "${2:-}" >"$BRINDLECAST_TEST_PAD"; }
pad unplugged

# The colour of the game picture's middle: the window's picture below the menu bar.
centre_red() {  # WINDOW: prints the red value (0-255) of the pixel in the middle
  local size w h
  gui_shoot "$1" "$work/centre.png" || return 1
  size=$(gui_geometry "$1")
  w=${size%x*}
  h=${size#*x}
  convert "$work/centre.png" -crop "1x1+$((w / 2))+$((h / 2 + 10))" -depth 8 -format '%[fx:int(255*r)]' info:
}
screen_dark() { local r; r=$(centre_red "$1") && [ "$r" -lt 60 ]; }
screen_light() { local r; r=$(centre_red "$1") && [ "$r" -gt 150 ]; }

# --- A controller plugged in while the game runs presses A --------------------------
gui_start_game "$rom" || fail "the joypad program did not run"
gui_wait_splash_gone
gui_focus "$main" || fail "the main window did not take the focus"
screen_light "$main" || fail "with nothing held the screen is not light (red $(centre_red "$main"))"
pad plugged a
gui_wait 10 screen_dark "$main" || fail "A on the virtual controller did not reach the game"
grep -q "virtual pad: attached as device 0 (game controller)" "$gui_out/app.log" ||
  fail "the virtual pad was not taken for a game controller"
gui_shoot "$main" "$out/pad_a_held.png"
pad plugged
gui_wait 10 screen_light "$main" || fail "releasing A on the controller did not reach the game"
pad unplugged
sleep 1
gui_fps_shown "$main" || fail "unplugging the controller stopped the game: '$(gui_title "$main")'"
gui_key "$main" x
echo "controller: plugged in while running, A seen by the game, unplugged without a stop"

# --- Menus from the keyboard --------------------------------------------------------
gui_shoot_settled "$main" "$work/no_menu.png"
gui_key "$main" alt+f
gui_wait_changed "$main" "$work/no_menu.png" "$out/alt_f_file_menu.png" 10 || fail "Alt+F opened no menu"
# The File menu's first item, Load, shows under the bar at the left.
convert "$out/alt_f_file_menu.png" -crop 60x14+8+27 -format '%k' info: | grep -qv '^1$' ||
  fail "no menu items under File after Alt+F"
xdotool key Escape
gui_wait_changed "$main" "$out/alt_f_file_menu.png" "$work/closed.png" 10 || fail "Escape did not close the menu"
xdotool key F10
gui_wait_changed "$main" "$work/closed.png" "$out/f10_file_menu.png" 10 || fail "F10 opened no menu"
gui_same_picture "$out/alt_f_file_menu.png" "$out/f10_file_menu.png" || gui_note "F10 and Alt+F pictures differ slightly"
xdotool key Escape
sleep 0.5
echo "menus: Alt+F and F10 open File, Escape closes it"

# --- Configuration: Escape and Cancel apply nothing; OK and Enter apply ------------
open_config() {
  gui_focus "$main"
  config=$(gui_menu "$main" 70 8 80 34 Configuration) || fail "Options > Configuration opened no window"
  gui_shoot_settled "$config" "$out/configuration_$1.png"
}
open_config escape
gui_key "$config" Escape
gui_wait_gone Configuration 10 || fail "Escape did not close the Configuration window"
[ -e "$ini" ] && fail "Escape applied the settings (the ini file was written)"
open_config cancel
gui_click "$config" 325 347
gui_wait_gone Configuration 10 || fail "Cancel did not close the Configuration window"
[ -e "$ini" ] && fail "Cancel applied the settings"
open_config ok
gui_click "$config" 261 347
gui_wait_gone Configuration 10 || fail "OK did not close the Configuration window"
gui_wait 10 test -s "$ini" || fail "OK wrote no ini file"
rm -f "$ini"
open_config enter
gui_key "$config" Return
gui_wait_gone Configuration 10 || fail "Enter did not close the Configuration window"
gui_wait 10 test -s "$ini" || fail "Enter wrote no ini file"
[ "$(wc -l <"$ini")" = 22 ] || fail "the ini file is not its 22 lines"
echo "configuration: Escape and Cancel close without applying, OK and Enter apply"

# --- Controls: A bound to K ----------------------------------------------------------
gui_focus "$main"
controls=$(gui_menu "$main" 70 8 80 99 Controls) || fail "Options > Controls opened no window"
gui_shoot_settled "$controls" "$out/controls.png"
# The A row's key cell: first row under the header.
gui_click_changes "$controls" 200 72 "$work/controls_before.png" "$out/controls_listening.png" ||
  fail "a click on A's key cell did nothing"
xdotool key k
sleep 0.5
gui_shoot_settled "$controls" "$out/controls_a_is_k.png"
gui_click "$controls" 380 452
gui_wait_gone Controls 10 || fail "OK did not close the Controls window"
gui_wait 10 grep -q '^key_a=K$' "$cfg" || fail "the binding was not saved: $(grep key_a "$cfg")"
echo "controls: A bound to K and saved"

# --- Fullscreen: Alt+Enter, a whole multiple, remembered -----------------------------
screen=$(xdotool getdisplaygeometry | tr ' ' x)
gui_key "$main" alt+Return
gui_wait 10 gui_geometry_is "$main" "$screen" || fail "Alt+Enter: the window is $(gui_geometry "$main"), not $screen"
sleep 1
gui_shoot_settled "$main" "$out/fullscreen.png"
# The picture: the bounding box of what is not black below the menu bar.
box=$(convert "$out/fullscreen.png" -crop "${screen%x*}x$((${screen#*x} - 40))+0+40" +repage -fuzz 5% -trim \
  -format '%w %h' info:)
set -- $box
[ $(($1 % 160)) = 0 ] && [ $(($2 % 144)) = 0 ] && [ $(($1 / 160)) = $(($2 / 144)) ] ||
  fail "fullscreen picture is $1x$2, not a whole multiple of 160x144"
grep -q '^fullscreen=true$' "$cfg" || fail "fullscreen was not remembered"
echo "fullscreen: $screen, picture $1x$2 ($(($1 / 160))x)"

# --- Restart: fullscreen again, Recent lists the game, K is A ------------------------
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
gui_app_start
main=$(gui_wait_window 'Brindlecast' 60) || fail "no main window after the restart"
gui_wait 10 gui_geometry_is "$main" "$screen" || fail "fullscreen not restored: $(gui_geometry "$main")"
gui_key "$main" alt+Return
gui_wait 10 gui_geometry_is "$main" "320x*" || fail "Alt+Enter did not leave fullscreen: $(gui_geometry "$main")"
grep -q "^recent0=$rom\$" "$cfg" || fail "the recent list does not hold the game: $(grep recent "$cfg")"
gui_wait_splash_gone
gui_shoot_settled "$main" "$work/before_recent.png"
gui_click "$main" 15 8
sleep "$gui_rest"
gui_point 60 53
gui_wait_changed "$main" "$work/before_recent.png" "$out/recent_menu.png" 10
gui_shoot_settled "$main" "$out/recent_menu.png"
# The submenu opens right of the File menu; its first entry is the game.
gui_click "$main" 290 53
main=$(gui_wait_running 30) || fail "the Recent ROMs entry did not start the game"
echo "restart: fullscreen restored, Recent ROMs lists and loads $(basename "$rom")"
gui_focus "$main"
xdotool keydown k
gui_wait 10 screen_dark "$main" || { xdotool keyup k; fail "after the restart K does not press A"; }
gui_shoot "$main" "$out/k_is_a.png"
xdotool keyup k
gui_wait 10 screen_light "$main" || fail "releasing K did not release A"
xdotool keydown x
sleep 0.5
screen_light "$main" || { xdotool keyup x; fail "X still presses A after the rebinding"; }
xdotool keyup x
echo "binding: K presses A after the restart, X no longer does"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"

# --- Archives -----------------------------------------------------------------------
"$make_archive" "$work/zipped.zip" "$rom" "inner/joypad.gb" || fail "no .zip made"
"$make_archive" "$work/packed.7z" "$rom" "joypad.gb" || fail "no .7z made"
for archive in zipped.zip packed.7z; do
  gui_start_game "$work/$archive" || fail "$archive did not run"
  gui_focus "$main"
  xdotool keydown k
  gui_wait 10 screen_dark "$main" || { xdotool keyup k; fail "$archive: the game does not see its keys"; }
  xdotool keyup k
  gui_shoot "$main" "$out/archive_${archive/./_}.png"
  gui_app_quit "$main" || fail "$archive: Ctrl+E did not end the program"
  echo "archive: $archive runs"
done
printf 'PK\003\004 this archive was cut short' >"$work/damaged.zip"
gui_app_start "$work/damaged.zip"
box=$(gui_wait_window 'Error' 60) || fail "a damaged archive showed no message"
gui_shoot_settled "$box" "$out/damaged_archive_message.png"
grep -q "The archive damaged.zip is damaged" "$gui_out/app.log" ||
  gui_note "the message text is not in the log (the box shows it: damaged_archive_message.png)"
echo "archive: damaged.zip shows its message"

echo "PASS"
