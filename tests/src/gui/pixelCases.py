"""Pixel probes shared by the GUI test discs' frame checks: each case is ((x, y), want, not_want,
what), a colour the pixel must be near (within 8 per channel) and/or one it must not be."""


def near(a, b):
    return all(abs(x - y) <= 8 for x, y in zip(a, b))


def check_cases(im, cases):
    """Prints a FAIL line for each case the RGB image misses; returns how many failed."""
    failed = 0
    for at, want, not_want, what in cases:
        got = im.getpixel(at)
        if (want is not None and not near(got, want)) or (not_want is not None and near(got, not_want)):
            print("FAIL %s at %s: expected %s, got %s" % (what, at, want or ("not %s" % (not_want,)), got))
            failed += 1
    return failed
