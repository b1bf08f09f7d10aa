#!/usr/bin/env bash
# Builds and runs every test: native, native under the sanitizers, and Windows under Wine.
# Ends with CTest's summary of each build and one total line.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
status=0
all_passed=0
all_failed=0
summary=()

run_ctest() {
  local preset="$1"; shift
  local out; out=$(mktemp)
  ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  [ "$rc" -ne 0 ] && status=1
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$out" | tail -1)
  summary+=("$preset: ${line:-no tests}")
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    all_failed=$((all_failed + failed)); all_passed=$((all_passed + total - failed))
  fi
  rm -f "$out"
}

for preset in native native-asan; do
  cmake --preset "$preset" >/dev/null || exit 1
  cmake --build --preset "$preset" -j "$jobs" || exit 1
  run_ctest "$preset"
done

# libFuzzer targets of the state loader, the ROM loader, the saved game list and the cue
# sheet reader: built with clang, AddressSanitizer and coverage, each target run for a
# fixed time (seconds, 60 unless given) from its own seeds. A crash, a leak or a refused
# stream that changed the machine fails the run.
fuzz_dirs="core;core/cpu_68000;core/cpu_z80;core/sound_chips;core/cartridge;core/cd_hw;tools/host_min;frontend;frontend/devices;frontend/browser;tests/fuzz"
fuzz_flags="-fsanitize=fuzzer-no-link,address"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS=$fuzz_flags" "-DCMAKE_CXX_FLAGS=$fuzz_flags" \
  -DVANTREL_FUZZ=ON "-DVANTREL_ONLY=$fuzz_dirs" >/dev/null || exit 1
cmake --build build/fuzz -j "$jobs" || exit 1
fuzz_passed=0
fuzz_failed=0
for entry in fuzz_state_load:300000 fuzz_rom_load:65536 fuzz_game_list_cache:65536:15 fuzz_cue_track:8192:15; do
  target=${entry%%:*}
  rest=${entry#*:}
  max_len=${rest%%:*}
  seconds=60
  [ "$rest" != "$max_len" ] && seconds=${rest#*:}
  corpus=build/fuzz/corpus/$target
  rm -rf "$corpus" && mkdir -p "$corpus"
  if build/fuzz/bin/"$target" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 \
       -rss_limit_mb=4096 -artifact_prefix=build/fuzz/ "$corpus" >build/fuzz/"$target".log 2>&1; then
    fuzz_passed=$((fuzz_passed + 1))
    echo "fuzz $target: $(grep -E '^Done [0-9]+ runs' build/fuzz/"$target".log)"
  else
    fuzz_failed=$((fuzz_failed + 1))
    status=1
    tail -60 build/fuzz/"$target".log
    echo "fuzz $target: FAILED (log build/fuzz/$target.log)"
  fi
done
summary+=("fuzz: $fuzz_passed passed, $fuzz_failed failed")
all_passed=$((all_passed + fuzz_passed))
all_failed=$((all_failed + fuzz_failed))

cmake --preset windows >/dev/null || exit 1
. scripts/wine-env.sh
wine_env_begin build/windows
cmake --build --preset windows -j "$jobs" || { wine_env_end; exit 1; }
# A Wine process now and then fails to start under load with no output; a test that
# really fails fails twice.
run_ctest windows --repeat until-pass:2
wine_env_end

printf '%s\n' "${summary[@]}"
echo "$all_passed passed, $all_failed failed"
exit $status
