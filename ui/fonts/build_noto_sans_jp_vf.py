"""Builds a variable Noto Sans JP (weights 100 to 900) from three static
instances of the family: Thin, Regular and Black.

Usage: build_noto_sans_jp_vf.py <package folder> <output .ttf>

The registries we build from carry Noto Sans JP only as static TTFs (or as
WOFF2 split into many subsets), while the page wants one variable TTF. The
static instances share glyph order and outlines point for point, so they
interpolate as masters. Two tables do not merge and are left out: BASE
(baseline data the page never uses) and STAT; the positioning table (GPOS,
mostly kerning) is kept from the Regular master only, since the masters
carry different lookup sets.
"""
import sys

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.ttLib import TTFont

MASTERS = [
    (100, "100Thin/NotoSansJP_100Thin.ttf"),
    (400, "400Regular/NotoSansJP_400Regular.ttf"),
    (900, "900Black/NotoSansJP_900Black.ttf"),
]
DEFAULT_WEIGHT = 400


def master(package, weight, path):
    font = TTFont(f"{package}/{path}")
    dropped = ["BASE", "STAT"] + ([] if weight == DEFAULT_WEIGHT else ["GPOS"])
    for tag in dropped:
        if tag in font:
            del font[tag]
    source = SourceDescriptor()
    source.path = f"{package}/{path}"
    source.location = {"Weight": weight}
    source.font = font
    return source


def main(package, output):
    document = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name = "wght", "Weight"
    axis.minimum, axis.default, axis.maximum = 100, DEFAULT_WEIGHT, 900
    document.addAxis(axis)
    for weight, path in MASTERS:
        document.addSource(master(package, weight, path))
    font, _, _ = varLib.build(document)
    font.save(output)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
