#!/usr/bin/env python3
"""Writes the home-button menu's files of the demo disc, in the formats sdk/hbm/hbm.h defines.

    makeHomeButtonFiles.py [DISC]      (default: the repository's disc/)

DISC/HomeButton2/: the layout archive "homeBtn.arc" and its six language variants (the same two
buttons, "Menu" (selection 1) at (64, 200)-(288, 280) and "Reset" (2) at (352, 200)-(576, 280)),
"SpeakerSe.arc" and "HomeButtonSe.arc" (short tones), "home.csv" (the labels in languages 0-6),
"config.txt" and "homeBtnIcon.tpl" (one 32 x 32 I8 texture of a house, in the ".tpl" layout of
sdk/tpl/tpl.h).
"""
import math
import os
import struct
import sys

LANGUAGE_FILES = ["homeBtn.arc", "homeBtn_ENG.arc", "homeBtn_GER.arc", "homeBtn_FRA.arc",
                  "homeBtn_SPA.arc", "homeBtn_ITA.arc", "homeBtn_NED.arc"]

# key, then languages 0 (default English) to 6; ASCII, which the menu's font draws.
MESSAGES = [
    ("menu", "Menu", "Menu", "Menue", "Menu", "Menu", "Menu", "Menu"),
    ("reset", "Reset", "Reset", "Neustart", "Redemarrer", "Reiniciar", "Riavvia", "Opnieuw"),
]

# (left, top, right, bottom, selection, message row)
BUTTONS = [(64, 200, 288, 280, 1, 0), (352, 200, 576, 280, 2, 1)]
COLOURS = [(40, 110, 200, 230), (90, 170, 250, 240), (255, 255, 255, 255)]


def layout():
    head = struct.pack("<4sHHI", b"KHBL", 1, len(BUTTONS), 0x18 + 12 * len(BUTTONS))
    body = b"".join(bytes(c) for c in COLOURS)
    body += b"".join(struct.pack("<hhhhHH", *b) for b in BUTTONS)
    return head + body


def sounds(tones):
    """A sound archive of 16-bit mono tones (frequency in Hz, samples at 32 kHz)."""
    count = len(tones)
    datas = []
    for freq, samples in tones:
        datas.append(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * freq * i / 32000)))
                              for i in range(samples)))
    offset = 0x0C + 8 * count
    table, blob = b"", b""
    for d in datas:
        table += struct.pack("<II", offset + len(blob), len(d))
        blob += d
    return struct.pack("<4sHHI", b"KHBS", 1, count, offset + len(blob)) + table + blob


def messages():
    lines = ["#KHBM messages 1"] + [",".join(row) for row in MESSAGES]
    return ("\n".join(lines) + "\n").encode("ascii")


def icon_tpl():
    """One 32 x 32 I8 texture: a white house on black, in 8 x 4 tiles."""
    w = h = 32

    def texel(x, y):
        if y >= 4 and abs(x - 15.5) <= y - 4 and y < 16:  # roof
            return 255
        if 16 <= y < 28 and 7 <= x < 25 and not (13 <= x < 19 and y >= 20):  # walls, a door
            return 255
        return 0

    image = bytearray()
    for ty in range(0, h, 4):
        for tx in range(0, w, 8):
            for y in range(ty, ty + 4):
                for x in range(tx, tx + 8):
                    image.append(texel(x, y))
    header_at, image_at = 0x20, 0x60
    out = bytearray(struct.pack(">III", 0x0020AF30, 1, 12))
    out += struct.pack(">II", header_at, 0)
    out += bytes(header_at - len(out))
    # height, width, format (I8 = 1), image, wrap S/T (clamp), filters (linear), LOD bias, LODs.
    out += struct.pack(">HHIIIIIIfBBBB", h, w, 1, image_at, 0, 0, 1, 1, 0.0, 0, 0, 0, 0)
    out += bytes(image_at - len(out))
    out += image
    return bytes(out)


def main():
    disc = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "disc")
    folder = os.path.join(disc, "HomeButton2")
    os.makedirs(folder, exist_ok=True)
    files = {name: layout() for name in LANGUAGE_FILES}
    files["SpeakerSe.arc"] = sounds([(880, 1600), (660, 1600)])
    files["HomeButtonSe.arc"] = sounds([(440, 3200), (550, 3200), (330, 3200)])
    files["home.csv"] = messages()
    files["config.txt"] = b"#KHBM config 1\ncursor=16\n"
    files["homeBtnIcon.tpl"] = icon_tpl()
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
