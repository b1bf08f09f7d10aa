#!/bin/bash
# Vantrel.exe runs the Sega logo demo fullscreen with a bezel file that is no picture yet:
# the capture of the X display shows the picture without a bezel, and the program opens the
# file again only five seconds after each failure. Once the file holds the bezel it shows
# (its ring, its half-transparent cell, the logo through its clear inside); after the Remove
# Bezel command it is gone and the settings file names none.
# Usage: bezel_screenshot.sh VANTREL_EXE HELPER_EXE ROM REFERENCE_PNG WORK_DIR [RENDERER]
# (inside the Wine environment: DISPLAY and WINEPREFIX set); renderer 2 runs under the
# name e2e_program.sh gives it.
set -u
exe="$1" helper="$2" rom="$3" reference="$4" work="$5" renderer="${6:-0}"
wine=/usr/lib/wine/wine64
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_program.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1
name=$(e2e_program_name "$renderer")
cp "$exe" "$work/$name" || exit 1
win_path() { echo "Z:$1" | sed 's|/|\\|g'; }
bezel="$work/bezel.png"
printf 'not a picture yet' >"$bezel"
printf "[general]\r\nconfirm_exit=0\r\nlog=1\r\n[video]\r\nrenderer=$renderer\r\nbezel=%s\r\n" \
  "$(win_path "$bezel")" >"$work/vantrel.ini"
convert "$reference" -depth 8 "$work/reference.ppm" || exit 1
win_work=$(win_path "$work")

: >"$work/opens.txt"
python3 "$here/bezel_check.py" watch "$bezel" "$work/opens.txt" &
watcher=$!
cd "$work"
"$wine" "$name" -f "$(win_path "$rom")" >/dev/null 2>&1 &
program=$!
area=$("$wine" "$helper" area "$win_work" 2>/dev/null | tr -d '\r')

# Captures of the fullscreen view until it passes the check of that mode. The window
# becomes fullscreen only after it is shown: until its view lies at the screen's corner it
# is asked for again and nothing is checked.
shows() {
  local mode="$1" until=$((SECONDS + e2e_hang_seconds))
  : >"$work/check.txt"
  while [ "$SECONDS" -lt "$until" ]; do
    sleep 0.3
    case "$area" in
      "0 0 "*) ;;
      *) area=$("$wine" "$helper" area "$win_work" 2>/dev/null | tr -d '\r')
         case "$area" in "0 0 "*) ;; *) continue ;; esac ;;
    esac
    xwd -root -silent | convert xwd:- "$work/capture.ppm" || continue
    python3 "$here/bezel_check.py" check "$work/capture.ppm" "$work/reference.ppm" $area "$mode" >"$work/check.txt" &&
      return 0
  done
  cat "$work/check.txt"
  return 1
}

rc=1
if [ -z "$area" ]; then
  echo "no Vantrel window"
elif ! shows none; then
  echo "the file that is no picture: the view is not the plain picture"
else
  # Two failed openings, then the file is mended.
  until=$((SECONDS + e2e_hang_seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    [ "$(wc -l <"$work/opens.txt")" -ge 2 ] && break
    sleep 0.1
  done
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  python3 "$here/bezel_check.py" opens "$work/opens.txt" && opens_ok=1 || opens_ok=0
  python3 "$here/bezel_check.py" write "$bezel"
  if [ "$opens_ok" = 1 ] && shows bezel; then
    cat "$work/check.txt"
    "$wine" "$helper" command "$win_work" 2674 >/dev/null 2>&1  # Remove Bezel
    if shows none; then
      cat "$work/check.txt"
      until=$((SECONDS + e2e_hang_seconds))
      while [ "$SECONDS" -lt "$until" ]; do
        grep -q $'^bezel=\r$' "$work/vantrel.ini" && { rc=0; break; }
        sleep 0.1
      done
      [ "$rc" = 0 ] || echo "the settings still name a bezel"
    else
      echo "the bezel stays after Remove Bezel"
    fi
  elif [ "$opens_ok" = 1 ]; then
    echo "the mended file's bezel does not show"
  fi
fi
kill "$watcher" 2>/dev/null
e2e_program_end "$helper" "$win_work" "$program" "$work" "$renderer" "$rc"
