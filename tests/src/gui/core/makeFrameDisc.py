# Writes the pictures of the frame disc (tools/pngWriter.py): a nine-piece frame (pieces
# 6 x 6, separator rows 0, 7, 14 and columns 6, 13 in magenta; each piece has a one-pixel rim in
# its own marker colour that the stretched edges and the centre must leave out) and a 16 x 16
# cursor (orange, with a blue 4 x 4 block in its top-left corner).
import os, struct, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../tools"))
import pngWriter  # noqa: E402
png = pngWriter.write

SEP = (255, 0, 255, 255)
RIM = (0, 0, 0, 255)

def piece_colour(i):
    return (30 + 25 * i, 200 - 20 * i, 60 + 15 * i, 255)

def nine(x, y):
    if y in (0, 7, 14) or x in (6, 13):
        return SEP
    col, row = (0 if x < 6 else 1 if x < 13 else 2), (0 if y < 7 else 1 if y < 14 else 2)
    px, py = x - (0, 7, 14)[col], y - (1, 8, 15)[row]
    if px in (0, 5) or py in (0, 5):
        return RIM
    return piece_colour(row * 3 + col)

def cursor(x, y):
    return (0, 128, 255, 255) if x < 4 and y < 4 else (255, 128, 0, 255)

disc = sys.argv[1]
png(disc + "/ninepiece.png", 20, 21, nine)
png(disc + "/cursor.png", 16, 16, cursor)

# With a second argument "turn": turn.jrn, channel 0's pointer at (320, 240) with the horizon
# (0, 1), then 20 frames of 16 ms (records little-endian, docs/decisions-journal.md).
if len(sys.argv) > 2 and sys.argv[2] == "turn":
    move = struct.pack("<HHIiiB3xff", 1, 28, 0, 320, 240, 0, 0.0, 1.0)
    frames = b"".join(struct.pack("<HHI", 3, 8, 16) for _ in range(20))
    open(disc + "/turn.jrn", "wb").write(struct.pack("<HHI", 3, 8, 16) + move + frames)
