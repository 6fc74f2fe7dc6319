#!/usr/bin/env bash
# The debugger windows in the desktop program, under Xvfb: each one opened from the
# Debug menu (the disassembler also with F11) shows content at its size, opens once,
# steps with F7, and closes with the ROM when auto_close_debugger is set. The GBA I/O
# viewer's tabs each change what it shows. The GB map and tile viewers show, pixel for
# pixel, what the model draws from our savegame program's bytes, on the GB and the GBC,
# and the palette viewer its GBC colours. Every other window (the GB ones on savegame,
# the GBA ones and each I/O tab on hello.gba, the SGB viewer on sgb_border) equals its
# reference picture in tests/gui/reference/, made once from a game standing still and
# looked at, outside the few values that change while it runs.
# Pictures of every window are left in OUTDIR.
#   debugger.sh BRINDLECAST OUTDIR GB_ROM GBA_ROM SGB_ROM SAVEGAME_ROM MODEL
set -u
program=$1 out=$2
# The program runs in a folder of its own.
gb_rom=$(realpath "$3") gba_rom=$(realpath "$4") sgb_rom=$(realpath "$5")
savegame_rom=$(realpath "$6") model=$(realpath "$7")
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
fatal() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

gui_begin "$program" "$out" 840 1600x1000x24

# The Debug menu of the main window: its title, then the item rows below the window's
# top edge: Disassembler, Memory Viewer, I/O Viewer, Tile Viewer, Map Viewer, Sprite
# Viewer, Palette Viewer, SGB Viewer.
debug_menu_x=175 debug_menu_y=9 item_x=196
row_disasm=34 row_memory=53 row_io=72 row_tiles=95 row_map=114 row_sprites=133 row_palette=152 row_sgb=175

start() {  # ROM INI-TEXT: sets main once the game runs and the splash screen has gone
  printf '%b' "$2" >"$work/Brindlecast.ini"
  gui_start_game "$1" || fatal "no running game in the main window for $(basename "$1")"
  gui_wait_splash_gone || fail "the splash screen stayed"
}

stop() {
  gui_app_quit "$main" || fail "the program did not quit"
}

# A menu item whose window is already open (it is raised, not opened again).
menu_click() {  # ITEM-ROW-Y
  gui_click "$main" $debug_menu_x $debug_menu_y
  sleep "$gui_rest"
  gui_click "$main" $item_x "$1"
  sleep 1
}

# A picture of a window, with its size and the number of colours in it checked.
shoot() {  # ID FILE WIDTH HEIGHT MIN-COLOURS
  local size colours
  size=$(gui_geometry "$1")
  [ "$size" = "$3x$4" ] || fail "$2: size $size, expected $3x$4"
  # Moved to the top left corner and raised, so nothing covers it.
  xdotool windowmove "$1" 0 0 windowraise "$1" 2>/dev/null
  gui_wait 10 position_is "$1" "0 0 " || fail "$2: the window did not move"
  park_pointer
  gui_shoot_settled "$1" "$out/$2" || { fail "$2: no picture"; return; }
  colours=$(gui_colours "$out/$2")
  [ "$colours" -ge "$5" ] || fail "$2: only $colours colours"
  xdotool windowmove "$1" 900 20 2>/dev/null
}
position_is() { [ "$(gui_position "$1")" = "$2" ]; }
# Off every window the pictures show, so no hover highlight differs between runs.
park_pointer() { xdotool mousemove 1590 990; gui_wait 10 gui_pointer_at 1590 990; }

# matches_reference PICTURE NAME [AREA...]: the picture equals tests/gui/reference/NAME.png
# (a picture of the window made once and looked at), pixel for pixel, outside the AREAs
# ("X0,Y0,X1,Y1", inclusive) that show live values (the line a frame is at, timers).
matches_reference() {
  local picture=$1 name=$2 reference="$here/reference/$2.png" area x0 y0 x1 y1 blank=() differing
  shift 2
  [ -f "$picture" ] || return 0  # its window failed already
  [ -f "$reference" ] || { fail "$name: no reference picture $reference (the window's is $picture)"; return; }
  for area in "$@"; do
    IFS=, read -r x0 y0 x1 y1 <<<"$area"
    blank+=(-draw "rectangle $x0,$y0 $x1,$y1")
  done
  convert "$picture" -fill black "${blank[@]}" "$out/blanked_$name.png"
  convert "$reference" -fill black "${blank[@]}" "$out/blanked_reference_$name.png"
  differing=$(compare -metric AE "$out/blanked_reference_$name.png" "$out/blanked_$name.png" \
    "$out/difference_$name.png" 2>&1) || fail "$name differs from its reference picture in $differing pixels"
}

