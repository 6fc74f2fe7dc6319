#!/usr/bin/env bash
# Runs every libFuzzer target of a BRINDLECAST_FUZZ build for a bounded time, all at
# once on the available cores, and fails when any of them finds a crash, a hang, a
# leak or a sanitizer report.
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
  targets=(gb_rom gba_rom gb_save gba_save config gba_bios sgb printer archive settings state)
fi

# Per target: largest input, and the time one input may take before it counts as a hang
# (ROMs run hundreds of frames under the sanitizers; the machine may be busy).
declare -A max_len=([gb_rom]=131073 [gba_rom]=65537 [gb_save]=200000 [gba_save]=200000
                    [config]=4096 [gba_bios]=66000 [sgb]=16384 [printer]=16384 [archive]=262144
                    [settings]=8192 [state]=2000000)
declare -A hang_seconds=([gb_rom]=60 [gba_rom]=60)

for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz_$t" ] || [ -z "${max_len[$t]:-}" ]; then
    echo "run_fuzzers: no target fuzz_$t in $build (build the fuzz_all target)" >&2
    exit 2
  fi
done
rm -rf "$build/fuzz-logs" "$build/fuzz-extra"
mkdir -p "$build/fuzz-logs" "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-extra"

# Our own test programs (built into roms/ folders of this build, or of the build
# folders FUZZ_EXTRA_ROMS names, separated by ":") as extra seeds, with the settings
# byte the ROM targets expect in front (0x06: automatic hardware type, printer on the
# link port; 0x00 for the GBA).
IFS=: read -r -a extra_roots <<<"${FUZZ_EXTRA_ROMS:-}"
extra_seeds() {
  local target=$1 pattern=$2 prefix=$3 dir="$build/fuzz-extra/$1"
  mkdir -p "$dir"
  for root in "$build" "${extra_roots[@]}"; do
    [ -d "$root" ] || continue
    find "$root" -path '*/roms/*' -name "$pattern" -type f -size -128k 2>/dev/null |
      while read -r rom; do
        { printf "$prefix"; cat "$rom"; } >"$dir/$(basename "$rom")"
      done
  done
}
extra_seeds gb_rom '*.gb' '\006'
extra_seeds gba_rom '*.gba' '\000'

# Cores beyond one per target go to the two ROM targets, whose inputs run for frames
# (a hundred times slower than the others): they fuzz in several processes that share
# one corpus folder.
jobs=$(nproc 2>/dev/null || echo 2)
declare -A instances=()
for t in "${targets[@]}"; do instances[$t]=1; done
spare=$((jobs - ${#targets[@]}))
for t in gb_rom gba_rom; do
  if [ -n "${instances[$t]:-}" ] && [ "$spare" -ge 2 ]; then instances[$t]=$((1 + spare / 2)); fi
done

run_one() {
  local t=$1 i=$2
  local corpus="$build/fuzz-corpus/$t" artifacts="$build/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  local inputs=("$corpus" "$build/tests/fuzz/seeds/$t")
  [ -d "$source_dir/regressions/$t" ] && inputs+=("$source_dir/regressions/$t")
  [ -d "$build/fuzz-extra/$t" ] && inputs+=("$build/fuzz-extra/$t")
  "$build/fuzz_$t" -seed=$((i + 1)) -max_total_time="$seconds" -timeout="${hang_seconds[$t]:-20}" \
      -max_len="${max_len[$t]}" -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts" \
      "${inputs[@]}" >"$build/fuzz-logs/$t.$i.log" 2>&1
  echo $? >"$build/fuzz-logs/$t.$i.status"
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each on $jobs cores"
running=0
for t in "${targets[@]}"; do
  for ((i = 0; i < instances[$t]; i++)); do
    run_one "$t" "$i" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n
      running=$((running - 1))
    fi
  done
done
wait

status=0
printf '%-10s %6s %11s %8s %8s %8s  %s\n' target procs executions exec/s cov ft result
for t in "${targets[@]}"; do
  execs=0 cov=0 ft=0 result=ok
  for ((i = 0; i < instances[$t]; i++)); do
    log="$build/fuzz-logs/$t.$i.log"
    code=$(cat "$build/fuzz-logs/$t.$i.status" 2>/dev/null || echo 1)
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | grep ' cov: ' | tail -1)
    c=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    f=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    execs=$((execs + ${n:-0}))
    [ "${c:-0}" -gt "$cov" ] && cov=$c
    [ "${f:-0}" -gt "$ft" ] && ft=$f
    if [ "$code" -ne 0 ]; then
      result="FAILED (exit $code, see $log)"
      status=1
    fi
  done
  printf '%-10s %6s %11s %8s %8s %8s  %s\n' "$t" "${instances[$t]}" "$execs" $((execs / (seconds > 0 ? seconds : 1))) \
         "$cov" "$ft" "$result"
done
for t in "${targets[@]}"; do
  for ((i = 0; i < instances[$t]; i++)); do
    code=$(cat "$build/fuzz-logs/$t.$i.status" 2>/dev/null || echo 1)
    if [ "$code" -ne 0 ]; then
      echo "---- fuzz_$t ($build/fuzz-logs/$t.$i.log) ----"
      grep -E 'ERROR|SUMMARY|runtime error|invariant|Test unit written|timeout|leak' \
           "$build/fuzz-logs/$t.$i.log" | head -20
    fi
  done
done
exit "$status"
