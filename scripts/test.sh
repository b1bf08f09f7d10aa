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
fuzz_dirs="lib/chd;corelib;core;core/cpu_68000;core/cpu_z80;core/sound_chips;core/cartridge;core/cd_hw;core/ntsc;tools/host_min;frontend;frontend/archive;frontend/devices;frontend/sync;frontend/video;frontend/filters;frontend/browser;frontend/debugger;frontend/netplay;frontend/ui;tests/lib/chd;tests/fuzz"
fuzz_flags="-fsanitize=fuzzer-no-link,address"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS=$fuzz_flags" "-DCMAKE_CXX_FLAGS=$fuzz_flags" \
  -DVANTREL_FUZZ=ON "-DVANTREL_ONLY=$fuzz_dirs" >/dev/null || exit 1
cmake --build build/fuzz -j "$jobs" || exit 1
fuzz_passed=0
fuzz_failed=0
for entry in fuzz_state_load:300000:60 fuzz_rom_load:4194304:60 fuzz_paprium_unpack:65536:10 fuzz_paprium_commands:65536:10 fuzz_paprium_state:171716:10 fuzz_chd_open:200000:20 fuzz_cue_sheet:4096:20 fuzz_thumbnail:65536:15 fuzz_catalogue:16384:20 fuzz_game_info:16384:10 fuzz_storyware:65536:10 fuzz_game_list_cache:65536:15 fuzz_cue_track:8192:15 fuzz_patch:65536:15 fuzz_sevenzip:65536:15 fuzz_thumbs_cache:65536:15 fuzz_cheats:8192:15 fuzz_controls_profile:4096:10 fuzz_combos_editor:2048:10 fuzz_game_file:262144:10 fuzz_settings:65536:10 fuzz_movie:65536:5 fuzz_battery_save:140000:10 fuzz_corelib_media:70000:15 fuzz_corelib_disc:8192:10 fuzz_corelib_cart:65536:15 fuzz_corelib_carthw:16384:10 fuzz_corelib_vgm:65536:15 fuzz_corelib_state:300000:10 fuzz_corelib_m3u:4096:5 fuzz_corelib_pico:4096:10 fuzz_corelib_32x:16384:15 fuzz_archive_list:65536:15 fuzz_netplay_stream:4096:10 fuzz_netplay_info:1024:5 fuzz_discovery:128:5 fuzz_ssdp_answer:1399:5 fuzz_upnp_description:16384:10 fuzz_soap_answer:2047:5 fuzz_shader_params:1100:5; do
  IFS=: read -r target max_len seconds <<<"$entry"
  corpus=build/fuzz/corpus/$target
  rm -rf "$corpus" && mkdir -p "$corpus"
  if [ "$target" = fuzz_catalogue ]; then
    printf '\xef\xbb\xbfmsgid ""\r\nmsgstr "Language: pt_BR\\nLanguage-Name: P\\n"\r\n#, fuzzy\n"x"\nmsgid "%%d a\\t"\nmsgstr "%%d b"\n' \
      >"$corpus/seed.po"
  fi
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

# The 32-bit core library: the windows32 preset builds only the library, its tests and its
# test host, which run through Wine's 32-bit loader in the same set-up. A machine whose
# kernel cannot start 32-bit programs builds them and runs only the checks without Wine.
cmake --preset windows32 >/dev/null || exit 1
if wine_env_32bit_runs; then
  wine_env_begin build/windows32
  cmake --build --preset windows32 -j "$jobs" || { wine_env_end; exit 1; }
  run_ctest windows32 --repeat until-pass:2
  wine_env_end
else
  cmake --build --preset windows32 -j "$jobs" || exit 1
  run_ctest windows32
  summary+=("windows32: its Wine tests are not registered: this machine cannot start 32-bit programs")
fi

printf '%s\n' "${summary[@]}"
echo "$all_passed passed, $all_failed failed"
exit $status
