# Checks the screenshot of the rich text disc (mltextDisc/main.cs). The frame passes through the
# video interface's 4:2:2 YUV buffer, so text is judged by the brightest luma of its glyphs and
# fills by colour at flat pixels.
import sys
from PIL import Image

im = Image.open(sys.argv[1]).convert("RGB")
failures = []

def luma(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]

def brightest(x0, y0, x1, y1):
    return max(luma(im.getpixel((x, y))) for y in range(y0, y1) for x in range(x0, x1))

def expect(cond, what):
    if not cond:
        failures.append(what)

def near(c, want, tol=40):
    return all(abs(a - b) <= tol for a, b in zip(c, want))

# Right of the child control (x 20..27): the clip went back to the control's own.
full = brightest(40, 60, 120, 79)
faded = brightest(20, 20, 120, 39)
expect(full > 230, "alpha 1 text: expected luma above 230, got %.0f" % full)
expect(100 < faded < 150, "alpha 0.5 text: expected luma near 127, got %.0f" % faded)
# The selection (characters 2 to 5, x 40 to 80) is drawn unfaded on the highlight.
sel = brightest(42, 180, 78, 199)
unsel = brightest(82, 180, 120, 199)
expect(sel > 230, "selected text under alpha 0.5: expected luma above 230, got %.0f" % sel)
expect(100 < unsel < 150, "unselected text: expected luma near 127, got %.0f" % unsel)
expect(near(im.getpixel((40, 197)), (0, 0, 200)), "highlight at x 40: got %s" % (im.getpixel((40, 197)),))
expect(near(im.getpixel((79, 197)), (0, 0, 200)), "highlight at x 79: got %s" % (im.getpixel((79, 197)),))
expect(near(im.getpixel((36, 197)), (0, 0, 0)), "no highlight at x 36: got %s" % (im.getpixel((36, 197)),))
expect(near(im.getpixel((84, 197)), (0, 0, 0)), "no highlight at x 84: got %s" % (im.getpixel((84, 197)),))
# A div line fills the control's width with fillColorHL.
expect(near(im.getpixel((300, 110)), (0, 0, 200)), "div line: got %s" % (im.getpixel((300, 110)),))
# The link is underlined at its baseline + 2 (y 157) in the link colour; the game link is not.
expect(near(im.getpixel((40, 157)), (0, 255, 0), 60), "link underline: got %s" % (im.getpixel((40, 157)),))
expect(luma(im.getpixel((100, 157))) < 40, "game link underline: got %s" % (im.getpixel((100, 157)),))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("rich text frame: all checks passed")
