#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test through CTest:
#   1. Release build in build/: unit, acceptance (public test ROMs), window tests.
#   2. Debug build with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/:
#      the unit tests again.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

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

if [ "$status" -ne 0 ]; then
  echo "test.sh: some tests failed"
fi
exit "$status"
