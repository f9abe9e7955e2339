# Writes edit.jrn into the disc folder given: one 16 ms time event per frame, with keyboard input
# events (type 0, device 2, the key code in the object code, the character in "ascii", shift 1 /
# control 4 in the modifier) and channel 0's pointer moves and A presses at chosen frames.
# Records are little-endian throughout.
import struct, sys

SHIFT, CTRL = 1, 4
KEYS = {"backspace": 1, "tab": 2, "return": 3, "escape": 9, "end": 13, "home": 14, "left": 15,
        "up": 16, "right": 17, "down": 18, "insert": 20, "delete": 21}

def time_event(ms):
    return struct.pack("<HHI", 3, 8, ms)

def key(code, ascii=0, mod=0):
    make = struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 1.0, 2, 0, ascii, code, 1, mod)
    brk = struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 0.0, 2, 0, ascii, code, 2, mod)
    return make + brk

def char_code(c):
    if c.isalpha() and c.isascii():
        return 33 + ord(c.lower()) - ord("a")
    if c.isdigit():
        return 23 + ord(c) - ord("0")
    return {"-": 60, ".": 68}.get(c, 0)

def typed(text):
    return b"".join(key(char_code(c), ord(c), SHIFT if c.isupper() else 0) for c in text)

def named(name, mod=0):
    return key(KEYS[name], 0, mod)

def ctrl(letter):
    return key(char_code(letter), 0, CTRL)

def move(x, y):
    return struct.pack("<HHIiiB3xff", 1, 28, 0, x, y, 0, 1.0, 0.0)

def button(make):
    return struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 1.0 if make else 0.0, 4, 2, 0, 536,
                       1 if make else 2, 0)

at = {
    # Ed1 (maxLength 5): a sixth character is refused; all five selected, then a character.
    5: typed("abcdef"),
    7: named("home", SHIFT) + typed("x"),
    # Ed2 (numbersOnly): "-12-3.4" gives "-1234"; overwrite at 0 puts a minus over the 1.
    9: named("tab") + typed("-12-3.4"),
    11: named("home") + named("delete") + named("insert") + named("home") + typed("-"),
    # Ed3: shift+left twice, "X", two undos; then the history.
    13: named("tab") + typed("abc"),
    15: named("left", SHIFT) + named("left", SHIFT) + typed("X"),
    17: ctrl("z"),
    19: ctrl("z"),
    21: ctrl("u") + typed("one") + named("return") + ctrl("u") + typed("two") + named("return")
        + ctrl("u") + typed("three") + named("return") + ctrl("u") + typed("four")
        + named("return") + ctrl("u"),
    23: named("up"), 25: named("up"), 27: named("up"), 29: named("up"),
    31: named("down"), 33: named("down"), 35: named("down"),
    37: named("escape"),
    # Ed4 (returnTab): return moves the focus on to Ed5, where "q" goes in.
    39: named("tab") + typed("pw") + named("return"),
    41: typed("q"),
    # Ed5: a double click selects all and "Z" replaces it; then a press and a drag past the
    # right edge moves the caret one character per frame.
    45: move(40, 192), 47: button(True), 48: button(False), 49: button(True), 50: button(False),
    52: typed("Z"),
    # Two characters beyond ASCII, as 16-bit key characters.
    53: ctrl("u") + key(0, 0x00E9) + key(0, 0x4E2D),
    54: ctrl("u") + typed("abcdefghij") + named("home"),
    56: button(True), 58: move(300, 192),
    66: button(False),
}
out = b""
for frame in range(1, 121):
    out += at.get(frame, b"") + time_event(16)
open(sys.argv[1] + "/edit.jrn", "wb").write(out)
