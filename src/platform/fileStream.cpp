// FileStream: preloaded and block reads of disc files, the drive check, and the file queries.
#include "platform/fileStream.h"

#include "platform/dvdVerify.h"

#include <string.h>

#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"

namespace {

// Consecutive polls of the stream check that found a drive message, shared by every stream.
// Reset to 0 whenever a check returns.
S32 sDvdErrorCount = 0;

// Unit of every disc buffer length here and the size of the carry buffer. The carry stays below
// it, at most 31 bytes.
constexpr U32 kBlock = 32;
// Bytes a preloaded read waits for at least before it copies (so parsing overlaps the transfer).
constexpr U32 kPreloadStep = 16;

// The sum is made in 64 bits so that it cannot wrap before the mask. 33 gives 64, 32 stays 32 and
// 0 stays 0.
inline U32 roundUp32(U32 n) { return U32((U64(n) + kBlock - 1) & ~U64(kBlock - 1)); }

inline bool commandRunning(S32 state) {
  return state == DVD_STATE_BUSY || state == DVD_STATE_WAITING;
}

// A size of 0 still takes one block, so an empty preloaded file has a buffer for getFilePointer to
// return.
void* allocDiscBuffer(U32 size) {
  // MEM2 from the top: disc buffers are short-lived and stay out of the way of long-lived blocks.
  return _wiiAllocFromMem2(size ? size : kBlock, 1, __FILE__, __LINE__);
}

void freeDiscBuffer(void* p) {
  if (p)
    _wiiFree(p, __FILE__, __LINE__);
}

}  // namespace

// Starting as Closed makes the close() inside the first open() return at once, before it would
// call DVDClose on a file info that was never opened.
FileStream::FileStream()
    : mFileInfo(), mSize(0), mPosition(0), mPreload(true), mWholeBuffer(nullptr), mCarryCount(0),
      mCarryBuffer(nullptr), mStreamCaps(0) {
  m_streamStatus = Closed;
}

FileStream::~FileStream() {
  close();
  freeDiscBuffer(mWholeBuffer);
  mWholeBuffer = nullptr;
  releaseCarry();
}

// transferCallback stores a failure from the drive thread, so the status is loaded atomically; the
// acquire pairs with the release store there.
Stream::Status FileStream::liveStatus() const {
  return Status(__atomic_load_n(reinterpret_cast<const S32*>(&m_streamStatus), __ATOMIC_ACQUIRE));
}

// Drive thread, interrupt lock held. Any negative result fails the stream: a cancelled or ignored
// transfer has not delivered its bytes any more than a fatal one.
void FileStream::transferCallback(s32 result, DVDFileInfo* fileInfo) {
  if (result >= 0)
    return;
  FileStream* stream = static_cast<FileStream*>(fileInfo->cb.userData);
  Con::errorf("DVD error after %d bytes", S32(DVDGetTransferredSize(fileInfo)));
  if (stream)
    __atomic_store_n(reinterpret_cast<S32*>(&stream->m_streamStatus), S32(UnknownError),
                     __ATOMIC_RELEASE);
}

