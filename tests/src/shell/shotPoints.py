"""Pixel checks of a program's screenshot for the shell's end-to-end tests."""
from PIL import Image


def check_points(shot, wanted, tolerance):
    """Checks ((x, y), (r, g, b), what) points given in the 640 x 480 layout, scaled to the
    frame's size. Returns the image and the failure lines ("expected X, got Y")."""
    im = Image.open(shot).convert("RGB")
    w, h = im.size
    failures = []
    for (x, y), colour, what in wanted:
        got = im.getpixel((x * w // 640, y * h // 480))
        if any(abs(a - b) > tolerance for a, b in zip(got, colour)):
            failures.append("%s: expected %s, got %s at (%d, %d) of %s" % (what, colour, got, x, y, shot))
    return im, failures
