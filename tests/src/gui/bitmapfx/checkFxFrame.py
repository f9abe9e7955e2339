#!/usr/bin/env python3
"""Checks the last frame of the bitmap effect disc (fxDisc/main.cs) pixel by pixel with Pillow.

    checkFxFrame.py SHOT
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pixelCases import check_cases  # noqa: E402

RED, GREEN, BLUE, YELLOW = (250, 0, 0), (0, 250, 0), (0, 0, 250), (250, 250, 0)
GREY = (128, 128, 128)
CASES = [
    ((14, 14), RED, None, "straight: its top-left quadrant at its top left"),
    ((70, 70), YELLOW, None, "straight: its bottom-right quadrant at its bottom right"),
    ((94, 14), GREEN, None, "mirrored: the top-right quadrant at its top left"),
    ((150, 14), RED, None, "mirrored: the top-left quadrant at its top right"),
    ((174, 14), YELLOW, None, "turned 180: the bottom-right quadrant at its top left"),
    ((230, 70), RED, None, "turned 180: the top-left quadrant at its bottom right"),
    ((252, 14), RED, None, "scale (2, 1) about pivot (32, 0): its left edge stays"),
    ((310, 14), RED, None, "scale (2, 1): the left half over all 64 columns (the rest is clipped)"),
    ((252, 72), BLUE, None, "scale (2, 1): rows unscaled"),
    ((404, 14), (255, 128, 128), None, "ONE, ONE blending adds red to grey"),
    ((404, 70), (128, 128, 255), None, "ONE, ONE blending adds blue to grey"),
    ((490, 20), (0, 255, 255), None, "red 0 turns white to cyan"),
    ((20, 110), (191, 191, 191), None, "sawtooth alpha at phase 0.5: half"),
    ((70, 110), (51, 51, 51), None, "triangle at phase 0.25: its base 0.2"),
    ((120, 110), GREY, None, "reverse takes 1 from the alpha: hidden"),
    ((170, 110), (255, 255, 255), None, "no wave: the picture as it is"),
    ((40, 230), (64, 64, 64), None, "fade out of 1,000 ms at 500 ms: alpha 127 over grey"),
    ((100, 200), GREEN, None, "drawer at (-40, 300): texel (56, 12) at its corner"),
    ((107, 219), GREEN, None, "drawer: texel (63, 31) before (8, 20)"),
    ((108, 220), BLUE, None, "drawer: texel (0, 32) at (8, 20)"),
    ((163, 263), GREEN, None, "drawer: texel (55, 11) at its far corner"),
]


def main(argv):
    im = Image.open(argv[1]).convert("RGB")
    failed = check_cases(im, CASES)
    print("frame checks: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
