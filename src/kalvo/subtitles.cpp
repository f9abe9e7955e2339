// SubRip subtitles (subtitles.h).
#include "kalvo/subtitles.h"

#include <stdio.h>

#include <new>

#include "console/console.h"
#include "kalvo/kalvoXml.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

// fps * ms / 1000 in single precision, truncated; a rate that gives no frame number (negative,
// not a number, past the range) is held at 0 or the last frame instead of converting unsafely.
U32 msToFrame(F32 fps, U32 ms) {
  const F32 frame = fps * F32(ms) / 1000.0f;
  if (!(frame >= 0.0f))
    return 0;
  if (frame >= 4294967296.0f)
    return U32_MAX;
  return U32(frame);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The index line: optional white space, the decimal number `expected`, then only spaces or tabs.
bool isIndexLine(const char* line, S32 expected) {
  while (*line == ' ' || (*line >= '\t' && *line <= '\r'))
    ++line;
  if (*line < '0' || *line > '9')
    return false;
  // Digits compared as a number without overflow: a value past the expected one is wrong anyway.
  S64 value = 0;
  while (*line >= '0' && *line <= '9') {
    if (value <= S64(S32_MAX))
      value = value * 10 + (*line - '0');
    ++line;
  }
  while (isBlank(*line))
    ++line;
  return *line == '\0' && value == expected;
}

// "h:m:s,ms --> h:m:s,ms": exactly eight numbers and nothing but white space after them.
bool readTimeLine(const char* line, U32* startMs, U32* endMs) {
  S32 t[8];
  char rest;
  if (sscanf(line, "%d:%d:%d,%d --> %d:%d:%d,%d %c", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5],
             &t[6], &t[7], &rest) != 8)
    return false;
  // 32-bit arithmetic without range checks, wrapping as unsigned instead of overflowing.
  *startMs = U32(t[0]) * 3600000u + U32(t[1]) * 60000u + U32(t[2]) * 1000u + U32(t[3]);
  *endMs = U32(t[4]) * 3600000u + U32(t[5]) * 60000u + U32(t[6]) * 1000u + U32(t[7]);
  return true;
}

}  // namespace

Subtitle::~Subtitle() {
  for (U32 i = 0; i < lineCount; ++i)
    dFree(lines[i]);
  dFree(lines);
  // Unlink the chain first so each deleted entry has no successor of its own to delete.
  Subtitle* entry = next;
  next = nullptr;
  while (entry) {
    Subtitle* following = entry->next;
    entry->next = nullptr;
    delete entry;
    entry = following;
  }
}

bool Subtitle::addLine(char* text) {
  char** grown = static_cast<char**>(dRealloc(lines, sizeof(char*) * (dsize_t(lineCount) + 1)));
  if (!grown)
    return false;
  lines = grown;
  lines[lineCount++] = text;
  return true;
}

Subtitles::~Subtitles() { clear(); }

void Subtitles::clear() {
  delete head;
  head = nullptr;
  cursor = nullptr;
  lineNumber = 0;
}

char* Subtitles::readLine(const char** pos) {
  const char* start = *pos;
  if (*start == '\0')
    return nullptr;
  const char* end = start;
  while (*end != '\0' && *end != '\r' && *end != '\n')
    ++end;
  const dsize_t length = dsize_t(end - start);
  char* line = static_cast<char*>(dMalloc(length + 1));
  if (!line)
    return nullptr;
  dMemcpy(line, start, length);
  line[length] = '\0';
  if (*end == '\r') {
    ++end;
    if (*end == '\n')
      ++end;
  } else if (*end == '\n') {
    ++end;
  }
  *pos = end;
  ++lineNumber;
  return line;
}

bool Subtitles::load(const char* path) {
  FileStream stream;
  if (!stream.open(path, Stream::Read, true)) {
    Con::errorf("Error reading '%s'", path);
    kalvoDataExit(1);
    return false;
  }
  const U32 size = stream.getStreamSize();
  if (size == 0) {
    stream.close();
    Con::errorf("Error reading '%s': the file is empty", path);
    kalvoDataExit(1);
    return false;
  }
  char* text = size < U32_MAX ? static_cast<char*>(dMalloc(dsize_t(size) + 1)) : nullptr;
  if (!text) {
    stream.close();
    Con::errorf("Out of memory in '%s'", path);
    kalvoDataExit(1);
    return false;
  }
  dMemset(text, 0, dsize_t(size) + 1);
  const bool read = stream.readFully(size, text);
  stream.close();
  if (!read) {
    dFree(text);
    Con::errorf("Error reading '%s'", path);
    kalvoDataExit(1);
    return false;
  }
  loaded = true;

  const char* pos = text;
  // Every failure below logs (the message, then the file), exits and (with a returning exit)
  // ends the load.
  auto fail = [&](char* line, const char* message, bool withLine) {
    dFree(line);
    dFree(text);
    char said[128];
    if (withLine)
      dSprintf(said, sizeof(said), message, lineNumber);
    else
      dSprintf(said, sizeof(said), "%s", message);
    Con::errorf("%s in '%s'", said, path);
    kalvoDataExit(1);
    return false;
  };

  char* line = readLine(&pos);
  if (!line)
    return fail(nullptr, "Invalid syntax on line %i", true);
  Subtitle* entry = new (std::nothrow) Subtitle(nullptr);
  if (!entry)
    return fail(line, "Out of memory", false);
  head = entry;
  for (S32 expected = 1;; ++expected) {
    if (!isIndexLine(line, expected))
      return fail(line, "Invalid syntax on line %i", true);
    dFree(line);
    line = readLine(&pos);
    if (!line)
      return fail(nullptr, "Unexpected end of file found", false);
    if (!readTimeLine(line, &entry->startMs, &entry->endMs))
      return fail(line, "Invalid syntax on line %i", true);
    dFree(line);
    // Text lines up to an empty line or the end.
    while ((line = readLine(&pos)) != nullptr && line[0] != '\0') {
      if (!entry->addLine(line))
        dFree(line);
    }
    // Empty lines up to the next entry or the end.
    while (line && line[0] == '\0') {
      dFree(line);
      line = readLine(&pos);
    }
    if (!line)
      break;
    Subtitle* following = new (std::nothrow) Subtitle(entry);
    if (!following)
      return fail(line, "Out of memory", false);
    entry->next = following;
    entry = following;
  }
  dFree(text);
  Con::printf("[Kalvo] Loaded '%s' subtitle", path);
  return true;
}

void Subtitles::setFramerate(F32 fps) {
  if (!loaded)
    return;
  for (Subtitle* entry = head; entry; entry = entry->next) {
    entry->startFrame = msToFrame(fps, entry->startMs);
    entry->endFrame = msToFrame(fps, entry->endMs);
  }
}

bool Subtitles::seekSubtitle(U32 frame, Subtitle** entry) {
  if (!cursor) {
    if (!head)
      return false;
    cursor = head;
  }
  if (cursor->startFrame > frame) {
    while (cursor->startFrame > frame && cursor->prev)
      cursor = cursor->prev;
  } else if (cursor->endFrame < frame) {
    while (cursor->endFrame < frame && cursor->next)
      cursor = cursor->next;
  }
  *entry = cursor;
  return cursor->startFrame <= frame && frame <= cursor->endFrame;
}
