"""The widths each embedded TrueType program of a PDF file gives its codes, from fontTools,
against the file's /Widths: python3 embedded_widths.py FILE.

Prints one line per embedded font: its resource name, "ok" when every width of /FirstChar to
/LastChar equals the program's advance of the glyph a reader draws for that code, else the
codes that differ with both widths. A WinAnsi font reaches its glyphs through the program's
Unicode map; a font without an encoding through its symbol map (0xF000 + code). A code with no
glyph is drawn with glyph 0."""
import io
import sys

import pikepdf
from fontTools.ttLib import TTFont


def advances(font, encoded):
    units = font["head"].unitsPerEm
    metrics = font["hmtx"].metrics
    order = font.getGlyphOrder()
    if encoded:
        cmap = font.getBestCmap() or {}
    else:
        table = font["cmap"].getcmap(3, 0)
        cmap = table.cmap if table else {}

    def width(name):
        return round(metrics[name][0] * 1000 / units)

    result = {}
    for code in range(256):
        name = order[0]
        if encoded:
            try:
                point = ord(bytes([code]).decode("cp1252"))
                name = cmap.get(point, order[0])
            except UnicodeDecodeError:
                pass
        else:
            name = cmap.get(0xF000 + code, order[0])
        result[code] = width(name)
    return result


pdf = pikepdf.open(sys.argv[1])
seen = set()
for page in pdf.pages:
    fonts = page.obj.get("/Resources", {}).get("/Font", {})
    for key, font in fonts.items():
        descriptor = font.get("/FontDescriptor")
        if descriptor is None or "/FontFile2" not in descriptor:
            continue
        if font.objgen in seen:
            continue
        seen.add(font.objgen)
        program = TTFont(io.BytesIO(descriptor.FontFile2.read_bytes()))
        expected = advances(program, "/Encoding" in font)
        first = int(font.FirstChar)
        differing = []
        for i, written in enumerate(font.Widths):
            code = first + i
            if int(written) != expected[code]:
                differing.append(f"{code}:{int(written)}/{expected[code]}")
        print(key, "ok" if not differing else " ".join(differing))