open_and_shoot() {  # ROW TITLE FILE WIDTH HEIGHT MIN-COLOURS: sets id
  id=$(gui_menu "$main" $debug_menu_x $debug_menu_y $item_x "$1" "$2") ||
    { id=; fail "$3: no window \"$2\""; return; }
  shoot "$id" "$3" "$4" "$5" "$6"
}

# ---- GB: every GB window; F11, F7 and one instance each -----------------------------
start "$gb_rom" 'hardware_type=GB\r\n'
gui_key "$main" F11 || fail "the main window did not take the focus for F11"
if disasm=$(gui_wait_window Disassembly); then
  shoot "$disasm" gb_disassembly.png 350 500 20
  gui_focus "$disasm" || fail "the disassembler did not take the focus"
  gui_shoot_settled "$disasm" "$out/gb_step_before.png"
  xdotool key F7
  gui_wait_changed "$disasm" "$out/gb_step_before.png" "$out/gb_step_after.png" 10 ||
    fail "F7 changed nothing in the disassembly"
else
  fail "F11 opened no disassembler"
fi
open_and_shoot $row_memory "Memory Viewer" gb_memory.png 650 315 20
open_and_shoot $row_io "I/O Viewer" gb_io.png 565 398 20
open_and_shoot $row_tiles "Tile Viewer" gb_tiles.png 407 234 20
open_and_shoot $row_map "Map Viewer" gb_map.png 427 298 20
open_and_shoot $row_sprites "Sprite Viewer" gb_sprites.png 305 175 20
open_and_shoot $row_palette "Palette Viewer" gb_palette.png 218 270 20
menu_click $row_disasm
menu_click $row_io
[ "$(gui_count_windows Disassembly)" = 1 ] || fail "a second Disassembly window opened"
[ "$(gui_count_windows 'I/O Viewer')" = 1 ] || fail "a second I/O Viewer opened"
stop
echo "GB windows done ($failures failures so far)"

# ---- GB map and tile viewers against the model -----------------------------------------
# The map viewer's 256 x 256 picture lies at 6,6 of its window, the tile viewer's bank 0
# (128 x 192) at 6,24.
matches_model() {  # WINDOW-PICTURE CROP MODEL-MODE WHAT
  local differing
  python3 "$model" "$savegame_rom" "$3" "$out/model_$3.ppm" || { fail "$4: the model drew nothing"; return; }
  convert "$1" -crop "$2" +repage "$out/crop_$3.png"
  differing=$(compare -metric AE "$out/model_$3.ppm" "$out/crop_$3.png" null: 2>&1) ||
    fail "$4 differs from the model's picture in $differing pixels"
}
# The GB I/O viewer's live values: DIV, and the timer and DIV counts of the Clocks group.
gb_io_live="200,56,222,69 380,242,418,255 380,268,418,281"
mkdir -p "$work/savegame"
cp "$savegame_rom" "$work/savegame/savegame.gb"  # its save lands beside the copy
for hw in GB GBC; do
  start "$work/savegame/savegame.gb" "hardware_type=$hw\r\n"
  open_and_shoot $row_map "Map Viewer" "savegame_${hw}_map.png" 427 298 3
  [ -n "${id:-}" ] && matches_model "$out/savegame_${hw}_map.png" 256x256+6+6 "$([ $hw = GB ] && echo GB-MAP || echo GBC-MAP)" \
    "the $hw map viewer"
  open_and_shoot $row_tiles "Tile Viewer" "savegame_${hw}_tiles.png" 407 234 3
  [ -n "${id:-}" ] && matches_model "$out/savegame_${hw}_tiles.png" 128x192+6+24 TILES "the $hw tile viewer"
  if [ $hw = GB ]; then
    # The windows that show text, on a game standing still in a loop (done: jr done).
    open_and_shoot $row_disasm Disassembly savegame_GB_disassembly.png 350 500 20
    matches_reference "$out/savegame_GB_disassembly.png" savegame_GB_disassembly
    open_and_shoot $row_memory "Memory Viewer" savegame_GB_memory.png 650 315 20
    matches_reference "$out/savegame_GB_memory.png" savegame_GB_memory
    open_and_shoot $row_io "I/O Viewer" savegame_GB_io.png 565 398 20
    matches_reference "$out/savegame_GB_io.png" savegame_GB_io $gb_io_live
    open_and_shoot $row_sprites "Sprite Viewer" savegame_GB_sprites.png 305 175 3
    matches_reference "$out/savegame_GB_sprites.png" savegame_GB_sprites
    open_and_shoot $row_palette "Palette Viewer" savegame_GB_palette.png 218 270 3
    matches_reference "$out/savegame_GB_palette.png" savegame_GB_palette
  fi
  if [ $hw = GBC ]; then
    # The palette viewer's squares of BG palettes 0 and 1 (centres 20 pixels apart from
    # 26,37), one pixel each, against the program's eight colours.
    open_and_shoot $row_palette "Palette Viewer" savegame_GBC_palette.png 218 270 3
    if [ -n "${id:-}" ]; then
      for row in 0 1; do
        convert "$out/savegame_GBC_palette.png" \
          $(for col in 0 1 2 3; do echo "( -clone 0 -crop 1x1+$((26 + 20 * col))+$((37 + 20 * row)) +repage )"; done) \
          -delete 0 +append "$out/palette_row$row.png"
      done
      convert "$out/palette_row0.png" "$out/palette_row1.png" -append "$out/palette_squares.png"
      matches_model "$out/palette_squares.png" 4x2+0+0 PALETTES "the GBC palette viewer"
    fi
  fi
  stop
