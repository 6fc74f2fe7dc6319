#!/usr/bin/env bash
# Source-based coverage of what the fuzz corpora reach: builds the replayers with
# clang's coverage instrumentation in COV_DIR (default build-fuzz-cov), runs every
# target over its seeds, the kept crash inputs and the corpus that fuzzing collected
# in FUZZ_DIR (default build-fuzz), and prints llvm-cov's report for the files the
# targets exercise.
#   tests/fuzz/coverage.sh [FUZZ_DIR [COV_DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fuzz_dir=$(cd "${1:-$root/build-fuzz}" && pwd)
cov_dir=${2:-$root/build-fuzz-cov}
targets=(gb_rom gba_rom gb_save gba_save config gba_bios sgb printer state)
jobs=$(nproc 2>/dev/null || echo 2)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$cov_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      -DBRINDLECAST_FRONTEND=OFF -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build "$cov_dir" -j "$jobs" --target fuzz_all >/dev/null

rm -rf "$cov_dir/profiles"
mkdir -p "$cov_dir/profiles"
objects=()
for t in "${targets[@]}"; do
  inputs=("$cov_dir/tests/fuzz/seeds/$t")
  [ -d "$root/tests/fuzz/regressions/$t" ] && inputs+=("$root/tests/fuzz/regressions/$t")
  [ -d "$fuzz_dir/fuzz-corpus/$t" ] && inputs+=("$fuzz_dir/fuzz-corpus/$t")
  LLVM_PROFILE_FILE="$cov_dir/profiles/$t.profraw" "$cov_dir/fuzz_$t" "${inputs[@]}" >/dev/null 2>&1 || true
  objects+=(-object "$cov_dir/fuzz_$t")
done
llvm-profdata merge -sparse "$cov_dir"/profiles/*.profraw -o "$cov_dir/profiles/all.profdata"
cd "$root"
llvm-cov report "${objects[@]:1}" -instr-profile="$cov_dir/profiles/all.profdata" \
    gb/cartridge.cpp gb/mbc.cpp gb/saves.cpp gb/sgb.cpp gb/printer.cpp gb/cpu.cpp gb/memory.cpp gb/lcd.cpp \
    gb/render.cpp gb/sound.cpp gb/devices.cpp gba/bios.cpp gba/cartridge.cpp gba/backup.cpp gba/arm.cpp \
    gba/thumb.cpp gba/memory.cpp gba/dma.cpp gba/lcd.cpp gba/objects.cpp gba/sound.cpp gba/timers.cpp \
    gba/runloop.cpp shell/config.cpp shell/files.cpp shell/png.cpp
