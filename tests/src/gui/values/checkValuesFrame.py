#!/usr/bin/env python3
"""Checks the last frame of the values disc (valuesDisc/main.cs) with Pillow: the progress bar P
at (100, 200), 101 x 20, at 0.5 (a bar of trunc(101 x 0.5) = 50 pixels in fillColor, the rest
showing the screen, the whole control outlined in borderColor); the tick marks of the sliders T3
(ticks 3) and T0 (ticks 0), both 120 wide with the track from x 105 and marks at
105 + trunc(i x 109 / (ticks + 1)) from the line's y - 5; the vector field VF at (400, 200) over
the screen's fill (40, 40, 40): green + 13 everywhere, its red child not drawn; the colour
picker C at (300, 400), 140 x 30, "HorizColor": six bands of 23 pixels from x 301, probed at their
middles (halfway between two range colours); and the "Pallet" picker's swatch of BaseColor.
Outlines are probed on horizontal edges only: the display copy's 4:2:2 round trip mixes the
colour of a one-pixel vertical line with its neighbour's.

    checkValuesFrame.py SHOT
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from pixelCases import check_cases  # noqa: E402

SCREEN, FILL, YELLOW, WHITE = (40, 40, 40), (200, 50, 50), (255, 255, 0), (255, 255, 255)
TINT, RED, BLACK = (40, 53, 40), (255, 0, 0), (0, 0, 0)
# The range colours 2 to 8 of the 7-colour bar, and each band's middle.
RANGE = [(255, 0, 255), (0, 0, 255), (0, 255, 255), (0, 255, 0), (255, 255, 0), (255, 0, 0),
         (0, 0, 0)]
BANDS = [((301 + 23 * i + 11, 415), tuple((a + b) // 2 for a, b in zip(RANGE[i], RANGE[i + 1])),
          None, "picker: the middle of band %d (23 px from x %d)" % (i, 301 + 23 * i))
         for i in range(6)]
CASES = [
    ((120, 210), FILL, None, "progress: the bar"),
    ((149, 210), FILL, None, "progress: the bar's last column (50 px)"),
    ((150, 210), SCREEN, None, "progress: past the bar, the screen"),
    ((120, 200), YELLOW, None, "progress: the outline's top edge over the bar"),
    ((180, 200), YELLOW, None, "progress: the outline's top edge past the bar"),
    ((150, 219), YELLOW, None, "progress: the outline's bottom edge"),
    ((132, 306), WHITE, None, "ticks 3: mark 1 at 105 + 27"),
    ((159, 306), WHITE, None, "ticks 3: mark 2 at 105 + 54"),
    ((186, 306), WHITE, None, "ticks 3: mark 3 at 105 + 81"),
    ((214, 306), WHITE, None, "ticks 3: the end mark at 105 + 109"),
    ((145, 306), SCREEN, None, "ticks 3: between marks"),
    ((105, 346), WHITE, None, "ticks 0: the first end mark"),
    ((214, 346), WHITE, None, "ticks 0: the last end mark"),
    ((130, 346), SCREEN, None, "ticks 0: no mark between the ends"),
    ((185, 346), SCREEN, None, "ticks 0: no mark between the ends, right of the thumb"),
    ((405, 205), TINT, None, "vector field: the tint"),
    ((415, 215), TINT, RED, "vector field: its child is not drawn"),
    ((499, 239), TINT, None, "vector field: the tint's last pixel"),
    ((500, 220), SCREEN, None, "vector field: right of it, untinted"),
    ((370, 400), BLACK, None, "picker: the border's top edge"),
    ((530, 415), (128, 64, 255), None, "Pallet picker: BaseColor 0.5 0.25 1"),
] + BANDS


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    print("%d of %d frame cases passed" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
