"""Writes a small TrueType font named "Segoe MDL2 Assets" for the menu icon tests.

Usage: make_icon_font.py OUT.ttf
Every code point of the private use area U+E700-U+F8FF has a glyph, by code % 3: a filled
square, a triangle pointing right (its left edge is solid: the only shape that shows a
mirror image) or a diamond. All three fill the same 600-unit box in the middle of the
1000-unit em, so every icon drawn with the font is opaque in its centre.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FIRST, LAST = 0xE700, 0xF8FF
# The shapes are centred in the em box: x 200-800, y 0-600 over the baseline, with the
# ascent 800 and the descent 200.
LEFT, RIGHT, BOTTOM, TOP = 200, 800, 0, 600


def outline(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen.glyph()


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    mx, my = (LEFT + RIGHT) // 2, (BOTTOM + TOP) // 2
    shapes = {
        "square": [(LEFT, BOTTOM), (LEFT, TOP), (RIGHT, TOP), (RIGHT, BOTTOM)],
        "right": [(LEFT, BOTTOM), (LEFT, TOP), (RIGHT, my)],
        "diamond": [(mx, BOTTOM), (LEFT, my), (mx, TOP), (RIGHT, my)],
    }
    order = ["square", "right", "diamond"]
    empty = TTGlyphPen(None).glyph()
    glyphs = {".notdef": empty}
    for name in order:
        glyphs[name] = outline(shapes[name])
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef"] + order)
    fb.setupCharacterMap({code: order[code % 3] for code in range(FIRST, LAST + 1)})
    fb.setupGlyf(glyphs)
    # The left side bearing is the outline's own left edge, as rasterisers place it by it.
    metrics = {name: (1000, LEFT) for name in order}
    metrics[".notdef"] = (1000, 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Segoe MDL2 Assets", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                ulCodePageRange1=1)
    fb.setupPost()
    fb.save(sys.argv[1])


main()
