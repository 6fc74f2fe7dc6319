#!/usr/bin/env bash
# The headless runner's command line, exit statuses and outputs, one case per call:
#   runner_case.sh RUNNER GB_TESTROMS GBA_TESTROMS WORKDIR CASE
# Prints what went wrong and exits 1 on a failure.
set -u
runner=$(realpath "$1") roms=$(realpath -m "$2") gba_roms=$(realpath "$3") work=$4 case=$5
mkdir -p "$work"
cd "$work" || exit 1
cpu="$roms/gb/blargg/cpu_instrs.gb"
arm="$gba_roms/arm/arm.gba"
failures=0

fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# run ARGS...: status in $rc, stdout in out.txt, stderr in err.txt
run() {
  "$runner" "$@" >out.txt 2>err.txt
  rc=$?
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit status $rc, wanted $1 (${*:2})"; }

# PNG header fields: width height bit-depth colour-type
png_header() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N10 "$1" | tr -s ' \n' ' ')
  set -- $bytes
  echo "$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 )) $(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 )) $9 ${10}"
}

case "$case" in
  header_report)
    run "$cpu"
    expect_rc 0
    [ "$(head -n 2 out.txt)" = $'Checking cartridge...\nGame title: CPU_INSTRS' ] || fail "report: $(head -n 3 out.txt)"
    grep -q '^Cartridge type: 01 - MBC1' out.txt || fail "no cartridge type line"
    [ ! -s err.txt ] || fail "stderr: $(cat err.txt)"
    ;;
  unknown_name)
    head -c 32768 /dev/zero >x.txt
    run x.txt
    expect_rc 2
    # A message naming the endings understood, nothing else.
    [ ! -s out.txt ] || fail "stdout for an unknown name: $(cat out.txt)"
    grep -q "x.txt is not a file Brindlecast can open" err.txt && grep -q ".gbc" err.txt && grep -q ".7z" err.txt ||
      fail "message for an unknown name: $(cat err.txt)"
    ;;
  missing_rom)
    run "$work/missing.gb"
    expect_rc 2
    grep -q "missing.gb couldn't be opened!" err.txt || fail "stderr: $(cat err.txt)"
    ;;
  bad_arguments)
    : >present.ini
    while IFS= read -r line; do
      eval "args=($line)"
      run "${args[@]}"
      expect_rc 2 "$line"
      grep -q '^usage: brindlecast-headless ROM' err.txt || fail "no usage text for: $line"
    done <<LIST
      "$cpu" --bogus
      "$cpu" --frames
      "$cpu" --frames abc
      "$cpu" --frames -3
      "$cpu" --keys 10:Jump
      "$cpu" --keys A
      "$cpu" --keys "10:A,x:B"
      "$cpu" --hardware XYZ
      "$cpu" --until-serial '\\xZZ'
      "$cpu" --ini "$work/none.ini"
      "$cpu" "$cpu"
      --frames 10
LIST
    ;;
  stop_not_met)
    run "$cpu" --frames 30 --until-serial never --quiet
    expect_rc 1
    [ ! -s out.txt ] || fail "--quiet printed: $(head -c 200 out.txt)"
    ;;
  serial_out)
    run "$roms/gb/blargg/cpu_instrs/01-special.gb" --until-serial 'Passed\x0A' --frames 2000 \
        --serial-out serial.txt --quiet --bench
    expect_rc 0
    grep -q '^01-special' serial.txt || fail "serial file: $(cat serial.txt)"
    [ "$(tail -c 7 serial.txt | tr '\n' '|')" = 'Passed|' ] || fail "serial file does not end at the stop text"
    grep -Eq '^frames=[0-9]+ seconds=[0-9.]+ fps=[0-9.]+$' out.txt || fail "bench line: $(cat out.txt)"
    # The peak memory, last: more than the program's own size, less than a gigabyte.
    [ "$(tail -n 1 out.txt | grep -Eo '^max_rss_kb=[0-9]+$' | cut -d= -f2)" -gt 1000 ] 2>/dev/null &&
      [ "$(tail -n 1 out.txt | cut -d= -f2)" -lt 1000000 ] || fail "peak memory line: $(tail -n 1 out.txt)"
    ;;
  png_gb)
    run "$cpu" --frames 120 --quiet --png shot.png
    expect_rc 0
    [ "$(png_header shot.png)" = "160 144 8 2" ] || fail "PNG header: $(png_header shot.png)"
    ;;
  gba_idle)
    run "$arm" --until-idle --print-regs --quiet --png gba.png
    expect_rc 0
    [ "$(grep -c -E '^(r[0-9]+|cpsr)=[0-9A-F]{8}$' out.txt)" -eq 17 ] || fail "registers: $(cat out.txt)"
    grep -q '^r12=00000000$' out.txt || fail "arm.gba did not pass: $(grep r12 out.txt)"
    [ "$(png_header gba.png)" = "240 160 8 2" ] || fail "PNG header: $(png_header gba.png)"
    [ "$(identify -format '%k' gba.png)" -gt 1 ] || fail "the GBA picture is blank"
    ;;
  save_unwritable)
    # A save that cannot be written is an output that failed: status 1, the reason on
    # stderr. A folder where the save file goes makes the write fail even for root.
    rm -rf game.sav
    cp "$gba_roms/save/sram.gba" game.gba
    run game.gba --until-idle --save --quiet
    expect_rc 0 "writable save"
    [ "$(stat -c %s game.sav)" -eq 32768 ] || fail "no 32768-byte save written"
    rm -f game.sav
    mkdir game.sav
    run game.gba --until-idle --save --quiet
    expect_rc 1 "unwritable save"
    grep -q "Couldn't open file for saving." err.txt || fail "stderr: $(cat err.txt)"
    grep -q "the save files could not be written" err.txt || fail "stderr: $(cat err.txt)"
    run game.gba --until-idle --quiet
    expect_rc 0 "no --save"
    ;;
  settings)
    # The runner's own Brindlecast.ini is not read; --ini is, and --hardware wins over it.
    mkdir -p copy
    cp "$runner" copy/brindlecast-headless
    printf 'hardware_type=GB\r\n' >copy/Brindlecast.ini
    run_copy() { copy/brindlecast-headless "$@" >out.txt 2>err.txt; rc=$?; }
    run_copy "$cpu"
    expect_rc 0
    grep -q '^Loading in GBC mode' out.txt || fail "Brindlecast.ini beside the runner was read"
    run_copy "$cpu" --ini copy/Brindlecast.ini
    grep -q '^Loading in GB mode' out.txt || fail "--ini was not read"
    run_copy "$cpu" --ini copy/Brindlecast.ini --hardware GBC
    grep -q '^Loading in GBC mode' out.txt || fail "--hardware did not override --ini"
    ;;
  bios_folder)
    # --bios points the boot ROM and GBA BIOS search elsewhere.
    mkdir -p bios
    head -c 256 /dev/zero >bios/dmg_rom.bin
    printf 'load_boot_rom=true\r\n' >boot.ini
    run "$cpu" --hardware GB --ini boot.ini --bios "$work/bios"
    grep -q '^Boot ROM loaded from dmg_rom.bin!' out.txt || fail "boot ROM not taken from --bios"
    run "$cpu" --hardware GB --ini boot.ini --bios "$work/none"
    ! grep -q 'Boot ROM loaded' out.txt || fail "boot ROM found in a missing folder"
    ;;
  *)
    fail "unknown case"
    ;;
esac
[ "$failures" -eq 0 ]
