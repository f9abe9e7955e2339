#!/usr/bin/env python3
"""An independent writer of the engine's chunk files, for test data.

Written from the file format's description, not from the engine's code: the bit stream (least
significant bit first, bit k of the stream is bit k % 8 of byte k // 8), the variable-length
("cussed") unsigned integers, the fixed Huffman code built from the 256 character counts, the
coded string form, and the chunk records.

    chunkWriter.py OUT.chunk TEXT     writes a file of one TextChunk holding TEXT

As a module: `Record` builds a record tree, `chunk_file(root)` gives the file's bytes; the
`raw_*` options make deliberately damaged records.
"""
import binascii
import struct
import sys

# ---- Bit stream ---------------------------------------------------------------------------------


class BitWriter:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        for i in range(count):
            self.bits.append((value >> i) & 1)

    def flag(self, value):
        self.bits.append(1 if value else 0)
        return value

    def write_bytes(self, data):
        for b in data:
            self.write(b, 8)

    def cussed_u32(self, v):
        # Flags in order: zero, <= 15 (4 bits), <= 255 (8), <= 65,535 (16), <= 16,777,215 (24),
        # else 32 bits.
        if self.flag(v == 0):
            return
        for limit, width in ((15, 4), (255, 8), (65535, 16), (16777215, 24)):
            if self.flag(v <= limit):
                self.write(v, width)
                return
        self.write(v, 32)

    def string(self, text, max_len=255):
        data = text.encode("latin-1")[:max_len]
        total = sum(HUFFMAN.lengths[c] for c in data)
        if total >= len(data) * 8:  # ties go raw; the empty string is raw
            self.flag(False)
            self.write(len(data), 8)
            self.write_bytes(data)
        else:
            self.flag(True)
            self.write(len(data), 8)
            for c in data:
                self.write(HUFFMAN.codes[c], HUFFMAN.lengths[c])

    def to_bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for k, bit in enumerate(self.bits):
            out[k // 8] |= bit << (k % 8)
        return bytes(out)


# ---- Huffman code -------------------------------------------------------------------------------

_COUNTS_ROWS = [
    (0, "0 0 0 0 0 0 0 0 0 329 21 0 0 0 0 0"),
    (32, "2809 68 0 27 0 58 3 62 4 7 0 0 15 65 554 3"),
    (48, "394 404 189 117 30 51 27 15 34 32 80 1 142 3 142 39"),
    (64, "0 144 125 44 122 275 70 135 61 127 8 12 113 246 122 36"),
    (80, "185 1 149 309 335 12 11 14 54 151 0 0 2 0 0 211"),
    (96, "0 2090 344 736 993 2872 701 605 646 1552 328 305 1240 735 1533 1713"),
    (112, "562 3 1775 1149 1469 979 407 553 59 279 31 0 0 0 68 0"),
]


class _Huffman:
    def __init__(self):
        counts = [0] * 256
        for start, row in _COUNTS_ROWS:
            for i, n in enumerate(row.split()):
                counts[start + i] = int(n)
        assert sum(counts) == 32526 and sum(1 for c in counts if c) == 84
        # A child value v >= 0 names node v, v < 0 names leaf -(v + 1). Node 0 is the root's slot.
        leaf_weight = [c + 1 for c in counts]
        nodes = [None]  # (weight, child0, child1)
        work = [-(i + 1) for i in range(256)]

        def weight(v):
            return nodes[v][0] if v >= 0 else leaf_weight[-v - 1]

        while len(work) > 1:
            min1, min2, i1, i2 = 0xFFFFFFFE, 0xFFFFFFFF, -1, -1
            for i, v in enumerate(work):
                w = weight(v)
                if w < min1:
                    min2, i2, min1, i1 = min1, i1, w, i
                elif w < min2:
                    min2, i2 = w, i
            nodes.append((weight(work[i1]) + weight(work[i2]), work[i1], work[i2]))
            lo, hi = min(i1, i2), max(i1, i2)
            work[lo] = len(nodes) - 1
            if hi != len(work) - 1:
                work[hi] = work[-1]
            work.pop()
        nodes[0] = nodes[-1]
        self.codes = [0] * 256
        self.lengths = [0] * 256
        stack = [(0, 0, 0)]  # (child value, code bits, depth)
        while stack:
            v, bits, depth = stack.pop()
            if v < 0:
                self.codes[-v - 1], self.lengths[-v - 1] = bits, depth
                continue
            _, c0, c1 = nodes[v]
            stack.append((c0, bits, depth + 1))
            stack.append((c1, bits | (1 << depth), depth + 1))


HUFFMAN = _Huffman()

# ---- Chunk records ------------------------------------------------------------------------------


def crc32(data):
    """CRC-32 with start value 0xFFFFFFFF and no final inversion."""
    return binascii.crc32(data) ^ 0xFFFFFFFF


def text_body_v2(text, outer=None, inner=None):
    data = text.encode("latin-1")
    outer = len(data) if outer is None else outer
    inner = len(data) if inner is None else inner
    return struct.pack("<II", outer, inner) + data


def text_body_v1(text):
    data = text.encode("latin-1")
    return bytes([len(data)]) + data


class Record:
    """One chunk record. raw_length / raw_count / raw_checksum override the header's fields."""

    def __init__(self, code, version, body=b"", children=(), raw_length=None, raw_count=None,
                 raw_checksum=None):
        self.code, self.version, self.body = code, version, body
        self.children = list(children)
        self.raw_length, self.raw_count, self.raw_checksum = raw_length, raw_count, raw_checksum

    def header(self):
        w = BitWriter()
        w.cussed_u32(self.version)
        w.cussed_u32(len(self.body) if self.raw_length is None else self.raw_length)
        w.string(self.code, 4)
        w.cussed_u32(len(self.children) if self.raw_count is None else self.raw_count)
        w.write(crc32(self.body) if self.raw_checksum is None else self.raw_checksum, 32)
        return w.to_bytes()

    def to_bytes(self):
        # Iterative, so trees thousands of levels deep are fine.
        out = bytearray()
        stack = [self]
        while stack:
            r = stack.pop()
            h = r.header()
            out += bytes([len(h)]) + h + r.body
            stack.extend(reversed(r.children))
        return bytes(out)


def text_chunk(text, children=()):
    return Record("TEXT", 2, text_body_v2(text), children)


def sim_chunk(children=()):
    return Record("SCHK", 1, b"", children)


def chunk_file(root, magic=b"PCHK", version=2):
    return magic + struct.pack("<I", version) + root.to_bytes()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: chunkWriter.py OUT.chunk TEXT\n")
        return 2
    with open(argv[1], "wb") as f:
        f.write(chunk_file(text_chunk(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
