// The internal-flash stand-in over its host folder: path resolution inside the folder, open files
// with their private copies, the atomic commit, and the test controls.
//
// One host mutex guards every record (open files, current directory, controls); host I/O is made
// while holding it, which is fine for the few small files a title keeps.
#include "sdk/nand/nand.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "sdk/host/host.h"
#include "sdk/host/hostAlloc.h"

namespace {

// A private copy's name: the file's name, this marker, the process id and a serial. The marker alone is
// longer than any NAND name, so a private copy is never listed nor reachable by a NAND path.
constexpr const char kPartialMarker[] = ".~kalvo-partial~";
constexpr int kMaxOpenFiles = 16;
constexpr int kMaxFaults = 32;

struct OpenFile {
  HostString hostPath;  // the file
  HostString tmpPath;   // its private copy, once written
  HostString dirPath;   // the directory holding both
  char name[NAND_MAX_NAME + 1];
  int fd = -1;     // the file, read-only (a created file's private copy until it is committed)
  int tmpFd = -1;  // the private copy, read-write
  u32 position = 0;
  u8 access = 0;
  bool created = false;  // opened while it was a created file not yet committed
};

// A file made by NANDCreate and not committed yet: it exists only as a private copy (under a name
// no NAND name can have) until the first NANDClose of it renames a copy into place.
struct CreatedFile {
  HostString hostPath;  // where it will be
  HostString tmpPath;   // the private copy holding it now
};

struct Fault {
  NANDHostOp op;
  char name[NAND_MAX_NAME + 1];
  s32 result;
};

std::recursive_mutex gLock;
bool gReady = false;
HostString gRoot;  // the folder, absolute, without a trailing "/"
char gCurrentDir[NAND_MAX_PATH] = NAND_HOME_DIR;
OpenFile* gOpen[kMaxOpenFiles] = {};
Fault gFaults[kMaxFaults];
int gFaultCount = 0;
NANDHostCommitStep gCrashStep = NAND_HOST_STEP_NONE;
int gCrashStatus = 0;
u32 gFreeBlocks = 65536;
u32 gFreeInodes = 4096;
HostVector<CreatedFile> gCreated;
// The host folder's free bytes and file entries as a test sets them; negative: statvfs's figures.
s64 gFolderFreeBytes = -1;
s64 gFolderFreeFiles = -1;
char gLastError[512];

s32 fail(s32 result, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
s32 fail(s32 result, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(gLastError, sizeof(gLastError), fmt, ap);
  va_end(ap);
  return result;
}

// mkdir -p of an absolute host path.
bool makeDirs(const HostString& path) {
  HostString partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i + 1);
    if (next == HostString::npos)
      next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    i = next;
    if (next == path.size())
      break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void removePartials(const HostString& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  while (dirent* de = readdir(d))
    if (strstr(de->d_name, kPartialMarker))
      unlink((dir + "/" + de->d_name).c_str());
  closedir(d);
}

// Standard error hears once per folder that the flash folder cannot be written: the game shows
// only its own "corrupted data" text, which does not point at the host folder.
bool gToldUnwritable = false;
void tellUnwritable(const char* folder, int err) {
  if (gToldUnwritable)
    return;
  gToldUnwritable = true;
  fprintf(stderr, "kalvo: the flash folder \"%s\" cannot be written: %s\n", folder, strerror(err));
}

// Whether a file can be made in `dir` (0) or the errno why not: a folder that exists but is
// read-only (its mode, a read-only file system) reads well and fails only at the first save.
int probeWritable(const HostString& dir) {
  char name[64];
  snprintf(name, sizeof(name), "/probe%s%ld", kPartialMarker, (long)getpid());
  const HostString path = dir + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0)
    return errno;
  close(fd);
  unlink(path.c_str());
  return 0;
}

// With gLock held.
bool ensureReady() {
  if (gReady)
    return true;
  const char* folder = hostSettings()->nand;
  if (!folder[0])
    return fail(false, "NAND: no flash folder is set");
  HostString wanted = folder;
  if (!makeDirs(wanted)) {
    const int err = errno;
    tellUnwritable(folder, err);
    return fail(false, "NAND: the flash folder \"%s\" cannot be made: %s", folder, strerror(err));
  }
  char real[PATH_MAX];
  if (!realpath(folder, real))
    return fail(false, "NAND: the flash folder \"%s\": %s", folder, strerror(errno));
  gRoot = real;
  if (gRoot == "/")
    return fail(false, "NAND: the flash folder cannot be the host's root");
  if (!makeDirs(gRoot + NAND_HOME_DIR)) {
    const int err = errno;
    tellUnwritable(folder, err);
    return fail(false, "NAND: the home directory cannot be made: %s", strerror(err));
  }
  removePartials(gRoot + NAND_HOME_DIR);
  // Still ready: what is there can be read, and each write fails with its own result.
  if (const int err = probeWritable(gRoot + NAND_HOME_DIR))
    tellUnwritable(folder, err);
  gReady = true;
  return true;
}

// A NAND path resolved: its absolute NAND form, its host path and its last name.
struct Resolved {
  char abs[NAND_MAX_PATH];
  HostString host;
  HostString parentHost;
  char name[NAND_MAX_NAME + 1];  // "" for the root
};

// With gLock held. Checks the path's form and that nothing on it is a host link.
s32 resolve(const char* path, Resolved* out) {
  if (!ensureReady())
    return NAND_RESULT_UNKNOWN;
  if (!path)
    return fail(NAND_RESULT_INVALID, "NAND: null path");
  size_t len = strnlen(path, NAND_MAX_PATH);
  if (len >= NAND_MAX_PATH)
    return fail(NAND_RESULT_INVALID, "NAND: a path longer than %d bytes", NAND_MAX_PATH - 1);
  int n;
  if (path[0] == '/')
    n = snprintf(out->abs, sizeof(out->abs), "%s", path);
  else if (strcmp(gCurrentDir, "/") == 0)
    n = snprintf(out->abs, sizeof(out->abs), "/%s", path);
  else
    n = snprintf(out->abs, sizeof(out->abs), "%s/%s", gCurrentDir, path);
  if (n < 0 || n >= NAND_MAX_PATH)
    return fail(NAND_RESULT_INVALID, "NAND: \"%s\": the full path is longer than %d bytes", path,
                NAND_MAX_PATH - 1);
  // A single trailing "/" names the same entry (a directory); the root is "/".
  if (n > 1 && out->abs[n - 1] == '/')
    out->abs[--n] = 0;
  // The form of every name first, then the host entries along the path.
  for (const char* p = out->abs + 1; *p;) {
    const char* end = strchr(p, '/');
    size_t part = end ? (size_t)(end - p) : strlen(p);
    if (part == 0 || (part == 1 && p[0] == '.') || (part == 2 && p[0] == '.' && p[1] == '.'))
      return fail(NAND_RESULT_INVALID, "NAND: \"%s\": empty, \".\" and \"..\" names are refused",
                  path);
    if (part > NAND_MAX_NAME)
      return fail(NAND_RESULT_INVALID, "NAND: \"%s\": a name longer than %d bytes", path,
                  NAND_MAX_NAME);
    if (!end)
      break;
    p = end + 1;
  }
  out->host = gRoot;
  out->parentHost = gRoot;
  out->name[0] = 0;
  const char* p = out->abs + 1;
  while (*p) {
    const char* end = strchr(p, '/');
    size_t part = end ? (size_t)(end - p) : strlen(p);
    out->parentHost = out->host;
    out->host.append("/").append(p, part);
    memcpy(out->name, p, part);
    out->name[part] = 0;
    struct stat st;
    if (lstat(out->host.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode))
        return fail(NAND_RESULT_INVALID, "NAND: \"%s\": a host link is refused", path);
      if (end && !S_ISDIR(st.st_mode))
        return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\": a file is not a directory", path);
    } else if (end) {
      return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\": no such directory", path);
    }
    if (!end)
      break;
    p = end + 1;
  }
  return NAND_RESULT_OK;
}

