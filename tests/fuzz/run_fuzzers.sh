#!/usr/bin/env bash
# Runs every libFuzzer target of a BRINDLECAST_FUZZ build for a bounded time, as many
# at once as there are cores, and fails when any of them finds a crash, a hang, a leak
# or a sanitizer report.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# Each target starts from its generated seeds, the kept crash inputs in
# tests/fuzz/regressions/<target>/ and what earlier runs found (BUILD_DIR/fuzz-corpus/);
# the GB and GBA ROM targets also from our own test programs when the build made them.
# Logs go to BUILD_DIR/fuzz-logs/, crash inputs to BUILD_DIR/fuzz-artifacts/<target>/.
set -uo pipefail

if [ "$#" -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(gb_rom gba_rom gb_save gba_save config gba_bios sgb printer)
fi

# Per target: largest input, and the time one input may take before it counts as a hang
# (ROMs run hundreds of frames under the sanitizers; the machine may be busy).
declare -A max_len=([gb_rom]=131073 [gba_rom]=65537 [gb_save]=200000 [gba_save]=200000
                    [config]=4096 [gba_bios]=66000 [sgb]=16384 [printer]=16384)
declare -A hang_seconds=([gb_rom]=60 [gba_rom]=60)

mkdir -p "$build/fuzz-logs" "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-extra"

# Our own test programs as extra seeds, with the settings byte the ROM targets expect
# in front (0x06: automatic hardware type, printer on the link port; 0x00 for the GBA).
extra_seeds() {
  local target=$1 pattern=$2 prefix=$3 dir="$build/fuzz-extra/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  find "$build" -path "$build/fuzz-*" -prune -o -name "$pattern" -type f -size -128k -print 2>/dev/null |
    while read -r rom; do
      { printf "$prefix"; cat "$rom"; } >"$dir/$(basename "$rom")"
    done
  echo "$dir"
}

run_one() {
  local t=$1
  local exe="$build/fuzz_$t"
  local corpus="$build/fuzz-corpus/$t" artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  local inputs=("$corpus" "$build/tests/fuzz/seeds/$t")
  [ -d "$source_dir/regressions/$t" ] && inputs+=("$source_dir/regressions/$t")
  [ "$t" = gb_rom ] && inputs+=("$(extra_seeds gb_rom '*.gb' '\006')")
  [ "$t" = gba_rom ] && inputs+=("$(extra_seeds gba_rom '*.gba' '\000')")
  "$exe" -max_total_time="$seconds" -timeout="${hang_seconds[$t]:-20}" -max_len="${max_len[$t]}" \
         -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts" "${inputs[@]}" \
         >"$build/fuzz-logs/$t.log" 2>&1
  echo $? >"$build/fuzz-logs/$t.status"
}

for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz_$t" ]; then
    echo "run_fuzzers: $build/fuzz_$t is missing (build the fuzz_all target)" >&2
    exit 2
  fi
  rm -f "$build/fuzz-logs/$t.status"
done

jobs=$(nproc 2>/dev/null || echo 2)
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-10s %10s %8s %8s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  code=$(cat "$build/fuzz-logs/$t.status" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | grep -E ' cov: ' | tail -1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  result=ok
  if [ "$code" -ne 0 ]; then
    result="FAILED (exit $code, see $log)"
    status=1
  fi
  printf '%-10s %10s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
for t in "${targets[@]}"; do
  code=$(cat "$build/fuzz-logs/$t.status" 2>/dev/null || echo 1)
  if [ "$code" -ne 0 ]; then
    echo "---- fuzz_$t ----"
    grep -E 'ERROR|SUMMARY|runtime error|invariant|Test unit written|timeout|leak' "$build/fuzz-logs/$t.log" | head -20
  fi
done
exit "$status"
