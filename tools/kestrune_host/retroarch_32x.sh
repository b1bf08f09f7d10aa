#!/usr/bin/env bash
# retroarch_32x.sh LIBRARY CARTRIDGE WORK : Debian's RetroArch runs the core library on the
# assembled 32X drawing cartridge for 30 frames (as retroarch_run.sh sets it up). It must
# exit 0, and its end-of-run screenshot must show the program's picture: both SH-2s' 16
# packed-pixel lines repeated down the screen, byte x of line k = (x + 16k) & 0xFF, palette
# entry i = i x 0x421 (red bits 0-4, green 5-9, blue 10-14).
set -u
library="$1"
cartridge="$2"
work="$3"
rm -rf "$work"
. "$(dirname "$0")/retroarch_run.sh"
retroarch_run "$library" "$cartridge" "$work" 30 || exit 1
convert "$work/last.png" -depth 8 "ppm:$work/last.ppm" || exit 1
python3 - "$(dirname "$0")" "$work/last.ppm" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from ppm_pixels import read_ppm
W, H, pix = read_ppm(sys.argv[2])
if W != 320 or H != 224:
    print("the screenshot is %dx%d, not the 320x224 picture" % (W, H))
    sys.exit(1)
bad = 0
for n in (0, 7, 8, 15, 100, 223):
    for x in (0, 1, 2, 17, 160, 319):
        e = (((x + 16 * (n & 15)) & 0xFF) * 0x421) & 0xFFFF
        want = (e & 31, (e >> 5) & 31, (e >> 10) & 31)
        at = (n * W + x) * 3
        got = (pix[at] >> 3, pix[at + 1] >> 3, pix[at + 2] >> 3)
        if got != want:
            print("line %d x %d: %s, not %s" % (n, x, got, want))
            bad += 1
sys.exit(1 if bad else 0)
PY
status=$?
[ "$status" -eq 0 ] && echo "retroarch ran the library: the 32X picture at the probed pixels"
exit $status
