"""Checks a capture of the X display against the Sega logo demo's reference picture.

Usage: logo_check.py CAPTURE.ppm REFERENCE.ppm LEFT TOP RIGHT BOTTOM
The area (the picture part of the program window) must not be blank and must show the
reference's colours: most of the logo's colours appear in it, and next to nothing else
does. Colours are compared after scaling each picture by its brightest channel, as the
two may expand the console's 3-bit levels differently.
"""
import sys


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        end = data.index(b'\n', pos)
        fields += data[pos:end].split(b'#')[0].split()
        pos = end + 1
    if fields[0] != b'P6' or fields[3] != b'255':
        raise SystemExit('%s: not an 8-bit P6 picture' % path)
    return int(fields[1]), int(fields[2]), data[pos:]


def histogram(w, pix, x0, y0, x1, y1):
    counts = {}
    for y in range(y0, y1):
        row = pix[(y * w + x0) * 3:(y * w + x1) * 3]
        for i in range(0, len(row), 3):
            c = (row[i], row[i + 1], row[i + 2])
            counts[c] = counts.get(c, 0) + 1
    return counts


def normalised(counts):
    top = max(max(c) for c in counts) or 1
    out = {}
    for c, n in counts.items():
        k = tuple(v * 224.0 / top for v in c)
        out[k] = out.get(k, 0) + n
    return out


def near(a, b, tol=14.0):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def dark(c):
    return max(c) < 24


def check(capture, reference, left, top, right, bottom):
    """0 when the area of the capture shows the reference's logo; else 1, with the reason
    printed. capture and reference are read_ppm results."""
    cw, ch, cpix = capture
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, cw), min(bottom, ch)
    if right - left < 64 or bottom - top < 64:
        print('picture area too small: %d x %d' % (right - left, bottom - top))
        return 1
    rw, rh, rpix = reference
    cap = histogram(cw, cpix, left, top, right, bottom)
    ref = histogram(rw, rpix, 0, 0, rw, rh)
    area = (right - left) * (bottom - top)
    lit = sum(n for c, n in cap.items() if not dark(c))
    if lit < area // 100:
        print('blank picture: %d of %d pixels lit' % (lit, area))
        return 1
    capn = normalised({c: n for c, n in cap.items() if not dark(c)})
    refn = normalised({c: n for c, n in ref.items() if not dark(c)})
    # The logo's colours: those covering a few pixels at least of the reference.
    wanted = [c for c, n in refn.items() if n >= 16]
    present = [c for c in capn if capn[c] >= 4]
    found = [c for c in wanted if any(near(c, p) for p in present)]
    foreign = sum(n for c, n in capn.items() if not any(near(c, r) for r in refn))
    print('lit %d of %d, logo colours found %d of %d, foreign pixels %d' %
          (lit, area, len(found), len(wanted), foreign))
    if len(found) * 4 < len(wanted) * 3:
        missing = [tuple(int(v) for v in c) for c in wanted if c not in found]
        print('missing logo colours (scaled):', missing)
        return 1
    if foreign * 20 > lit:
        print('too many colours the logo does not have')
        return 1
    return 0


def main():
    left, top, right, bottom = map(int, sys.argv[3:7])
    return check(read_ppm(sys.argv[1]), read_ppm(sys.argv[2]), left, top, right, bottom)


if __name__ == '__main__':
    sys.exit(main())
