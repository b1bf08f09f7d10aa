# Sourced by the screenshot checks: the program's file name for a renderer, and its end.

# What a check waits for comes when the program gets to it, which a loaded machine delays:
# a wait gives up only after a time that a hung program alone outlasts.
e2e_hang_seconds=120

# The name the program runs under in the work folder. Wine's OpenGL path shows nothing of
# a Direct3D 11 swap chain on a child window on Xvfb, so renderer 2 runs as its own program
# name with Wine's Vulkan path for Direct3D.
e2e_program_name() {
  if [ "$1" = 2 ]; then
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\AppDefaults\VantrelVk.exe\Direct3D' /v renderer /t REG_SZ \
      /d vulkan /f >/dev/null 2>&1
    echo VantrelVk.exe
  else
    echo Vantrel.exe
  fi
}

# Closes the program (HELPER, its work folder WORK as a Windows path WIN_WORK, its process
# PID) and ends the check with RC: a program that does not close, or a Direct3D renderer
# (RENDERER 1-3) whose failure left the picture to GDI, fails it. The log's end is shown on
# a failure; the work folder is removed after a success.
# Usage: e2e_program_end HELPER WIN_WORK PID WORK RENDERER RC
e2e_program_end() {
  local helper="$1" win_work="$2" program="$3" work="$4" renderer="$5" rc="$6"
  /usr/lib/wine/wine64 "$helper" close "$win_work" >/dev/null 2>&1
  local until=$((SECONDS + e2e_hang_seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program" 2>/dev/null; then
    echo "the program did not close"
    kill "$program" 2>/dev/null
    rc=1
  fi
  wait "$program" 2>/dev/null
  case "$renderer" in
    1|2|3)
      if grep -q "  Direct3D" "$work/Logs/vantrel.log" 2>/dev/null; then
        grep "  Direct3D" "$work/Logs/vantrel.log"
        rc=1
      fi ;;
  esac
  [ "$rc" -ne 0 ] && [ -f "$work/Logs/vantrel.log" ] && tail -20 "$work/Logs/vantrel.log"
  [ "$rc" -eq 0 ] && rm -rf "$work"
  exit "$rc"
}
