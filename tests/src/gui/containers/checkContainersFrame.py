#!/usr/bin/env python3
"""Checks the last frame of the containers disc (containersDisc/main.cs) pixel by pixel with
Pillow: the tab book at (320, 20) with tab 2 ("Info about", row 1) active, the frame set at
(20, 20) with its divider at 130 (x 146-149 on the screen), window W1 at (0, 0) 50 x 150 and W2
minimised to its tile at (102, 456), and a pane at (180, 200) with its caption and child.

    checkContainersFrame.py SHOT

The display copy shares chroma between neighbouring columns (pairs 2k, 2k + 1), so probes of a
narrow piece stay on a column pair inside it.
"""
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from makePictures import piece_colour as piece  # noqa: E402
from pixelCases import check_cases, near  # noqa: E402

ACTIVE, HOVER, OTHER = (40, 120, 200), (200, 120, 40), (60, 60, 90)
DIVIDER, FRAME_KID = (255, 255, 0), (20, 150, 60)
CLIENT = (30, 60, 120)
CASES = [
    ((456, 40), OTHER, None, "tab 0 (320-459, row 0) in fillColorNA"),
    ((612, 40), OTHER, None, "tab 1 (460-619, row 0) in fillColorNA"),
    ((410, 62), ACTIVE, None, "tab 2 (320-413, row 1), active, in fillColor"),
    ((450, 62), ACTIVE, None, "row 1 beyond the last tab: the background in fillColor"),
    ((500, 200), ACTIVE, None, "the page area: the book's background"),
    ((148, 60), DIVIDER, None, "frame set: the divider in borderColor"),
    ((144, 60), FRAME_KID, None, "frame set: frame 0 up to the divider"),
    ((152, 60), FRAME_KID, None, "frame set: frame 1 after it"),
    ((1, 80), piece(18), None, "W1: left edge"),
    ((48, 80), piece(19), None, "W1: right edge"),
    ((1, 148), piece(20), None, "W1: bottom-left corner"),
    ((48, 148), piece(22), None, "W1: bottom-right corner"),
    ((25, 148), piece(21), None, "W1: bottom edge"),
    ((25, 80), CLIENT, None, "W1: the client fill"),
    ((120, 470), piece(14), None, "W2's tile: the title's stretched middle"),
    ((103, 470), piece(12), None, "W2's tile: the title's left end"),
    ((156, 464), piece(6), None, "W2's tile: the minimise button shows restore"),
    ((240, 250), FRAME_KID, None, "pane: its child below the bar"),
    ((190, 210), (0, 0, 0), None, "pane: nothing drawn left of the caption"),
]
CAPTION = (255, 200, 0)


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    checks = len(CASES) + 1
    # The pane's caption "Pane" in fontColor at x 200-231 of its 20-pixel bar (y 200-219).
    if not any(near(im.getpixel((x, y)), CAPTION) for x in range(200, 232) for y in range(200, 220)):
        print("FAIL pane: expected its caption in %s, got none" % (CAPTION,))
        failed += 1
    print("%d passed, %d failed" % (checks - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
