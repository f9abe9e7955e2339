// The disc drive stand-in: the file table over the disc folder, the lookups, and the drive thread
// that serves the read queue.
//
// Locks: the file table has a host mutex of its own (taken briefly by lookups and opens). Every
// piece of drive state (queue, current command, controls, counters) is guarded by the interrupt
// lock, as the console's driver guards it by disabling interrupts; waits sleep on OS thread queues,
// which hand the interrupt lock back while they sleep. The drive thread drops the interrupt lock
// while it reads the host file, so callers are never held up by disc I/O.
#include "sdk/dvd/dvd.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "sdk/host/host.h"
#include "sdk/host/hostAlloc.h"

namespace {

// ---- File table ---------------------------------------------------------------------------------

struct Entry {
  HostString name;      // as on the host
  HostString hostPath;  // absolute host path
  bool isDir = false;
  u32 parent = 0;
  u32 length = 0;
  HostVector<u32> children;  // directories only, in table order
  int fd = -1;                // files: opened on first read, kept
};

std::mutex gTableLock;
HostVector<Entry>* gTable = nullptr;  // never destroyed: the drive thread may outlive statics

std::mutex gErrorLock;
char gLastError[512];

void setError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void setError(const char* fmt, ...) {
  std::lock_guard<std::mutex> lk(gErrorLock);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(gLastError, sizeof(gLastError), fmt, ap);
  va_end(ap);
}

bool nameLess(const HostString& a, const HostString& b) {
  int c = strcasecmp(a.c_str(), b.c_str());
  if (c != 0)
    return c < 0;
  return a < b;
}

bool insideRoot(const HostString& real, const HostString& root) {
  if (real == root)
    return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || real[root.size()] == '/');
}

