# Sourced: a Wine prefix and an X display of this build's own.
# Usage: . scripts/wine-env.sh ; wine_env_begin BUILD_DIR ; ... ; wine_env_end
# The prefix is a 64-bit one with its 32-bit side (wine32), so both the 64-bit and the
# 32-bit programs of the windows and windows32 builds run in it, each through Wine's own
# loader (wine64, wine).

# Whether this machine starts Wine's 32-bit loader (a kernel without 32-bit support cannot).
wine_env_32bit_runs() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Makes BUILD_DIR/wineprefix unless it exists, with its 32-bit side where 32-bit programs
# run; a prefix made before wine32 was installed has none and is made again.
wine_env_prefix() {
  local prefix; prefix="$(mkdir -p "$1" && cd "$1" && pwd)/wineprefix"
  if [ -f "$prefix/system.reg" ] &&
     { [ -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ] || ! wine_env_32bit_runs; }; then
    return 0
  fi
  rm -rf "$prefix"
  WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" WINEDEBUG=-all \
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
}

# wine_env_begin BUILD_DIR [DESKTOPS]: with DESKTOPS, as many more desktops, each an X
# display and a copy of the prefix with its own Wine server, for the tests that need a
# desktop to themselves (scripts/wine-desktop.sh); BUILD_DIR/wine-desktops.json is the
# resource file that hands them out (ctest --resource-spec-file).
wine_env_xvfb() {
  local n
  for _ in 1 2 3 4 5 6 7 8; do
    n=$(( 90 + RANDOM % 400 ))
    [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  VANTREL_XVFB_PIDS="${VANTREL_XVFB_PIDS:-} $!"
  wine_env_xvfb_display=":$n"
}

wine_env_begin() {
  local build="$1" desktops="${2:-0}"
  export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEDEBUG="${WINEDEBUG:--all,err+module}"
  export WINEARCH=win64
  if [ -z "${DISPLAY:-}" ] || [ -n "${VANTREL_OWN_XVFB:-}" ]; then
    wine_env_xvfb
    export DISPLAY=$wine_env_xvfb_display
    sleep 1
  fi
  wine_env_prefix "$build"
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p
  # One warm-up process outside any pipe starts Wine's background services now,
  # so they do not hold the pipes of ninja or ctest later.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
  VANTREL_WINE_PREFIXES="$WINEPREFIX"
  local ids="" i prefix
  for (( i = 1; i <= desktops; i++ )); do
    prefix="$WINEPREFIX-desktop$i"
    rm -rf "$prefix" && cp -a "$WINEPREFIX" "$prefix"
    wine_env_xvfb
    export "VANTREL_DESKTOP_$i=$wine_env_xvfb_display|$prefix"
    VANTREL_WINE_PREFIXES="$VANTREL_WINE_PREFIXES $prefix"
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -p
    sleep 1
    DISPLAY=$wine_env_xvfb_display WINEPREFIX="$prefix" /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
    ids="$ids${ids:+,}{\"id\":\"$i\",\"slots\":1}"
  done
  printf '{"version":{"major":1,"minor":0},"local":[{"desktops":[%s]}]}\n' "$ids" >"$build/wine-desktops.json"
}

wine_env_end() {
  local prefix
  for prefix in ${VANTREL_WINE_PREFIXES:-$WINEPREFIX}; do
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  done
  unset VANTREL_WINE_PREFIXES
  if [ -n "${VANTREL_XVFB_PIDS:-}" ]; then
    kill $VANTREL_XVFB_PIDS 2>/dev/null || true
    unset VANTREL_XVFB_PIDS
  fi
}
