"""Exact comparison of a screenshot of the program with its golden PNG, for the checkers that run
the real program (Pillow reads both; the program's own PNG code never reads a golden).

The renderer and the display copy are bit-exact, so a golden of the program's own output must
match on every pixel: any difference is a change of output, to be looked at. On a mismatch the
message names the first differing pixel (rows from the top-left) and where the shot lies; after
an intended change tools/remakeGoldens.sh remakes every golden.
"""
from PIL import Image


def mismatch(shot, golden):
    """None when the PNG `shot` equals the PNG `golden` pixel for pixel (as RGB); otherwise a
    message saying how they differ. The shot stays where it is for a person to look at."""
    got = Image.open(shot).convert("RGB")
    try:
        want = Image.open(golden).convert("RGB")
    except OSError as e:
        return "%s: cannot read the golden (%s)" % (golden, e)
    if got.size != want.size:
        return "%s: expected %d x %d, got %d x %d (the shot is %s)" % (
            golden, want.size[0], want.size[1], got.size[0], got.size[1], shot)
    a, b = got.tobytes(), want.tobytes()
    if a == b:
        return None
    width = got.size[0]
    off = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    first = next(i for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]) // 3
    x, y = first % width, first // width
    return ("%s: %d of %d pixels differ; the first at (%d, %d): expected RGB %s, got %s; the "
            "shot is %s; after an intended change remake the goldens with tools/remakeGoldens.sh "
            "and look at them" % (golden, off, len(a) // 3, x, y, tuple(b[first * 3:first * 3 + 3]),
                         tuple(a[first * 3:first * 3 + 3]), shot))
