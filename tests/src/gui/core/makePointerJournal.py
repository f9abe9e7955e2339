# Writes pointer.jrn (and nothing else) into the disc folder given: one 16 ms time event per
# frame, with channel 0's pointer moves (MouseMoveEvent, type 1) and A presses (InputEvent,
# type 0, device 4 "wiimote", object type 2 button, code 536) at the frames of input.txt.
# Records are little-endian throughout (docs/decisions-journal.md).
import struct, sys

def time_event(ms):
    return struct.pack("<HHI", 3, 8, ms)

def move(x, y, hx=1.0, hy=0.0):
    return struct.pack("<HHIiiB3xff", 1, 28, 0, x, y, 0, hx, hy)

def button(make):
    return struct.pack("<HHIfHHHHBB2x", 0, 24, 0, 1.0 if make else 0.0, 4, 2, 0, 536,
                       1 if make else 2, 0)

at = {5: [move(160, 150)], 10: [button(True)], 12: [button(False)], 15: [move(352, 150)],
      20: [move(480, 360)], 30: [button(True)], 32: [button(False)]}
out = b""
for frame in range(1, 41):
    out += b"".join(at.get(frame, [])) + time_event(16)
open(sys.argv[1] + "/pointer.jrn", "wb").write(out)
