// The tagged-string seam (taggedStrings.h): forwards to the table the networking layer installs.
#include "console/taggedStrings.h"

namespace {
const TaggedStringTable* gTaggedStrings = nullptr;
}  // namespace

void Con::installTaggedStrings(const TaggedStringTable* table) { gTaggedStrings = table; }

U32 GameAddTaggedString(const char* text) { return gTaggedStrings ? gTaggedStrings->add(text) : 0; }

const char* GameGetTaggedString(U32 id) { return gTaggedStrings ? gTaggedStrings->get(id) : nullptr; }