// With gLock held: the pending result for (op, name), used once; 0 when none.
s32 takeFault(NANDHostOp op, const char* name) {
  for (int i = 0; i < gFaultCount; i++) {
    const Fault& f = gFaults[i];
    if (f.op == op && (!f.name[0] || strcmp(f.name, name) == 0)) {
      s32 result = f.result;
      std::copy(gFaults + i + 1, gFaults + gFaultCount, gFaults + i);
      gFaultCount--;
      return fail(result, "NAND: injected result %d", (int)result);
    }
  }
  return 0;
}

// With gLock held: resolve, then the pending result of (op, name) if there is one.
s32 resolveFor(NANDHostOp op, const char* path, Resolved* out) {
  s32 rc = resolve(path, out);
  return rc != NAND_RESULT_OK ? rc : takeFault(op, out->name);
}

// With gLock held: the index in gCreated of the file created at hostPath and not committed, or -1.
int findCreated(const HostString& hostPath) {
  for (size_t i = 0; i < gCreated.size(); i++)
    if (gCreated[i].hostPath == hostPath)
      return (int)i;
  return -1;
}

// A private copy's host path beside `hostPath`: unique per copy, so two writers of one file
// never share one.
HostString partialPath(const HostString& hostPath) {
  static u32 serial = 0;
  char suffix[64];
  snprintf(suffix, sizeof(suffix), "%s%ld-%u", kPartialMarker, (long)getpid(), ++serial);
  return hostPath + suffix;
}