// With preload, this returns as soon as the whole-file transfer is queued, and the readers wait
// for the bytes they need. Without it, nothing is read until the first _read.
bool FileStream::open(const char* path, AccessMode mode, bool preload) {
  close();
  if (mode != Read || !path) {
    m_streamStatus = IOError;
    return false;
  }
  if (!DVDOpen(path, &mFileInfo)) {
    m_streamStatus = IOError;
    return false;
  }
  // Must be set before a transfer starts, since transferCallback finds its stream through this
  // pointer.
  mFileInfo.cb.userData = this;
  mSize = mFileInfo.length;
  mPosition = 0;
  mPreload = preload;
  mStreamCaps = ReadCapability;
  // Set before the transfer is queued: the callback can store UnknownError at any moment after
  // that, and a later Ok would wipe it out.
  m_streamStatus = Ok;
  if (preload) {
    // The drive gets a whole number of blocks while mSize keeps the real length: a 100-byte file
    // is transferred as 128 bytes, but reads still end at 100.
    U32 rounded = roundUp32(mSize);
    mWholeBuffer = static_cast<U8*>(allocDiscBuffer(rounded));
    if (!DVDReadAsyncPrio(&mFileInfo, mWholeBuffer, S32(rounded), 0, transferCallback,
                          DVD_PRIO_NORMAL)) {
      // A refused transfer would leave the buffer unfilled: the open fails instead.
      DVDClose(&mFileInfo);
      freeDiscBuffer(mWholeBuffer);
      mWholeBuffer = nullptr;
      mStreamCaps = 0;
      m_streamStatus = IOError;
      return false;
    }
  }
  mStreamCaps = ReadCapability | PositionCapability;
  return true;
}

void FileStream::close() {
  if (liveStatus() == Closed)
    return;
  // Stops a transfer still running, so the buffer below can go at once.
  DVDClose(&mFileInfo);
  freeDiscBuffer(mWholeBuffer);
  mWholeBuffer = nullptr;
  releaseCarry();
  mStreamCaps = 0;
  m_streamStatus = Closed;
}

void FileStream::releaseCarry() {
  mCarryCount = 0;
  freeDiscBuffer(mCarryBuffer);
  mCarryBuffer = nullptr;
}

bool FileStream::_write(U32, const void*) { return false; }

bool FileStream::hasCapability(Capability capability) const {
  return (mStreamCaps & capability) != 0;
}

// A position at or past the end goes to the last byte with EOS, and the call still returns true.
// For a 100-byte file, 99 gives Ok, while 100 gives position 99 and EOS, so _read refuses until a
// position inside the file is set. UnknownError is kept, because moving cannot bring back a failed
// transfer.
bool FileStream::setPosition(U32 position) {
  bool failed = liveStatus() == UnknownError;
  if (position < mSize) {
    mPosition = position;
    if (!failed)
      m_streamStatus = Ok;
  } else {
    mPosition = mSize ? mSize - 1 : 0;
    if (!failed)
      m_streamStatus = EOS;
  }
  // The carry holds the bytes that follow the old position, so it would be wrong data at the new
  // one.
  if (!mPreload)
    releaseCarry();
  return true;
}

bool FileStream::_read(U32 size, void* out) {
  HeartBeat();
  checkShutdownState();
  // EOS is refused here too, so after a read has set it, the next one fails until setPosition sets
  // Ok again.
  if (liveStatus() != Ok)
    return false;
  if (!(mStreamCaps & ReadCapability)) {
    m_streamStatus = IllegalCall;
    return false;
  }
  if (size == 0)
    return true;
  return mPreload ? readPreloaded(size, static_cast<U8*>(out))
                  : readBlocks(size, static_cast<U8*>(out));
}

// A read past the end is shortened and still returns true: at position 90 of 100, asking for 20
// copies 10 and sets EOS. A read ending exactly at 100 leaves Ok.
bool FileStream::readPreloaded(U32 n, U8* out) {
  if (U64(mPosition) + n > mSize) {
    m_streamStatus = EOS;
    n = mSize - mPosition;
  }
  U32 have = DVDGetTransferredSize(&mFileInfo);
  if (U64(have) >= U64(mPosition) + n) {
    memcpy(out, mWholeBuffer + mPosition, n);
    mPosition += n;
    return true;
  }
  while (n > 0) {
    // Waits for a small step, then takes everything that has arrived: with n 100 and 40 bytes
    // there, 40 are copied and 60 remain.
    U32 want = n < kPreloadStep ? n : kPreloadStep;
    for (;;) {
      have = DVDGetTransferredSize(&mFileInfo);
      if (U64(have) >= U64(mPosition) + want)
        break;
      if (!commandRunning(DVDGetFileInfoStatus(&mFileInfo))) {
        // Ended without the bytes (the callback may not have run yet): never serve them.
        have = DVDGetTransferredSize(&mFileInfo);
        // The transfer may have finished between the first size check and the state check, so the
        // size read after its end decides.
        if (U64(have) >= U64(mPosition) + want)
          break;
        m_streamStatus = UnknownError;
        return false;
      }
      HeartBeat();
      if (!verifyDvdStatus())
        return false;
    }
    // The transferred size can include padding past mSize; cutting to n, already limited to the
    // file, keeps it out.
    U32 avail = have - mPosition;
    if (avail > n)
      avail = n;
    memcpy(out, mWholeBuffer + mPosition, avail);
    mPosition += avail;
    out += avail;
    n -= avail;
  }
  return true;
}

