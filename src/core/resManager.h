// The resource manager: the one way data files are found, opened and loaded.
//
// Records. The manager keeps one `ResourceObject` for every file it knows: disc files found by
// scanning directories (`DiscFile`), members of zip volumes, which appear as files below a
// directory named after the volume without its extension (`ZipMember`: member art/x.png of
// base/data.zip is base/data/art/x.png), and records no scan produced (`Added`: in-memory
// resources, and records left over by `setModPaths`). A resource path is split at its last "/"
// and both parts are interned case-insensitively, so paths compare ignoring letter case and are
// looked up by hashing the two pointers. Paths are limited to 1,023 characters; longer ones are
// refused by the lookups.
//
// Precedence. Records of one path share a dictionary chain and `find` returns the first one; scans
// place disc files and members in front of every record that is neither, and `add` places
// in-memory records behind every file and member. So a disc file wins over a member of the same
// path (a later scan of the disc file takes the member's record over), the volume scanned last
// wins between volumes, and an added resource never shadows a file.
//
// Loading and sharing. A file is loaded at most once, by the create function registered for its
// extension. `load` returns the record locked once more; `Resource<T>` handles hold one lock each.
// When the last lock goes the instance stays loaded on the purge list until `purge()`, so a
// resource dropped and asked for again between purges costs no disc access. A locked instance is
// never deleted except at shutdown: `purge(ResourceObject*)` and `getCrc` refuse locked records.
//
// Shared buffers. The joined path ("%s/%s", or the name alone) is built in one static buffer, so a
// path returned by the manager stays valid only until its next operation. Main thread only.
#ifndef KALVO_CORE_RESMANAGER_H
#define KALVO_CORE_RESMANAGER_H

#include "core/tVector.h"
#include "platform/types.h"

class Stream;
class FileStream;
class FindMatch;
class ResourceObject;

// The base of every loaded resource. `sourceResource` is set by the manager after creation.
class ResourceInstance {
public:
  ResourceObject* sourceResource = nullptr;
  virtual ~ResourceInstance() {}
};

typedef ResourceInstance* (*RESOURCE_CREATE_FN)(Stream& stream);

class ResourceObject {
  friend class ResDictionary;
  friend class ResManager;

public:
  enum Flags : U32 {
    ZipMember = BIT(0),  // a member of a zip volume
    DiscFile = BIT(1),   // a file of the disc
    Added = BIT(2),      // no scan produced it (in-memory, or left over by setModPaths)
  };

  ResourceObject* prev;  // purge list (both null while off it)
  ResourceObject* next;
  ResourceObject* nextEntry;  // dictionary chain
  ResourceObject* nextResource;  // list of all records
  ResourceObject* prevResource;
  ResourceInstance* instance;
  U32 flags;
  const char* path;     // interned directory part, null when the path has none
  const char* name;     // interned file name
  const char* zipPath;  // volume of a member (or the volume itself for its own record)
  const char* zipName;
  U32 fileOffset;  // of a member's local header; 0 for files
  U32 fileSize;    // uncompressed
  U32 compressedFileSize;
  S32 lockCount;
  U32 crc;  // 0xFFFFFFFF: no CRC known

  ResourceObject();
  ~ResourceObject() { destruct(); }

  ResourceInstance* getInstance() const { return instance; }
  bool isLoaded() const { return instance != nullptr; }
  // Deletes the instance, keeps the record.
  void destruct();
  // Always false on this console (no file times on the disc).
  bool getFileTimes(U64* createTime, U64* modifyTime);

private:
  void unlink();  // off the purge list
  void linkAfter(ResourceObject* node);
};

// The hash of all records by their (path, name) pointer pair.
class ResDictionary {
public:
  static constexpr S32 InitialSize = 3571;

  ResourceObject** hashTable;
  S32 entryCount;
  S32 hashTableSize;

  ResDictionary();
  ~ResDictionary();

