# Checks the screenshot of the frame disc (frameDisc/main.cs): the fills, the outline of kind 1,
# the lines of kinds 2, 3 and 4 at their pixels, the filled border of kind 5, the nine pieces
# (corners unscaled, edges and centre stretched from inset sources) and the cursor at the
# pointer. The shown frame passes through the video interface's 4:2:2 YUV buffer, so colours
# are compared by luma per pixel (chroma is shared by pixel pairs) and, inside flat areas, by
# channel.
import sys
from PIL import Image

im = Image.open(sys.argv[1]).convert("RGB")
failures = []

def luma(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]

def expect_luma(x, y, colour, what, tol=24):
    got = im.getpixel((x, y))
    if abs(luma(got) - luma(colour)) > tol:
        failures.append("%s at (%d, %d): expected luma of %s, got %s" % (what, x, y, colour, got))

def expect_colour(x, y, colour, what, tol=40):
    got = im.getpixel((x, y))
    if any(abs(a - b) > tol for a, b in zip(got, colour)):
        failures.append("%s at (%d, %d): expected %s, got %s" % (what, x, y, colour, got))

BACK = (20, 20, 20)
HL, NA, LL = (255, 255, 0), (0, 255, 255), (0, 0, 255)

# Fills.
expect_colour(30, 25, (200, 30, 30), "opaque fill")
expect_colour(80, 25, (30, 200, 30), "kind 1 fill")
for x, y in ((60, 10), (99, 25), (80, 39), (60, 20)):
    expect_luma(x, y, (0, 0, 255), "kind 1 outline")

# Two-line frames, line by line, later lines over earlier ones.
def frame_lines(l, t, kind):
    r, b = l + 39, t + 29
    if kind == 2:
        return [((l+1, t+1), (l+1, b-2), HL), ((l+2, t+1), (r-2, t+1), HL), ((r, t), (r, b), HL),
                ((l, b), (r-1, b), HL), ((l, t), (r-1, t), NA), ((l, t+1), (l, b-1), NA),
                ((l+1, b-1), (r-1, b-1), NA), ((r-1, t+1), (r-1, b-2), NA)]
    if kind == 3:
        FC = (255, 0, 0)
        return [((l, b), (r, b), HL), ((r, t), (r, b-1), HL), ((l+1, b-1), (r-1, b-1), FC),
                ((r-1, t+1), (r-1, b-2), FC), ((l, t), (l, b-1), NA), ((l+1, t), (r-1, t), NA),
                ((l+1, t+1), (l+1, b-2), LL), ((l+2, t+1), (r-2, t+1), LL)]
    BC = (255, 255, 255)
    return [((l, t), (l, b-1), HL), ((l+1, t), (r, t), HL), ((l, b), (r, b), LL),
            ((r, t+1), (r, b-1), LL), ((l+1, b-1), (r-1, b-1), BC), ((r-1, t+1), (r-1, b-2), BC)]

# A line covers the pixels from its start up to its end, the end pixel left out (the device's
# lines follow the diamond-exit rule); pixels no line covers keep the background.
for kind, left in ((2, 110), (3, 160), (4, 210)):
    pixels = {}
    for (x1, y1), (x2, y2), c in frame_lines(left, 10, kind):
        dx, dy = (x2 > x1) - (x2 < x1), (y2 > y1) - (y2 < y1)
        x, y = x1, y1
        while (x, y) != (x2, y2):
            pixels[(x, y)] = c
            x, y = x + dx, y + dy
    for x in range(left, left + 40):
        for y in (10, 11, 38, 39):
            expect_luma(x, y, pixels.get((x, y), BACK), "kind %d line" % kind)
    for y in range(10, 40):
        for x in (left, left + 1, left + 38, left + 39):
            expect_luma(x, y, pixels.get((x, y), BACK), "kind %d line" % kind)
    expect_luma(left + 20, 25, BACK, "kind %d inside" % kind)

# Kind 5: outline in the border colour, filled inside.
expect_luma(260, 25, (255, 128, 0), "kind 5 outline")
expect_colour(280, 25, (128, 0, 255), "kind 5 fill")

