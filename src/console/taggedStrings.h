// Tagged strings: the network string table's part that the interpreter relies on.
//
// The console owns only the seam: the networking layer, which sits above it, installs its table
// when its global string table is made (`NetStringTable::create`) and removes it when that table
// goes. Until then (a program without the networking layer, or before its start-up) the calls do
// the least: no text is entered, `GameAddTaggedString` returns 0 (the id of no string) and
// `GameGetTaggedString` null.
//
// A tagged string as scripts see it is the byte 1, the tag id in decimal, and (for getTag/detag)
// a space and the text. Main thread only.
#ifndef KALVO_CONSOLE_TAGGEDSTRINGS_H
#define KALVO_CONSOLE_TAGGEDSTRINGS_H

#include "platform/types.h"

// What the networking layer provides; both entries are set.
struct TaggedStringTable {
  U32 (*add)(const char* text);
  const char* (*get)(U32 id);
};

namespace Con {
// Installs the table (null: removes it). The table must outlive its installation.
void installTaggedStrings(const TaggedStringTable* table);
}  // namespace Con

// Enters text (compared case-sensitively) and returns its tag id, an existing entry's id when the
// text is present already. Ids are small and start at 1; a freed id is reused. 0 when no table is
// installed.
U32 GameAddTaggedString(const char* text);
// The text of a tag id, or null when there is none (or no table is installed).
const char* GameGetTaggedString(U32 id);

#endif
