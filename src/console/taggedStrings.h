// Tagged strings: the network string table's part that the interpreter relies on.
//
// Defined by the networking layer over its string table (src/net/netStringTable.cpp), which is
// linked into every program; the console only declares them, so it does not depend on that layer.
//
// A tagged string as scripts see it is the byte 1, the tag id in decimal, and (for getTag/detag)
// a space and the text.
#ifndef KALVO_CONSOLE_TAGGEDSTRINGS_H
#define KALVO_CONSOLE_TAGGEDSTRINGS_H

#include "platform/types.h"

// Enters text (compared case-sensitively) and returns its tag id, an existing entry's id when the
// text is present already. Ids are small and start at 1; a freed id is reused.
U32 GameAddTaggedString(const char* text);
// The text of a tag id, or null when there is none.
const char* GameGetTaggedString(U32 id);

#endif
