#!/bin/bash
# Vantrel.exe runs the Sega logo demo in a folder of its own; captures of the X display
# (xwd -root) are taken until the picture area shows the logo as the reference does.
# Usage: logo_screenshot.sh VANTREL_EXE HELPER_EXE ROM REFERENCE_PNG WORK_DIR [RENDERER]
# (inside the Wine environment: DISPLAY and WINEPREFIX set)
# Without RENDERER the settings file names none and the program's default draws. Wine's
# OpenGL path shows nothing of a Direct3D 11 swap chain on a child window on Xvfb, so
# renderer 2 runs as its own program name with Wine's Vulkan path for Direct3D.
set -u
exe="$1" helper="$2" rom="$3" reference="$4" work="$5" renderer="${6:-}"
wine=/usr/lib/wine/wine64
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work" && mkdir -p "$work" || exit 1
name=Vantrel.exe
video=""
if [ -n "$renderer" ]; then
  video="[video]\r\nrenderer=$renderer\r\n"
  if [ "$renderer" = 2 ]; then
    name=VantrelVk.exe
    "$wine" reg add 'HKCU\Software\Wine\AppDefaults\VantrelVk.exe\Direct3D' /v renderer /t REG_SZ /d vulkan /f \
      >/dev/null 2>&1
  fi
fi
cp "$exe" "$work/$name" || exit 1
printf "[general]\r\nconfirm_exit=0\r\nlog=1\r\n$video" >"$work/vantrel.ini"
convert "$reference" -depth 8 "$work/reference.ppm" || exit 1
win_path() { echo "Z:$1" | sed 's|/|\\|g'; }
win_rom=$(win_path "$rom")
win_work=$(win_path "$work")

cd "$work"
"$wine" "$name" "$win_rom" >/dev/null 2>&1 &
program=$!
area=$("$wine" "$helper" area "$win_work" 2>/dev/null | tr -d '\r')
rc=1
if [ -z "$area" ]; then
  echo "no Vantrel window"
else
  echo "picture area: $area"
  # A picture shows only after a few presented frames.
  for try in $(seq 1 20); do
    sleep 0.5
    xwd -root -silent | convert xwd:- "$work/capture.ppm" || continue
    if python3 "$here/logo_check.py" "$work/capture.ppm" "$work/reference.ppm" $area >"$work/check.txt"; then
      rc=0
      break
    fi
  done
  cat "$work/check.txt"
fi
"$wine" "$helper" close "$win_work" >/dev/null 2>&1
for i in $(seq 1 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
  echo "the program did not close"
  kill "$program" 2>/dev/null
  rc=1
fi
wait "$program" 2>/dev/null
# A Direct3D back end that failed would leave the picture to GDI: that does not count.
if [ -n "$renderer" ] && grep -q "  Direct3D" "$work/Logs/vantrel.log" 2>/dev/null; then
  grep "  Direct3D" "$work/Logs/vantrel.log"
  rc=1
fi
[ "$rc" -ne 0 ] && [ -f "$work/Logs/vantrel.log" ] && tail -20 "$work/Logs/vantrel.log"
[ "$rc" -eq 0 ] && rm -rf "$work"
exit $rc
