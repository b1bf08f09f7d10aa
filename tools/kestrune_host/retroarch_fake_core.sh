#!/usr/bin/env bash
# retroarch_fake_core.sh CORE WORK : Debian's RetroArch runs CORE (the fake core) for 60
# frames under an Xvfb of its own, with its own configuration and home folder in WORK
# (null audio and menu, SDL2 video, the screenshot taken from the core's frame). It must
# exit 0 and its end-of-run screenshot must show the fake core's eight colour bars at the
# core's own size, 96 x 64.
set -u
core="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work" && printf 'FAKEGAME' >"$work/game.bin" || exit 1
. "$(dirname "$0")/retroarch_run.sh"
retroarch_run "$core" "$work/game.bin" "$work" 60 || exit 1
shot="$work/last.png"
size=$(identify -format '%w %h' "$shot") || exit 1
if [ "$size" != "96 64" ]; then
  echo "the screenshot is $size, not 96 64"
  exit 1
fi
convert "$shot" -depth 8 "rgb:$work/last.rgb" || exit 1
# The middle of each bar on line 32, as high (>= 0xE0) or low (<= 0x1F) red, green, blue.
expected=(111 110 011 010 101 100 001 000)
status=0
for bar in 0 1 2 3 4 5 6 7; do
  x=$(( bar * 12 + 6 ))
  read -r r g b < <(od -An -tu1 -j $(( (32 * 96 + x) * 3 )) -N3 "$work/last.rgb")
  seen=""
  for v in "$r" "$g" "$b"; do
    if [ "$v" -ge 224 ]; then seen+=1; elif [ "$v" -le 31 ]; then seen+=0; else seen+=?; fi
  done
  if [ "$seen" != "${expected[$bar]}" ]; then
    echo "bar $bar at x $x is ($r, $g, $b), not ${expected[$bar]}"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "retroarch ran the fake core: 60 frames, its bars in the screenshot"
exit $status
