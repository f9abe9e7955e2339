#!/usr/bin/env python3
"""Prints the expected letter class of every byte 0-255 as one line of 256 characters ('A'-'Z'
or '-'): letters of the Windows-1252 code page by their canonical decomposition (a letter with a
diacritic counts as its base letter), then the rows that no decomposition gives: symbols and
letters that look like a letter, and the digits 0 and 1."""
import unicodedata

# Bytes whose class is not the base letter of a canonical decomposition.
LOOKALIKES = {
    0x30: 'O', 0x31: 'I',
    0xAA: 'A', 0xC6: 'A', 0xE6: 'A',
    0xDF: 'B',
    0x80: 'C', 0x8C: 'C', 0x9C: 'C', 0xA2: 'C', 0xA9: 'C',
    0xD0: 'D', 0xDE: 'D', 0xF0: 'D', 0xFE: 'D',
    0x83: 'F',
    0xB9: 'I',
    0xA3: 'L',
    0xA4: 'O', 0xBA: 'O', 0xD8: 'O', 0xF8: 'O',
    0xB6: 'P',
    0xAE: 'R',
    0xA7: 'S',
    0x86: 'T', 0x87: 'T', 0xB3: 'T',
    0xB2: 'U', 0xB5: 'U',
    0xD7: 'X',
    0xA5: 'Y',
}


def letter_class(b):
    if b in LOOKALIKES:
        return LOOKALIKES[b]
    try:
        ch = bytes([b]).decode('cp1252')
    except UnicodeDecodeError:
        return '-'
    base = unicodedata.normalize('NFD', ch)[0]
    if 'a' <= base.lower() <= 'z' and base.isascii():
        return base.upper()
    return '-'


print(''.join(letter_class(b) for b in range(256)))
