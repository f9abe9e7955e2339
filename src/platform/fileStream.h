// FileStream: the engine's stream on one disc file, and the platform's file queries.
//
// Every file the engine reads is on the disc (sdk/dvd), so a FileStream is read-only: an open for
// any mode but Read fails, and every write fails. It works in one of two modes, chosen at open:
//   - preloaded: one background transfer moves the whole file (rounded up to 32 bytes) into a
//     MEM2 buffer; reads wait only for the bytes they need (in steps of 16), so parsing overlaps
//     the transfer;
//   - block mode: each read that needs disc bytes reads whole 32-byte blocks into a temporary
//     buffer and keeps the at most 31 bytes it read past the request ("carried" bytes) for the next
//     read. Disc reads start on a 32-byte boundary of the file.
// Position rules: the position runs from 0 to size - 1; a read that would pass the end delivers
// what the file holds and sets EOS (block mode: also a read that ends exactly at the end), and
// reads after EOS fail. setPosition to the size or beyond gives size - 1 and EOS (an empty file
// keeps position 0).
//
// While a read waits for the drive it keeps the loading heartbeat going and runs the drive check
// (verifyDvdStatus): a drive problem that lasts ten polls is shown with the console's message,
// muted and with the real clock frozen, until it clears; reset and power are acted on inside the
// wait except in the fatal state. A transfer that ends with any negative result marks the stream
// failed (UnknownError): the waiting read and all later ones fail.
//
// Main thread only. The drive's completion callback only marks the stream failed.
#ifndef KALVO_PLATFORM_FILESTREAM_H
#define KALVO_PLATFORM_FILESTREAM_H

#include "core/stream.h"
#include "core/tVector.h"
#include "platform/types.h"
#include "sdk/dvd/dvd.h"

class FileStream : public Stream {
protected:
  DVDFileInfo mFileInfo;  // cb.userData points back to this stream
  U32 mSize;
  U32 mPosition;
  bool mPreload;
  U8* mWholeBuffer;  // preloaded: the file rounded up to 32 bytes (MEM2, from the top)
  U32 mCarryCount;   // block mode: carried bytes (0..31) that follow the position
  U8* mCarryBuffer;  // 32 bytes (MEM2), present only while mCarryCount > 0
  U32 mStreamCaps;

  static void transferCallback(s32 result, DVDFileInfo* fileInfo);
  bool readPreloaded(U32 size, U8* out);
  bool readBlocks(U32 size, U8* out);
  void releaseCarry();
  // The status, taking in a failure the drive callback has recorded.
  Status liveStatus() const;

public:
  FileStream();
  ~FileStream() override;

  bool _read(U32 size, void* out) override;
  // Always false: the disc cannot be written.
  bool _write(U32 size, const void* in) override;
  bool hasCapability(Capability capability) const override;
  U32 getPosition() const override { return mPosition; }
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return mSize; }
  // The base's two-argument open stays (it fails); files open with the preload choice. Read mode
  // only; with preload the whole-file transfer starts before open returns.
  using Stream::open;
  bool open(const char* path, AccessMode mode, bool preload);
  void close() override;

  // Nothing to flush: true.
  bool flush() { return true; }
  // Preloaded: waits for the whole file (running the drive check) and returns its buffer, or null
  // when the check fails. Asserts when there is no whole-file buffer.
  void* getFilePointer();
  // True when the stream can read, its status is Ok or EOS and the whole file has arrived.
  bool isLoaded();
  // The drive check; true when reading may go on.
  bool verifyDvdStatus();

  // Test access: the count of carried bytes (block mode).
  U32 getCarryCount() const { return mCarryCount; }
};

namespace Platform {

// One file of a directory listing: the directory's path without a trailing "/" ("" for the
// root), the file's name (both interned) and its length.
struct FileInfo {
  const char* pFullPath;
  const char* pFileName;
  U32 fileSize;
};

// Disc paths; "/" is the root. Null and "" are never files or directories.
bool isFile(const char* path);
bool isDirectory(const char* path);
// The file's length; -1 for null, "" or a file that cannot be opened.
S32 getFileSize(const char* path);
// True when a path that came from outside (a peer, a script) stays inside the disc however it is
// resolved: not empty, relative (no leading "/" or "\\"), no drive or device prefix (":") and no
// ".." component ("/" and "\\" both separate). Null is not.
bool isRelativeDiscPath(const char* path);
// True when directory `parent` holds an entry named exactly `name` (case-sensitive; files count).
bool isSubDirectory(const char* parent, const char* name);
// Appends every file below path in the disc's order, skipping excluded directories; depth -1 is
// the whole tree, n > 0 enters n more levels, 0 none. False when path or a subdirectory cannot be
// opened. Needs the string table.
bool dumpPath(const char* path, Vector<FileInfo>& list, S32 depth = -1);
// The interned text "/".
const char* getWorkingDirectory();
// 1 when a > b, -1 when a < b, 0 when equal.
S32 compareFileTimes(U64 a, U64 b);
// Not possible on the disc: false, outputs zero.
bool getFileTimes(const char* path, U64* createTime, U64* modifyTime);
bool createPath(const char* path);

}  // namespace Platform

// Not possible on the disc: false.
bool dFileDelete(const char* path);
bool dFileTouch(const char* path);
bool dPathCopy(const char* from, const char* to, bool overwrite = true);

#endif
