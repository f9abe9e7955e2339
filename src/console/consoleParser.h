// The script parser registry: each script syntax registers the file extension it handles and the
// entry points of its scanner and parser; a compilation asks for the parser of its file name.
//
// Records are kept newest first; the default record is used when no extension matches (and for
// evaluated text, which has no file name). While a parser runs it is the current parser, from
// which every new syntax-tree node takes its file name and line.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CONSOLEPARSER_H
#define KALVO_CONSOLE_CONSOLEPARSER_H

#include <stdio.h>

#include "platform/types.h"

typedef const char* (*fnGetCurrentFile)();
typedef S32 (*fnGetCurrentLine)();
typedef S32 (*fnParse)();
typedef void (*fnRestart)(FILE* input);
typedef void (*fnSetScanBuffer)(const char* text, const char* fileName);

struct ConsoleParser {
  ConsoleParser* next;
  const char* ext;  // without the point; not copied
  fnGetCurrentFile getCurrentFile;
  fnGetCurrentLine getCurrentLine;
  fnParse parse;
  fnRestart restart;
  fnSetScanBuffer setScanBuffer;
};

namespace Compiler {

// Registers a syntax at the head of the list (and as the default when isDefault). False when the
// record cannot be allocated or ext is null.
bool addConsoleParser(const char* ext, fnGetCurrentFile gcf, fnGetCurrentLine gcl, fnParse p,
                      fnRestart r, fnSetScanBuffer ssb, bool isDefault = false);
// The record whose extension equals, ignoring case, the text after the last "." of fileName
// (newest first); the default when fileName is null, has no point, or nothing matches.
ConsoleParser* getParserForFile(const char* fileName);
// Deletes every record and clears the default (and the current parser).
void freeConsoleParserList();

// The parser of the running compilation (null when none); the code block sets it before a parse.
ConsoleParser* getCurrentParser();
void setCurrentParser(ConsoleParser* parser);

}  // namespace Compiler

// The two built-in syntaxes: the main syntax ("cs", the default) and the second ("bas"). Each
// scanner reads the whole script from the text installed by its SetScanBuffer.
const char* CMDGetCurrentFile();
S32 CMDGetCurrentLine();
S32 CMDparse();
void CMDrestart(FILE* input);
void CMDSetScanBuffer(const char* text, const char* fileName);

const char* BASGetCurrentFile();
S32 BASGetCurrentLine();
S32 BASparse();
void BASrestart(FILE* input);
void BASSetScanBuffer(const char* text, const char* fileName);

#endif