done
echo "GB map, tile and palette viewers against the model done ($failures failures so far)"

# ---- GBA: every GBA window ------------------------------------------------------------
start "$gba_rom" ''
# The program stands still in a loop (b 0x08000160) once it has drawn its text.
open_and_shoot $row_disasm Disassembly gba_disassembly.png 600 500 20
matches_reference "$out/gba_disassembly.png" gba_disassembly
open_and_shoot $row_memory "Memory Viewer" gba_memory.png 610 315 20
matches_reference "$out/gba_memory.png" gba_memory
open_and_shoot $row_io "I/O Viewer" gba_io.png 500 360 20
matches_reference "$out/gba_io.png" gba_io
# The other tabs of the I/O viewer (their labels' centres along the top): each click
# must change what it shows.
if [ -n "${id:-}" ]; then
  xdotool windowmove "$id" 0 0 windowraise "$id" 2>/dev/null
  gui_wait 10 position_is "$id" "0 0 " || fail "the I/O viewer did not move"
  for tab in "110 backgrounds" "180 dma" "232 timers" "288 sound" "340 other"; do
    gui_click_changes "$id" "${tab%% *}" 14 "$out/gba_io_before.png" "$out/gba_io_${tab#* }.png" ||
      fail "the I/O viewer's ${tab#* } tab showed nothing new"
    park_pointer
    gui_shoot_settled "$id" "$out/gba_io_${tab#* }.png"
    matches_reference "$out/gba_io_${tab#* }.png" "gba_io_${tab#* }"
  done
  rm -f "$out/gba_io_before.png"
  xdotool windowmove "$id" 900 20 2>/dev/null
fi
open_and_shoot $row_tiles "Tile Viewer" gba_tiles.png 467 298 20
matches_reference "$out/gba_tiles.png" gba_tiles
open_and_shoot $row_map "Map Viewer" gba_map.png 482 313 20
matches_reference "$out/gba_map.png" gba_map
open_and_shoot $row_sprites "Sprite Viewer" gba_sprites.png 305 255 20
matches_reference "$out/gba_sprites.png" gba_sprites
open_and_shoot $row_palette "Palette Viewer" gba_palette.png 375 270 20
matches_reference "$out/gba_palette.png" gba_palette
stop
echo "GBA windows done ($failures failures so far)"

# ---- SGB: the SGB viewer, and every window closing with the ROM ------------------------
start "$sgb_rom" 'hardware_type=SGB\r\nauto_close_debugger=true\r\n'
open_and_shoot $row_sgb "SGB Viewer" sgb_viewer.png 670 540 20
matches_reference "$out/sgb_viewer.png" sgb_viewer
gui_menu "$main" $debug_menu_x $debug_menu_y $item_x $row_palette "Palette Viewer" >/dev/null ||
  fail "no SGB-mode palette viewer"
gui_key "$main" ctrl+c || fail "the main window did not take the focus for Ctrl+C"
gui_wait_gone "SGB Viewer" 15 || fail "the SGB viewer stayed open after the ROM closed"
gui_wait_gone "Palette Viewer" 15 || fail "the palette viewer stayed open after the ROM closed"
stop

if [ "$failures" -ne 0 ]; then
  gui_dump_logs
  exit 1
fi
echo "all debugger windows showed content"
