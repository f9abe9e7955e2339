#!/usr/bin/env python3
"""Makes the disc of chunk files that the scripts of this folder load, at test time.

    makeDisc.py OUT

Every file is written by tools/chunkWriter.py, the project's independent writer of the format,
into OUT/chunks/.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
import chunkWriter as cw  # noqa: E402


def deep(levels):
    root = cw.sim_chunk()
    r = root
    for _ in range(levels - 1):
        child = cw.sim_chunk()
        r.children.append(child)
        r = child
    return root


def main(out):
    d = os.path.join(out, "chunks")
    os.makedirs(d, exist_ok=True)
    hello = cw.chunk_file(cw.text_chunk("Hello"))
    assert len(hello) == 33 and hello[8] == 11
    huge_body = cw.Record("TEXT", 2, cw.text_body_v2("Hello"), raw_length=0xFFFFFFF0)
    huge_count = cw.Record("SCHK", 1, b"", raw_count=0xFFFFFFFF)
    files = {
        "hello.chunk": hello,
        "tree.chunk": cw.chunk_file(cw.sim_chunk([cw.text_chunk("first"),
                                                  cw.text_chunk("second")])),
        "version1.chunk": cw.chunk_file(cw.Record("TEXT", 1, cw.text_body_v1("Old text"))),
        "version0.chunk": cw.chunk_file(cw.Record("TEXT", 0, b"ignored")),
        "inner.chunk": cw.chunk_file(cw.Record("TEXT", 2, cw.text_body_v2("Hello", inner=9,
                                                                          outer=3))),
        "text3.chunk": cw.chunk_file(cw.Record("TEXT", 3, b"new body",
                                               [cw.text_chunk("kept")])),
        "abcd.chunk": cw.chunk_file(cw.Record("ABCD", 1, b"\x01\x02\x03",
                                              [cw.text_chunk("child one"),
                                               cw.text_chunk("child two")])),
        "badmagic.chunk": b"PCHX" + hello[4:],
        "past.chunk": cw.chunk_file(cw.text_chunk("Hello"), version=1),
        "future.chunk": cw.chunk_file(cw.text_chunk("Hello"), version=3),
        "truncated.chunk": hello[:-4],
        "hugebody.chunk": cw.chunk_file(huge_body),
        "hugecount.chunk": cw.chunk_file(huge_count),
        "deep1000.chunk": cw.chunk_file(deep(1000)),
        "deep2000.chunk": cw.chunk_file(deep(2000)),
    }
    # badchild: the root claims two children, the second is cut short.
    good = cw.sim_chunk([cw.text_chunk("good"), cw.text_chunk("cut")])
    files["badchild.chunk"] = cw.chunk_file(good)[:-6]
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: makeDisc.py OUT\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
