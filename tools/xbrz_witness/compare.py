#!/usr/bin/env python3
"""Compares the xBRZ scaler with Debian's xbrzscale, an independent implementation of
xBRZ, on the same pictures at every factor that xbrzscale offers (2 to 6).

Usage: compare.py [--keep DIR] XBRZ_WITNESS_SCALE [PNG ...]

XBRZ_WITNESS_SCALE is the helper built with
  cmake --build --preset native --target xbrz_witness_scale
The PNG files (for example the demo pictures of the test data, which are twice the size
of the console picture) are halved and cut to RGB565 colours before use; a set of small
made-up pictures is always compared. Needs the xbrzscale package; not part of CI.

Prints, per picture, the share of pixels that are identical in 8-bit colour and after
reduction to RGB565 (xbrzscale's alpha channel aside), and sorts the differing pixels into
classes by where they lie and how far apart they are.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib


def write_png(path, width, height, rgb):
    raw = b"".join(b"\0" + bytes(rgb[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_png(path):
    """8-bit grey, RGB, RGBA and 1/2/4/8-bit palette PNGs, not interlaced: (w, h, rgb bytes,
    alpha bytes or None)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat, palette = 8, b"", b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if interlace:
        raise ValueError(path + ": interlaced PNG")
    channels = {0: 1, 2: 3, 3: 1, 6: 4}[ctype]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    rgb = bytearray()
    alpha = bytearray() if ctype == 6 else None
    for line in rows:
        for x in range(width):
            if ctype == 3:
                per = 8 // depth
                v = (line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                rgb += palette[3 * v:3 * v + 3]
            elif ctype == 0:
                rgb += bytes([line[x]] * 3)
            elif ctype == 2:
                rgb += line[3 * x:3 * x + 3]
            else:
                rgb += line[4 * x:4 * x + 3]
                alpha.append(line[4 * x + 3])
    return width, height, bytes(rgb), alpha


def to_rgb565_colour(r, g, b):
    """The 8-bit colour of the RGB565 pixel nearest to (r, g, b), by bit replication."""
    r5, g6, b5 = (31 * r + 127) // 255, (63 * g + 127) // 255, (31 * b + 127) // 255
    return (r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)


def reduce565(r, g, b):
    return ((31 * r + 127) // 255, (63 * g + 127) // 255, (31 * b + 127) // 255)


def from_rows(rows, colours):
    rgb = bytearray()
    for row in rows:
        for ch in row:
            rgb += bytes(colours[ch])
    return len(rows[0]), len(rows), bytes(rgb)


def made_up_pictures():
    bw = {".": (0, 0, 0), "#": (255, 255, 255)}
    pics = [
        ("white L", from_rows(["....", ".##.", ".#..", "...."], bw)),
        ("shallow edge", from_rows(["####", "##..", "...."], bw)),
        ("steep edge", from_rows(["##.", "##.", "#..", "#.."], bw)),
        ("pixel beside a column", from_rows(["#..", "##.", "#.."], bw)),
        ("diagonal", from_rows(["#....", ".#...", "..#..", "...#.", "....#"], bw)),
    ]
    rnd = random.Random(1)
    strong = [to_rgb565_colour(*c) for c in
              [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (132, 130, 132)]]
    for size in ((7, 5), (16, 16), (40, 30)):
        w, h = size
        pics.append(("strong colours %dx%d" % size,
                     (w, h, bytes(v for _ in range(w * h) for v in strong[rnd.randrange(6)]))))
    # Runs of pixels, so that lines and corners form.
    w, h = 48, 32
    rgb = bytearray()
    for y in range(h):
        x = 0
        while x < w:
            run = rnd.randrange(1, 6)
            c = strong[rnd.randrange(3)]
            for _ in range(min(run, w - x)):
                rgb += bytes(c)
            x += run
    pics.append(("runs of three colours 48x32", (w, h, bytes(rgb))))
    # Near colours: greys and tints a few steps apart, within and beyond the tolerance.
    soft = [to_rgb565_colour(v, v + rnd.randrange(-8, 9), v) for v in (40, 60, 70, 120, 128, 200, 230)]
    w, h = 32, 24
    pics.append(("near colours 32x24", (w, h, bytes(v for _ in range(w * h) for v in soft[rnd.randrange(7)]))))
    return pics


def png_pictures(paths):
    pics = []
    for path in paths:
        w, h, rgb, _ = read_png(path)
        half = bytearray()
        for y in range(0, h - 1, 2):
            for x in range(0, w - 1, 2):
                i = 3 * (y * w + x)
                half += bytes(to_rgb565_colour(rgb[i], rgb[i + 1], rgb[i + 2]))
        pics.append((os.path.basename(path) + " halved", (w // 2, h // 2, bytes(half))))
    return pics


def classify(x, y, w, h, factor, ours, theirs):
    sx, sy = x // factor, y // factor
    # Pixels within one of the edge read beyond it, through their corners' 4 x 4 groups.
    edge = min(sx, sy, w - 1 - sx, h - 1 - sy) <= 1
    worst = max(abs(a - b) for a, b in zip(ours, theirs))
    where = "within one pixel of the edge" if edge else "inner pixel"
    size = "off by 1" if worst <= 1 else "off by %s" % ("2-8" if worst <= 8 else "more than 8")
    return where + ", " + size


def main():
    args = sys.argv[1:]
    keep = None
    if args[:1] == ["--keep"]:
        keep, args = args[1], args[2:]
    if not args:
        print(__doc__)
        return 2
    helper, pngs = args[0], args[1:]
    pictures = made_up_pictures() + png_pictures(pngs)
    work = keep or tempfile.mkdtemp(prefix="xbrz_witness_")
    os.makedirs(work, exist_ok=True)
    totals = {"pixels": 0, "same8": 0, "same565": 0}
    classes = {}
    for name, (w, h, rgb) in pictures:
        for factor in range(2, 7):
            base = os.path.join(work, "".join(c if c.isalnum() else "_" for c in name) + "_%d" % factor)
            write_png(base + ".png", w, h, rgb)
            with open(base + ".rgb", "wb") as f:
                f.write(rgb)
            subprocess.run(["xbrzscale", str(factor), base + ".png", base + "_witness.png"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([helper, str(factor), str(w), str(h), base + ".rgb", base + "_ours.rgb"], check=True)
            tw, th, theirs, alpha = read_png(base + "_witness.png")
            ours = open(base + "_ours.rgb", "rb").read()
            if (tw, th) != (w * factor, h * factor) or len(ours) != len(theirs):
                raise SystemExit("%s at %dx: sizes differ" % (name, factor))
            n = tw * th
            same8 = same565 = 0
            for i in range(n):
                a, b = ours[3 * i:3 * i + 3], theirs[3 * i:3 * i + 3]
                if a == b:
                    same8 += 1
                if reduce565(*a) == reduce565(*b):
                    same565 += 1
                keys = []
                if a != b:
                    keys.append(classify(i % tw, i // tw, w, h, factor, a, b))
                if alpha is not None and alpha[i] != 255:
                    keys.append("witness alpha below 255")
                for key in keys:
                    entry = classes.setdefault(key, [0, None])
                    entry[0] += 1
                    if entry[1] is None:
                        entry[1] = "%s %dx at (%d, %d): ours %s, xbrzscale %s%s" % (
                            name, factor, i % tw, i // tw, tuple(a), tuple(b),
                            "" if alpha is None else " alpha %d" % alpha[i])
            totals["pixels"] += n
            totals["same8"] += same8
            totals["same565"] += same565
            print("%-34s %dx: %6.2f%% identical (8-bit), %6.2f%% (RGB565), %d pixels" %
                  (name, factor, 100.0 * same8 / n, 100.0 * same565 / n, n))
    print()
    print("all: %.3f%% identical (8-bit), %.3f%% (RGB565) of %d pixels" %
          (100.0 * totals["same8"] / totals["pixels"], 100.0 * totals["same565"] / totals["pixels"],
           totals["pixels"]))
    for key, (count, example) in sorted(classes.items(), key=lambda kv: -kv[1][0]):
        print("  %-36s %8d  e.g. %s" % (key, count, example))
    return 0


if __name__ == "__main__":
    sys.exit(main())
