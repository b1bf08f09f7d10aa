#!/bin/bash
# Vantrel.exe runs the Sega logo demo; a capture of the X display must show the
# logo's blues and its white highlight in the window's picture area.
# Usage: logo_screenshot.sh VANTREL_EXE ROM   (inside the Wine environment)
set -u
exe="$1"
rom="$2"
wine=/usr/lib/wine/wine64
shot=$(mktemp --suffix=.ppm)
win_rom="Z:$(echo "$rom" | sed 's|/|\\|g')"
# A copy in a fresh folder of its own, apart from the other program tests: no resume point
# or crash report of an earlier run, whose question would cover the picture.
dir="$(dirname "$exe")/session_shot"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
cp "$exe" "$dir/"
exe="$dir/$(basename "$exe")"
cd "$dir"
# The GDI renderer: under Xvfb, Wine's Direct3D presentation does not reach the X screen.
printf '[video]\r\nrenderer=0\r\n' >vantrel.ini
"$wine" "$(basename "$exe")" -x "$win_rom" >/dev/null 2>&1 &
program=$!

# Whether the capture in $shot shows the logo in the picture area of the window at the
# geometry given ("WxH+X+Y"); prints what it counted.
logo_shown() {
  python3 - "$shot" "$1" <<'PY'
import sys
path, geometry = sys.argv[1], sys.argv[2]
if not geometry:
    print("no Vantrel window found"); sys.exit(1)
size, x, y = geometry.split('+')
w, h = map(int, size.split('x'))
x, y = int(x), int(y)
data = open(path, 'rb').read()
# P6 header: magic, width, height, maxval, each maybe after comment lines.
fields, pos = [], 0
while len(fields) < 4:
    end = data.index(b'\n', pos)
    line = data[pos:end].split(b'#')[0]
    fields += line.split()
    pos = end + 1
W, H = int(fields[1]), int(fields[2])
pix = data[pos:]
blue = light = 0
colours = set()
# The picture area: below the menu bar, above the status bar.
for yy in range(y + 40, min(y + h - 30, H)):
    row = yy * W * 3
    for xx in range(x, min(x + w, W)):
        r, g, b = pix[row + xx * 3], pix[row + xx * 3 + 1], pix[row + xx * 3 + 2]
        if b >= 128 and r <= 96 and g <= 96: blue += 1
        if b >= 200 and g >= 150 and r >= 120: light += 1
        colours.add((r >> 3, g >> 3, b >> 3))
print("blue %d, light %d, colours %d" % (blue, light, len(colours)))
sys.exit(0 if blue > 2000 and light > 100 and len(colours) >= 8 else 1)
PY
}

# Captures until the logo shows, for as long as only a hung program would take: the
# window comes and draws its first frames when the program gets to them.
rc=1
until=$((SECONDS + 120))
while [ "$SECONDS" -lt "$until" ] && kill -0 "$program" 2>/dev/null; do
  sleep 0.5
  # The largest of the program's X windows is the main window (tool tips and the browser's
  # round top button are windows of their own).
  geometry=$(xwininfo -root -tree | grep '("vantrel.exe"' | grep -v 'Default IME' |
    grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | awk -Fx '{split($2, r, "+"); print $1 * r[1], $0}' | sort -n | tail -1 |
    cut -d' ' -f2)
  [ -n "$geometry" ] || continue
  xwd -root -silent | convert xwd:- "$shot" || continue
  if logo_shown "$geometry" >"$shot.txt"; then
    rc=0
    break
  fi
done
if [ -f "$shot.txt" ]; then cat "$shot.txt"; else echo "no Vantrel window found"; fi
"$wine" taskkill /im "$(basename "$exe")" >/dev/null 2>&1
wait
rm -f "$shot" "$shot.txt"
exit $rc
