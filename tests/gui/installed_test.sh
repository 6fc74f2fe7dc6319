#!/usr/bin/env bash
# The installed desktop program under Xvfb: installed with `cmake --install` into a
# temporary root that is then made read-only, and run with HOME and XDG_CONFIG_HOME
# pointing at a temporary folder. Its settings go to $XDG_CONFIG_HOME/brindlecast,
# an F12 screenshot to the pictures folder that user-dirs.dirs names, and nothing is
# written beside the program.
#   installed_test.sh BUILD_DIR ROM OUTDIR
set -u
build=$(realpath "$1")
rom=$(realpath "$2")
out=$3
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

fail() {
  echo "FAIL: $*"
  gui_dump_logs
  exit 1
}

gui_begin "$build/brindlecast" "$out" 240
root="$work/root"
home="$work/home"
config="$home/settings"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$gui_out/install.log" 2>&1 || fail "cmake --install"
mkdir -p "$home" "$config"
# The pictures folder as a desktop session names it, not the default ~/Pictures.
printf 'XDG_PICTURES_DIR="$HOME/Bilder"\n' >"$config/user-dirs.dirs"
chmod -R a-w "$root"
before=$(cd "$root" && find . | LC_ALL=C sort)

# The installed program, started from the home folder with the user's variables.
gui_app_start() {
  echo "--- installed brindlecast $*" >>"$gui_out/app.log"
  (cd "$home" && exec env HOME="$home" XDG_CONFIG_HOME="$config" "$root/usr/bin/brindlecast" "$@") \
    >>"$gui_out/app.log" 2>&1 </dev/null &
  app_pid=$!
}
shot_written() { [ -s "$home/Bilder/Brindlecast/gba_screenshot0.png" ]; }

gui_start_game "$rom" || fail "the installed program ran no game (title '$(gui_title "$(gui_main_window)")')"
gui_wait_splash_gone || fail "the splash screen did not close"
gui_key "$main" F12 || fail "the main window did not take the focus"
gui_wait 15 shot_written || fail "F12 wrote no Bilder/Brindlecast/gba_screenshot0.png: $(find "$home" | tr '\n' ' ')"
[ "$(identify -format '%wx%h' "$home/Bilder/Brindlecast/gba_screenshot0.png")" = 240x160 ] ||
  fail "the screenshot is not a GBA picture"
echo "screenshot: $home/Bilder/Brindlecast/gba_screenshot0.png"
gui_app_quit "$main" || fail "Ctrl+E did not end the program"
[ "$gui_app_status" = 0 ] || fail "exit status $gui_app_status"

ini="$config/brindlecast/Brindlecast.ini"
[ -s "$ini" ] || fail "no settings written to $ini: $(find "$home" | tr '\n' ' ')"
[ "$(wc -l <"$ini")" = 22 ] || fail "$ini has $(wc -l <"$ini") lines"
[ -d "$config/brindlecast/bios" ] || [ ! -e "$config/brindlecast/bios" ] || fail "bios is not a folder"
after=$(cd "$root" && find . | LC_ALL=C sort)
[ "$before" = "$after" ] || fail "the program wrote beside itself: $(diff <(echo "$before") <(echo "$after"))"
cp "$ini" "$home/Bilder/Brindlecast/gba_screenshot0.png" "$gui_out/"
chmod -R u+w "$root"
echo "settings: $ini (22 lines); nothing written beside the program"
