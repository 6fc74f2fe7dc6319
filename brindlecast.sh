#!/usr/bin/env bash
# Installs the Debian packages Brindlecast needs, builds it (Release, into build/)
# and starts the desktop program with the optional ROM given.
#   ./brindlecast.sh [ROM]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rom=()
if [ $# -ge 1 ]; then
  rom=("$(realpath -- "$1")")
fi
cd "$here"
scripts/setup-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
if [ -x build/brindlecast ]; then
  exec build/brindlecast "${rom[@]}"
fi
echo "brindlecast.sh: the desktop program is not built yet; running the headless runner instead."
exec build/brindlecast-headless "${rom[@]}"
