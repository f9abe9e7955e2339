#!/usr/bin/env python3
"""Language files of the engine: write one from a text list, or dump one back as such a list.

A language file is a run of records to the end of the file, no header and no count: record n is
the string with id n, a 32-bit little-endian length and then that many bytes of text, with no
terminator. A length above 512 is invalid (the engine stops reading there).

The list form is UTF-8, one string a line (lines end in LF; a CR is part of the text), with three
escapes: "\\n" a line feed, "\\0" a zero byte (the engine's string ends there), "\\\\" a
backslash. Bytes that are not UTF-8 pass through both ways unchanged.

    langfile.py write LIST FILE   the strings of LIST, one record each, into FILE
    langfile.py dump FILE         the strings of FILE on standard output, in the list form

Exit status 0, or 1 with a message naming the file and the string on standard error. A dump of a
damaged file prints the strings before the damage and then fails.
"""

import struct
import sys

MAX_LENGTH = 512


def unescape(line, where):
    out = bytearray()
    i = 0
    while i < len(line):
        c = line[i]
        if c != 0x5C:  # backslash
            out.append(c)
            i += 1
            continue
        nxt = line[i + 1:i + 2]
        if nxt == b"n":
            out.append(0x0A)
        elif nxt == b"0":
            out.append(0x00)
        elif nxt == b"\\":
            out.append(0x5C)
        else:
            escape_text = (b"\\" + nxt).decode("utf-8", "replace")
            raise ValueError('%s: unknown escape "%s"' % (where, escape_text))
        i += 2
    return bytes(out)


def escape(text):
    return text.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\0", b"\\0")


def write(list_path, out_path):
    with open(list_path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()  # the line end of the last line
    records = bytearray()
    for n, line in enumerate(lines):
        text = unescape(line, "%s: string %d (line %d)" % (list_path, n, n + 1))
        if len(text) > MAX_LENGTH:
            raise ValueError("%s: string %d (line %d) is %d bytes long, above %d"
                             % (list_path, n, n + 1, len(text), MAX_LENGTH))
        records += struct.pack("<I", len(text)) + text
    with open(out_path, "wb") as f:
        f.write(records)


def dump(path, out):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    n = 0
    while pos < len(data):
        if len(data) - pos < 4:
            raise ValueError("%s: string %d: the length is cut by the end of the file" % (path, n))
        (length,) = struct.unpack_from("<I", data, pos)
        if length > MAX_LENGTH:
            raise ValueError("%s: string %d has length %d, above %d" % (path, n, length, MAX_LENGTH))
        text = data[pos + 4:pos + 4 + length]
        out.write(escape(text) + b"\n")
        if len(text) < length:
            raise ValueError("%s: string %d is cut by the end of the file: %d of %d bytes"
                             % (path, n, len(text), length))
        pos += 4 + length
        n += 1


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "write":
            write(argv[2], argv[3])
        elif len(argv) == 3 and argv[1] == "dump":
            try:
                dump(argv[2], sys.stdout.buffer)
            finally:
                sys.stdout.flush()
        else:
            sys.stderr.write("usage: langfile.py write LIST FILE | langfile.py dump FILE\n")
            return 2
    except (OSError, ValueError) as e:
        sys.stderr.write("langfile.py: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