bool isDir(const Resolved& r) {
  struct stat st;
  return stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// With gLock held: the open record of info, or null.
OpenFile* record(NANDFileInfo* info) {
  if (!info || info->handle <= 0 || info->handle > kMaxOpenFiles)
    return nullptr;
  return gOpen[info->handle - 1];
}

int activeFd(const OpenFile* f) { return f->tmpFd >= 0 ? f->tmpFd : f->fd; }

void crashPoint(NANDHostCommitStep step) {
  if (gCrashStep == step) {
    fflush(stderr);
    _exit(gCrashStatus);
  }
}

bool writeAll(int fd, const void* data, size_t size, off_t offset) {
  const u8* p = static_cast<const u8*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= (size_t)n;
    offset += n;
  }
  return true;
}

// Makes the private copy of a file about to be written: the old bytes, in a new file beside it.
s32 makePrivateCopy(OpenFile* f) {
  f->tmpPath = partialPath(f->hostPath);
  int fd = open(f->tmpPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": no private copy: %s", f->name, strerror(errno));
  u8 chunk[16384];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(f->fd, chunk, sizeof(chunk), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 || (n > 0 && !writeAll(fd, chunk, (size_t)n, offset))) {
      int e = errno;
      close(fd);
      unlink(f->tmpPath.c_str());
      return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": copy failed: %s", f->name, strerror(e));
    }
    if (n == 0)
      break;
    offset += n;
  }
  f->tmpFd = fd;
  return NAND_RESULT_OK;
}

// Commits the private copy `copyPath` (open as `copyFd`) of an open file: flush the copy, rename
// it over the file, flush the directory. A failure removes the copy.
s32 commit(OpenFile* f, int copyFd, const HostString& copyPath) {
  crashPoint(NAND_HOST_STEP_COPY_WRITTEN);
  if (fsync(copyFd) != 0) {
    unlink(copyPath.c_str());
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": flush failed: %s", f->name, strerror(errno));
  }
  crashPoint(NAND_HOST_STEP_COPY_FLUSHED);
  if (rename(copyPath.c_str(), f->hostPath.c_str()) != 0) {
    unlink(copyPath.c_str());
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": rename failed: %s", f->name, strerror(errno));
  }
  crashPoint(NAND_HOST_STEP_RENAMED);
  int dfd = open(f->dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // the rename is done; a refused directory flush loses nothing already renamed
    close(dfd);
  }
  crashPoint(NAND_HOST_STEP_DIR_FLUSHED);
  return NAND_RESULT_OK;
}

s32 removeTree(const HostString& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return -1;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = opendir(path.c_str());
    if (!d)
      return -1;
    HostVector<HostString> names;
    while (dirent* de = readdir(d))
      if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
        names.push_back(de->d_name);
    closedir(d);
    for (const HostString& n : names)
      if (removeTree(path + "/" + n) != 0)
        return -1;
    return rmdir(path.c_str());
  }
  return unlink(path.c_str());
}