  void insert(ResourceObject* obj, const char* path, const char* name);
  ResourceObject* find(const char* path, const char* name);
  ResourceObject* find(const char* path, const char* name, const char* zipPath, const char* zipName);
  ResourceObject* find(const char* path, const char* name, U32 flags);
  // Moves obj in its chain in front of the first record with none of `mask`'s flags.
  void pushBehind(ResourceObject* obj, S32 mask);
  void remove(ResourceObject* obj);

private:
  U32 hash(const char* path, const char* name) const;
  void resize(S32 newSize);
};

class ResManager {
public:
  struct RegEntry {
    const char* extension;  // interned, with its leading "."
    RESOURCE_CREATE_FN createFunction;
    RegEntry* next;
  };

  static constexpr U32 PathBufferSize = 1024;

  char writeablePath[1024];
  char* pathList;  // the mod paths joined with ";"; null until setModPaths first succeeds
  ResourceObject timeoutList;  // head of the purge list
  ResourceObject resourceList;  // head of the list of all records, newest first
  ResDictionary dictionary;
  bool echoFileNames;
  Vector<char*> missingFileList;
  bool loggingMissingFiles;
  RegEntry* registeredList;

  // The text of "Pref::ResourceManager::excludedDirectories" (interned; default ".svn;CVS").
  static const char* smExcludedDirectories;

  ResManager();
  ~ResManager();
  ResManager(const ResManager&) = delete;
  ResManager& operator=(const ResManager&) = delete;

  static void create();
  static void destroy();
  // Refills the platform's excluded-directory list from smExcludedDirectories.
  static void initExcludedDirectories();

  void registerExtension(const char* extension, RESOURCE_CREATE_FN createFunction);
  RESOURCE_CREATE_FN getCreateFunction(const char* fileName);

  // Scanning.
  void searchPath(const char* path);
  void addPath(const char* path, bool ignoreZips = false) { searchPath(path); }
  bool setModZip(const char* name);
  void setModPaths(U32 count, const char** paths);
  void removePath(const char* pattern);
  const char* getModPaths() { return pathList; }
  const char* getBasePath();
  const char* getModPathOf(const char* path);

  // Finding.
  ResourceObject* find(const char* path);
  ResourceObject* find(const char* path, U32 flags);
  bool findFile(const char* path) { return find(path) != nullptr; }
  U32 getSize(const char* path);
  const char* getPathOf(const char* path);
  const char* getFullPath(const char* path, char* buffer, U32 size);
  ResourceObject* findMatch(const char* pattern, const char** outPath, ResourceObject* after = nullptr);
  ResourceObject* findMatchMultiExprs(const char* patterns, const char** outPath,
                                      ResourceObject* after = nullptr);
  S32 findMatches(FindMatch* matcher);
  void serialize(Vector<const char*>& names);

  // Loading and locking.
  ResourceObject* load(const char* path, bool computeCrc = false);
  ResourceInstance* loadInstance(const char* path, bool computeCrc = false);
  ResourceInstance* loadInstance(ResourceObject* obj, bool computeCrc = false);
  void lock(ResourceObject* obj);
  void unlock(ResourceObject* obj);
  bool add(const char* path, ResourceInstance* instance, bool extraLock = false);
  void purge();
  // Deletes the instance of an unlocked record and takes it off the purge list; a record that is
  // still locked is left alone (its handles stay valid) and the result is false.
  bool purge(ResourceObject* obj);
  void freeResource(ResourceObject* obj);
  bool getCrc(const char* path, U32& crc, U32 initialValue = 0xFFFFFFFFu);
  // The whole data of a file or member in a new block of `size` + 1 bytes whose last byte is 0
  // (released with dFree); `size` is the data's size. Null, with size 0, when the record cannot be
  // opened or its data ends before its declared size. What is allocated is bounded by what the
  // disc holds: a member's declared size has been checked against its bytes when it was opened.
  U8* readWhole(const char* path, U32& size, bool preload = false);
  U8* readWhole(ResourceObject* obj, U32& size, bool preload = false);

