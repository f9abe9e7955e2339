// The FileObject script class: whole-file reading through the resource manager, line splitting,
// and the write calls, which fail on this console's read-only disc.
#include "console/fileObject.h"

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "core/resManager.h"
#include "platform/memory.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(FileObject);

namespace {

enum : U32 { kNameSize = 1024 };

// "~/" and "./" expanded; a failed expansion leaves "", which names no file.
void expandName(char* out, const char* name) {
  if (!Con::expandScriptFilename(out, kNameSize, name))
    out[0] = 0;
}

}  // namespace

FileObject::FileObject() : text(nullptr), textSize(0), readPos(0) {}

FileObject::~FileObject() { close(); }

void FileObject::close() {
  writeStream.close();
  if (text)
    dFree(text);
  text = nullptr;
  textSize = 0;
  readPos = 0;
}

bool FileObject::readMemory(const char* fileName) {
  char name[kNameSize];
  expandName(name, fileName);
  close();
  if (!ResourceManager)
    return false;
  // A file that cannot be read whole (a failed drive read, a damaged zip member) is refused
  // rather than handing the script bytes that were never read.
  U32 size = 0;
  U8* buffer = ResourceManager->readWhole(name, size, true);
  if (!buffer)
    return false;
  text = buffer;
  textSize = size;
  readPos = 0;
  return true;
}

bool FileObject::openForRead(const char*) { return false; }

bool FileObject::openForWrite(const char* fileName, bool append) {
  char name[kNameSize];
  expandName(name, fileName);
  close();
  if (!ResourceManager)
    return false;
  const U32 mode = append ? Stream::WriteAppend : Stream::Write;
  if (!ResourceManager->openFileForWrite(writeStream, name, mode))
    return false;
  if (append)
    writeStream.setPosition(writeStream.getStreamSize());
  return true;
}

bool FileObject::isEOF() const { return readPos >= textSize; }

const char* FileObject::readLine() {
  if (!text)
    return "";
  // At the end this is the terminating zero byte: the empty string.
  char* line = reinterpret_cast<char*>(text + readPos);
  while (readPos < textSize) {
    const U8 c = text[readPos];
    if (c == '\r') {
      text[readPos++] = 0;
      if (readPos < textSize && text[readPos] == '\n')
        readPos++;
      break;
    }
    if (c == '\n') {
      text[readPos++] = 0;
      break;
    }
    readPos++;
  }
  return line;
}

void FileObject::writeLine(const char* line) {
  writeStream.write(dStrlen(line), line);
  writeStream.write(2, "\r\n");
}

void FileObject::writeObject(Stream& stream, SimObject* object, const char* prepend) {
  if (prepend)
    stream.write(dStrlen(prepend), prepend);
  else
    stream.write(2, "\r\n");
  object->write(stream, 0, 0);
  stream.write(2, "\r\n");
}

void FileObject::writeObject(SimObject* object, const char* prepend) {
  writeObject(writeStream, object, prepend);
}

// ---- Script methods --------------------------------------------------------------------------

ConsoleMethod(FileObject, openForRead, bool, 3, 3, "") { return object->readMemory(argv[2]); }
ConsoleMethod(FileObject, openForWrite, bool, 3, 3, "") {
  return object->openForWrite(argv[2], false);
}
ConsoleMethod(FileObject, openForAppend, bool, 3, 3, "") {
  return object->openForWrite(argv[2], true);
}
ConsoleMethod(FileObject, isEOF, bool, 2, 2, "") { return object->isEOF(); }
ConsoleMethod(FileObject, readLine, const char*, 2, 2, "") { return object->readLine(); }
ConsoleMethod(FileObject, writeLine, void, 3, 3, "") { object->writeLine(argv[2]); }
ConsoleMethod(FileObject, close, void, 2, 2, "") { object->close(); }
ConsoleMethod(FileObject, writeObject, void, 3, 4, "") {
  SimObject* target = Sim::findObject(argv[2]);
  if (!target) {
    Con::printf("FileObject::writeObject - Invalid Object!");
    return;
  }
  object->writeObject(target, argc > 3 ? argv[3] : nullptr);
}
