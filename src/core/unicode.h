// UTF-8 / UTF-16 conversion limited to the Basic Multilingual Plane.
//
// Every text the engine draws or edits is UTF-16 with one unit per character; UTF-8 is the form
// of files and scripts. Code points above U+FFFF, the surrogate code points U+D800..U+DFFF and
// undecodable input all become U+FFFD, so one character is always one UTF-16 unit and at most
// three UTF-8 bytes. The conversions never fail.
//
// Output sizes: convertUTF8toUTF16(text, out, length) writes up to `length` units and then a
// terminator (out holds length + 1 units); convertUTF16toUTF8(text, out, length) keeps converting
// while at least 4 of the `length` bytes are free and always terminates inside the buffer (a
// length of 0 writes nothing). The allocating forms return a new[] array released with delete[].
#ifndef KALVO_CORE_UNICODE_H
#define KALVO_CORE_UNICODE_H

#include "platform/types.h"

static constexpr U32 kReplacementChar = 0xFFFD;

// Decodes one sequence; *length (when not null) receives the bytes consumed (at least 1, also
// for the terminator, which decodes as 0).
U32 oneUTF8toUTF32(const char* text, U32* length = nullptr);
// Decodes one character; *length receives the units consumed (1 or 2).
U32 oneUTF16toUTF32(const U16* text, U32* length = nullptr);
// Encodes one code point in 1 to 3 bytes, no terminator; returns the byte count.
U32 oneUTF32toUTF8(U32 codePoint, char* out);

U32 convertUTF8toUTF16(const char* text, U16* out, U32 length);
U32 convertUTF16toUTF8(const U16* text, char* out, U32 length);
U16* convertUTF8toUTF16(const char* text);
char* convertUTF16toUTF8(const U16* text);

// Units before the terminating 0.
U32 dStrlen(const U16* text);

// Where the n-th code point (from 0) of a UTF-8 text begins, or its terminator when the text is
// shorter. Continuation bytes (10xxxxxx) are not counted.
const char* getNthCodepoint(const char* text, U32 n);

// How many of the first `length` bytes of a UTF-8 text to keep so that at most maxBytes remain
// and the cut splits no character: length when it fits, otherwise maxBytes less the lead and
// continuation bytes of a sequence that the cut would break (at most 3 bytes are given back, so
// stray continuation bytes never shorten the text further). Cuts at fixed buffer sizes go through
// this so that no text ends in half a character.
U32 utf8CutLength(const char* text, U32 length, U32 maxBytes);

#endif
