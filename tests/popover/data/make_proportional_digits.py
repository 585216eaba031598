#!/usr/bin/python3
"""Writes ProportionalDigits.ttf, the dashboard test's own font.

Its figures are proportional, as in most desktop UI fonts: "1" is half as
wide as the other digits. Every digit is a low box; the colon is a tall
thin bar, so a test can find it in a rendering by its height alone.

Made with python3-fonttools (Debian package of the same name); the font is
kept in the repository, so the tests need neither.
    python3 make_proportional_digits.py ProportionalDigits.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS = 1000
ASCENT, DESCENT = 800, -200


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def main(path):
    names = [".notdef", "space", "colon"] + ["digit%d" % d for d in range(10)]
    glyphs = {".notdef": box(50, 0, 450, 700), "space": empty(), "colon": box(100, 0, 200, 700)}
    metrics = {".notdef": (500, 50), "space": (300, 0), "colon": (300, 100)}
    cmap = {0x20: "space", 0x3A: "colon"}
    for d in range(10):
        name = "digit%d" % d
        advance = 300 if d == 1 else 600
        glyphs[name] = box(50, 0, advance - 50, 400)
        metrics[name] = (advance, 50)
        cmap[0x30 + d] = name

    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({"familyName": "Tarrio Proportional Digits", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ProportionalDigits.ttf")
