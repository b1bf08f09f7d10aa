#!/usr/bin/env bash
# retroarch_library.sh LIBRARY ROM WORK : Debian's RetroArch runs the core library on the
# Sega logo demo for 600 frames under an Xvfb of its own, with its own configuration and
# home folder in WORK (null audio and menu, SDL2 video, the screenshot taken from the
# library's frame). It must exit 0, its log and its history must name the library
# "Kestrune" (this RetroArch writes no core version to its log), and its end-of-run
# screenshot must show the logo's blues and its white highlight.
# Exit 77 (skipped) when the library lacks an entry point RetroArch binds.
set -u
library="$1"
rom="$2"
work="$3"
for name in retro_serialize_size retro_serialize retro_unserialize retro_get_memory_data \
            retro_get_memory_size retro_cheat_reset retro_cheat_set; do
  if ! nm -D --defined-only "$library" | grep -qw "$name"; then
    echo "$library lacks $name, which RetroArch binds: not run"
    exit 77
  fi
done
rm -rf "$work"
. "$(dirname "$0")/retroarch_run.sh"
retroarch_run "$library" "$rom" "$work" 600 || exit 1
shot="$work/last.png"
if ! grep -q "Kestrune" "$work/retroarch.log" || ! grep -q '"core_name": "Kestrune"' "$work/content_history.lpl"; then
  tail -30 "$work/retroarch.log"
  echo "the log or the history does not name Kestrune"
  exit 1
fi
convert "$shot" -depth 8 "ppm:$work/last.ppm" || exit 1
python3 - "$(dirname "$0")" "$work/last.ppm" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from ppm_pixels import read_ppm
W, H, pix = read_ppm(sys.argv[2])
blue = light = 0
colours = set()
for i in range(0, W * H * 3, 3):
    r, g, b = pix[i], pix[i + 1], pix[i + 2]
    if b >= 128 and r <= 96 and g <= 96: blue += 1
    if b >= 200 and g >= 150 and r >= 120: light += 1
    colours.add((r >> 3, g >> 3, b >> 3))
print("%dx%d: blue %d, light %d, colours %d" % (W, H, blue, light, len(colours)))
# The frame at its own size: a quarter of the program's doubled picture.
sys.exit(0 if blue > 500 and light > 100 and len(colours) >= 8 else 1)
PY
status=$?
[ "$status" -eq 0 ] && echo "retroarch ran the library: 600 frames of the Sega logo"
exit $status
