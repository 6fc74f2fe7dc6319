#!/usr/bin/env bash
# Save states, their message and rewind in the real program, under Xvfb, driven by
# xdotool, on an animated GBA program (its picture changes every frame):
#   - Ctrl+3 writes the slot beside the ROM and "State 3 saved" shows over the picture
#     for a moment (the window looks as before once it is gone);
#   - Alt+3 brings the saved picture back; State > Load State > Slot 3 too;
#     Ctrl+U undoes the load;
#   - State > Save State > Slot 5 from the menu writes that slot;
#   - held Backspace runs the game back to the start of its history: the picture is
#     then exactly the one of four frames after the state that began it (the headless
#     runner from the same state file says which);
#   - F12 shows "Screenshot saved: ...";
#   - N steps one frame while paused;
#   - State > Fast Forward Speed > 4x, and rewind on, are kept in Brindlecast.cfg.
# Pictures of the window are left in OUTDIR.
#   states_test.sh BRINDLECAST HEADLESS ROM OUTDIR
set -u
bin=$1
headless=$2
rom_source=$(realpath "$3")
out=$4
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

gui_begin "$bin" "$out" 420
# The game beside the program, so its slots are written there; every frame drawn (no
# automatic frame skip), so a restored picture is the frame of its moment.
cp "$rom_source" "$work/game.gba"
rom="$work/game.gba"
printf '[General]\r\nframeskip=0\r\n' >"$work/Brindlecast.ini"