// Serves from the carry first, then reads whole blocks. In a 100-byte file, reading 10 from 0
// fetches 32 and carries 22; another 10 leaves 12; then 40 takes those 12 and fetches the block at
// 32 for the other 28, carrying 4. mPosition counts delivered bytes, so the disc read starts at
// mPosition plus the carry.
bool FileStream::readBlocks(U32 n, U8* out) {
  if (mCarryCount >= n) {
    memcpy(out, mCarryBuffer, n);
    mCarryCount -= n;
    if (mCarryCount)
      memmove(mCarryBuffer, mCarryBuffer + n, mCarryCount);
    else
      releaseCarry();
    mPosition += n;
    return true;
  }

  U32 carried = mCarryCount;
  U32 need = n - carried;
  U32 start = mPosition + carried;
  // Unlike readPreloaded, a disc read that ends exactly at the file's end also sets EOS, together
  // with its full data.
  if (U64(start) + need >= mSize) {
    m_streamStatus = EOS;
    need = start < mSize ? mSize - start : 0;
  }
  // The carry already reaches the end of the file: at position 96 of 100 with 4 carried, a read of
  // 10 delivers those 4.
  if (need == 0) {
    if (carried)
      memcpy(out, mCarryBuffer, carried);
    releaseCarry();
    mPosition += carried;
    return true;
  }

  // Disc reads start on a block boundary of the file (the drive wants offsets on 4 bytes); the
  // bytes before `start` in the first block are skipped.
  U32 aligned = start & ~(kBlock - 1);
  // With no carry at position 50, a read of 10 starts at 32, skips 18 and fetches 32 bytes,
  // leaving 4 to carry.
  U32 skip = start - aligned;
  U32 length = roundUp32(skip + need);
  U32 fileRounded = roundUp32(mSize);
  if (aligned + length > fileRounded)
    length = fileRounded - aligned;

  U8* temp = static_cast<U8*>(allocDiscBuffer(length));
  if (!DVDReadAsyncPrio(&mFileInfo, temp, S32(length), S32(aligned), transferCallback,
                        DVD_PRIO_NORMAL)) {
    // Refused: nothing was read, so nothing is delivered.
    freeDiscBuffer(temp);
    m_streamStatus = IOError;
    return false;
  }
  S32 state;
  while (commandRunning(state = DVDGetFileInfoStatus(&mFileInfo))) {
    HeartBeat();
    if (!verifyDvdStatus()) {
      // The drive may still be writing into temp, so it is freed after the transfer has stopped.
      while (commandRunning(DVDGetFileInfoStatus(&mFileInfo))) {
      }
      freeDiscBuffer(temp);
      return false;
    }
  }
  // A short transfer counts as failed. Nothing has been copied to out yet, and the position and
  // carry are unchanged.
  if (state != DVD_STATE_END || DVDGetTransferredSize(&mFileInfo) < length) {
    freeDiscBuffer(temp);
    m_streamStatus = UnknownError;
    return false;
  }

  if (carried)
    memcpy(out, mCarryBuffer, carried);
  memcpy(out + carried, temp + skip, need);
  // What was read past the request inside the file is carried to the next read.
  U32 end = aligned + length < mSize ? aligned + length : mSize;
  // end stops at mSize, so the padding of the last block is not carried as file data.
  U32 rest = end - (start + need);
  if (rest) {
    if (!mCarryBuffer)
      mCarryBuffer = static_cast<U8*>(allocDiscBuffer(kBlock));
    memcpy(mCarryBuffer, temp + skip + need, rest);
    mCarryCount = rest;
  } else {
    releaseCarry();
  }
  freeDiscBuffer(temp);
  mPosition += carried + need;
  return true;
}

