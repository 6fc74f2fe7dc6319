# Shared by the window tests (sourced by bash scripts). Each test gets:
#   - its own X server on a display Xvfb picks itself (-displayfd), so tests running
#     at the same time, or a server left by someone else, never meet;
#   - its own copy of the program in a fresh temporary folder ($work) with bios/ and
#     screenshots/, so the settings file it reads and writes is the test's alone;
#   - an overall time limit of its own, so a hung step ends the test with a message
#     and its logs instead of being killed by CTest without them;
#   - waits on conditions (a window, a title, a file, a changed picture) with
#     generous limits in place of fixed sleeps.
# Pictures and logs go to OUTDIR (emptied first); $work is removed at exit.
#
#   gui_begin PROGRAM OUTDIR SECONDS [SCREEN]
#
# Environment knobs, for slow machines: GUI_POINTER_REST (seconds the pointer rests
# before a click, default 0.4), GUI_WAIT_SCALE (a whole number multiplying every wait
# limit and the overall one, default 1).

gui_rest=${GUI_POINTER_REST:-0.4}
gui_scale=${GUI_WAIT_SCALE:-1}
gui_splash='Brindlecast v[0-9.]+'
app_pid=
gui_xvfb_pid=
gui_watchdog_pid=
work=
gui_out=

gui_note() { echo "note: $*" >&2; }

gui_limit() { echo $(($1 * gui_scale)); }  # a wait limit in seconds, scaled

# For a failure report: the windows on the display, a picture of the whole screen
# (failure_screen.png) and the end of the program's and the X server's logs.
gui_dump_logs() {
  local f id
  if [ -n "${DISPLAY:-}" ] && [ -n "$gui_xvfb_pid" ] && kill -0 "$gui_xvfb_pid" 2>/dev/null; then
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      echo "  window $id: '$(gui_title "$id")' $(gui_geometry "$id") at $(gui_position "$id")"
    done
    import -window root "$gui_out/failure_screen.png" 2>/dev/null
  fi
  for f in "$gui_out/app.log" "$gui_out/xvfb.log"; do
    [ -s "$f" ] && tail -n 40 "$f" | sed "s|^|  $(basename "$f"): |"
  done
  return 0
}

gui_end() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  [ -n "$gui_xvfb_pid" ] && kill "$gui_xvfb_pid" 2>/dev/null && wait "$gui_xvfb_pid" 2>/dev/null
  [ -n "$gui_watchdog_pid" ] && kill "$gui_watchdog_pid" 2>/dev/null
  if [ -n "$work" ] && [ -d "$work" ]; then
    # Kept for a look afterwards: what the program wrote beside itself.
    [ -d "$work/screenshots" ] && cp -r "$work/screenshots" "$gui_out/" 2>/dev/null
    [ -f "$work/Brindlecast.ini" ] && cp "$work/Brindlecast.ini" "$gui_out/" 2>/dev/null
    rm -rf "$work"
  fi
  exit "$status"
}