// Adds the children of table[dirIndex] (preorder: a directory's subtree follows it at once).
void scanDir(HostVector<Entry>& table, u32 dirIndex, const HostString& root,
             HostSet<HostString>& visited, int depth) {
  HostString dirPath = table[dirIndex].hostPath;
  DIR* d = opendir(dirPath.c_str());
  if (!d)
    return;
  HostVector<HostString> names;
  while (dirent* de = readdir(d)) {
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
      continue;
    names.push_back(de->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end(), nameLess);

  for (const HostString& name : names) {
    HostString hostPath = dirPath + "/" + name;
    char real[PATH_MAX];
    if (!realpath(hostPath.c_str(), real))
      continue;  // dangling link
    if (!insideRoot(real, root))
      continue;  // a link that leaves the disc
    struct stat st;
    if (stat(real, &st) != 0)
      continue;
    bool isDir = S_ISDIR(st.st_mode);
    if (!isDir && !S_ISREG(st.st_mode))
      continue;
    if (!isDir && (u64)st.st_size >= 0xFFFFFFFFull)
      continue;
    if (isDir && (depth >= 64 || !visited.insert(real).second))
      continue;  // a directory reached twice through links
    Entry e;
    e.name = name;
    e.hostPath = real;
    e.isDir = isDir;
    e.parent = dirIndex;
    e.length = isDir ? 0 : (u32)st.st_size;
    u32 index = (u32)table.size();
    table.push_back(std::move(e));
    table[dirIndex].children.push_back(index);
    if (isDir)
      scanDir(table, index, root, visited, depth + 1);
  }
}

// With gTableLock held.
void buildTableLocked() {
  if (gTable) {
    for (Entry& e : *gTable)
      if (e.fd >= 0)
        close(e.fd);
    gTable->clear();
  } else {
    gTable = hostNew<HostVector<Entry>>();
  }
  HostVector<Entry>& table = *gTable;
  Entry root;
  root.isDir = true;
  char real[PATH_MAX];
  const char* disc = hostSettings()->disc;
  if (realpath(disc, real)) {
    root.hostPath = real;
  } else {
    setError("DVD: the disc folder \"%s\" cannot be opened", disc);
    root.hostPath = "/nonexistent-disc";
  }
  table.push_back(root);
  // A copy: the table grows (and moves its entries) while it is scanned.
  const HostString rootPath = table[0].hostPath;
  HostSet<HostString> visited;
  visited.insert(rootPath);
  scanDir(table, 0, rootPath, visited, 0);
}

HostVector<Entry>& tableLocked() {
  if (!gTable)
    buildTableLocked();
  return *gTable;
}

// The entry of a path, or -1. With gTableLock held.
s32 lookupLocked(const char* path) {
  if (!path) {
    setError("DVD: null path");
    return -1;
  }
  HostVector<Entry>& table = tableLocked();
  u32 cur = 0;
  const char* p = path;
  while (*p) {
    while (*p == '/')
      p++;
    if (!*p)
      break;
    const char* end = p;
    while (*end && *end != '/')
      end++;
    size_t len = (size_t)(end - p);
    if (len == 1 && p[0] == '.') {
      p = end;
      continue;
    }
    if (len == 2 && p[0] == '.' && p[1] == '.') {
      setError("DVD: \"%s\": \"..\" is not allowed in disc paths", path);
      return -1;
    }
    if (!table[cur].isDir) {
      setError("DVD: \"%s\": a file is not a directory", path);
      return -1;
    }
    s32 found = -1;
    for (u32 child : table[cur].children) {
      const HostString& n = table[child].name;
      if (n.size() == len && strncasecmp(n.c_str(), p, len) == 0) {
        found = (s32)child;
        break;
      }
    }
    if (found < 0) {
      setError("DVD: \"%s\" is not on the disc", path);
      return -1;
    }
    cur = (u32)found;
    p = end;
  }
  return (s32)cur;
}

// ---- The drive ----------------------------------------------------------------------------------
// All of this is guarded by the interrupt lock.

struct Drive {
  HostVector<DVDCommandBlock*> queue[4];  // per priority, request order
  DVDCommandBlock* current = nullptr;
  bool cancelCurrent = false;
  bool fatal = false;
  HostVector<s32> script;
  size_t scriptPos = 0;
  u32 bytesPerPoll = 0;
  u64 credit = 0;
  bool failArmed = false;
  u64 failRemaining = 0;
  s32 failResult = DVD_RESULT_FATAL_ERROR;
  u32 refuse = 0;
  u32 slowRate = 0;
  u64 readCount = 0;
  bool started = false;
  OSThreadQueue work;  // the drive sleeps here for work or credit
  OSThreadQueue done;  // callers sleep here for progress and ends
};

Drive* gDrive = nullptr;  // never destroyed
// A drive state set from outside (recorded input: disc ejected, wrong disc, ...) that the status
// reports until it is given back; kOwnState: none.
constexpr s32 kOwnState = 0x7fffffff;
std::atomic<s32> gStickyStatus{kOwnState};
thread_local bool tIsDrive = false;

// Lock-free mirrors for the status polls, which a waiting reader makes in a tight loop: written
// under the interrupt lock, read without it.
std::atomic<u32> gStepBytes{0};      // Drive::bytesPerPoll
std::atomic<bool> gSlowStatus{false};  // a drive-status script or the fatal state is in force
std::atomic<s32> gPending{0};        // commands queued or running
// Commands the virtual clock has been told are in flight (hostSdkWorkBegin). A free-running
// drive finishes on its own, so its commands hold the clock back; the stepped drive (a test's
// bytes-per-poll mode) moves only when a console thread polls it, so with every console thread
// waiting its commands would hold the clock back for ever (a reset acted on inside a read waits
// for a retrace). Guarded by the interrupt lock.
s32 gClockWork = 0;

void syncClockWork(const Drive& d) {
  s32 want = d.bytesPerPoll ? 0 : gPending.load(std::memory_order_acquire);
  for (; gClockWork < want; ++gClockWork)
    hostSdkWorkBegin();
  for (; gClockWork > want; --gClockWork)
    hostSdkWorkEnd();
}

void updateSlowStatus(const Drive& d) {
  gSlowStatus.store(d.fatal || d.scriptPos < d.script.size(), std::memory_order_release);
}

void setState(DVDCommandBlock* block, s32 state) {
  __atomic_store_n(&block->state, state, __ATOMIC_RELEASE);
}

// Chunk the drive moves between looks at its controls (progress grows in these steps).
constexpr u32 kChunk = 1u << 20;

// Interrupt-lock scope.
struct Intr {
  BOOL level;
  Intr() : level(OSDisableInterrupts()) {}
  ~Intr() { OSRestoreInterrupts(level); }
};

bool queueEmpty(const Drive& d) {
  for (const auto& q : d.queue)
    if (!q.empty())
      return false;
  return true;
}

bool removeQueued(Drive& d, DVDCommandBlock* block) {
  for (auto& q : d.queue) {
    auto it = std::find(q.begin(), q.end(), block);
    if (it != q.end()) {
      q.erase(it);
      return true;
    }
  }
  return false;
}

int fileDescriptor(u32 entrynum) {
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  if (entrynum >= table.size() || table[entrynum].isDir)
    return -1;
  Entry& e = table[entrynum];
  if (e.fd < 0)
    e.fd = open(e.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  return e.fd;
}

void endCommand(Drive& d, DVDCommandBlock* block, s32 result) {
  updateSlowStatus(d);
  d.current = nullptr;
  gPending.fetch_sub(1, std::memory_order_acq_rel);
  if (result >= 0)
    setState(block, DVD_STATE_END);
  else if (result == DVD_RESULT_FATAL_ERROR)
    setState(block, DVD_STATE_FATAL_ERROR);
  else if (result == DVD_RESULT_CANCELED)
    setState(block, DVD_STATE_CANCELED);
  else
    setState(block, DVD_STATE_IGNORED);
  d.cancelCurrent = false;
  if (block->callback)
    block->callback(result, block);  // under the interrupt lock, as at interrupt time
  OSWakeupThread(&d.done);
  syncClockWork(d);  // after the wake: the waiter counts as running from here
}

// Runs one command; entered and left holding the interrupt lock.
void runCommand(Drive& d, DVDCommandBlock* block) {
  DVDFileInfo* fi = reinterpret_cast<DVDFileInfo*>(block);
  int fd = fileDescriptor(fi->startAddr);
  u32 fileLength = fi->length;
  while (block->transferredSize < block->length) {
    if (d.cancelCurrent) {
      d.current = nullptr;
      gPending.fetch_sub(1, std::memory_order_acq_rel);
      setState(block, DVD_STATE_CANCELED);
      d.cancelCurrent = false;
      OSWakeupThread(&d.done);
      syncClockWork(d);
      return;
    }
    if (d.failArmed && d.failRemaining == 0) {
      d.failArmed = false;
      s32 result = d.failResult;
      if (result == DVD_RESULT_FATAL_ERROR)
        d.fatal = true;
      setError("DVD: transfer failed after %u bytes (result %d)", block->transferredSize, result);
      endCommand(d, block, result);
      return;
    }
    u64 chunk = std::min<u64>(block->length - block->transferredSize, kChunk);
    if (d.bytesPerPoll) {
      if (d.credit == 0) {
        OSWakeupThread(&d.done);
        OSSleepThread(&d.work);
        continue;
      }
      chunk = std::min<u64>(chunk, d.credit);
    }
    if (d.failArmed)
      chunk = std::min<u64>(chunk, d.failRemaining);
    u32 slow = d.slowRate;
    u32 at = block->offset + block->transferredSize;
    u8* dst = static_cast<u8*>(block->addr) + block->transferredSize;
    block->currTransferSize = (u32)chunk;

    OSRestoreInterrupts(TRUE);
    // Bytes inside the file come from it; the tail of the last 32-byte block reads as 0.
    u64 inFile = at < fileLength ? std::min<u64>(chunk, fileLength - at) : 0;
    u64 got = 0;
    bool ioFailed = fd < 0;
    while (!ioFailed && got < inFile) {
      ssize_t n = pread(fd, dst + got, inFile - got, (off_t)(at + got));
      if (n <= 0) {
        ioFailed = true;
        break;
      }
      got += (u64)n;
    }
    if (!ioFailed && chunk > inFile)
      memset(dst + inFile, 0, chunk - inFile);
    if (slow)
      std::this_thread::sleep_for(std::chrono::microseconds(chunk * 1000000ull / slow));
    OSDisableInterrupts();

    if (ioFailed) {
      d.fatal = true;
      setError("DVD: host read of entry %u failed", fi->startAddr);
      endCommand(d, block, DVD_RESULT_FATAL_ERROR);
      return;
    }
    __atomic_store_n(&block->transferredSize, block->transferredSize + (u32)chunk,
                     __ATOMIC_RELEASE);
    if (d.bytesPerPoll)
      d.credit -= std::min<u64>(d.credit, chunk);
    if (d.failArmed)
      d.failRemaining -= chunk;
    OSWakeupThread(&d.done);
  }
  if (d.failArmed && d.failRemaining == 0) {
    d.failArmed = false;
    s32 result = d.failResult;
    if (result == DVD_RESULT_FATAL_ERROR)
      d.fatal = true;
    setError("DVD: transfer failed after %u bytes (result %d)", block->transferredSize, result);
    endCommand(d, block, result);
    return;
  }
  endCommand(d, block, (s32)block->transferredSize);
}

void driveThread() {
  tIsDrive = true;
  Drive& d = *gDrive;
  OSDisableInterrupts();
  for (;;) {
    DVDCommandBlock* next = nullptr;
    // The stepped drive starts a command only when a poll hands it an allowance, so which command
    // runs first does not depend on how fast this thread wakes.
    bool mayStart = !d.bytesPerPoll || d.credit > 0;
    for (auto& q : d.queue) {
      if (!mayStart)
        break;
      if (!q.empty()) {
        next = q.front();
        q.erase(q.begin());
        break;
      }
    }
    if (!next) {
      OSWakeupThread(&d.done);
      OSSleepThread(&d.work);
      continue;
    }
    d.current = next;
    d.cancelCurrent = false;
    setState(next, DVD_STATE_BUSY);
    runCommand(d, next);
  }
}

Drive& drive() {
  // Callers hold the interrupt lock, which also serialises this first-use set-up.
  if (!gDrive) {
    gDrive = hostNew<Drive>();
    OSInitThreadQueue(&gDrive->work);
    OSInitThreadQueue(&gDrive->done);
  }
  if (!gDrive->started) {
    gDrive->started = true;
    if (!hostStartThread([](void*) -> void* { driveThread(); return nullptr; }, nullptr))
      gDrive->started = false;  // no host thread: the next request tries again
  }
  return *gDrive;
}

// One poll of the drive: in the stepped mode, hands over one allowance and waits until the drive
// has used it or has nothing more to do. The drive thread itself (a callback) never waits.
void poll() {
  if (tIsDrive || gStepBytes.load(std::memory_order_acquire) == 0)
    return;
  Intr in;
  Drive& d = drive();
  if (!d.bytesPerPoll)
    return;
  d.credit = d.bytesPerPoll;
  OSWakeupThread(&d.work);
  while (d.bytesPerPoll && d.credit > 0 && (d.current || !queueEmpty(d)))
    OSSleepThread(&d.done);
}

bool fileOpen(const DVDFileInfo* fi) { return fi && fi->cb.id == (void*)fi; }

void openInto(const Entry& e, u32 entrynum, DVDFileInfo* fi) {
  memset(fi, 0, sizeof(*fi));
  fi->startAddr = entrynum;
  fi->length = e.length;
  fi->cb.id = fi;  // marks the handle open
}

void fileCallback(s32 result, DVDCommandBlock* block) {
  DVDFileInfo* fi = reinterpret_cast<DVDFileInfo*>(block);
  if (fi->callback)
    fi->callback(result, fi);
}

void syncCallback(s32, DVDFileInfo*) {}

}  // namespace

extern "C" {

void DVDInit(void) {
  {
    std::lock_guard<std::mutex> lk(gTableLock);
    tableLocked();
  }
  Intr in;
  drive();
}

s32 DVDConvertPathToEntrynum(const char* path) {
  std::lock_guard<std::mutex> lk(gTableLock);
  return lookupLocked(path);
}

BOOL DVDEntrynumIsDir(s32 entrynum) {
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  return entrynum >= 0 && (u32)entrynum < table.size() && table[(u32)entrynum].isDir;
}

BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo) {
  if (!fileInfo) {
    setError("DVDFastOpen: null file info");
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  if (entrynum < 0 || (u32)entrynum >= table.size() || table[(u32)entrynum].isDir) {
    memset(fileInfo, 0, sizeof(*fileInfo));
    setError("DVDFastOpen: %d is not a file", entrynum);
    return FALSE;
  }
  openInto(table[(u32)entrynum], (u32)entrynum, fileInfo);
  return TRUE;
}

BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo) {
  if (!fileInfo) {
    setError("DVDOpen: null file info");
    return FALSE;
  }
  s32 entrynum;
  {
    std::lock_guard<std::mutex> lk(gTableLock);
    entrynum = lookupLocked(path);
  }
  if (entrynum < 0) {
    memset(fileInfo, 0, sizeof(*fileInfo));
    return FALSE;
  }
  return DVDFastOpen(entrynum, fileInfo);
}

BOOL DVDClose(DVDFileInfo* fileInfo) {
  if (!fileInfo)
    return FALSE;
  Intr in;
  Drive& d = drive();
  DVDCommandBlock* block = &fileInfo->cb;
  if (removeQueued(d, block)) {
    gPending.fetch_sub(1, std::memory_order_acq_rel);
    setState(block, DVD_STATE_CANCELED);
    syncClockWork(d);
  }
  if (d.current == block) {
    if (tIsDrive) {
      // Closed from its own callback: the command has already ended.
    } else {
      d.cancelCurrent = true;
      OSWakeupThread(&d.work);
      while (d.current == block)
        OSSleepThread(&d.done);
    }
  }
  block->id = nullptr;
  return TRUE;
}

s32 DVDCancel(DVDCommandBlock* block) {
  if (!block)
    return -1;
  Intr in;
  Drive& d = drive();
  if (removeQueued(d, block)) {
    gPending.fetch_sub(1, std::memory_order_acq_rel);
    setState(block, DVD_STATE_CANCELED);
    OSWakeupThread(&d.done);
    syncClockWork(d);
    return 0;
  }
  if (d.current == block && !tIsDrive) {
    d.cancelCurrent = true;
    OSWakeupThread(&d.work);
    while (d.current == block)
      OSSleepThread(&d.done);
  }
  return 0;
}

BOOL DVDConvertEntrynumToPath(s32 entrynum, char* path, u32 maxlen) {
  if (!path || maxlen == 0)
    return FALSE;
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  if (entrynum < 0 || (u32)entrynum >= table.size())
    return FALSE;
  HostString out;
  for (u32 e = (u32)entrynum; e != 0; e = table[e].parent)
    out = "/" + table[e].name + out;
  if (out.empty())
    out = "/";
  if (out.size() + 1 > maxlen)
    return FALSE;
  memcpy(path, out.c_str(), out.size() + 1);
  return TRUE;
}

BOOL DVDFastOpenDir(s32 entrynum, DVDDir* dir) {
  if (!dir)
    return FALSE;
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  if (entrynum < 0 || (u32)entrynum >= table.size() || !table[(u32)entrynum].isDir) {
    memset(dir, 0, sizeof(*dir));
    setError("DVDFastOpenDir: %d is not a directory", entrynum);
    return FALSE;
  }
  dir->entryNum = (u32)entrynum;
  dir->location = 0;
  dir->next = (u32)table[(u32)entrynum].children.size();
  return TRUE;
}

BOOL DVDOpenDir(const char* path, DVDDir* dir) {
  if (!dir)
    return FALSE;
  s32 entrynum;
  {
    std::lock_guard<std::mutex> lk(gTableLock);
    entrynum = lookupLocked(path);
  }
  if (entrynum < 0) {
    memset(dir, 0, sizeof(*dir));
    return FALSE;
  }
  return DVDFastOpenDir(entrynum, dir);
}

BOOL DVDReadDir(DVDDir* dir, DVDDirEntry* entry) {
  if (!dir || !entry)
    return FALSE;
  std::lock_guard<std::mutex> lk(gTableLock);
  HostVector<Entry>& table = tableLocked();
  if (dir->entryNum >= table.size() || !table[dir->entryNum].isDir)
    return FALSE;
  const HostVector<u32>& children = table[dir->entryNum].children;
  if (dir->location >= children.size() || dir->location >= dir->next)
    return FALSE;
  u32 child = children[dir->location++];
  entry->entryNum = child;
  entry->isDir = table[child].isDir ? TRUE : FALSE;
  entry->name = const_cast<char*>(table[child].name.c_str());
  return TRUE;
}

BOOL DVDCloseDir(DVDDir* dir) { return dir ? TRUE : FALSE; }

void DVDRewindDir(DVDDir* dir) {
  if (dir)
    dir->location = 0;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset,
                      DVDCallback callback, s32 prio) {
  if (!fileOpen(fileInfo)) {
    setError("DVDReadAsyncPrio: the file is not open");
    return FALSE;
  }
  if (!addr || length < 0 || (length & 31) != 0 || offset < 0 || (offset & 3) != 0) {
    setError("DVDReadAsyncPrio: address %p, length %d, offset %d break the request rules", addr,
             length, offset);
    return FALSE;
  }
  u64 limit = ((u64)fileInfo->length + 31) & ~31ull;
  if ((u64)offset + (u64)length > limit) {
    setError("DVDReadAsyncPrio: %d bytes at %d pass the end of a %u-byte file", length, offset,
             fileInfo->length);
    return FALSE;
  }
  if (prio < DVD_PRIO_HIGH || prio > DVD_PRIO_LOW) {
    setError("DVDReadAsyncPrio: priority %d outside 0..3", prio);
    return FALSE;
  }
  Intr in;
  Drive& d = drive();
  DVDCommandBlock* block = &fileInfo->cb;
  if (d.current == block || block->state == DVD_STATE_WAITING) {
    setError("DVDReadAsyncPrio: the file's command block is still in use");
    return FALSE;
  }
  if (d.refuse) {
    d.refuse--;
    setError("DVDReadAsyncPrio: the drive refused the request");
    return FALSE;
  }
  block->command = 1;
  block->offset = (u32)offset;
  block->length = (u32)length;
  block->addr = addr;
  block->currTransferSize = 0;
  block->transferredSize = 0;
  block->callback = fileCallback;
  fileInfo->callback = callback;
  setState(block, DVD_STATE_WAITING);
  gPending.fetch_add(1, std::memory_order_acq_rel);
  syncClockWork(d);
  d.queue[prio].push_back(block);
  d.readCount++;
  OSWakeupThread(&d.work);
  return TRUE;
}

s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio) {
  if (!DVDReadAsyncPrio(fileInfo, addr, length, offset, syncCallback, prio))
    return -1;
  Intr in;
  Drive& d = *gDrive;
  while (fileInfo->cb.state == DVD_STATE_WAITING || fileInfo->cb.state == DVD_STATE_BUSY) {
    if (d.bytesPerPoll && !tIsDrive) {
      // The stepped drive moves only when polled: a waiting reader polls.
      d.credit = d.bytesPerPoll;
      OSWakeupThread(&d.work);
    }
    OSSleepThread(&d.done);
  }
  switch (fileInfo->cb.state) {
    case DVD_STATE_END: return (s32)fileInfo->cb.transferredSize;
    case DVD_STATE_FATAL_ERROR: return DVD_RESULT_FATAL_ERROR;
    case DVD_STATE_CANCELED: return DVD_RESULT_FATAL_ERROR;  // DVDCancel or DVDClose ended it
    default: return DVD_RESULT_IGNORED;
  }
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
  poll();
  if (!block)
    return DVD_STATE_END;
  return __atomic_load_n(&block->state, __ATOMIC_ACQUIRE);
}