# The nine pieces on (10, 60, 100, 80); pieces are 6 x 6 with a black rim.
def piece(i):
    return (30 + 25 * i, 200 - 20 * i, 60 + 15 * i)
x0, y0, w, h = 10, 60, 100, 80
for i, (px, py) in enumerate(((x0, y0), (x0 + w - 6, y0), (x0, y0 + h - 6), (x0 + w - 6, y0 + h - 6))):
    which = (0, 2, 6, 8)[i]
    expect_luma(px, py, (0, 0, 0), "corner %d rim" % which)
    expect_colour(px + 2, py + 2, piece(which), "corner %d unscaled" % which)
    expect_colour(px + 3, py + 3, piece(which), "corner %d unscaled" % which)
# Edges keep their rim across (rows for top and bottom, columns for left and right) but not
# along the stretch: their sources leave out the outermost column (row) on each side, and the
# centre's leaves out the rim on every side. Stretched about 22 times with filtering, a source
# rim would make the first stretched pixel black; an inset source blends in at most half of it
# per axis (three quarters at a corner of the centre).
def not_rim(x, y, colour, what):
    got = im.getpixel((x, y))
    if luma(got) < 0.2 * luma(colour):
        failures.append("%s at (%d, %d): expected no rim, got %s" % (what, x, y, got))
for x in range(x0 + 30, x0 + w - 30, 7):
    expect_luma(x, y0, (0, 0, 0), "top edge rim row")
    expect_colour(x, y0 + 2, piece(1), "top edge stretched")
    expect_colour(x, y0 + h - 3, piece(7), "bottom edge stretched")
not_rim(x0 + 6, y0 + 2, piece(1), "top edge start")
not_rim(x0 + w - 7, y0 + 2, piece(1), "top edge end")
not_rim(x0 + 6, y0 + h - 3, piece(7), "bottom edge start")
for y in range(y0 + 25, y0 + h - 25, 7):
    expect_colour(x0 + 2, y, piece(3), "left edge stretched")
    expect_colour(x0 + w - 3, y, piece(5), "right edge stretched")
not_rim(x0 + 2, y0 + 6, piece(3), "left edge start")
not_rim(x0 + w - 3, y0 + h - 7, piece(5), "right edge end")
for y in range(y0 + 25, y0 + h - 25, 6):
    for x in range(x0 + 30, x0 + w - 30, 8):
        expect_colour(x, y, piece(4), "centre stretched")
for x, y in ((x0 + 6, y0 + 6), (x0 + w - 7, y0 + h - 7), (x0 + 6, y0 + 40), (x0 + 50, y0 + 6)):
    not_rim(x, y, piece(4), "centre border")

# The cursor, 16 x 16 about its hot spot (0, 0) at the pointer (320, 240). A level remote
# (horizon (1, 0): 90 degrees, plus the cursor's 90) shows it upright, the blue block top-left;
# with "turn" (horizon (0, 1): 0 degrees, plus 90) it is a quarter turn clockwise about the
# pointer: it hangs down and to the left, the blue block top-right.
ORANGE, BLUE = (255, 128, 0), (0, 128, 255)
if len(sys.argv) > 2 and sys.argv[2] == "turn":
    expect_luma(318, 241, BLUE, "turned cursor's blue block")
    expect_luma(308, 250, ORANGE, "turned cursor body")
    expect_luma(305, 254, ORANGE, "turned cursor's far corner")
    expect_luma(323, 250, BACK, "nothing right of the pointer")
    expect_luma(312, 237, BACK, "nothing above the pointer")
else:
    expect_luma(321, 241, BLUE, "cursor's blue block")
    expect_luma(330, 250, ORANGE, "cursor body")
    expect_luma(334, 254, ORANGE, "cursor's far corner")
    expect_luma(318, 238, BACK, "nothing above and left of the pointer")
    expect_luma(337, 256, BACK, "nothing past the cursor")

for f in failures[:40]:
    print(f)
print("frame checks: %d failed" % len(failures))
sys.exit(1 if failures else 0)
