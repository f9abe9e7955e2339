// Movie subtitles from SubRip text files: numbered entries, each an index line (its position,
// counted from 1), a time line "h:m:s,ms --> h:m:s,ms" and text lines up to an empty line.
// The list keeps the times in milliseconds and, once the movie's frame rate is known, the
// entries' first and last frames; a seek walks from the entry it found last, so forward playback
// costs one or two comparisons a frame.
//
// Any error in a file ends the program through the game's data exit (kalvoXml.h) after its
// console error; with a test exit hook installed, `load` stops at the error and returns false,
// keeping the entries read so far (a later `clear` or the destructor frees them).
//
// Main thread only.
#ifndef KALVO_KALVO_SUBTITLES_H
#define KALVO_KALVO_SUBTITLES_H

#include "platform/types.h"

class Subtitle {
public:
  Subtitle* prev = nullptr;
  Subtitle* next = nullptr;  // owned
  U32 startFrame = 0;        // first frame shown, 0 until a frame rate is set
  U32 endFrame = 0;          // last frame shown (included)
  U32 startMs = 0;
  U32 endMs = 0;
  U32 lineCount = 0;
  char** lines = nullptr;  // lineCount owned texts, in file order

  explicit Subtitle(Subtitle* previous) : prev(previous) {}
  // Deletes the entries after this one too (iteratively: a long file does not recurse).
  virtual ~Subtitle();
  Subtitle(const Subtitle&) = delete;
  Subtitle& operator=(const Subtitle&) = delete;

  // Appends a line, taking ownership (a dMalloc'd text); false, the entry unchanged and the text
  // still the caller's, when the longer array cannot be had.
  bool addLine(char* text);
};

class Subtitles {
public:
  Subtitle* head = nullptr;    // owned
  Subtitle* cursor = nullptr;  // the entry the last seek found
  S32 lineNumber = 0;          // lines read so far, for messages
  bool loaded = false;         // set once load has begun

  Subtitles() = default;
  virtual ~Subtitles();
  Subtitles(const Subtitles&) = delete;
  Subtitles& operator=(const Subtitles&) = delete;

  // Reads the disc file at path into the (empty) list; false after a data error whose exit
  // returned (test hook).
  bool load(const char* path);
  // Sets every entry's frames from its milliseconds: fps * ms / 1000 in single precision,
  // truncated. Nothing before the first load.
  void setFramerate(F32 fps);
  // The entry for a frame: stores it in *entry and returns whether the frame lies within it
  // (both ends included); false with *entry untouched when the list is empty.
  bool seekSubtitle(U32 frame, Subtitle** entry);
  // Deletes every entry, forgets the cursor, zeroes the line count; `loaded` stays.
  void clear();

  // The next line of the text at *pos (a dMalloc'd copy, the line end not included) and *pos
  // moved past it and its CR, LF or CR LF; null at the terminating zero or without memory.
  char* readLine(const char** pos);
};

#endif