s32 DVDGetFileInfoStatus(const DVDFileInfo* fileInfo) {
  return fileInfo ? DVDGetCommandBlockStatus(&fileInfo->cb) : DVD_STATE_END;
}

u32 DVDGetTransferredSize(DVDFileInfo* fileInfo) {
  poll();
  if (!fileInfo)
    return 0;
  return __atomic_load_n(&fileInfo->cb.transferredSize, __ATOMIC_ACQUIRE);
}

s32 DVDGetDriveStatus(void) {
  poll();
  const s32 sticky = gStickyStatus.load(std::memory_order_acquire);
  if (sticky != kOwnState)
    return sticky;
  if (!gSlowStatus.load(std::memory_order_acquire))
    return gPending.load(std::memory_order_acquire) > 0 ? DVD_STATE_BUSY : DVD_STATE_END;
  Intr in;
  Drive& d = drive();
  if (d.scriptPos < d.script.size()) {
    s32 st = d.script[d.scriptPos++];
    updateSlowStatus(d);
    return st;
  }
  if (d.fatal)
    return DVD_STATE_FATAL_ERROR;
  return (d.current || !queueEmpty(d)) ? DVD_STATE_BUSY : DVD_STATE_END;
}

const char* DVDHostGetLastError(void) { return gLastError; }

