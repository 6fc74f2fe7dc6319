#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR: exactly the files a desktop installation
# needs land under the prefix, and the desktop entry and AppStream file validate.
#   install_check.sh BUILD_DIR WORK_DIR
set -u
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
root="$work/root/usr"
app=org.brindlecast.Brindlecast

expected="bin/brindlecast
bin/brindlecast-headless
share/applications/$app.desktop
share/doc/brindlecast/copyright
share/icons/hicolor/128x128/apps/$app.png
share/icons/hicolor/16x16/apps/$app.png
share/icons/hicolor/24x24/apps/$app.png
share/icons/hicolor/256x256/apps/$app.png
share/icons/hicolor/32x32/apps/$app.png
share/icons/hicolor/48x48/apps/$app.png
share/icons/hicolor/64x64/apps/$app.png
share/man/man6/brindlecast-headless.6
share/man/man6/brindlecast.6
share/metainfo/$app.metainfo.xml"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
  fail "installed files differ:$(diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") | sed 's/^/\n  /')"

for exe in brindlecast brindlecast-headless; do
  [ -x "$root/bin/$exe" ] || fail "$exe is not executable"
  version=$("$root/bin/$exe" --version 2>&1) || fail "$exe --version exited with $?"
  [[ "$version" =~ ^$exe\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$exe --version printed '$version'"
  "$root/bin/$exe" --help >"$work/help.txt" 2>&1 || fail "$exe --help exited with $?"
  grep -q "^usage: $exe" "$work/help.txt" || fail "$exe --help: $(head -n 2 "$work/help.txt")"
  # The man page renders without warnings and names the program.
  if command -v man >/dev/null; then
    page=$(MANWIDTH=80 man --warnings -l "$root/share/man/man6/$exe.6" 2>"$work/man.err")
    [ ! -s "$work/man.err" ] || fail "man page of $exe: $(cat "$work/man.err")"
    grep -q "$exe" <<<"$page" || fail "man page of $exe does not name it"
  fi
done

for size in 16 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/$app.png" 2>&1)
  [ "$got" = "${size}x${size}" ] || fail "icon for ${size}x${size} is $got"
done

desktop-file-validate "$root/share/applications/$app.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate warns: $(cat "$work/desktop.log")"
grep -qx 'MimeType=application/x-gameboy-rom;application/x-gameboy-color-rom;application/x-gba-rom;' \
  "$root/share/applications/$app.desktop" || fail "desktop entry without the ROM file types"
grep -qx 'Exec=brindlecast %f' "$root/share/applications/$app.desktop" || fail "desktop entry Exec line"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/$app.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -q '<release version="[0-9.]*"' "$root/share/metainfo/$app.metainfo.xml" || fail "metainfo has no release version"

[ "$failures" -eq 0 ] && echo "installed $(echo "$actual" | wc -l) files; desktop entry and metainfo valid"
[ "$failures" -eq 0 ]
