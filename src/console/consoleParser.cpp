// The script parser registry.
#include "console/consoleParser.h"

#include "platform/platform.h"

namespace Compiler {

namespace {
ConsoleParser* gParserList = nullptr;
ConsoleParser* gDefaultParser = nullptr;
ConsoleParser* gCurrentParser = nullptr;
}  // namespace

bool addConsoleParser(const char* ext, fnGetCurrentFile gcf, fnGetCurrentLine gcl, fnParse p,
                      fnRestart r, fnSetScanBuffer ssb, bool isDefault) {
  if (!ext)
    return false;
  // A failed allocation gives null here instead of throwing, so the list and the default stay as
  // they were.
  ConsoleParser* pParser = new (std::nothrow) ConsoleParser;
  if (!pParser)
    return false;
  pParser->ext = ext;
  pParser->getCurrentFile = gcf;
  pParser->getCurrentLine = gcl;
  pParser->parse = p;
  pParser->restart = r;
  pParser->setScanBuffer = ssb;
  if (isDefault)
    gDefaultParser = pParser;
  // Linking at the head lets a later registration of the same extension win, since the search
  // stops at its first match.
  pParser->next = gParserList;
  gParserList = pParser;
  return true;
}

ConsoleParser* getParserForFile(const char* fileName) {
  if (!fileName)
    return gDefaultParser;
  // Only the text after the last point counts: "a.b.cs" is looked up as "cs".
  const char* dot = dStrrchr(fileName, '.');
  if (!dot)
    return gDefaultParser;
  for (ConsoleParser* p = gParserList; p; p = p->next)
    if (dStricmp(dot + 1, p->ext) == 0)
      return p;
  return gDefaultParser;
}

void freeConsoleParserList() {
  while (gParserList) {
    // The link is read first because it lives inside the record being deleted.
    ConsoleParser* next = gParserList->next;
    delete gParserList;
    gParserList = next;
  }
  // Either pointer may still refer to a record deleted above.
  gDefaultParser = nullptr;
  gCurrentParser = nullptr;
}

ConsoleParser* getCurrentParser() { return gCurrentParser; }
void setCurrentParser(ConsoleParser* parser) { gCurrentParser = parser; }

}  // namespace Compiler
