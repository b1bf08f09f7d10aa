#!/usr/bin/env bash
# Builds and runs every test: native, native under the sanitizers, and Windows (64- and
# 32-bit) under Wine.
# Ends with CTest's summary of each build and one total line.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
status=0
all_passed=0
all_failed=0
summary=()
stages=()

# Each stage prints its wall time and its CPU time (user + system of the processes it
# waited for) when it ends, so a slow stage shows in any log; the table ends the run.
cpu_ticks() { awk '{print $16 + $17}' /proc/$$/stat; }
clock_ticks=$(getconf CLK_TCK)
stage_name=""
stage_begin() {
  stage_name="$1"
  stage_wall0=$(date +%s)
  stage_cpu0=$(cpu_ticks)
  echo "== stage $stage_name"
}
stage_end() {
  local wall=$(( $(date +%s) - stage_wall0 ))
  local cpu=$(( ($(cpu_ticks) - stage_cpu0) / clock_ticks ))
  local line; line=$(printf '%-28s wall %3dm %02ds   cpu %3dm %02ds' "$stage_name" \
    $((wall / 60)) $((wall % 60)) $((cpu / 60)) $((cpu % 60)))
  echo "== stage $line"
  stages+=("$line")
}
run_start=$(date +%s)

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

# The builds share a compiler cache of this tree: the sanitizer build compiles the test code
# as the plain build does and takes it from the cache (only the code under test is compiled
# again, instrumented), and a second run of any build compiles only what changed.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR="$PWD/build/ccache" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_MAXSIZE=4G
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
for preset in native native-asan; do
  stage_begin "$preset configure"; cmake --preset "$preset" "${launcher[@]}" >/dev/null || exit 1; stage_end
  stage_begin "$preset build"; cmake --build --preset "$preset" -j "$jobs" || exit 1; stage_end
  stage_begin "$preset test"; run_ctest "$preset"; stage_end
done

# libFuzzer targets of the state loader, the ROM loader, the Paprium cartridge's unpackers,
# commands and state block, the CHD reader, the cue sheet parser, the thumbnail header, the
# language catalogue loader, Game Information's table, the Storyware pages, the saved game list, the cue sheet
# track reader, the patch formats, the .7z reader, the archive member lists, the thumbnail cache file, the cheat
# readers, the controls profiles, the combos text, the program's game-file, settings, input-recording and
# battery-save readers, the netplay stream and its Info check, the LAN discovery datagram, the
# router's SSDP answer, description and SOAP answer, and the core library's media layer,
# cartridge loader and database, VGM player, state loader, .m3u reader, Pico speech chip and
# 32X programs: built with
# clang, AddressSanitizer and coverage (line tables only for the reports), each target run
# for a fixed time (entries are target:max_len:seconds) from its own seeds. A crash, a leak,
# a read past the input or a refused stream that changed the machine fails the run.
fuzz_dirs="lib/chd;corelib;core;core/cpu_68000;core/cpu_z80;core/sound_chips;core/cartridge;core/cd_hw;core/ntsc;tools/host_min;frontend;frontend/base;frontend/archive;frontend/devices;frontend/sound;frontend/sync;frontend/video;frontend/filters;frontend/browser;frontend/debugger;frontend/netplay;frontend/ui;tests/lib/chd;tests/fuzz"
fuzz_flags="-fsanitize=fuzzer-no-link,address"
stage_begin "fuzz configure"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS=$fuzz_flags" "-DCMAKE_CXX_FLAGS=$fuzz_flags" \
  -DVANTREL_FUZZ=ON "-DVANTREL_ONLY=$fuzz_dirs" >/dev/null || exit 1
