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
