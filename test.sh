#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test through CTest:
#   1. Release build in build/: unit, acceptance (public test ROMs), window tests.
#   2. Debug build with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/:
#      the unit tests again (with the fuzz corpus replays and the save-safety test).
#   3. clang build with libFuzzer, ASan and UBSan in build-fuzz/: the fuzz corpora
#      replayed, then every fuzz target run for 30 s (all at once on the available
#      cores); any crash, hang, leak or sanitizer report fails.
# Exits non-zero when anything fails.
#   ./test.sh               everything above
#   ./test.sh --fuzz-long   the same with each fuzz target run for FUZZ_SECONDS
#                           (default 600) instead of 30 s
set -euo pipefail
cd "$(dirname "$0")"

fuzz_seconds=30
case "${1:-}" in
  "") ;;
  --fuzz-long) fuzz_seconds=${FUZZ_SECONDS:-600} ;;
  *)
    echo "usage: $0 [--fuzz-long]" >&2
    exit 2
    ;;
esac

scripts/setup-deps.sh --test

jobs=$(nproc 2>/dev/null || echo 2)
status=0

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRINDLECAST_SANITIZE=ON \
      -DBRINDLECAST_FRONTEND=OFF -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" -L unit --timeout 600) || status=1

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECAST_FUZZ=ON \
      -DBRINDLECAST_FRONTEND=OFF -DBRINDLECAST_TESTS=ON -DBRINDLECAST_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz --timeout 900) || status=1
# Our own test programs from the Release build are extra seeds for the ROM targets.
FUZZ_EXTRA_ROMS=build tests/fuzz/run_fuzzers.sh build-fuzz "$fuzz_seconds" || status=1

if [ "$status" -ne 0 ]; then
  echo "test.sh: some tests failed"
fi
exit "$status"