// The listed names of a directory: entries whose names are NAND names, in byte order.
HostVector<HostString> listDir(const HostString& dir) {
  HostVector<HostString> names;
  DIR* d = opendir(dir.c_str());
  if (!d)
    return names;
  while (dirent* de = readdir(d)) {
    size_t len = strlen(de->d_name);
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0 || len > NAND_MAX_NAME)
      continue;
    struct stat st;
    if (lstat((dir + "/" + de->d_name).c_str(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
      continue;
    names.push_back(de->d_name);
  }
  closedir(d);
  for (const CreatedFile& c : gCreated) {
    size_t slash = c.hostPath.rfind('/');
    if (c.hostPath.compare(0, slash, dir) == 0 && slash == dir.size())
      names.push_back(c.hostPath.substr(slash + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

s32 createEntry(NANDHostOp op, const char* path, bool dir) {
  Resolved r;
  if (s32 rc = resolveFor(op, path, &r))
    return rc;
  if (!r.name[0])
    return fail(NAND_RESULT_EXISTS, "NAND: the root exists");
  struct stat st;
  if (lstat(r.host.c_str(), &st) == 0 || findCreated(r.host) >= 0)
    return fail(NAND_RESULT_EXISTS, "NAND: \"%s\" exists", r.abs);
  if (dir) {
    if (mkdir(r.host.c_str(), 0700) != 0)
      return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", r.abs, strerror(errno));
  } else {
    // The new file is a private copy until its first close commits it (see nand.h).
    CreatedFile created{r.host, partialPath(r.host)};
    int fd = open(created.tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", r.abs, strerror(errno));
    close(fd);
    gCreated.push_back(created);
  }
  return NAND_RESULT_OK;
}

}  // namespace

extern "C" {

s32 NANDInit(void) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!ensureReady())
    return NAND_RESULT_UNKNOWN;
  snprintf(gCurrentDir, sizeof(gCurrentDir), "%s", NAND_HOME_DIR);
  return NAND_RESULT_OK;
}

s32 NANDCreate(const char* path, u8, u8) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  return createEntry(NAND_HOST_OP_CREATE, path, false);
}

s32 NANDCreateDir(const char* path, u8, u8) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  return createEntry(NAND_HOST_OP_CREATE_DIR, path, true);
}

s32 NANDOpen(const char* path, NANDFileInfo* info, u8 accType) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!info)
    return fail(NAND_RESULT_INVALID, "NAND: null file record");
  memset(info, 0, sizeof(*info));
  if (accType < NAND_ACCESS_READ || accType > NAND_ACCESS_RW)
    return fail(NAND_RESULT_INVALID, "NAND: bad access mode %d", (int)accType);
  Resolved r;
  if (s32 rc = resolveFor(NAND_HOST_OP_OPEN, path, &r))
    return rc;
  struct stat st;
  HostString from = r.host;
  bool created = false;
  if (lstat(r.host.c_str(), &st) != 0) {
    int c = findCreated(r.host);
    if (c < 0)
      return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\" does not exist", r.abs);
    from = gCreated[(size_t)c].tmpPath;
    created = true;
  } else if (!S_ISREG(st.st_mode)) {
    return fail(NAND_RESULT_INVALID, "NAND: \"%s\" is not a file", r.abs);
  }
  int slot = 0;
  while (slot < kMaxOpenFiles && gOpen[slot])
    slot++;
  if (slot == kMaxOpenFiles)
    return fail(NAND_RESULT_MAXFD, "NAND: more than %d open files", kMaxOpenFiles);
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", r.abs, strerror(errno));
  OpenFile* f = hostNew<OpenFile>();
  f->created = created;
  f->hostPath = r.host;
  f->dirPath = r.parentHost;
  snprintf(f->name, sizeof(f->name), "%s", r.name);
  f->fd = fd;
  f->access = accType;
  gOpen[slot] = f;
  info->handle = slot + 1;
  info->accType = accType;
  snprintf(info->path, sizeof(info->path), "%s", r.abs);
  return NAND_RESULT_OK;
}

