#!/usr/bin/env python3
"""Turns the reader's built-in 8x16 font into a web font, so that published pages show the
text in the very pixels of the screen.

Every set pixel of a glyph becomes part of a square outline on a grid of 64 units, 16 pixels
to the 1024-unit em: at a font size of 16 px (or 32 px at 2x) each pixel covers exactly one
(or four) device pixels, so the browser's rasteriser has no edge to smooth. The pixels of a
row are merged into runs and equal runs of neighbouring rows into one rectangle, which keeps
the outlines few. Ascent and descent add up to the em, so a line height of 16 px puts the
rows of a page on the cell grid.

Each glyph is mapped from the code point that src/platform/kamenicky.cpp gives its byte,
so the pages carry real Unicode text (letters, box drawing, blocks) that can be selected,
searched and read aloud.

Usage: tools/make-web-font.py FONT_DATA_CPP FONT_LICENSE OUTPUT_DIR
Writes OUTPUT_DIR/pelda.ttf, OUTPUT_DIR/pelda.woff2 and OUTPUT_DIR/web_font_data.cpp (both
files as byte arrays for pelda-site). Needs fontTools and brotli (Debian: python3-fonttools,
python3-brotli).
"""

import importlib.util
import pathlib
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1024
PIXEL = 64  # units per pixel: 16 pixels to the em
GLYPH_WIDTH = 8
GLYPH_HEIGHT = 16
BASELINE_ROW = 13  # rows 0-12 stand above the baseline, 13-15 below it
ASCENT = BASELINE_ROW * PIXEL
DESCENT = (GLYPH_HEIGHT - BASELINE_ROW) * PIXEL
FAMILY = "Pelda VGA"
# Fixed so that the build gives the same bytes every time (seconds since 1904).
TIMESTAMP = 3786825600  # 2024-01-01

HERE = pathlib.Path(__file__).resolve().parent


def code_page():
    """The 256 code points of the Kamenicky table, as tools/make-font.py reads them."""
    where = importlib.util.spec_from_file_location("make_font", HERE / "make-font.py")
    module = importlib.util.module_from_spec(where)
    where.loader.exec_module(module)
    return module.code_page()


def read_font_table(path):
    """The 4096 glyph bytes of src/display/font_data.cpp, in byte order."""
    source = pathlib.Path(path).read_text()
    body = source[source.index("builtin_glyphs = {"):]
    body = body[body.index("{") + 1: body.index("};")]
    values = []
    for line in body.splitlines():
        values += [int(x, 16) for x in re.findall(r"0x[0-9A-Fa-f]{2}", line.split("//")[0])]
    if len(values) != 256 * GLYPH_HEIGHT:
        sys.exit(f"{path}: expected {256 * GLYPH_HEIGHT} glyph bytes, found {len(values)}")
    return [values[i * GLYPH_HEIGHT:(i + 1) * GLYPH_HEIGHT] for i in range(256)]


def rectangles(rows):
    """The set pixels as rectangles (x0, row0, x1, row1), end-exclusive: the runs of each row,
    an equal run in the row below extending the rectangle above it."""
    done, open_runs = [], {}
    for row, bits in enumerate(rows + [0]):
        runs, x = set(), 0
        while x < GLYPH_WIDTH:
            if bits & (0x80 >> x):
                start = x
                while x < GLYPH_WIDTH and bits & (0x80 >> x):
                    x += 1
                runs.add((start, x))
            else:
                x += 1
        for run in list(open_runs):
            if run not in runs:
                done.append((run[0], open_runs.pop(run), run[1], row))
        for run in runs:
            open_runs.setdefault(run, row)
    return sorted(done, key=lambda r: (r[1], r[0]))


def draw_glyph(rows):
    pen = TTGlyphPen(None)
    for x0, row0, x1, row1 in rectangles(rows):
        left, right = x0 * PIXEL, x1 * PIXEL
        top, bottom = (BASELINE_ROW - row0) * PIXEL, (BASELINE_ROW - row1) * PIXEL
        # Clockwise, as TrueType fills outer contours.
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
    return pen.glyph()


def licence_texts(path):
    text = pathlib.Path(path).read_text()
    copyright_line = next(line for line in text.splitlines() if line.startswith("Copyright"))
    return copyright_line.strip(), text


def build_font(table, points, licence_path):
    # The first byte of a code point gives its glyph: 0x00 and 0x20 both show as U+0020.
    cmap, rows = {}, {}
    for byte, point in enumerate(points):
        name = f"uni{point:04X}"
        if point not in cmap:
            cmap[point] = name
            rows[name] = table[byte]
    names = [".notdef"] + list(rows)
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    for name, glyph_rows in rows.items():
        glyphs[name] = draw_glyph(glyph_rows)

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in names:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (GLYPH_WIDTH * PIXEL, getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    copyright_line, licence = licence_texts(licence_path)
    fb.setupNameTable({
        "copyright": copyright_line,
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{FAMILY} Regular",
        "fullName": f"{FAMILY} Regular",
        "psName": "PeldaVGA-Regular",
        "version": "Version 1.0",
        "licenseDescription": licence,
    })
    fb.setupOS2(
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        fsSelection=0x40 | 0x80,  # regular, use the typo metrics
        xAvgCharWidth=GLYPH_WIDTH * PIXEL,
        sxHeight=7 * PIXEL, sCapHeight=10 * PIXEL,
        achVendID="PELD",
        version=4,
    )
    fb.setupPost(isFixedPitch=1, underlinePosition=-PIXEL, underlineThickness=PIXEL)
    head = fb.font["head"]
    head.created = head.modified = TIMESTAMP
    return fb



def byte_array(name, data):
    lines = [f"const unsigned char {name}[{len(data)}] = {{"]
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 20]) + ",")
    lines.append("};")
    return lines


def write_source(out_dir, ttf, woff2):
    lines = [
        "// Generated at build time by tools/make-web-font.py from the built-in screen font",
        "// (src/display/font_data.cpp, licence in src/display/FONT-LICENSE).",
        "",
        '#include "site/web_font.h"',
        "",
        "namespace pelda::site {",
        "",
        "namespace {",
        "",
    ]
    lines += byte_array("ttf_bytes", ttf)
    lines.append("")
    lines += byte_array("woff2_bytes", woff2)
    lines += [
        "",
        "} // namespace",
        "",
        "std::span<const unsigned char> web_font_ttf() { return ttf_bytes; }",
        "std::span<const unsigned char> web_font_woff2() { return woff2_bytes; }",
        "",
        "} // namespace pelda::site",
        "",
    ]
    (out_dir / "web_font_data.cpp").write_text("\n".join(lines))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    font_data, licence, out_dir = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    out_dir.mkdir(parents=True, exist_ok=True)
    fb = build_font(read_font_table(font_data), code_page(), licence)
    fb.font.flavor = None
    fb.save(out_dir / "pelda.ttf")
    fb.font.flavor = "woff2"
    fb.save(out_dir / "pelda.woff2")
    write_source(out_dir, (out_dir / "pelda.ttf").read_bytes(), (out_dir / "pelda.woff2").read_bytes())


if __name__ == "__main__":
    main()