slot_written() { [ -s "$work/game.ss$1" ]; }
settled() { gui_shoot_settled "$main" "$1"; }
# The bottom left corner, where the message is drawn.
corner() { convert "$1" -gravity southwest -crop 200x40+0+0 +repage "$2"; }
differs() { ! gui_same_picture "$1" "$2"; }
# The window looks like FILE (again), within SECONDS.
looks_like() {  # FILE SECONDS NAME
  local end=$((SECONDS + $(gui_limit "$2")))
  while :; do
    gui_shoot "$main" "$out/$3.png" && gui_same_picture "$1" "$out/$3.png" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.3
  done
}
# A click on the picture's bottom right corner closes whatever menu is open.
close_menus() {
  local size
  size=$(gui_geometry "$main")
  gui_click "$main" $((${size%x*} - 8)) $((${size#*x} - 8))
  sleep "$gui_rest"
}
# State > SUBMENU (at y) > the row at y: the State menu is the bar's third.
state_menu() {  # SUBMENU-Y ROW-X ROW-Y
  gui_click "$main" 129 9 || return 1
  sleep "$gui_rest"
  gui_click "$main" 150 "$1" || return 1
  sleep "$gui_rest"
  [ -n "${2:-}" ] && { gui_click "$main" "$2" "$3" || return 1; }
  return 0
}
screenshot_written() { [ -s "$work/screenshots/$1" ]; }

gui_start_game "$rom" || fail "the game did not start (title '$(gui_title "$(gui_main_window)")')"
gui_wait_splash_gone || fail "the splash screen did not close"
echo "window: $(gui_geometry "$main")"

# --- Paused, Ctrl+3 saves slot 3 and says so for a moment ---------------------------
gui_key "$main" ctrl+p || fail "no focus for Ctrl+P"
sleep 0.5
settled "$out/paused.png" || fail "no picture of the paused game"
xdotool key ctrl+3
gui_wait 10 slot_written 3 || fail "Ctrl+3 wrote no game.ss3 beside the ROM"
gui_wait_changed "$main" "$out/paused.png" "$out/saved_message.png" 5 || fail "no message after Ctrl+3"
corner "$out/paused.png" "$out/corner_before.png"
corner "$out/saved_message.png" "$out/corner_message.png"
differs "$out/corner_before.png" "$out/corner_message.png" || fail "the message is not in the bottom left corner"
looks_like "$out/paused.png" 10 message_gone || fail "the message did not go after a moment"
echo "Ctrl+3: game.ss3 written beside the ROM, the message shown, then gone"

# --- The game moves on; Alt+3 brings the saved moment back, Ctrl+U undoes that ------
xdotool key ctrl+p
sleep 1.5
xdotool key ctrl+p
sleep 0.5
settled "$out/moved.png" || fail "no picture after running on"
differs "$out/paused.png" "$out/moved.png" || fail "the game did not move on"
xdotool key alt+3
looks_like "$out/paused.png" 10 loaded || fail "Alt+3 did not bring the saved picture back"
echo "Alt+3: the saved moment is back"
xdotool key ctrl+u
looks_like "$out/moved.png" 10 undone || fail "Ctrl+U did not undo the load"
echo "Ctrl+U: the load undone"

# --- The same through the menu: State > Load State > Slot 3, State > Save State > Slot 5
state_menu 52 250 90 || fail "the State menu did not take the clicks"
looks_like "$out/paused.png" 10 menu_loaded || {
  gui_shoot "$main" "$out/menu_load_missed.png"
  fail "State > Load State > Slot 3 did not bring the saved picture back"
}
echo "State > Load State > Slot 3: the saved moment is back"
state_menu 31 250 154 || fail "the State menu did not take the clicks"
gui_wait 10 slot_written 5 || { gui_shoot "$main" "$out/menu_save_missed.png"; fail "State > Save State > Slot 5 wrote no game.ss5"; }
close_menus
echo "State > Save State > Slot 5: game.ss5 written"

# --- Rewind: held Backspace goes back to the start of the history ---------------------
# The last load (slot 3) began the history: its oldest snapshot is the fourth frame
# after the state. Held long past that, the picture stops there.
cp "$work/game.ss3" "$out/game.ss3"
"$headless" "$rom" --load-state "$work/game.ss3" --frames 4 --png "$out/expected_rewound.png" --quiet ||
  fail "the headless runner could not run the state"
xdotool key alt+3
sleep 0.5
xdotool key ctrl+p  # runs again
sleep 2
gui_shoot "$main" "$out/before_rewind.png"
xdotool keydown BackSpace
sleep 1
gui_shoot "$main" "$out/rewinding.png"
# Held until the picture stands still: the history is used up.
rewound_to_start() {
  gui_shoot "$main" "$out/rewind_a.png" && sleep 1 && gui_shoot "$main" "$out/rewind_b.png" &&
    gui_same_picture "$out/rewind_a.png" "$out/rewind_b.png"
}
gui_wait 60 rewound_to_start || { xdotool keyup BackSpace; fail "held Backspace, the picture never stood still"; }
xdotool key ctrl+p  # paused with the key still down: the picture stays
xdotool keyup BackSpace
sleep 0.5
settled "$out/rewound.png"
xdotool key F12
gui_wait 10 screenshot_written gba_screenshot0.png || fail "F12 wrote no screenshot"
compare -metric AE "$work/screenshots/gba_screenshot0.png" "$out/expected_rewound.png" null: 2>/dev/null ||
  fail "after rewinding, the picture is not the one four frames after the state (screenshots/gba_screenshot0.png)"
echo "Backspace: rewound to the fourth frame after the loaded state"
gui_wait_changed "$main" "$out/rewound.png" "$out/screenshot_message.png" 5 || fail "no message after F12"
corner "$out/rewound.png" "$out/corner_rewound.png"
corner "$out/screenshot_message.png" "$out/corner_screenshot.png"
differs "$out/corner_rewound.png" "$out/corner_screenshot.png" || fail "the F12 message is not in the bottom left corner"
looks_like "$out/rewound.png" 10 screenshot_message_gone || fail "the F12 message did not go"
echo "F12: the screenshot message shown, then gone"

# --- Frame advance: N steps one frame while paused -------------------------------------
xdotool key n
gui_wait_changed "$main" "$out/rewound.png" "$out/advanced.png" 5 || fail "N did not step a frame"
settled "$out/advanced.png"
sleep 1
gui_shoot "$main" "$out/still.png"
gui_same_picture "$out/advanced.png" "$out/still.png" || fail "after N the game did not stay paused"
echo "N: one frame on, still paused"

# --- State > Fast Forward Speed > 4x is kept in the second settings file --------------
speed_kept() { grep -q '^fast_forward_speed=4' "$work/Brindlecast.cfg" 2>/dev/null; }
state_menu 133 390 171 || fail "the State menu did not take the clicks"
gui_wait 10 speed_kept || { gui_shoot "$main" "$out/speed_missed.png"; fail "State > Fast Forward Speed > 4x was not kept"; }
echo "Fast Forward Speed 4x: kept in Brindlecast.cfg"

gui_app_quit "$main" || fail "Ctrl+E did not end the program"
[ "$gui_app_status" = 0 ] || fail "the program ended with status $gui_app_status"
grep -q '^rewind=true' "$work/Brindlecast.cfg" && speed_kept ||
  fail "Brindlecast.cfg does not keep the rewind and fast-forward settings"
echo "PASS"