s32 NANDClose(NANDFileInfo* info) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  OpenFile* f = record(info);
  if (!f)
    return fail(NAND_RESULT_INVALID, "NAND: the file is not open");
  s32 rc = takeFault(NAND_HOST_OP_CLOSE, f->name);
  // A created file not committed yet by another close of it.
  const int c = f->created ? findCreated(f->hostPath) : -1;
  if (rc == NAND_RESULT_OK && f->tmpFd >= 0) {
    rc = commit(f, f->tmpFd, f->tmpPath);
    if (rc == NAND_RESULT_OK && c >= 0) {
      // The written copy is the file now; the empty one it started from goes.
      unlink(gCreated[(size_t)c].tmpPath.c_str());
      gCreated.erase(gCreated.begin() + c);
    }
  } else if (rc == NAND_RESULT_OK && c >= 0) {
    // Closed without a write: the created file is committed empty.
    HostString copy = gCreated[(size_t)c].tmpPath;
    gCreated.erase(gCreated.begin() + c);
    rc = commit(f, f->fd, copy);
  } else if (f->tmpFd >= 0) {
    unlink(f->tmpPath.c_str());  // an injected failure: the old file stays
  }
  if (f->tmpFd >= 0)
    close(f->tmpFd);
  close(f->fd);
  gOpen[info->handle - 1] = nullptr;
  hostDelete(f);
  info->handle = 0;
  return rc;
}

s32 NANDGetLength(NANDFileInfo* info, u32* length) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  OpenFile* f = record(info);
  if (!f || !length)
    return fail(NAND_RESULT_INVALID, "NAND: the file is not open");
  if (s32 r = takeFault(NAND_HOST_OP_GET_LENGTH, f->name))
    return r;
  struct stat st;
  if (fstat(activeFd(f), &st) != 0)
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", f->name, strerror(errno));
  *length = (u32)st.st_size;
  return NAND_RESULT_OK;
}

s32 NANDSeek(NANDFileInfo* info, s32 offset, s32 whence) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  OpenFile* f = record(info);
  if (!f)
    return fail(NAND_RESULT_INVALID, "NAND: the file is not open");
  if (s32 r = takeFault(NAND_HOST_OP_SEEK, f->name))
    return r;
  struct stat st;
  if (fstat(activeFd(f), &st) != 0)
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", f->name, strerror(errno));
  s64 base = whence == NAND_SEEK_SET ? 0 : whence == NAND_SEEK_CUR ? (s64)f->position
           : whence == NAND_SEEK_END ? (s64)st.st_size : -1;
  s64 to = base + offset;
  if (base < 0 || to < 0 || to > (s64)st.st_size)
    return fail(NAND_RESULT_INVALID, "NAND: \"%s\": seek outside the file", f->name);
  f->position = (u32)to;
  return (s32)to;
}

s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  OpenFile* f = record(info);
  if (!f || (!buffer && length))
    return fail(NAND_RESULT_INVALID, "NAND: the file is not open");
  if (!(f->access & NAND_ACCESS_READ))
    return fail(NAND_RESULT_ACCESS, "NAND: \"%s\" is not open for reading", f->name);
  if (s32 r = takeFault(NAND_HOST_OP_READ, f->name))
    return r;
  if (length > 0x7fffffffu)
    length = 0x7fffffffu;
  u8* p = static_cast<u8*>(buffer);
  u32 done = 0;
  while (done < length) {
    ssize_t n = pread(activeFd(f), p + done, length - done, (off_t)f->position + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", f->name, strerror(errno));
    if (n == 0)
      break;
    done += (u32)n;
  }
  f->position += done;
  return (s32)done;
}

s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  OpenFile* f = record(info);
  if (!f || (!buffer && length))
    return fail(NAND_RESULT_INVALID, "NAND: the file is not open");
  if (!(f->access & NAND_ACCESS_WRITE))
    return fail(NAND_RESULT_ACCESS, "NAND: \"%s\" is not open for writing", f->name);
  if (s32 r = takeFault(NAND_HOST_OP_WRITE, f->name))
    return r;
  if (length > 0x7fffffffu || (u64)f->position + length > 0x7fffffffu)
    return fail(NAND_RESULT_MAXBLOCKS, "NAND: \"%s\": the file would be too long", f->name);
  if (f->tmpFd < 0) {
    s32 rc = makePrivateCopy(f);
    if (rc != NAND_RESULT_OK)
      return rc;
  }
  if (!writeAll(f->tmpFd, buffer, length, (off_t)f->position))
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", f->name, strerror(errno));
  f->position += length;
  return (s32)length;
}