// Blocks until the whole file is in memory. The stream keeps ownership: close() frees the buffer,
// so the pointer must not be used after that.
void* FileStream::getFilePointer() {
  if (!mWholeBuffer) {
    AssertFatal(false, "FileStream::getFilePointer: buffer not set");
    return nullptr;
  }
  for (;;) {
    if (DVDGetTransferredSize(&mFileInfo) >= mSize && !commandRunning(DVDGetFileInfoStatus(&mFileInfo)))
      break;
    if (!commandRunning(DVDGetFileInfoStatus(&mFileInfo)) &&
        DVDGetTransferredSize(&mFileInfo) < mSize) {
      m_streamStatus = UnknownError;
      return nullptr;
    }
    HeartBeat();
    if (!verifyDvdStatus())
      return nullptr;
  }
  return liveStatus() == UnknownError ? nullptr : mWholeBuffer;
}

bool FileStream::isLoaded() {
  Status s = liveStatus();
  if (!(mStreamCaps & ReadCapability) || (s != Ok && s != EOS))
    return false;
  // Block mode has no whole-file transfer to wait for.
  if (!mPreload)
    return true;
  // Compared with the real length, so this can turn true while the padding is still arriving. It
  // does not wait.
  return DVDGetTransferredSize(&mFileInfo) >= mSize;
}

// Holds the caller while the drive has a message to show. Both exits go through dvdDriveCheckEnd,
// so sound and clock come back even when the stream fails meanwhile.
bool FileStream::verifyDvdStatus() {
  bool shown = false;
  for (;;) {
    // Read again on each pass because the callback can fail the stream during the wait. EOS
    // passes, since readPreloaded and readBlocks set it before they wait.
    Status s = liveStatus();
    if (s != Ok && s != EOS) {
      dvdDriveCheckEnd(&sDvdErrorCount, shown);
      return false;
    }
    if (!dvdDriveCheckPoll(&sDvdErrorCount, &shown))
      break;
  }
  dvdDriveCheckEnd(&sDvdErrorCount, shown);
  return true;
}

// ---- File queries -------------------------------------------------------------------------------

