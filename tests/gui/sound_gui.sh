#!/bin/sh
# The desktop program plays our score through SDL's disk audio driver; the file it
# writes must hold the score's tones. Run under an X server (xvfb-run).
#   sound_gui.sh BRINDLECAST ROM OUT.raw CHECKER
set -u
program=$1 rom=$2 raw=$3 checker=$4
rm -f "$raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" "$program" "$rom" >/dev/null 2>&1 &
pid=$!
# Start-up, then the five seconds of the score with room to spare.
sleep 9
window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1)
if [ -n "$window" ]; then
  xdotool windowfocus --sync "$window" key ctrl+e 2>/dev/null
fi
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not quit on Ctrl+E"
  kill "$pid"
  wait "$pid"
  exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "the program exited with $status"; exit 1; }
# Pitches and silence before the first sound; the desktop pace decides the timing,
# so only the start of the score is placed.
exec "$checker" "$raw" any first-sound-at:0 tone:0.2:0.8:439:6667 contains-tone:259:6667