s32 NANDDelete(const char* path) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Resolved r;
  if (s32 rc = resolveFor(NAND_HOST_OP_DELETE, path, &r))
    return rc;
  if (!r.name[0])
    return fail(NAND_RESULT_INVALID, "NAND: the root cannot be deleted");
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) {
    int c = findCreated(r.host);
    if (c < 0)
      return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\" does not exist", r.abs);
    unlink(gCreated[(size_t)c].tmpPath.c_str());
    gCreated.erase(gCreated.begin() + c);
    return NAND_RESULT_OK;
  }
  if (removeTree(r.host) != 0)
    return fail(NAND_RESULT_UNKNOWN, "NAND: \"%s\": %s", r.abs, strerror(errno));
  // Files created inside a deleted directory went with it (their copies were in it).
  const HostString inside = r.host + "/";
  gCreated.erase(std::remove_if(gCreated.begin(), gCreated.end(),
                                [&](const CreatedFile& c) {
                                  return c.hostPath.compare(0, inside.size(), inside) == 0;
                                }),
                 gCreated.end());
  return NAND_RESULT_OK;
}

s32 NANDGetType(const char* path, u8* type) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!type)
    return fail(NAND_RESULT_INVALID, "NAND: null type");
  Resolved r;
  if (s32 rc = resolveFor(NAND_HOST_OP_GET_TYPE, path, &r))
    return rc;
  struct stat st;
  if (lstat(r.host.c_str(), &st) != 0) {
    if (findCreated(r.host) < 0)
      return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\" does not exist", r.abs);
    *type = NAND_TYPE_FILE;
    return NAND_RESULT_OK;
  }
  *type = S_ISDIR(st.st_mode) ? NAND_TYPE_DIR : NAND_TYPE_FILE;
  return NAND_RESULT_OK;
}

s32 NANDGetHomeDir(char* path) {
  if (!path)
    return NAND_RESULT_INVALID;
  snprintf(path, NAND_MAX_PATH, "%s", NAND_HOME_DIR);
  return NAND_RESULT_OK;
}

s32 NANDChangeDir(const char* path) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Resolved r;
  if (s32 rc = resolveFor(NAND_HOST_OP_CHANGE_DIR, path, &r))
    return rc;
  if (!isDir(r))
    return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\" is not a directory", r.abs);
  snprintf(gCurrentDir, sizeof(gCurrentDir), "%s", r.abs);
  return NAND_RESULT_OK;
}

s32 NANDGetCurrentDir(char* path) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!path)
    return NAND_RESULT_INVALID;
  snprintf(path, NAND_MAX_PATH, "%s", gCurrentDir);
  return NAND_RESULT_OK;
}

s32 NANDReadDir(const char* path, char* nameList, u32* num) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!num)
    return fail(NAND_RESULT_INVALID, "NAND: null count");
  Resolved r;
  if (s32 rc = resolveFor(NAND_HOST_OP_READ_DIR, path, &r))
    return rc;
  if (!isDir(r))
    return fail(NAND_RESULT_NOEXISTS, "NAND: \"%s\" is not a directory", r.abs);
  HostVector<HostString> names = listDir(r.host);
  if (!nameList) {
    *num = (u32)names.size();
    return NAND_RESULT_OK;
  }
  u32 stored = 0;
  char* out = nameList;
  for (const HostString& n : names) {
    if (stored >= *num)
      break;
    memcpy(out, n.c_str(), n.size() + 1);
    out += n.size() + 1;
    stored++;
  }
  *num = stored;
  return NAND_RESULT_OK;
}

