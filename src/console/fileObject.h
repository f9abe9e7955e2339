// FileObject: lets scripts read a text file line by line, and write one.
//
// Reading loads the whole file into one buffer through the resource manager, so it sees the
// resource paths and the members of zip volumes. Lines end at CR, LF or CR LF; readLine cuts the
// buffer in place (the line end becomes a zero byte) and returns a pointer into it, valid until
// the object is reopened or closed. The buffer holds the file plus one terminating zero byte.
//
// Writing goes through a FileStream opened by the resource manager. On this console the disc is
// read-only and no folder can be created, so opening for writing or appending fails and every
// write to the closed stream does nothing.
//
// Main thread only, like every console object.
#ifndef KALVO_CONSOLE_FILEOBJECT_H
#define KALVO_CONSOLE_FILEOBJECT_H

#include "console/simBase.h"
#include "platform/fileStream.h"

class FileObject : public SimObject {
  typedef SimObject Parent;

  U8* text;        // the file read for reading plus a zero byte (dMalloc), or null
  U32 textSize;    // the file's size in bytes
  U32 readPos;     // the read position in text, 0..textSize
  FileStream writeStream;

public:
  FileObject();
  ~FileObject() override;
  DECLARE_CONOBJECT(FileObject);

  // Closes the object, then reads the whole file (name expanded for "~/" and "./"). False, with
  // the object left closed, when the file is unknown or cannot be read whole.
  bool readMemory(const char* fileName);
  // Always false: scripts read through readMemory.
  bool openForRead(const char* fileName);
  // Closes the object, then opens the file for writing (append: at its end). False on this
  // console.
  bool openForWrite(const char* fileName, bool append = false);
  // True at the end of the buffer, and for an object with no file.
  bool isEOF() const;
  // The next line without its line end; "" with no file or at the end.
  const char* readLine();
  // The text's bytes, then CR LF.
  void writeLine(const char* line);
  // Closes the stream and frees the buffer.
  void close();
  // Writes prepend (CR LF when null), the object's persistence text, then CR LF.
  void writeObject(SimObject* object, const char* prepend);
  // The same bytes into any stream: what writeObject hands to its file.
  static void writeObject(Stream& stream, SimObject* object, const char* prepend);
};


#endif
