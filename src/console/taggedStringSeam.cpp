// SEAM: the tagged-string table until the networking layer's string table (gNetStringTable)
// exists. Texts are interned case-sensitively and numbered from 1 in the order they arrive; the
// networking layer replaces this file with the real table and keeps the contract of
// taggedStrings.h. Test hook: taggedStringSeamSetNextId moves the next id (to reach large ids).
#include "console/taggedStrings.h"

#include "core/stringTable.h"
#include "core/tVector.h"

namespace {

struct Tag {
  StringTableEntry text;
  U32 id;
};

Vector<Tag>& tags() {
  static Vector<Tag> table;
  return table;
}
U32 gNextId = 1;

}  // namespace

U32 GameAddTaggedString(const char* text) {
  StringTableEntry ste = StringTable->insert(text ? text : "", true);
  Vector<Tag>& t = tags();
  for (U32 i = 0; i < t.size(); i++)
    if (t[i].text == ste)
      return t[i].id;
  Tag tag = {ste, gNextId++};
  t.push_back(tag);
  return tag.id;
}

const char* GameGetTaggedString(U32 id) {
  Vector<Tag>& t = tags();
  for (U32 i = 0; i < t.size(); i++)
    if (t[i].id == id)
      return t[i].text;
  return nullptr;
}

void taggedStringSeamSetNextId(U32 id) { gNextId = id; }
