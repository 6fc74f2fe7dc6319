#!/usr/bin/env bash
# The desktop program plays our score through SDL's disk audio driver, under Xvfb;
# the file it writes must hold the score's tones.
#   sound_gui.sh BRINDLECAST ROM OUTDIR CHECKER
set -u
program=$1 rom=$(realpath "$2") out=$3 checker=$4
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

export SDL_AUDIODRIVER=disk
gui_begin "$program" "$out" 240 1024x768x24
raw="$out/sound_gui.raw"
export SDL_DISKAUDIOFILE="$raw"
# Its own settings: sound on at the default volume, whatever a build folder holds.
printf '[Sound]\r\nvolume=#40\r\nsound_mute=false\r\nchannels_enabled=#3F\r\n' >"$work/Brindlecast.ini"

raw_bytes() { stat -c %s "$raw" 2>/dev/null || echo 0; }
raw_grew() { [ "$(raw_bytes)" -ge "$1" ]; }

gui_start_game "$rom" || fail "the title never showed a frame rate"
# The disk driver writes at the pace of a real device. The game has run for a second
# when the title first shows its frame rate; the score's tones lie in its first four
# seconds, so eight more seconds of stream (22050 Hz, 4 bytes a pair) hold them all.
want=$(($(raw_bytes) + 8 * 22050 * 4))
gui_wait "$(gui_limit 60)" raw_grew "$want" || fail "the audio stream stopped at $(raw_bytes) bytes"
gui_app_quit "$main" || fail "the program did not quit on Ctrl+E"
[ "$gui_app_status" -eq 0 ] || fail "the program exited with $gui_app_status"
# Pitches and silence before the first sound; the desktop pace decides the timing,
# so only the start of the score is placed.
"$checker" "$raw" any first-sound-at:0 tone:0.2:0.8:439:13320 contains-tone:259:13320 || fail "the stream lacks the score"
rm -f "$raw"  # megabytes of sound; the checker printed what it measured
echo "the desktop program played the score"
