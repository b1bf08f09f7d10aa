#!/bin/bash
# The logo check itself: the reference picture passes; a black picture, the reference
# with red and blue swapped, and one with the logo's bright half cut away fail.
# Usage: logo_check_selftest.sh REFERENCE_PNG WORK_DIR
set -u
reference="$1" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
check() { python3 "$here/logo_check.py" "$1" "$work/reference.ppm" 0 0 640 480 >/dev/null; }
rm -rf "$work" && mkdir -p "$work" || exit 1
convert "$reference" -depth 8 "$work/reference.ppm" || exit 1
convert -size 640x480 xc:black -depth 8 "$work/black.ppm" || exit 1
convert "$work/reference.ppm" -color-matrix "0 0 1 0 1 0 1 0 0" -depth 8 "$work/swapped.ppm" || exit 1
convert "$work/reference.ppm" -fill black -fuzz 40% -opaque "#C0C0E0" -opaque "#A0A0E0" -opaque "#A0A0C0" \
  -opaque "#E0E0E0" -depth 8 "$work/dim.ppm" || exit 1
failed=0
check "$work/reference.ppm" || { echo "the reference itself fails"; failed=1; }
for bad in black swapped dim; do
  check "$work/$bad.ppm" && { echo "the $bad picture passes"; failed=1; }
done
[ "$failed" -eq 0 ] && rm -rf "$work"
exit $failed