stage_end
stage_begin "fuzz build"; cmake --build build/fuzz -j "$jobs" --target fuzz_targets || exit 1; stage_end
fuzz_targets="fuzz_state_load:300000:60 fuzz_rom_load:4194304:60 fuzz_paprium_unpack:65536:10 fuzz_paprium_commands:65536:10 fuzz_paprium_state:171716:10 fuzz_chd_open:200000:20 fuzz_cue_sheet:4096:20 fuzz_thumbnail:65536:15 fuzz_catalogue:16384:20 fuzz_game_info:16384:10 fuzz_storyware:65536:10 fuzz_game_list_cache:65536:15 fuzz_cue_track:8192:15 fuzz_patch:65536:15 fuzz_sevenzip:65536:15 fuzz_thumbs_cache:65536:15 fuzz_cheats:8192:15 fuzz_controls_profile:4096:10 fuzz_combos_editor:2048:10 fuzz_game_file:262144:10 fuzz_settings:65536:10 fuzz_movie:65536:5 fuzz_battery_save:140000:10 fuzz_corelib_media:70000:15 fuzz_corelib_disc:8192:10 fuzz_corelib_cart:65536:15 fuzz_corelib_carthw:16384:10 fuzz_corelib_vgm:65536:15 fuzz_corelib_state:300000:10 fuzz_corelib_m3u:4096:5 fuzz_corelib_pico:4096:10 fuzz_corelib_32x:16384:15 fuzz_archive_list:65536:15 fuzz_netplay_stream:4096:10 fuzz_netplay_info:1024:5 fuzz_discovery:128:5 fuzz_ssdp_answer:1399:5 fuzz_upnp_description:16384:10 fuzz_soap_answer:2047:5 fuzz_shader_params:1100:5"
# One target: its fresh corpus (with a seed where the target needs one), its run, and its
# verdict in build/fuzz/TARGET.result ("pass" or "fail", then the lines to print).
fuzz_one() {
  local target="$1" max_len="$2" seconds="$3"
  local corpus=build/fuzz/corpus/$target log=build/fuzz/$target.log result=build/fuzz/$target.result
  rm -rf "$corpus" && mkdir -p "$corpus"
  if [ "$target" = fuzz_catalogue ]; then
    printf '\xef\xbb\xbfmsgid ""\r\nmsgstr "Language: pt_BR\\nLanguage-Name: P\\n"\r\n#, fuzzy\n"x"\nmsgid "%%d a\\t"\nmsgstr "%%d b"\n' \
      >"$corpus/seed.po"
  fi
  if build/fuzz/bin/"$target" -max_total_time="$seconds" -max_len="$max_len" -len_control=0 \
       -rss_limit_mb=4096 -artifact_prefix=build/fuzz/"$target"- "$corpus" >"$log" 2>&1; then
    { echo pass; echo "fuzz $target: $(grep -E '^Done [0-9]+ runs' "$log")"; } >"$result"
  else
    { echo fail; tail -60 "$log"; echo "fuzz $target: FAILED (log $log)"; } >"$result"
  fi
}
# Each target keeps its seconds; as many run at once as there are cores, longest first.
stage_begin "fuzz runs"
fuzz_passed=0
fuzz_failed=0
running=0
for entry in $(tr ' ' '\n' <<<"$fuzz_targets" | sort -t: -k3,3 -rn); do
  IFS=: read -r target max_len seconds <<<"$entry"
  fuzz_one "$target" "$max_len" "$seconds" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
for entry in $fuzz_targets; do
  target=${entry%%:*}
  result=build/fuzz/$target.result
  if [ "$(head -1 "$result" 2>/dev/null)" = pass ]; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    status=1
  fi
  tail -n +2 "$result" 2>/dev/null || echo "fuzz $target: FAILED (no result)"
done
stage_end
summary+=("fuzz: $fuzz_passed passed, $fuzz_failed failed")
all_passed=$((all_passed + fuzz_passed))
all_failed=$((all_failed + fuzz_failed))

# The Wine tests that need a desktop to themselves take one of as many desktops as run at
# once (at most 4), beside the build's shared one.
desktops=$(( jobs < 4 ? jobs : 4 ))
stage_begin "windows configure"
cmake --preset windows "${launcher[@]}" "-DVANTREL_WINE_DESKTOPS=$desktops" >/dev/null || exit 1
stage_end
. scripts/wine-env.sh
stage_begin "windows wine set-up"; wine_env_begin build/windows "$desktops"; stage_end
stage_begin "windows build"; cmake --build --preset windows -j "$jobs" || { wine_env_end; exit 1; }; stage_end
# The 32-bit core library: the windows32 preset builds only the library, its tests and its
# test host, which run through Wine's 32-bit loader in the same set-up. A machine whose
# kernel cannot start 32-bit programs builds them and runs only the checks without Wine.
# It is configured and built beside the 64-bit build's Wine tests, which leave the
# processors idle while they wait for their windows, at the lowest priority so that the
# tests keep their pace.
w32_log=build/windows32-build.log
( nice -n 19 cmake --preset windows32 "${launcher[@]}" >/dev/null && nice -n 19 cmake --build --preset windows32 -j "$jobs" ) \
  >"$w32_log" 2>&1 &
w32_build=$!
# A Wine process now and then fails to start under load with no output; a test that
# really fails fails twice.
stage_begin "windows test + w32 build"
run_ctest windows --repeat until-pass:2 --resource-spec-file "$PWD/build/windows/wine-desktops.json"
wine_env_end
stage_end
stage_begin "windows32 build, the rest"
wait "$w32_build"
w32_rc=$?
cat "$w32_log"
[ "$w32_rc" -eq 0 ] || exit 1
stage_end
if wine_env_32bit_runs; then
  stage_begin "windows32 wine set-up"; wine_env_begin build/windows32; stage_end
  stage_begin "windows32 test"; run_ctest windows32 --repeat until-pass:2; wine_env_end; stage_end
else
  stage_begin "windows32 test"; run_ctest windows32; stage_end
  summary+=("windows32: its Wine tests are not registered: this machine cannot start 32-bit programs")
fi

total=$(( $(date +%s) - run_start ))
echo "Stages:"
printf '  %s\n' "${stages[@]}"
printf '  %-28s wall %3dm %02ds\n' "all" $((total / 60)) $((total % 60))
printf '%s\n' "${summary[@]}"
echo "$all_passed passed, $all_failed failed"
exit $status