namespace Platform {

bool isFile(const char* path) {
  if (!path || !*path)
    return false;
  S32 e = DVDConvertPathToEntrynum(path);
  return e >= 0 && !DVDEntrynumIsDir(e);
}

bool isDirectory(const char* path) {
  if (!path || !*path)
    return false;
  S32 e = DVDConvertPathToEntrynum(path);
  return e >= 0 && DVDEntrynumIsDir(e);
}

bool isRelativeDiscPath(const char* path) {
  if (!path || !path[0] || path[0] == '/' || path[0] == '\\' || dStrchr(path, ':'))
    return false;
  for (const char* p = path; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\')
      end++;
    // Refuses a component that is exactly "..": "a/../b" fails, while "a..b" and "..." pass.
    if (end - p == 2 && p[0] == '.' && p[1] == '.')
      return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

S32 getFileSize(const char* path) {
  if (!path || !*path)
    return -1;
  DVDFileInfo info;
  if (!DVDOpen(path, &info))
    return -1;
  S32 size = S32(info.length);
  DVDClose(&info);
  return size;
}

bool isSubDirectory(const char* parent, const char* name) {
  if (!parent || !name)
    return false;
  DVDDir dir;
  if (!DVDOpenDir(parent, &dir))
    return false;
  DVDDirEntry entry;
  bool found = false;
  while (!found && DVDReadDir(&dir, &entry))
    found = strcmp(entry.name, name) == 0;
  DVDCloseDir(&dir);
  return found;
}

namespace {

// prefix is the directory's path followed by "/"; depth < 0 is unlimited.
bool dumpDir(DVDDir& dir, char* prefix, U32 prefixLen, U32 prefixCap, Vector<FileInfo>& list,
             S32 depth) {
  // All levels share the one prefix buffer: each appends its name and "/" for the call below and
  // cuts it back afterwards. On failure, the entries already added stay in the list.
  DVDDirEntry entry;
  while (DVDReadDir(&dir, &entry)) {
    U32 nameLen = U32(strlen(entry.name));
    if (entry.isDir) {
      // Depth 0 lists the files of this directory alone; depth 1 goes one level down.
      if (isExcludedDirectory(entry.name) || depth == 0)
        continue;
      // The 2 are the "/" and the closing NUL.
      if (prefixLen + nameLen + 2 > prefixCap)
        return false;  // deeper than any disc path can be
      memcpy(prefix + prefixLen, entry.name, nameLen);
      prefix[prefixLen + nameLen] = '/';
      prefix[prefixLen + nameLen + 1] = 0;
      DVDDir sub;
      if (!DVDFastOpenDir(S32(entry.entryNum), &sub))
        return false;
      bool ok = dumpDir(sub, prefix, prefixLen + nameLen + 1, prefixCap, list,
                        depth < 0 ? depth : depth - 1);
      DVDCloseDir(&sub);
      prefix[prefixLen] = 0;
      if (!ok)
        return false;
      continue;
    }
    DVDFileInfo info;
    if (!DVDFastOpen(S32(entry.entryNum), &info))
      continue;
    FileInfo fi;
    prefix[prefixLen - 1] = 0;  // the directory's path without its trailing "/"
    fi.pFullPath = StringTable->insert(prefix);
    prefix[prefixLen - 1] = '/';
    fi.pFileName = StringTable->insert(entry.name);
    fi.fileSize = info.length;
    DVDClose(&info);
    list.push_back(fi);
  }
  return true;
}

}  // namespace

bool dumpPath(const char* path, Vector<FileInfo>& list, S32 depth) {
  if (!path)
    return false;
  DVDDir dir;
  if (!DVDOpenDir(path, &dir))
    return false;
  char prefix[1024];
  U32 len = U32(strlen(path));
  if (len + 2 > sizeof(prefix)) {
    DVDCloseDir(&dir);
    return false;
  }
  // The root already ends in "/", so appending another would give "//".
  if (strcmp(path, "/") == 0) {
    prefix[0] = '/';
    prefix[1] = 0;
    len = 1;
  } else {
    memcpy(prefix, path, len);
    prefix[len++] = '/';
    prefix[len] = 0;
  }
  bool ok = dumpDir(dir, prefix, len, sizeof(prefix), list, depth);
  DVDCloseDir(&dir);
  return ok;
}

const char* getWorkingDirectory() { return StringTable->insert("/"); }

// Compared rather than subtracted, as a 64-bit difference may not fit the S32 result.
S32 compareFileTimes(U64 a, U64 b) { return a > b ? 1 : (a < b ? -1 : 0); }

bool getFileTimes(const char*, U64* createTime, U64* modifyTime) {
  if (createTime)
    *createTime = 0;
  if (modifyTime)
    *modifyTime = 0;
  return false;
}

bool createPath(const char*) { return false; }

}  // namespace Platform

bool dFileDelete(const char*) { return false; }
bool dFileTouch(const char*) { return false; }
bool dPathCopy(const char*, const char*, bool) { return false; }
