// Serialised forms of the compiler tables (the table part of the compiled-script format). The
// writers exist for that format; nothing calls them here, since compiled scripts are never
// written. Multi-byte values are little-endian (Stream).
#include "console/compiler.h"
#include "core/stream.h"
#include "platform/platform.h"

namespace Compiler {

void CompilerStringTable::write(Stream& st) {
  st.write(totalLen);
  for (Entry* walk = list; walk; walk = walk->next) {
    // The entry's full length: text, terminator and (tagged entries) zero padding.
    U32 textLen = U32(dStrlen(walk->string)) + 1;
    st.write(textLen, walk->string);
    for (U32 i = textLen; i < walk->len; i++)
      st.write(U8(0));
  }
}

void CompilerFloatTable::write(Stream& st) {
  st.write(size());
  for (U32 i = 0; i < count; i++)
    st.write(values[i]);
}

void CompilerIdentTable::write(Stream& st) {
  U32 numIdents = 0;
  for (Entry* walk = list; walk; walk = walk->next)
    numIdents++;
  st.write(numIdents);
  for (Entry* walk = list; walk; walk = walk->next) {
    st.write(walk->offset);
    U32 count = 0;
    for (Entry* pos = walk; pos; pos = pos->nextIdent)
      count++;
    st.write(count);
    for (Entry* pos = walk; pos; pos = pos->nextIdent)
      st.write(pos->ip);
  }
}

}  // namespace Compiler
