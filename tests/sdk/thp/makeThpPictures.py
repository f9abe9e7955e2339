#!/usr/bin/env python3
"""The THP decoder tests' pictures: JPEG files that Pillow codes (baseline and progressive 4:2:0,
and the samplings and kinds the decoder refuses) and libjpeg's grey decoding of the baseline one
(djpeg -grayscale, the accurate integer DCT like the decoder's).

    makeThpPictures.py OUTDIR
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(5)
y, x = np.mgrid[0:48, 0:64]
img = np.stack([(x * 4) % 256, (y * 5) % 256, (x * y) % 256], axis=-1).astype(np.uint8)
img[8:24, 8:40] = rng.integers(0, 256, (16, 32, 3), dtype=np.uint8)
pic = Image.fromarray(img, "RGB")
pic.save(os.path.join(out, "base.jpg"), quality=90, subsampling=2)
pic.save(os.path.join(out, "prog.jpg"), quality=90, subsampling=2, progressive=True)
pic.save(os.path.join(out, "s444.jpg"), quality=90, subsampling=0)
pic.save(os.path.join(out, "s422.jpg"), quality=90, subsampling=1)
pic.convert("L").save(os.path.join(out, "grey.jpg"), quality=90)
pic.resize((48, 48)).save(os.path.join(out, "small.jpg"), quality=90, subsampling=2)
for name in ("base", "prog"):
    with open(os.path.join(out, name + ".pgm"), "wb") as f:
        subprocess.run(["djpeg", "-grayscale", "-pnm", os.path.join(out, name + ".jpg")], stdout=f,
                       check=True)