gui_begin() {
  local program=$1 screen=${4:-1280x1024x24}
  gui_out=$2
  gui_seconds=$(gui_limit "$3")
  rm -rf "$gui_out"
  mkdir -p "$gui_out" || { echo "FAIL: cannot make $gui_out"; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-gui.XXXXXX") || { echo "FAIL: no temporary folder"; exit 1; }
  trap gui_end EXIT
  trap 'echo "FAIL: stopped by a signal"; gui_dump_logs; exit 1' INT HUP
  trap 'echo "FAIL: the test took longer than its limit of $gui_seconds s"; gui_dump_logs; exit 1' TERM
  mkdir -p "$work/screenshots" "$work/bios"
  cp "$program" "$work/brindlecast" || { echo "FAIL: cannot copy $program"; exit 1; }

  # The server writes its display number to fd 3 once it accepts connections; it is
  # not reset when its last client goes (between two runs of the program).
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$gui_out/xvfb.log" 2>&1 </dev/null &
  gui_xvfb_pid=$!
  gui_wait "$(gui_limit 30)" gui_display_written || { echo "FAIL: Xvfb did not start"; gui_dump_logs; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  gui_wait "$(gui_limit 30)" xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { echo "FAIL: no connection to Xvfb on $DISPLAY"; gui_dump_logs; exit 1; }

  # The overall limit: TERM makes the script report and clean up; killing the X server
  # a little later frees any X client the script may be blocked in.
  (
    trap - TERM
    sleep "$gui_seconds"
    kill -TERM $$
    sleep 5
    kill "$gui_xvfb_pid"
  ) >/dev/null 2>&1 </dev/null &
  gui_watchdog_pid=$!

  # The program's environment: Mesa's software renderer with few threads (the machine
  # is shared with other tests), no sound device unless a test asks for one.
  export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 SDL_VIDEODRIVER=x11
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

gui_display_written() { grep -q '^[0-9]' "$work/display" 2>/dev/null; }

# gui_wait SECONDS COMMAND...: true as soon as COMMAND is; false after SECONDS.
gui_wait() {
  local end=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}

gui_app_alive() { [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; }

# gui_app_start [ARG...]: the copy in $work, started there; its output goes to app.log.
gui_app_start() {
  echo "--- brindlecast $*" >>"$gui_out/app.log"
  (cd "$work" && exec ./brindlecast "$@") >>"$gui_out/app.log" 2>&1 </dev/null &
  app_pid=$!
}

# gui_app_quit MAIN: Ctrl+E on the main window; sets gui_app_status to the exit status
# (or fails when the program does not end).
gui_app_quit() {
  gui_app_status=
  gui_key "$1" ctrl+e || gui_note "the main window did not take the focus for Ctrl+E"
  if ! gui_wait "$(gui_limit 30)" gui_app_gone; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
    return 1
  fi
  wait "$app_pid"
  gui_app_status=$?
  app_pid=
  return 0
}
gui_app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }

# --- Windows ------------------------------------------------------------------------
# Every window on the test's display is the program's. Titles are matched whole, as
# extended regular expressions.

gui_window() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1 | grep .; }
gui_count_windows() { xdotool search --name "^$1\$" 2>/dev/null | wc -l; }

# gui_wait_window TITLE [SECONDS]: prints the window's id.
gui_wait_window() {
  local id end=$((SECONDS + $(gui_limit "${2:-30}")))
  while :; do
    id=$(gui_window "$1") && { echo "$id"; return 0; }
    if [ -n "$app_pid" ] && ! gui_app_alive; then
      gui_note "the program ended while waiting for the window \"$1\""
      return 1
    fi
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}

gui_no_window() { ! gui_window "$1" >/dev/null; }
gui_wait_gone() { gui_wait "$(gui_limit "${2:-30}")" gui_no_window "$1"; }

# The main window: titled "Brindlecast", or with the frame rate once a game runs.
gui_main_window() { gui_window 'Brindlecast(: .*)?'; }
gui_title() { xdotool getwindowname "$1" 2>/dev/null; }
gui_fps() { gui_title "$1" | sed -n 's/^Brindlecast: \([0-9][0-9]*\) fps.*/\1/p'; }
gui_fps_shown() { local f; f=$(gui_fps "$1"); [ -n "$f" ] && [ "$f" -gt 0 ]; }
# The rate a running game must show: 60 frames a second, give or take the odd frame a
# one-second count gains or loses.
gui_fps_near_60() { local f; f=$(gui_fps "$1"); [ -n "$f" ] && [ "$f" -ge 55 ] && [ "$f" -le 65 ]; }

# gui_wait_running [SECONDS]: prints the main window's id once its title shows that a
# game runs at its speed (a frame rate near 60). The splash screen is open by then if
# it ever is.
gui_wait_running() {
  local main end=$((SECONDS + $(gui_limit "${1:-60}")))
  while :; do
    main=$(gui_main_window) && gui_fps_near_60 "$main" && { echo "$main"; return 0; }
    if ! gui_app_alive; then
      gui_note "the program ended before its game ran"
      return 1
    fi
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# gui_start_game ROM [SECONDS]: starts the program and waits for its game to run;
# sets main to the main window's id. A start that could not reach the X server (the
# program ends at once: "Failed To Register The Window Class.") is tried once more:
# that is the machine's trouble, not the program's, and it has been seen on a busy one.
gui_start_game() {
  local try had_ini=0
  main=
  [ -e "$work/Brindlecast.ini" ] && had_ini=1
  for try in 1 2; do
    gui_app_start "$1"
    main=$(gui_wait_running "${2:-60}") && return 0
    gui_app_alive && return 1
    wait "$app_pid" 2>/dev/null
    app_pid=
    tail -n 5 "$gui_out/app.log" | grep -q "Failed To Register The Window Class" || return 1
    gui_note "the program could not open its window on $DISPLAY (try $try)"
    [ "$had_ini" = 1 ] || rm -f "$work/Brindlecast.ini"  # written at its exit
  done
  return 1
}

gui_wait_splash_gone() { gui_wait_gone "$gui_splash" "${1:-60}"; }

gui_geometry() {  # WxH
  xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p'
}
gui_position() {  # X Y of the window's top left corner on the screen
  xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^X=//p;s/^Y=//p' | tr '\n' ' '
}
gui_geometry_is() { [[ "$(gui_geometry "$1")" == $2 ]]; }  # SIZE may be a pattern: 320x*

# gui_focus WINDOW: gives it the keyboard focus and waits until the server reports it.
gui_focus() {
  xdotool windowfocus "$1" 2>/dev/null
  gui_wait "$(gui_limit 10)" gui_has_focus "$1" || return 1
  sleep 0.2  # the program sees the focus event before the keys that follow
}
gui_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# gui_key WINDOW KEY...: focuses the window, then presses the keys.
gui_key() {
  local window=$1
  shift
  gui_focus "$window" || return 1
  xdotool key "$@"
}

# --- Pointer --------------------------------------------------------------------------
# Dear ImGui takes a press where the pointer was when its frame began, and lays out a
# popup only a frame after opening it: a click in the same instant the pointer jumps
# is lost. So the pointer moves, the server is asked until it is there, and it rests
# for a few frames before the button goes down, as a hand gives it. Where a click's
# effect can be seen, the callers check it and click again when it is missing.

gui_pointer_at() { [ "$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^X=//p;s/^Y=//p' | tr '\n' ' ')" = "$1 $2 " ]; }

gui_point() {  # X Y on the screen
  xdotool mousemove "$1" "$2"
  gui_wait "$(gui_limit 10)" gui_pointer_at "$1" "$2" || gui_note "the pointer did not reach $1,$2"
  sleep "$gui_rest"
}

gui_click_at() {  # X Y on the screen
  gui_point "$1" "$2"
  xdotool click 1
}

# A window manager gives a window the keyboard focus when it is clicked; this display
# has none, so the click does. (With the focus on another of the program's windows, a
# menu click was now and then lost under load: the menu stayed open on the item.)
gui_click() {  # WINDOW X Y inside it
  local pos
  gui_has_focus "$1" || gui_focus "$1" || gui_note "window $1 did not take the focus"
  pos=$(gui_position "$1")
  set -- "$1" "$2" "$3" $pos
  [ -n "${5:-}" ] || { gui_note "window $1 is gone"; return 1; }
  gui_click_at $(($4 + $2)) $(($5 + $3))
}

# gui_menu MAIN MENU-X MENU-Y ITEM-X ITEM-Y TITLE: opens a window from the main
# window's menu bar and prints its id. A try whose window does not appear is undone by
# a click on the game picture (which closes an open menu) before the next one.
gui_menu() {
  local main=$1 id attempt size shot
  for attempt in 1 2 3; do
    gui_click "$main" "$2" "$3" || return 1
    sleep "$gui_rest"  # the menu is laid out a frame after it opens
    gui_click "$main" "$4" "$5" || return 1
    id=$(gui_wait_window "$6" 10) && { echo "$id"; return 0; }
    shot="$gui_out/missed_${6//[^A-Za-z]/_}_$attempt.png"
    gui_shoot "$main" "$shot"
    gui_note "\"$6\" did not open on try $attempt (the main window then: $(basename "$shot"))"
    size=$(gui_geometry "$main")
    gui_click "$main" $((${size%x*} / 2)) $((${size#*x} - 8)) || return 1
    sleep "$gui_rest"
  done
  return 1
}

# --- Pictures -----------------------------------------------------------------------

# gui_shoot WINDOW FILE: a picture of the window (tried again while it is being mapped).
gui_shoot() {
  local try
  for try in 1 2 3 4 5; do
    import -window "$1" "$2" 2>/dev/null && [ -s "$2" ] && return 0
    sleep 0.5
  done
  gui_note "no picture of window $1"
  return 1
}

gui_same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }

# gui_shoot_settled WINDOW FILE: a picture once two in a row are the same (the
# window has finished redrawing); the last one after the time limit.
gui_shoot_settled() {
  local end=$((SECONDS + $(gui_limit 15)))
  gui_shoot "$1" "$2" || return 1
  while :; do
    sleep 0.3
    gui_shoot "$1" "$2.next.png" || return 1
    if gui_same_picture "$2" "$2.next.png" || [ "$SECONDS" -ge "$end" ]; then
      rm -f "$2.next.png"
      return 0
    fi
    mv "$2.next.png" "$2"
  done
}

# gui_wait_changed WINDOW BEFORE AFTER [SECONDS]: true once the window no longer
# looks like BEFORE; AFTER holds the new picture.
gui_wait_changed() {
  local end=$((SECONDS + $(gui_limit "${4:-10}")))
  while :; do
    gui_shoot "$1" "$3" && ! gui_same_picture "$2" "$3" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# gui_click_changes WINDOW X Y BEFORE AFTER: clicks inside the window until its
# picture changes (a checkbox ticked, a tab switched); false after three tries.
gui_click_changes() {
  local pos attempt
  pos=$(gui_position "$1")
  set -- "$@" $pos
  [ -n "${7:-}" ] || { gui_note "window $1 is gone"; return 1; }
  gui_has_focus "$1" || gui_focus "$1" || gui_note "window $1 did not take the focus"
  for attempt in 1 2 3; do
    gui_point $(($6 + $2)) $(($7 + $3))
    gui_shoot_settled "$1" "$4" || return 1  # with the pointer's hover highlight
    xdotool click 1
    gui_wait_changed "$1" "$4" "$5" 10 && return 0
    gui_note "a click at $2,$3 in window $1 changed nothing on try $attempt"
  done
  return 1
}

gui_colours() { convert "$1" -format %k info: 2>/dev/null || echo 0; }
