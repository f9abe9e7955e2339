// Tagged strings: the network string table's part that the interpreter relies on.
//
// SEAM: until the networking layer's string table exists, taggedStringSeam.cpp keeps a small table
// of its own with the same contract; the networking layer replaces that file.
//
// A tagged string as scripts see it is the byte 1, the tag id in decimal, and (for getTag/detag)
// a space and the text.
#ifndef KALVO_CONSOLE_TAGGEDSTRINGS_H
#define KALVO_CONSOLE_TAGGEDSTRINGS_H

#include "platform/types.h"

// Enters text (compared case-sensitively) and returns its tag id, an existing entry's id when the
// text is present already. Ids count up from 1.
U32 GameAddTaggedString(const char* text);
// The text of a tag id, or null when there is none.
const char* GameGetTaggedString(U32 id);

#endif
