#!/usr/bin/env python3
"""Writes the stream and journal fixtures of the engine's tests, independently of the engine.

Every value is packed with Python's struct in the engine's file encoding (little-endian), so the
tests compare the engine's reader and writer against a second implementation of the format.

  disc/tests/streams/values.bin     typed values, colours, strings and a text line
  disc/tests/streams/lines.bin      text lines with CR LF, stray CRs and no final LF
  disc/tests/streams/sizeN.bin      N pattern bytes for N in 0, 1, 31, 32, 33, 100, 100003
  disc/tests/journal/*.jnl          journals (event records little-endian, see
                                    docs/decisions-journal.md)

Run from the source root: python3 tools/make_stream_fixtures.py
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "disc", "tests")


def pattern(n):
    """The byte pattern of the size fixtures: not periodic at 256, so offset errors show."""
    return bytes(((i * 7 + (i >> 8) * 13 + 3) & 0xFF) for i in range(n))


def color_f_byte(c):
    """A ColorF channel: low 8 bits of trunc(c * 255 + 0.5), no clamping."""
    return int(c * 255 + 0.5) & 0xFF


def short_string(text, max_length=255):
    data = text.encode("latin-1")[:max_length]
    return struct.pack("<B", len(data)) + data


def long_string(text, max_length):
    data = text.encode("latin-1")[:max_length]
    return struct.pack("<I", len(data)) + data


def values():
    out = b""
    out += struct.pack("<B", 0xAB)
    out += struct.pack("<b", -2)
    out += struct.pack("<B", 1)                     # bool true
    out += struct.pack("<H", 0x1234)
    out += struct.pack("<h", -2)
    out += struct.pack("<I", 258)
    out += struct.pack("<i", -100000)
    out += struct.pack("<f", 1.5)
    out += struct.pack("<f", -0.1)
    out += struct.pack("<d", 3.141592653589793)
    out += struct.pack("<4B", 1, 2, 3, 4)           # ColorI
    out += struct.pack("<4B", *[color_f_byte(c) for c in (1.0, 0.5, 0.0, 1.0)])
    out += struct.pack("<4B", *[color_f_byte(c) for c in (0.25, 0.75, 2.0, -0.5)])
    out += short_string("hello")
    out += short_string("")                          # what a null text writes
    out += short_string("x" * 300)                   # cut to 255
    out += long_string("a long string", 512)
    out += b"first line\r\n"
    return out


def lines():
    return b"\r\rab\r\nc"


# ---- Journals ----------------------------------------------------------------------------------

def event(kind, payload=b""):
    return struct.pack("<HH", kind, 4 + len(payload)) + payload


def time_event(ms):
    return event(3, struct.pack("<I", ms))


def console_event(text):
    return event(5, text.encode("latin-1") + b"\0")


def input_event(channel, value, obj_type, obj_code, action):
    # U32 device instance, F32 value, U16 device type (4), U16 object type, U16 ascii, U16 code,
    # U8 action, U8 modifier, two bytes of padding to 24.
    return event(0, struct.pack("<IfHHHHBBxx", channel, value, 4, obj_type, 0, obj_code, action, 0))


def journals():
    j = {}
    j["basic.jnl"] = (time_event(16) + console_event("echo(hi);") + input_event(1, 1.0, 2, 7, 1) +
                      event(9) + time_event(33))
    # An event, a value record 258 and a raw record, as a writer interleaves them.
    j["values.jnl"] = time_event(5) + struct.pack("<I", 258) + b"RAW!"
    j["small_size.jnl"] = time_event(1) + struct.pack("<HH", 3, 2) + b"\0" * 8
    j["big_size.jnl"] = time_event(1) + struct.pack("<HH", 3, 4000) + b"\0" * 3996 + time_event(2)
    j["truncated.jnl"] = time_event(1) + struct.pack("<HH", 3, 8) + b"\1\2"
    j["one.jnl"] = time_event(7)
    return j


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    write(os.path.join(ROOT, "streams", "values.bin"), values())
    write(os.path.join(ROOT, "streams", "lines.bin"), lines())
    for n in (0, 1, 31, 32, 33, 100, 100003):
        write(os.path.join(ROOT, "streams", "size%d.bin" % n), pattern(n))
    for name, data in journals().items():
        write(os.path.join(ROOT, "journal", name), data)


if __name__ == "__main__":
    main()
