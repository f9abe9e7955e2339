#!/usr/bin/python3
"""Writes the shape tests' fixtures into OUTDIR with the shape tool, in one process: for each
description NAME.json of fixtures/, NAME.dts (the tool's shape), NAME.rewritten.dts (its
--rewritten bytes) and NAME.txt and NAME.rewritten.txt (the tool's dumps of both); and
hostile_N.dts for the N-th case of hostile.json, with the cases' reasons in hostile.txt."""

import contextlib
import io
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools"))
import shapeWriter  # noqa: E402


def main(out):
    os.makedirs(out, exist_ok=True)
    for entry in sorted(os.listdir(os.path.join(HERE, "fixtures"))):
        if not entry.endswith(".json"):
            continue
        name = entry[:-5]
        desc = os.path.join(HERE, "fixtures", entry)
        dts = os.path.join(out, name + ".dts")
        if shapeWriter.main(["shape", desc, dts]) or shapeWriter.main(
                ["shape", desc, os.path.join(out, name + ".rewritten.dts"), "--rewritten"]):
            return 1
        for source, target in ((dts, name + ".txt"),
                               (os.path.join(out, name + ".rewritten.dts"), name + ".rewritten.txt")):
            text = io.StringIO()
            with contextlib.redirect_stdout(text):
                if shapeWriter.main(["dump", source]):
                    return 1
            with open(os.path.join(out, target), "w") as f:
                f.write(text.getvalue())
    # Inconsistent files, each breaking one bound the reader checks (hostile.json).
    import json
    with open(os.path.join(HERE, "hostile.json")) as f:
        cases = json.load(f)["cases"]
    for i, case in enumerate(cases):
        desc = os.path.join(out, "hostile_%d.json" % i)
        with open(desc, "w") as f:
            json.dump(case["desc"], f)
        if shapeWriter.main(["shape", desc, os.path.join(out, "hostile_%d.dts" % i)]):
            return 1
    with open(os.path.join(out, "hostile.txt"), "w") as f:
        f.write("".join(case["why"] + "\n" for case in cases))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
