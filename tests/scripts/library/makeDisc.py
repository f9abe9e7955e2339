#!/usr/bin/env python3
"""Makes the disc that the library scripts of this folder read, at test time.

    makeDisc.py OUT

OUT/fileobj/  text files with every kind of line end, and vol.zip (made by Debian's zip) holding
              a stored and a deflated member;
OUT/array/sortCases.cs  random pairs and, for each sort, the order Python's case-folded (text)
              or single-precision (number) sort gives them.
"""
import os
import random
import shutil
import struct
import subprocess
import sys


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def f32(text):
    """The value atof gives, narrowed to a 32-bit float; a word is 0."""
    try:
        v = float(text)
    except ValueError:
        return 0.0
    return struct.unpack("<f", struct.pack("<f", v))[0]


def text_words(rng, count):
    # Letters of both cases, digits and the punctuation around the letters in ASCII ("[" to "`"
    # lie between the upper and lower case letters), unique once case-folded.
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_[]^`-.{}~!"
    out, seen = [], set()
    while len(out) < count:
        w = "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 7)))
        if w.casefold() not in seen:
            seen.add(w.casefold())
            out.append(w)
    return out


def number_texts(rng, count):
    # Integers, decimals and exponents of distinct single-precision value, none of them 0, and
    # one word (which reads as 0).
    out, seen = ["zz"], {0.0}
    while len(out) < count:
        form = rng.randint(0, 3)
        if form == 0:
            t = str(rng.randint(-1000, 1000))
        elif form == 1:
            t = "%.3f" % rng.uniform(-50, 50)
        elif form == 2:
            t = "%.2e" % rng.uniform(-1e6, 1e6)
        else:
            t = "%.6f" % rng.uniform(-1, 1)
        if f32(t) not in seen:
            seen.add(f32(t))
            out.append(t)
    rng.shuffle(out)
    return out


def cs_string(s):
    assert '"' not in s and "\\" not in s
    return '"' + s.replace("\t", "\\t") + '"'


def sort_cases(rng):
    lines = ["// Made at test time by makeDisc.py: pairs and their sorted orders."]
    sets = {
        "text": (text_words(rng, 40), text_words(rng, 40), str.casefold),
        "number": (number_texts(rng, 40), number_texts(rng, 40), f32),
    }
    for name, (keys, values, sort_key) in sets.items():
        pairs = list(zip(keys, values))
        lines.append("$SortCase::count[\"%s\"] = %d;" % (name, len(pairs)))
        for i, (k, v) in enumerate(pairs):
            lines.append("$SortCase::key[\"%s\", %d] = %s; $SortCase::value[\"%s\", %d] = %s;"
                         % (name, i, cs_string(k), name, i, cs_string(v)))
        for field, index in (("key", 0), ("value", 1)):
            for direction, reverse in (("asc", False), ("desc", True)):
                ordered = sorted(pairs, key=lambda p: sort_key(p[index]), reverse=reverse)
                text = "\t".join(k + " " + v for k, v in ordered)
                lines.append("$SortCase::expect[\"%s\", \"%s\", \"%s\"] = %s;"
                             % (name, field, direction, cs_string(text)))
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    fo = os.path.join(out, "fileobj")
    write(os.path.join(fo, "crlf.txt"), b"a\r\nb\nc")
    write(os.path.join(fo, "crcr.txt"), b"a\r\rb")
    write(os.path.join(fo, "empty.txt"), b"")
    write(os.path.join(fo, "ended.txt"), b"one\ntwo\n")
    write(os.path.join(fo, "blank.txt"), b"\n\r\n\r")
    write(os.path.join(fo, "MixedCase.TXT"), b"found")
    # The zip volume's members, staged outside the disc.
    stage = out + ".stage"
    shutil.rmtree(stage, ignore_errors=True)
    write(os.path.join(stage, "zipped", "lines.txt"), b"a\r\nb\nc")
    long_line = b"x" * 5000
    body = b"".join(b"line %d\r\n" % i for i in range(200)) + long_line + b"\nlast"
    write(os.path.join(stage, "zipped", "many.txt"), body)
    subprocess.run(["zip", "-q", "-r", os.path.abspath(os.path.join(fo, "vol.zip")), "zipped"],
                   cwd=stage, check=True)
    shutil.rmtree(stage)
    write(os.path.join(out, "array", "sortCases.cs"),
          sort_cases(random.Random(20261215)).encode("ascii"))


if __name__ == "__main__":
    main()
