# Writes edit.jrn (and nothing else) into the disc folder given, for mleditDisc/main.cs: one
# 16 ms time event per frame, with key events (InputEvent, type 0, device 2 keyboard, object
# type 2 key: the character in `ascii`, the key code in `objInst`, make 1 and break 2) and
# channel 0's pointer (MouseMoveEvent, type 1) and A button (device 4, code 536). Records are
# little-endian throughout (docs/decisions-journal.md).
import struct, sys

RETURN, HOME, DOWN = 3, 14, 18

def time_event(ms):
    return struct.pack("<HHI", 3, 8, ms)

def key(code, ascii=0):
    ev = lambda action: struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 1.0 if action == 1 else 0.0, 2, 2,
                                    ascii, code, action, 0)
    return [ev(1), ev(2)]

def char(c):
    code = 33 + ord(c) - ord("a") if "a" <= c <= "z" else 80
    return key(code, ord(c))

def move(x, y):
    return [struct.pack("<HHIiiB3xff", 1, 28, 0, x, y, 0, 1.0, 0.0)]

def button(make):
    return [struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 1.0 if make else 0.0, 4, 2, 0, 536,
                        1 if make else 2, 0)]

at = {}
def put(frame, events):
    at.setdefault(frame, []).extend(events)

for i, c in enumerate("123456789x"):  # the tenth is refused under maxChars 10
    put(4 + i, char(c))
put(24, char("9"))                     # eight characters: a ninth fits
# A drag over characters 2 to 5 of "abcdefgh9" (x 20 + 10 per character at y 20..39), then
# "X" replaces all four and "return" makes a new line.
put(32, move(45, 30))
put(33, button(True))
put(35, move(85, 30))
put(36, button(False))
put(38, char("X"))
put(40, key(RETURN))
put(54, key(HOME))                     # past "<color:ff0000>" to "abc"
put(55, char("Z"))
put(64, key(DOWN))                     # from x 60 on "abcdefgh" to the end of "ab"
put(65, char("Y"))
put(66, key(DOWN))                     # onto "abcdef" at the caret's x (30): after "abc"
put(67, key(DOWN))                     # the last line: the caret stays
put(68, char("W"))
put(74, move(75, 30))                  # on "link"
put(75, button(True))
put(76, button(False))
out = b""
for frame in range(1, 90):
    out += b"".join(at.get(frame, [])) + time_event(16)
open(sys.argv[1] + "/edit.jrn", "wb").write(out)
