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

wine_env_begin() {
  local build="$1"
  export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  export WINEDEBUG="${WINEDEBUG:--all,err+module}"
  export WINEARCH=win64
  if [ -z "${DISPLAY:-}" ] || [ -n "${VANTREL_OWN_XVFB:-}" ]; then
    local n=$(( 90 + RANDOM % 400 ))
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    VANTREL_XVFB_PID=$!
    export DISPLAY=":$n"
    sleep 1
  fi
  wine_env_prefix "$build"
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p
  # One warm-up process outside any pipe starts Wine's background services now,
  # so they do not hold the pipes of ninja or ctest later.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_env_end() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VANTREL_XVFB_PID:-}" ]; then
    kill "$VANTREL_XVFB_PID" 2>/dev/null || true
    unset VANTREL_XVFB_PID
  fi
}