s32 NANDCheck(u32 fsBlocks, u32 inodes, u32* answer) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!answer)
    return fail(NAND_RESULT_INVALID, "NAND: null answer");
  if (!ensureReady())
    return NAND_RESULT_UNKNOWN;
  if (s32 f = takeFault(NAND_HOST_OP_CHECK, ""))
    return f;
  u32 a = 0;
  // The title's share of the flash: the figures hostNandSetFreeSpace sets.
  if (fsBlocks > gFreeBlocks)
    a |= NAND_CHECK_HOME_NO_SPACE;
  if (inodes > gFreeInodes)
    a |= NAND_CHECK_HOME_NO_INODES;
  // The whole flash: what the host folder's file system has free for this user.
  u64 freeBytes, freeFiles;
  if (gFolderFreeBytes >= 0) {
    freeBytes = (u64)gFolderFreeBytes;
    freeFiles = gFolderFreeFiles >= 0 ? (u64)gFolderFreeFiles : ~(u64)0;
  } else {
    struct statvfs vfs;
    if (statvfs(gRoot.c_str(), &vfs) != 0)
      return fail(NAND_RESULT_UNKNOWN, "NAND: the free space of the flash folder: %s",
                  strerror(errno));
    freeBytes = (u64)vfs.f_bavail * (u64)vfs.f_frsize;
    // A file system without a fixed number of file entries reports none at all.
    freeFiles = vfs.f_files == 0 ? ~(u64)0 : (u64)vfs.f_favail;
  }
  if ((u64)fsBlocks * NAND_BLOCK_SIZE > freeBytes)
    a |= NAND_CHECK_SYS_NO_SPACE;
  if ((u64)inodes > freeFiles)
    a |= NAND_CHECK_SYS_NO_INODES;
  *answer = a;
  return NAND_RESULT_OK;
}

void NANDInitBanner(NANDBanner* banner, u32 flag, const u16* title, const u16* comment) {
  if (!banner)
    return;
  memset(banner, 0, sizeof(*banner));
  auto put32 = [](u8* p, u32 v) {
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
  };
  put32(banner->signature, NAND_BANNER_SIGNATURE);
  put32(banner->flag, flag);
  const u16* texts[2] = {title, comment};
  for (int t = 0; t < 2; t++) {
    for (int i = 0; texts[t] && i < NAND_BANNER_TITLE_MAX - 1 && texts[t][i]; i++) {
      banner->comment[t][2 * i] = (u8)(texts[t][i] >> 8);
      banner->comment[t][2 * i + 1] = (u8)texts[t][i];
    }
  }
}

const char* NANDHostGetLastError(void) { return gLastError; }

void hostNandReset(void) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gFaultCount = 0;
  gCrashStep = NAND_HOST_STEP_NONE;
  gFreeBlocks = 65536;
  gFreeInodes = 4096;
  gFolderFreeBytes = gFolderFreeFiles = -1;
  // Files created and not committed go, as with a process that ended.
  for (const CreatedFile& c : gCreated)
    unlink(c.tmpPath.c_str());
  gCreated.clear();
  snprintf(gCurrentDir, sizeof(gCurrentDir), "%s", NAND_HOME_DIR);
  gLastError[0] = 0;
  gReady = false;  // the folder may have changed with the settings
  gToldUnwritable = false;
}

void hostNandFailNext(NANDHostOp op, const char* name, s32 result) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (gFaultCount >= kMaxFaults || op < 0 || op >= NAND_HOST_OP_COUNT)
    return;
  Fault& f = gFaults[gFaultCount++];
  f.op = op;
  snprintf(f.name, sizeof(f.name), "%s", name ? name : "");
  f.result = result;
}

void hostNandCrashAtCommitStep(NANDHostCommitStep step, int status) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gCrashStep = step;
  gCrashStatus = status;
}

void hostNandSetFreeSpace(u32 blocks, u32 inodes) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gFreeBlocks = blocks;
  gFreeInodes = inodes;
}

void hostNandSetFolderFreeSpace(s64 bytes, s64 files) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gFolderFreeBytes = bytes;
  gFolderFreeFiles = bytes >= 0 ? files : -1;
}

const char* hostNandRoot(void) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  ensureReady();
  return gRoot.c_str();
}

}  // extern "C"
