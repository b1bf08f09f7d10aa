"""The bezel of the fullscreen check: its picture, the verdict on a capture, and a watch of
the program opening its file.

Usage:
  bezel_check.py write PATH
      An 8 x 8 PNG: an opaque magenta ring one cell wide, a clear inside, and the cell at
      column 6, row 3 half-transparent white (alpha 128).
  bezel_check.py check CAPTURE.ppm REFERENCE.ppm LEFT TOP RIGHT BOTTOM bezel|none
      The view (the area) split into 8 x 8 cells. bezel: the ring's cells are magenta, the
      half-transparent cell is white half over the picture's black, and the clear cells show
      the logo. none: the logo shows there too, but no ring cell is magenta and the
      half-transparent cell is the picture's black.
  bezel_check.py watch PATH OUT
      Writes a line to OUT with the time (seconds) of every opening of PATH, until killed.
  bezel_check.py opens OUT
      The openings a watch wrote: at least two, each at least 5 seconds after the one before
      (a file that cannot be read is tried again after five seconds, at the next frame).
"""
import ctypes
import os
import struct
import sys
import time
import zlib

import logo_check

MAGENTA = (255, 0, 255, 255)
HALF_WHITE = (255, 255, 255, 128)
HALF_CELL = (6, 3)


def cell_colour(x, y):
    if x in (0, 7) or y in (0, 7):
        return MAGENTA
    return HALF_WHITE if (x, y) == HALF_CELL else (0, 0, 0, 0)


def write(path):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b''.join(b'\0' + b''.join(bytes(cell_colour(x, y)) for x in range(8)) for y in range(8))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 6, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
    with open(path + '.tmp', 'wb') as f:
        f.write(png)
    os.replace(path + '.tmp', path)


def near(a, b, tol):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def cell_pixels(cap, area, cx, cy):
    """The pixels of a cell but for a margin of 4 at its edges."""
    w, _, pix = cap
    left, top, right, bottom = area
    x0, x1 = left + (right - left) * cx // 8 + 4, left + (right - left) * (cx + 1) // 8 - 4
    y0, y1 = top + (bottom - top) * cy // 8 + 4, top + (bottom - top) * (cy + 1) // 8 - 4
    for y in range(y0, y1, 3):
        for x in range(x0, x1, 3):
            i = (y * w + x) * 3
            yield tuple(pix[i:i + 3])


def check(cap, ref, area, mode):
    left, top, right, bottom = area
    ring = [(x, y) for y in range(8) for x in range(8) if cell_colour(x, y) == MAGENTA]
    magenta = sum(1 for c in ring for p in cell_pixels(cap, area, *c) if near(p, MAGENTA, 2))
    total = sum(1 for c in ring for _ in cell_pixels(cap, area, *c))
    half = list(cell_pixels(cap, area, *HALF_CELL))
    grey = sum(1 for p in half if near(p, (128, 128, 128), 3))
    black = sum(1 for p in half if max(p) < 24)
    print('%s: ring %d of %d magenta; half cell %d of %d grey, %d black' %
          (mode, magenta, total, grey, len(half), black))
    if mode == 'bezel' and (magenta != total or grey != len(half)):
        return 1
    if mode == 'none' and (magenta != 0 or black != len(half)):
        return 1
    cw, ch = (right - left) // 8, (bottom - top) // 8
    if logo_check.check(cap, ref, left + cw, top + ch, left + 6 * cw, top + 7 * ch) != 0:
        print('the clear part does not show the logo')
        return 1
    return 0


def watch(path, out):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    IN_OPEN = 0x20
    if fd < 0 or libc.inotify_add_watch(fd, path.encode(), IN_OPEN) < 0:
        sys.exit('no watch on %s' % path)
    with open(out, 'a') as log:
        while True:
            data = os.read(fd, 4096)
            # Each event: watch, mask, cookie, name length, then the name.
            at = 0
            while at + 16 <= len(data):
                _, mask, _, n = struct.unpack_from('iIII', data, at)
                at += 16 + n
                if mask & IN_OPEN:
                    log.write('%.3f\n' % time.monotonic())
                    log.flush()


def opens(out):
    times = [float(t) for t in open(out).read().split()]
    gaps = [b - a for a, b in zip(times, times[1:])]
    print('the file was opened %d times, %s s apart' % (len(times), ', '.join('%.2f' % g for g in gaps)))
    # Never sooner than five seconds; the program asks again on the first frame after the
    # wait, which a loaded machine may bring late.
    return 0 if gaps and all(g >= 4.9 for g in gaps) else 1


def main():
    what = sys.argv[1]
    if what == 'opens':
        return opens(sys.argv[2])
    if what == 'write':
        write(sys.argv[2])
        return 0
    if what == 'watch':
        watch(sys.argv[2], sys.argv[3])
        return 0
    area = tuple(map(int, sys.argv[4:8]))
    return check(logo_check.read_ppm(sys.argv[2]), logo_check.read_ppm(sys.argv[3]), area, sys.argv[8])


if __name__ == '__main__':
    sys.exit(main())
