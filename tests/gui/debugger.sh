#!/bin/sh
# The debugger windows in the desktop program, under an X server (xvfb-run): each one
# opened from the Debug menu (the disassembler also with F11) shows content at its
# size, opens once, steps with F7, and closes with the ROM when auto_close_debugger
# is set. Screenshots of every window are left in OUTDIR.
#   debugger.sh BRINDLECAST OUTDIR GB_ROM GBA_ROM SGB_ROM
set -u
program=$1 out=$2 gb_rom=$3 gba_rom=$4 sgb_rom=$5
mkdir -p "$out/app"
rm -f "$out"/*.png
# A copy of the program with its own settings file, so the build's is left alone.
cp "$program" "$out/app/brindlecast"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Debug menu of the main window at (X, Y): the menu title, then item rows.
debug_menu_x=129
debug_menu_y=9
item_x=150

wait_window() {  # NAME: prints the id of the program's window with that exact title
  for _ in $(seq 1 50); do
    id=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

count_windows() {  # NAME
  xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | wc -l
}

start() {  # ROM INI-TEXT
  printf '%b' "$2" > "$out/app/Brindlecast.ini"
  SDL_AUDIODRIVER=dummy "$out/app/brindlecast" "$1" >"$out/program.log" 2>&1 &
  pid=$!
  main=$(wait_window 'Brindlecast.*') || { fail "no main window"; return 1; }
  sleep 5  # the splash screen goes after four seconds
  eval "$(xdotool getwindowgeometry --shell "$main")"
  main_x=$X main_y=$Y
}

stop() {
  xdotool windowfocus --sync "$main" key ctrl+e 2>/dev/null
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not quit"
    kill "$pid"
  fi
  wait "$pid" 2>/dev/null
}

# The pointer rests before the click: Dear ImGui takes a press where the pointer was
# at the frame before, as a real hand gives it.
click_at() {  # X Y
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
}

menu_open() {  # ITEM-ROW-Y
  click_at $((main_x + debug_menu_x)) $((main_y + debug_menu_y))
  sleep 0.6
  click_at $((main_x + item_x)) $((main_y + $1))
  sleep 1.2
}

# Screenshot of a window, with its size and the number of colours in it checked.
shoot() {  # ID FILE WIDTH HEIGHT MIN-COLOURS
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$WIDTH" = "$3" ] && [ "$HEIGHT" = "$4" ] || fail "$2: size ${WIDTH}x$HEIGHT, expected $3x$4"
  # Moved to the top left corner so nothing covers it.
  xdotool windowmove "$1" 0 0
  sleep 0.8
  import -window "$1" "$out/$2"
  colours=$(convert "$out/$2" -format %k info: 2>/dev/null || echo 0)
  [ "$colours" -ge "$5" ] || fail "$2: only $colours colours"
  xdotool windowmove "$1" 900 20
}

# Item rows below the main window's top edge: Disassembler, Memory Viewer, I/O Viewer,
# Tile Viewer, Map Viewer, Sprite Viewer, Palette Viewer, SGB Viewer.
row_disasm=34 row_memory=53 row_io=72 row_tiles=95 row_map=114 row_sprites=133 row_palette=152 row_sgb=175

open_and_shoot() {  # ROW TITLE FILE WIDTH HEIGHT MIN-COLOURS
  menu_open "$1"
  id=$(wait_window "$2") || { fail "$3: no window \"$2\""; return; }
  shoot "$id" "$3" "$4" "$5" "$6"
}

# ---- GB: every GB window; F11, F7 and one instance each -----------------------------
start "$gb_rom" 'hardware_type=GB\r\n' || exit 1
xdotool windowfocus --sync "$main" key F11
sleep 1.2
disasm=$(wait_window Disassembly) || fail "F11 opened no disassembler"
if [ -n "${disasm:-}" ]; then
  shoot "$disasm" gb_disassembly.png 350 500 20
  xdotool windowfocus --sync "$disasm"
  sleep 0.8
  import -window "$disasm" "$out/gb_step_before.png"
  xdotool key F7
  sleep 0.8
  import -window "$disasm" "$out/gb_step_after.png"
  difference=$(compare -metric AE "$out/gb_step_before.png" "$out/gb_step_after.png" null: 2>&1)
  [ "${difference%% *}" != "0" ] || fail "F7 changed nothing in the disassembly"
fi
open_and_shoot $row_memory "Memory Viewer" gb_memory.png 650 315 20
open_and_shoot $row_io "I/O Viewer" gb_io.png 565 398 20
open_and_shoot $row_tiles "Tile Viewer" gb_tiles.png 407 234 20
open_and_shoot $row_map "Map Viewer" gb_map.png 427 298 20
open_and_shoot $row_sprites "Sprite Viewer" gb_sprites.png 305 175 20
open_and_shoot $row_palette "Palette Viewer" gb_palette.png 218 270 20
menu_open $row_disasm
menu_open $row_io
[ "$(count_windows Disassembly)" = 1 ] || fail "a second Disassembly window opened"
[ "$(count_windows 'I/O Viewer')" = 1 ] || fail "a second I/O Viewer opened"
stop

# ---- GBA: every GBA window ------------------------------------------------------------
start "$gba_rom" '' || exit 1
open_and_shoot $row_disasm Disassembly gba_disassembly.png 600 500 20
open_and_shoot $row_memory "Memory Viewer" gba_memory.png 610 315 20
open_and_shoot $row_io "I/O Viewer" gba_io.png 500 360 20
# The other tabs of the I/O viewer (their labels' centres along the top).
if [ -n "${id:-}" ]; then
  xdotool windowmove "$id" 0 0
  sleep 0.5
  for tab in "110 backgrounds" "180 dma" "232 timers" "288 sound" "340 other"; do
    click_at "${tab%% *}" 14
    sleep 0.8
    import -window "$id" "$out/gba_io_${tab#* }.png"
  done
  xdotool windowmove "$id" 900 20
fi
open_and_shoot $row_tiles "Tile Viewer" gba_tiles.png 467 298 20
open_and_shoot $row_map "Map Viewer" gba_map.png 482 313 20
open_and_shoot $row_sprites "Sprite Viewer" gba_sprites.png 305 255 20
open_and_shoot $row_palette "Palette Viewer" gba_palette.png 375 270 20
stop

# ---- SGB: the SGB viewer, and every window closing with the ROM ------------------------
start "$sgb_rom" 'hardware_type=SGB\r\nauto_close_debugger=true\r\n' || exit 1
open_and_shoot $row_sgb "SGB Viewer" sgb_viewer.png 670 540 20
menu_open $row_palette
wait_window "Palette Viewer" >/dev/null || fail "no SGB-mode palette viewer"
xdotool windowfocus --sync "$main" key ctrl+c
sleep 1.5
[ "$(count_windows 'SGB Viewer')" = 0 ] || fail "the SGB viewer stayed open after the ROM closed"
[ "$(count_windows 'Palette Viewer')" = 0 ] || fail "the palette viewer stayed open after the ROM closed"
stop

[ "$failures" -eq 0 ] || exit 1
echo "all debugger windows showed content"
