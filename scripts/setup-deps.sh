#!/usr/bin/env bash
# Installs the Debian packages Brindlecast needs. Idempotent: packages already
# installed are skipped, and apt is only touched when something is missing.
#   scripts/setup-deps.sh          packages to build and run the program
#   scripts/setup-deps.sh --test   also what the tests, test programs and fuzzers need
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libgl-dev libgl1-mesa-dev libarchive-dev libx11-dev
              libimgui-dev libpng-dev zlib1g-dev fonts-dejavu-core)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils
               gcc-arm-none-eabi libnewlib-arm-none-eabi sdcc clang libclang-rt-14-dev
               sox imagemagick python3 desktop-file-utils appstream dpkg-dev man-db)

wanted=("${run_packages[@]}")
if [ "${1:-}" = "--test" ]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
