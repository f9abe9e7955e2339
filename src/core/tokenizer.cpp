// Tokenizer; see tokenizer.h.
#include "core/tokenizer.h"

#include "core/stream.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

Tokenizer::Tokenizer()
    : fileBuffer(nullptr), bufferSize(0), currPos(0), currLine(0), prevPos(0), startPos(0) {
  // The initialiser list leaves both character arrays unset, so they are terminated here; getToken
  // is then valid before the first advanceToken.
  fileName[0] = '\0';
  curToken[0] = '\0';
}

Tokenizer::~Tokenizer() { clear(); }

// Leaves fileName alone, so openFile empties that itself.
void Tokenizer::clear() {
  delete[] fileBuffer;
  fileBuffer = nullptr;
  bufferSize = 0;
  reset();
}

bool Tokenizer::openFile(Stream* stream) {
  clear();
  fileName[0] = '\0';
  if (stream == nullptr) return false;
  const U32 size = stream->getStreamSize();
  fileBuffer = new char[size + 1];
  // An empty stream skips the read and still opens, with just the terminator in the buffer.
  if (size && !stream->read(size, fileBuffer)) {
    // bufferSize is still 0 from clear, so after a failed read advanceToken never touches the null
    // buffer.
    delete[] fileBuffer;
    fileBuffer = nullptr;
    return false;
  }
  fileBuffer[size] = '\0';
  bufferSize = size;
  reset();
  return true;
}

bool Tokenizer::reset() {
  currPos = 0;
  currLine = 0;
  prevPos = 0;
  startPos = 0;
  curToken[0] = '\0';
  return true;
}

bool Tokenizer::advanceToken(bool crossLine, bool assertAvail) {
  // One step of history for regressToken: in "a b c", reading b leaves prevPos 0 and startPos 2,
  // so going back rescans from 0 and yields a.
  prevPos = startPos;
  startPos = currPos;

  U32 len = 0;
  // Appends one character; a token longer than the field is cut (its rest is still consumed).
  auto put = [&](char c) {
    // len stops at 1023, which keeps the last slot for the terminator.
    if (len < MaxStringLength - 1) curToken[len++] = c;
  };
  bool cut = false;  // set when the token ends because of an error

  while (currPos < bufferSize) {
    const char c = fileBuffer[currPos];
    if (c == ' ' || c == '\t') {
      currPos++;
      if (len > 0) break;
    } else if (c == '\r' || c == '\n') {
      if (crossLine && len == 0) {
        while (currPos < bufferSize && (fileBuffer[currPos] == '\r' || fileBuffer[currPos] == '\n'))
          currPos++;
        currLine++;
      } else {
        // The line break stays unread, so a later call that may cross lines is the one that counts
        // it.
        break;
      }
    } else if (c == '"') {
      // A quote does not end a token already begun: ab"c d" gives abc d.
      const U32 quoteLine = currLine;
      currPos++;
      bool closed = false;
      while (currPos < bufferSize) {
        const char q = fileBuffer[currPos];
        if (q == '"') {
          currPos++;
          closed = true;
          break;
        }
        if (q == '\r' || q == '\n') break;
        put(q);
        currPos++;
      }
      if (!closed) {
        if (currPos >= bufferSize)
          Con::errorf("End of file before quote closed.  Quote started: (%s: %d)", fileName,
                      quoteLine);
        else
          Con::errorf("End of line reached before end of quote.  Quote started: (%s: %d)",
                      fileName, quoteLine);
        // Drops the partial text; cut then suppresses the second message below and forces a false
        // return.
        len = 0;
        cut = true;
      }
      break;
    } else if (c == '/' && currPos + 1 < bufferSize && fileBuffer[currPos + 1] == '/') {
      // Stops before the line break, so crossLine still decides whether the scan goes on.
      while (currPos < bufferSize && fileBuffer[currPos] != '\r' && fileBuffer[currPos] != '\n')
        currPos++;
      if (len > 0) break;
    } else {
      put(c);
      currPos++;
    }
  }

  curToken[len] = '\0';
  if (len == 0 && assertAvail && !cut)
    Con::errorf("Error parsing: %s at or around line: %d", fileName, currLine);
  if (cut) return false;
  return len > 0 && currPos < bufferSize;
}

bool Tokenizer::regressToken(bool) {
  currPos = prevPos;
  return advanceToken(true, false);
}

bool Tokenizer::tokenICmp(const char* word) const {
  return word != nullptr && dStricmp(curToken, word) == 0;
}
