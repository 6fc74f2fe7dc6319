#!/usr/bin/env bash
# A player's comforts for real, under Xvfb: a game controller plugged in while the game
# runs presses A and the game sees it (our joypad program turns the screen dark), and
# unplugging it stops nothing; Alt+F and F10 open the File menu; the Configuration
# window closes with Escape (nothing applied), Cancel, OK and Enter (applied); a key
# bound in the Controls window works after a restart; Recent ROMs lists the game after
# a restart and loads it; Alt+Enter goes fullscreen with the picture a whole multiple
# of the game screen, and is remembered; a .zip and a .7z ROM load; a damaged archive
# shows its message. Pictures of each step are left in OUTDIR.
#   player.sh BRINDLECAST JOYPAD_ROM OUTDIR TEST_INPUT_SO MAKE_ARCHIVE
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
# In a folder of its own: the Load dialog must start there, not where the program runs.
mkdir -p "$work/roms"
cp "$rom_src" "$work/roms/joypad.gb"
rom="$work/roms/joypad.gb"
cfg="$work/Brindlecast.cfg"
ini="$work/Brindlecast.ini"
export BRINDLECAST_TEST_INPUT="$work/input.txt" LD_PRELOAD="$pad_so"
pad() { printf '%s\n%s\n' "$1" "${2:-}" >"$BRINDLECAST_TEST_INPUT"; }
drop_count=0
drop() { drop_count=$((drop_count + 1)); printf 'unplugged\n\ndrop %d %s\n' "$drop_count" "$1" >"$BRINDLECAST_TEST_INPUT"; }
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
# A window lies wholly on the screen.
on_screen() {
  local pos size screen
  pos=($(gui_position "$1"))
  size=$(gui_geometry "$1")
  screen=($(xdotool getdisplaygeometry))
  [ -n "${pos[1]:-}" ] && [ "${pos[0]}" -ge 0 ] && [ "${pos[1]}" -ge 0 ] &&
    [ $((pos[0] + ${size%x*})) -le "${screen[0]}" ] && [ $((pos[1] + ${size#*x})) -le "${screen[1]}" ]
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
grep -q "test input: controller attached as device 0 (game controller)" "$gui_out/app.log" ||
  fail "the virtual pad was not taken for a game controller"
gui_shoot "$main" "$out/pad_a_held.png"
pad plugged
gui_wait 10 screen_light "$main" || fail "releasing A on the controller did not reach the game"
# The right trigger is fast forward: the title's frame rate goes far above 60.
fps_fast() { local f; f=$(gui_fps "$main"); [ -n "$f" ] && [ "$f" -gt 100 ]; }
fps_normal() { local f; f=$(gui_fps "$main"); [ -n "$f" ] && [ "$f" -gt 0 ] && [ "$f" -le 70 ]; }
gui_wait 10 fps_normal || fail "with the controller at rest the game runs at $(gui_fps "$main") fps"
pad plugged +righttrigger
gui_wait 10 fps_fast || fail "the right trigger did not fast-forward (title '$(gui_title "$main")')"
echo "controller: right trigger fast-forwards ($(gui_title "$main"))"
pad plugged
gui_wait 10 fps_normal || fail "releasing the trigger left the game at $(gui_fps "$main") fps"
pad unplugged
sleep 1
gui_fps_shown "$main" || fail "unplugging the controller stopped the game: '$(gui_title "$main")'"
gui_key "$main" x
echo "controller: plugged in while running, A seen by the game, unplugged without a stop"

# --- Menus from the keyboard --------------------------------------------------------
# The File menu's first item, Load, shows under the bar at the left: that strip of the
# window then has more than the game's one colour.
file_menu_open() {
  gui_shoot "$main" "$work/menu.png" && [ "$(convert "$work/menu.png" -crop 60x14+8+27 -format '%k' info:)" -gt 1 ]
}
file_menu_open && fail "the File menu is open before any key"
gui_key "$main" alt+f
gui_wait 10 file_menu_open || fail "Alt+F did not open the File menu"
gui_shoot_settled "$main" "$out/alt_f_file_menu.png"
xdotool key Escape
gui_wait 10 eval '! file_menu_open' || fail "Escape did not close the menu"
xdotool key F10
gui_wait 10 file_menu_open || fail "F10 did not open the File menu"
gui_shoot_settled "$main" "$out/f10_file_menu.png"
xdotool key Escape
gui_wait 10 eval '! file_menu_open' || fail "Escape did not close the menu"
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
gui_click "$controls" 380 502
gui_wait_gone Controls 10 || fail "OK did not close the Controls window"
gui_wait 10 grep -q '^key_a=K$' "$cfg" || fail "the binding was not saved: $(grep key_a "$cfg")"
echo "controls: A bound to K and saved"
# B's key set to K as well: both cells show the conflict; Cancel keeps what was saved.
controls=$(gui_menu "$main" 70 8 80 99 Controls) || fail "Options > Controls opened no window"
gui_click_changes "$controls" 200 95 "$work/controls_before.png" "$work/controls_listening_b.png" ||
  fail "a click on B's key cell did nothing"
xdotool key k
sleep 0.5
gui_shoot_settled "$controls" "$out/controls_conflict.png"
# The conflict line under the table is red text: red pixels appear there.
red=$(convert "$out/controls_conflict.png" -crop 500x20+8+440 -fx 'r>0.8 && g<0.6 ? 1 : 0' -format '%[fx:mean>0]' info:)
[ "$red" = 1 ] || fail "the conflict of A and B on K is not shown (controls_conflict.png)"
gui_click "$controls" 465 502
gui_wait_gone Controls 10 || fail "Cancel did not close the Controls window"
grep -q '^key_b=Z$' "$cfg" || fail "Cancel changed the saved bindings: $(grep key_b "$cfg")"
echo "controls: a key bound twice shows the conflict; Cancel keeps the saved bindings"
# A controller button bound in the window: Y presses A.
pad plugged
controls=$(gui_menu "$main" 70 8 80 99 Controls) || fail "Options > Controls opened no window"
gui_click_changes "$controls" 325 72 "$work/controls_before.png" "$work/controls_listening_pad.png" ||
  fail "a click on A's pad cell did nothing"
pad plugged y
sleep 1
pad plugged
gui_shoot_settled "$controls" "$out/controls_pad_y.png"
gui_click "$controls" 380 502
gui_wait_gone Controls 10 || fail "OK did not close the Controls window"
gui_wait 10 grep -q '^pad_a=y$' "$cfg" || fail "the pad binding was not saved: $(grep pad_a "$cfg")"
gui_focus "$main"
pad plugged y
gui_wait 10 screen_dark "$main" || fail "Y on the controller does not press A after binding it"
pad unplugged
gui_wait 10 screen_light "$main" || fail "unplugging the controller left A held"
echo "controls: the controller's Y bound to A in the window presses A"

# --- Keep running while a tool window has the focus ---------------------------------
gui_key "$main" F1
readme=$(gui_wait_window Readme) || fail "F1 opened no Readme window"
gui_focus "$readme"
fps_zero() { [ "$(gui_fps "$main")" = 0 ]; }
gui_wait 10 fps_zero || fail "with the Readme focused the game did not stop (title '$(gui_title "$main")')"
python3 "$here/wm_close.py" "$readme"
gui_wait_gone Readme || fail "Readme did not close"
gui_focus "$main"
gui_click "$main" 70 8
sleep "$gui_rest"
gui_shoot_settled "$main" "$out/options_menu.png"
gui_click "$main" 80 156
gui_wait 10 grep -q '^run_in_background=true$' "$cfg" || fail "the option was not turned on"
gui_key "$main" F1
readme=$(gui_wait_window Readme) || fail "F1 opened no Readme window"
gui_focus "$readme"
sleep 2.5
gui_fps_shown "$main" || fail "with the option on the game stopped while the Readme had the focus"
python3 "$here/wm_close.py" "$readme"
gui_wait_gone Readme || fail "Readme did not close"
echo "keep running: the game stops with a tool window focused, and runs on with the option"

# --- A resized window: a whole multiple, or filled keeping the aspect ---------------
picture_box() {  # WINDOW FILE: prints W H of the picture below the menu bar
  local size
  gui_shoot_settled "$1" "$2" || return 1
  size=$(gui_geometry "$1")
  convert "$2" -crop "${size%x*}x$((${size#*x} - 30))+0+30" +repage -fuzz 5% -trim -format '%w %h' info:
}
xdotool windowsize "$main" 700 560
gui_wait 10 gui_geometry_is "$main" 700x560 || fail "the window did not take the size 700x560: $(gui_geometry "$main")"
set -- $(picture_box "$main" "$out/resized_whole_multiple.png")
[ "$1 $2" = "480 432" ] || fail "in a 700x560 window the picture is $1x$2, not 480x432 (3x)"
gui_click "$main" 70 8
sleep "$gui_rest"
gui_click "$main" 80 137
gui_wait 10 grep -q '^scale_mode=1$' "$cfg" || fail "Fill Window was not turned on"
set -- $(picture_box "$main" "$out/resized_fill_aspect.png")
# As high as the area (560 less the bar), as wide as the 10:9 aspect makes it.
[ "$1" -ge 590 ] && [ "$1" -le 610 ] && [ "$2" -ge 530 ] || fail "filled picture is $1x$2"
gui_click "$main" 70 8
sleep "$gui_rest"
gui_click "$main" 80 137
gui_wait 10 grep -q '^scale_mode=0$' "$cfg" || fail "Fill Window was not turned off"
echo "resized: 700x560 shows 480x432; filled keeping the aspect $1x$2"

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
# A tool window opened now would go right of the main window, off the screen: it is
# kept on it.
gui_key "$main" F1
readme=$(gui_wait_window Readme) || fail "F1 opened no Readme window in fullscreen"
on_screen "$readme" || fail "the Readme window is off the screen: $(gui_position "$readme") $(gui_geometry "$readme")"
gui_shoot_settled "$readme" "$out/readme_in_fullscreen.png"
python3 "$here/wm_close.py" "$readme"
gui_wait_gone Readme || fail "Readme did not close"
echo "fullscreen: $screen, picture $1x$2 ($(($1 / 160))x)"

# --- Restart: fullscreen again, Recent lists the game, K is A ------------------------
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
gui_app_start
main=$(gui_wait_window "Brindlecast" 60) || fail "no main window after the restart"
# No game: the window fits the GBA screen at the zoom, 480 wide.
gui_wait 10 gui_geometry_is "$main" "$screen" || fail "fullscreen not restored: $(gui_geometry "$main")"
gui_key "$main" alt+Return
gui_wait 10 gui_geometry_is "$main" "480x*" || fail "Alt+Enter did not leave fullscreen: $(gui_geometry "$main")"
grep -q "^recent0=$rom\$" "$cfg" || fail "the recent list does not hold the game: $(grep recent "$cfg")"
gui_wait_splash_gone
gui_shoot_settled "$main" "$work/before_recent.png"
gui_click "$main" 15 8
sleep "$gui_rest"
gui_click "$main" 60 53
# The submenu opens right of the File menu (which ends at x 236).
recent_open() {
  gui_shoot "$main" "$work/menu.png" && [ "$(convert "$work/menu.png" -crop 80x14+245+46 -format '%k' info:)" -gt 1 ]
}
gui_wait 10 recent_open || { gui_shoot "$main" "$out/recent_missing.png"; fail "Recent ROMs opened no submenu"; }
gui_shoot_settled "$main" "$out/recent_menu.png"
# The submenu opens right of the File menu; its first entry is the game.
gui_click "$main" 275 53
main=$(gui_wait_running 30) || fail "the Recent ROMs entry did not start the game"
echo "restart: fullscreen restored, Recent ROMs lists and loads $(basename "$rom")"
# The Load dialog starts in the game's folder, roms/ (its path field: load_dialog.png).
gui_key "$main" ctrl+l
dialog=$(gui_wait_window "Load ROM") || fail "Ctrl+L opened no Load dialog"
gui_shoot_settled "$dialog" "$out/load_dialog.png"
gui_key "$dialog" Escape
gui_wait_gone "Load ROM" 10 || fail "Escape did not close the Load dialog"
main=$(gui_wait_running 30) || fail "the game did not run on after the Load dialog"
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
# The bindable state keys: F5 saves slot 1 beside the ROM, F8 loads it.
gui_key "$main" F5
gui_wait 10 test -s "$work/roms/joypad.ss1" || fail "F5 wrote no roms/joypad.ss1"
xdotool key F8
sleep 1
gui_fps_shown "$main" || fail "the game stopped after F8 loaded slot 1 (title '$(gui_title "$main")')"
echo "state keys: F5 saved slot 1, F8 loaded it"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"

# --- Archives -----------------------------------------------------------------------
"$make_archive" "$work/zipped.zip" "$rom" "inner/joypad.gb" || fail "no .zip made"
"$make_archive" "$work/packed.7z" "$rom" "joypad.gb" || fail "no .7z made"
for archive in zipped.zip packed.7z; do
  gui_start_game "$work/$archive" || fail "$archive did not run"
  gui_wait_splash_gone  # it lies over the main window
  gui_focus "$main"
  screen_light "$main" || fail "$archive: the screen is not light with nothing held"
  gui_shoot "$main" "$out/archive_${archive/./_}.png"
  xdotool keydown k
  gui_wait 10 screen_dark "$main" || { xdotool keyup k; fail "$archive: the game does not see its keys"; }
  xdotool keyup k
  gui_wait 10 screen_light "$main" || fail "$archive: releasing K did not release A"
  gui_app_quit "$main" || fail "$archive: Ctrl+E did not end the program"
  echo "archive: $archive runs"
done
printf 'PK\003\004 this archive was cut short' >"$work/damaged.zip"
gui_app_start "$work/damaged.zip"
box=$(gui_wait_window 'Error' 60) || fail "a damaged archive showed no message"
gui_shoot_settled "$box" "$out/damaged_archive_message.png"
echo "archive: damaged.zip shows its message"
gui_key "$box" Return
gui_wait_gone Error 10 || fail "the message box did not close"

# --- Drag and drop: a ROM loads, a file of another kind says which are understood ----
main=$(gui_main_window) || fail "no main window after the message"
drop "$work/zipped.zip"
main=$(gui_wait_running 30) || fail "a dropped .zip did not start its game"
echo "drop: zipped.zip dropped on the window runs"
printf 'notes\n' >"$work/notes.txt"
drop "$work/notes.txt"
box=$(gui_wait_window 'Error' 30) || fail "a dropped .txt showed no message"
gui_shoot_settled "$box" "$out/unknown_ending_message.png"
gui_key "$box" Return
gui_wait_gone Error 10 || fail "the message box did not close"
echo "drop: notes.txt gets the message about the endings understood"
gui_app_quit "$(gui_main_window)" || fail "Ctrl+E did not end the program"

# --- SDL_GAMECONTROLLERCONFIG: a joystick SDL knows no mapping for -----------------
# Without a mapping the plain joystick is no game controller and does nothing; with
# one in SDL_GAMECONTROLLERCONFIG it is. Its button 2 is mapped to the pad's Y, which
# the Controls step bound to A.
plain_pressed_dark() {  # prints "dark" or "light" with the plain joystick's button 2 held
  pad plugged-plain x
  sleep 1.5
  if screen_dark "$main"; then echo dark; else echo light; fi
  pad unplugged
}
pad unplugged
gui_start_game "$rom" || fail "the game did not run"
gui_wait_splash_gone
gui_focus "$main"
[ "$(plain_pressed_dark)" = light ] || fail "a joystick without a mapping pressed A"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
guid=$(sed -n 's/^test input: controller guid \([0-9a-f]*\)$/\1/p' "$gui_out/app.log" | tail -n 1)
[ -n "$guid" ] || fail "no joystick GUID in the log"
export SDL_GAMECONTROLLERCONFIG="$guid,Mapped By The Test,a:b0,b:b1,x:b3,y:b2,back:b4,guide:b5,start:b6,"
gui_start_game "$rom" || fail "the game did not run with SDL_GAMECONTROLLERCONFIG set"
gui_wait_splash_gone
gui_focus "$main"
screen_light "$main" || fail "with SDL_GAMECONTROLLERCONFIG the screen is not light at rest"
[ "$(plain_pressed_dark)" = dark ] || fail "the joystick mapped by SDL_GAMECONTROLLERCONFIG did not press A"
grep -q "controller attached as device 0 (game controller)" <(tail -n 3 "$gui_out/app.log") ||
  fail "SDL did not take the mapped joystick for a game controller"
unset SDL_GAMECONTROLLERCONFIG
echo "controller: a joystick is a game controller through SDL_GAMECONTROLLERCONFIG ($guid)"

echo "PASS"