  // Streams: every stream from openStream is released with closeStream. A member whose declared
  // size cannot come from its bytes (more than a stored member's room in the volume, or more than
  // MaxDeflateRatio times a deflated member's compressed size) is not opened: it is damaged.
  static constexpr U32 MaxDeflateRatio = 1032;  // deflate's limit: a 258-byte copy in 2 bits
  Stream* openStream(const char* path, bool preload = false);
  Stream* openStream(ResourceObject* obj, bool preload = false);
  void closeStream(Stream* stream);

  // Writing (always fails on this console: the disc is read-only).
  bool isValidWriteFileName(const char* path);
  void setWriteablePath(const char* list);
  bool openFileForWrite(FileStream& stream, const char* path, U32 accessMode = 1);

  // Missing files and echo.
  void setFileNameEcho(bool on) { echoFileNames = on; }
  void setMissingFileLogging(bool on);
  void clearMissingFileList();
  void fileIsMissing(const char* path);
  bool getMissingFileList(Vector<char*>& out);
  void dumpLoadedResources();

  // The joined path of a record, in the shared static buffer.
  static const char* buildPath(const char* path, const char* name);

  // Walk of all records, newest first: begin() is the first record, end() the list head.
  ResourceObject* firstResource() { return resourceList.nextResource; }

private:
  ResourceObject* createResource(const char* path, const char* name);
  ResourceObject* createZipResource(const char* path, const char* name, const char* zipPath,
                                    const char* zipName);
  bool scanZip(ResourceObject* zipObject);
  void linkResource(ResourceObject* obj);
  void unlinkResource(ResourceObject* obj);
  // Splits and interns a path; false when it is null or does not fit the shared buffer.
  static bool splitPath(const char* fullPath, const char*& path, const char*& name);
};

// The one instance (null before create and after destroy).
extern ResManager* ResourceManager;
// The resource trace flag set by the console function "traceResources"; nothing reads it.
extern bool gTraceResources;

// Scratch lists of later subsystems that "purgeResources" empties before it purges (the shape
// meshes' shared vertex and skin lists). A subsystem declares one static record beside its lists;
// the constructor only links it into the list (no allocation, no call out).
class ResourcePurgeHook {
public:
  typedef void (*PurgeFn)();
  explicit ResourcePurgeHook(PurgeFn fn) : purgeFn(fn), next(first) { first = this; }
  // Runs every registered hook, newest first.
  static void runAll();

private:
  PurgeFn purgeFn;
  ResourcePurgeHook* next;
  static ResourcePurgeHook* first;
};

// A counted handle on a loaded resource. While it points at a record it holds one lock on it.
template <class T> class Resource {
  ResourceObject* obj = nullptr;

public:
  Resource() {}
  // Adopts the record and the lock that `load` took.
  Resource(ResourceObject* object) : obj(object) {}
  Resource(const Resource& other) : obj(other.obj) { _lock(); }
  ~Resource() { unlock(); }

  Resource& operator=(const Resource& other) {
    ResourceObject* old = obj;
    obj = other.obj;
    _lock();
    if (old && ResourceManager) ResourceManager->unlock(old);
    return *this;
  }
  // Releases the old lock and adopts the new record without locking.
  Resource& operator=(ResourceObject* object) {
    unlock();
    obj = object;
    return *this;
  }

  void unlock() {
    if (obj && ResourceManager) ResourceManager->unlock(obj);
    obj = nullptr;
  }
  void _lock() {
    if (obj && ResourceManager) ResourceManager->lock(obj);
  }
  void _unlock() {
    if (obj && ResourceManager) ResourceManager->unlock(obj);
  }

  explicit operator bool() const { return obj && obj->instance; }
  bool isNull() const { return !(obj && obj->instance); }
  T* operator->() const { return obj ? static_cast<T*>(obj->instance) : nullptr; }
  T& operator*() const { return *static_cast<T*>(obj->instance); }
  operator T*() const { return obj ? static_cast<T*>(obj->instance) : nullptr; }
  U32 getCRC() const { return obj ? obj->crc : 0; }
  const char* getFilePath() const { return obj ? obj->path : nullptr; }
  ResourceObject* getObject() const { return obj; }
};

#endif
