#!/bin/bash
# Vantrel.exe runs the Sega logo demo in a folder of its own; captures of the X display
# (xwd -root) are taken until the picture area shows the logo as the reference does.
# Usage: logo_screenshot.sh VANTREL_EXE HELPER_EXE ROM REFERENCE_PNG WORK_DIR [RENDERER]
# (inside the Wine environment: DISPLAY and WINEPREFIX set)
# Without RENDERER the settings file names none and the program's default draws; renderer 2
# runs under the name e2e_program.sh gives it.
set -u
exe="$1" helper="$2" rom="$3" reference="$4" work="$5" renderer="${6:-}"
wine=/usr/lib/wine/wine64
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_program.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1
name=$(e2e_program_name "$renderer")
video=""
[ -n "$renderer" ] && video="[video]\r\nrenderer=$renderer\r\n"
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
  until=$((SECONDS + e2e_hang_seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    sleep 0.5
    xwd -root -silent | convert xwd:- "$work/capture.ppm" || continue
    if python3 "$here/logo_check.py" "$work/capture.ppm" "$work/reference.ppm" $area >"$work/check.txt"; then
      rc=0
      break
    fi
  done
  cat "$work/check.txt"
fi
e2e_program_end "$helper" "$win_work" "$program" "$work" "$renderer" "$rc"
