#!/usr/bin/env bash
# The Debian package from CPack: its contents are the installation's files under
# /usr, and its dependencies come from the shared libraries the programs link.
#   deb_check.sh BUILD_DIR WORK_DIR
set -u
build=$(realpath "$1") work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work") >"$work/cpack.log" 2>&1 ||
  { tail -n 30 "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/brindlecast_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { tail -n 30 "$work/cpack.log"; echo "FAIL: no brindlecast_*.deb"; exit 1; }
echo "package: $(basename "$deb")"

dpkg-deb -I "$deb" >"$work/info.txt" || fail "dpkg-deb -I"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents.txt" || fail "dpkg-deb -c"
sed 's/^/  /' "$work/info.txt"
echo "contents:"
grep -v '/$' "$work/contents.txt" | sed 's/^/  /'

[ "$(dpkg-deb -f "$deb" Package)" = brindlecast ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libgl1 libarchive13 fonts-dejavu-core; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for f in usr/bin/brindlecast usr/bin/brindlecast-headless \
         usr/share/applications/org.brindlecast.Brindlecast.desktop \
         usr/share/metainfo/org.brindlecast.Brindlecast.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/org.brindlecast.Brindlecast.png \
         usr/share/man/man6/brindlecast.6 usr/share/man/man6/brindlecast-headless.6; do
  grep -qx "$f" "$work/contents.txt" || fail "the package lacks /$f"
done
! grep -q '^usr/local\|^home\|^tmp\|^root' "$work/contents.txt" || fail "files outside /usr in the package"
[ "$failures" -eq 0 ]
