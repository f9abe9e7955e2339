// Tokenizer: splits a whole text into tokens.
//
// Tokens are separated by blanks (space, tab) and line breaks; a double-quoted text is one token
// without its quotes (blanks kept, no line break allowed inside); "//" starts a comment that runs
// to the end of the line. Line numbers count from 0, once per run of CR/LF characters, so blank
// lines do not count separately.
//
// `advanceToken` reports true only when a token was found and text remains after it: the last
// token of a text that ends without a blank or a line break is available through `getToken` but
// reported as false. Tokens hold at most 1,023 characters; a longer token is cut there (the rest
// of it is skipped). The three errors (unclosed quote at end of file or of line, a missing token
// where one is required) are reported with the messages below and end the token empty, so the
// reader of the file fails instead of the program stopping.
#ifndef KALVO_CORE_TOKENIZER_H
#define KALVO_CORE_TOKENIZER_H

#include "platform/types.h"

class Stream;

class Tokenizer {
public:
  static constexpr U32 MaxStringLength = 1024;

  char fileName[MaxStringLength];  // the source's name for messages ("" when opened on a stream)
  char* fileBuffer;
  U32 bufferSize;
  U32 currPos;
  U32 currLine;
  U32 prevPos;   // where the previous token's scan began
  U32 startPos;  // where the current token's scan began
  char curToken[MaxStringLength];

  Tokenizer();
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Reads the whole stream (from its current position; its size is taken as the text's size).
  // False when the stream cannot deliver that many bytes.
  bool openFile(Stream* stream);
  bool reset();

  bool advanceToken(bool crossLine, bool assertAvail = false);
  bool regressToken(bool crossLine = true);

  const char* getToken() const { return curToken; }
  bool tokenICmp(const char* word) const;
  bool endOfFile() const { return currPos >= bufferSize; }
  U32 getCurrentLine() const { return currLine; }

private:
  void clear();
};

#endif
