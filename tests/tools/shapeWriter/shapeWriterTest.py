#!/usr/bin/python3
"""The shape writer tool, end to end through its command line: a description written at every
version from 19 to 25 dumps back with the description's values (the version-dependent fields as
each version stores them), and descriptions it cannot write are refused with a message."""

import contextlib
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "tools", "shapeWriter.py")

DESC = {
    "exporter": 3,
    "nodes": [{"name": "root", "parent": None, "translation": [0, 0, 0.5]},
              {"name": "arm", "parent": "root", "rotation": [0, 0, 0.6, 0.8],
               "translation": [1, 0, 0]}],
    "objects": [{"name": "body", "node": "root", "meshes": ["box"]},
                {"name": "hand", "node": "arm", "meshes": ["strip"]}],
    "details": [{"name": "main", "size": 12}],
    "meshes": {"box": {"generator": "box", "size": [1, 2, 3], "material": 1},
               "strip": {"kind": "standard", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0],
                                                          [1, 1, 0]],
                         "normals": [[0, 0, 1]] * 4, "uvs": [[0, 0], [1, 0], [0, 1], [1, 1]],
                         "primitives": [{"type": "strip", "material": 0,
                                         "indices": [0, 1, 2, 3]}]}},
    "materials": [{"name": "skin", "flags": 3}, {"name": "glass", "flags": 7,
                                                 "reflectionAmount": 0.5}],
    "sequences": [{"name": "swing", "keyframes": 2, "duration": 0.75, "flags": ["cyclic"],
                   "rotations": {"arm": [[0, 0, 0, 1], [0, 0, 0.6, 0.8]]},
                   "translations": {"arm": [[1, 0, 0], [1, 0.5, 0]]},
                   "visibility": {"hand": [1, 0.25]},
                   "triggers": [{"state": 5, "position": 0.5}]}],
}


sys.path.insert(0, os.path.dirname(os.path.abspath(TOOL)))
import shapeWriter  # noqa: E402


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def run(*args):
    """The tool's command line, in this process (one numpy import for the whole test)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = shapeWriter.main(list(args))
    return Result(code, out.getvalue(), err.getvalue())


def run_process(*args):
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)


class ShapeWriterTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, desc, version):
        path = os.path.join(self.dir.name, "d.json")
        with open(path, "w") as f:
            json.dump(desc, f)
        out = os.path.join(self.dir.name, "v%d.dts" % version)
        return run("shape", path, out, "--version", str(version)), out

    def test_every_version_dumps_the_description(self):
        dumps = {}
        for version in range(19, 26):
            result, out = self.write(DESC, version)
            self.assertEqual(result.returncode, 0, result.stderr)
            dumped = run("dump", out)
            self.assertEqual(dumped.returncode, 0, dumped.stderr)
            lines = dumped.stdout.splitlines()
            self.assertEqual(lines[0], "shape %d 3 0x80" % version)
            names = [l.split(" ", 2)[2] for l in lines if l.startswith("name ")]
            self.assertEqual(names, ["root", "arm", "body", "hand", "main", "swing"])
            self.assertIn("node 1 1 0 1 -1 -1 rot 0 0 19660 26213 trans 1 0 0", lines)
            self.assertIn("nodetrans 1 1 0.5 0", lines)
            self.assertIn("objectstate 3 0.25 0 0", lines)
            self.assertIn("trigger 0 0x5 0.5", lines)
            self.assertIn("detail 0 4 0 0 12 -1 -1 14 0 -1", lines, "12 + 2 triangles")
            self.assertIn(" prim 0 0 4 0x40000000", lines, "a strip of 4 stays a strip")
            flags = 0x10000000 if version >= 22 else 0
            codes = lambda n: n if version >= 22 else 0
            self.assertIn("mesh 1 0x%x 1 1 4 -1 4 4 %d 0 2" % (flags, codes(4)), lines)
            amount = "0.5" if version >= 21 else "1"
            self.assertIn("material 1 glass 0x7 1 -1 -1 -1 1 %s" % amount, lines)
            sequence = [l for l in lines if l.startswith("sequence 0 ")][0].split()
            self.assertEqual(sequence[3:5], ["2", "0.75"])
            self.assertEqual(sequence[-2], "0x10")
            # Apart from what a version stores differently, every version dumps the same shape.
            dumps[version] = [l for l in lines[1:] if not l.startswith(("mesh ", "material "))]
        for version in range(19, 25):
            self.assertEqual(dumps[version], dumps[25], "version %d" % version)

    def test_refused_descriptions(self):
        bad = json.loads(json.dumps(DESC))
        bad["nodes"].append({"name": "other", "parent": None})
        bad["nodes"].append({"name": "late", "parent": "root"})
        result, _ = self.write(bad, 25)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the nodes of the sub-shape of root root are not contiguous", result.stderr)
        path = os.path.join(self.dir.name, "d.json")
        result = run_process("shape", path, os.path.join(self.dir.name, "x.dts"), "--version",
                             "12")
        self.assertEqual(result.returncode, 1)
        self.assertIn("only 13 to 25 can be written", result.stderr)
        scaled = json.loads(json.dumps(DESC))
        scaled["sequences"][0]["flags"] = ["scaleUniform"]
        result, _ = self.write(scaled, 21)
        self.assertEqual(result.returncode, 1)
        self.assertIn("scales need version 22", result.stderr)


if __name__ == "__main__":
    unittest.main()