void hostDvdReset(void) {
  Intr in;
  Drive& d = drive();
  gStickyStatus.store(kOwnState);
  d.fatal = false;
  d.script.clear();
  d.scriptPos = 0;
  d.bytesPerPoll = 0;
  d.credit = 0;
  d.failArmed = false;
  d.refuse = 0;
  d.slowRate = 0;
  gStepBytes.store(0);
  updateSlowStatus(d);
  OSWakeupThread(&d.work);
  OSWakeupThread(&d.done);
}

void hostDvdRescan(void) {
  std::lock_guard<std::mutex> lk(gTableLock);
  buildTableLocked();
}

void hostDvdSetStickyDriveStatus(s32 state) {
  gStickyStatus.store(state, std::memory_order_release);
}

void hostDvdScriptDriveStatus(const s32* states, u32 count) {
  Intr in;
  Drive& d = drive();
  d.script.assign(states, states + (states ? count : 0));
  d.scriptPos = 0;
  updateSlowStatus(d);
}

void hostDvdSetBytesPerPoll(u32 bytes) {
  Intr in;
  Drive& d = drive();
  d.bytesPerPoll = bytes;
  gStepBytes.store(bytes);
  d.credit = 0;
  syncClockWork(d);
  OSWakeupThread(&d.work);
  OSWakeupThread(&d.done);
}

void hostDvdFailAfter(u32 bytes, s32 result) {
  Intr in;
  Drive& d = drive();
  d.failArmed = result < 0;
  d.failRemaining = bytes;
  d.failResult = result;
}

void hostDvdRefuseRequests(u32 count) {
  Intr in;
  drive().refuse = count;
}

void hostDvdSetSlowMode(u32 bytesPerSecond) {
  Intr in;
  drive().slowRate = bytesPerSecond;
}

u64 hostDvdGetReadCount(void) {
  Intr in;
  return drive().readCount;
}

}  // extern "C"
