// The resource manager: records, dictionary, scans, loading, streams, queries and its console
// functions; see resManager.h. The console functions live here, beside the code they call, so
// that linking the manager always brings their registration records along.
#include "core/resManager.h"

#include "core/crc.h"
#include "core/findMatch.h"
#include "core/resizeStream.h"
#include "core/stringTable.h"
#include "core/zipArchive.h"
#include "core/zipSubStream.h"
#include "platform/consoleLink.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Finds game files by path on the drive and inside zip volumes, opens them as streams and keeps
// the instances built from them for shared, counted use. A path is split into interned directory
// and name, which lead through the dictionary to a record; the record's flags decide how
// openStream reads it, and the name's extension picks the function that builds the instance.
// Records sit on the manager's list and in a hash chain, and released ones also wait on the
// timeout list until a purge. Creators must be registered before load, and volumes scanned before
// their members can be found.
ResManager* ResourceManager = nullptr;
bool gTraceResources = false;
const char* ResManager::smExcludedDirectories = ".svn;CVS";
ResourcePurgeHook* ResourcePurgeHook::first = nullptr;

namespace {

// The joined path of the last record asked for, and the split scratch: both shared, so paths
// are limited to PathBufferSize - 1 characters.
char sJoinedPath[ResManager::PathBufferSize];
char sSplitPath[ResManager::PathBufferSize];
// The texts offered by findMatches, one after another.
constexpr U32 kMatchBufferSize = 16384;
char sMatchBuffer[kMatchBufferSize];

// Only the last dot counts and case does not: "data.ZIP" passes, "a.zip.bak" does not.
inline bool hasZipExtension(const char* name) {
  const char* dot = dStrrchr(name, '.');
  return dot && dStricmp(dot, ".zip") == 0;
}

}  // namespace

void ResourcePurgeHook::runAll() {
  for (ResourcePurgeHook* h = first; h; h = h->next)
    if (h->purgeFn) h->purgeFn();
}

// ---- ResourceObject --------------------------------------------------------------------------------

ResourceObject::ResourceObject()
    : prev(nullptr), next(nullptr), nextEntry(nullptr), nextResource(nullptr),
      prevResource(nullptr), instance(nullptr), flags(Added), path(nullptr), name(nullptr),
      zipPath(nullptr), zipName(nullptr), fileOffset(0), fileSize(0), compressedFileSize(0),
      lockCount(0), crc(0xFFFFFFFFu) {}

// The pointer is cleared before the delete, so code reached from the instance's destructor sees a
// record without an instance and cannot delete it a second time.
void ResourceObject::destruct() {
  ResourceInstance* old = instance;
  instance = nullptr;
  delete old;
}

bool ResourceObject::getFileTimes(U64* createTime, U64* modifyTime) {
  char buffer[ResManager::PathBufferSize];
  dSprintf(buffer, sizeof(buffer), "%s/%s/%s", Platform::getWorkingDirectory(), path ? path : "",
           name ? name : "");
  return Platform::getFileTimes(buffer, createTime, modifyTime);
}

// Takes the record off the timeout list. Both links end up null, so calling it on a record that is
// not on the list does nothing, and lock, purge and freeResource can call it without checking.
void ResourceObject::unlink() {
  if (prev) prev->next = next;
  if (next) next->prev = prev;
  prev = next = nullptr;
}

// The record must be off the list already, since its old neighbours are not patched here; callers
// run unlink first. The node serves as a list head that holds no resource itself.
void ResourceObject::linkAfter(ResourceObject* node) {
  next = node->next;
  prev = node;
  if (node->next) node->next->prev = this;
  node->next = this;
}

// ---- ResDictionary ---------------------------------------------------------------------------------

ResDictionary::ResDictionary() : entryCount(0), hashTableSize(InitialSize) {
  hashTable = new ResourceObject*[hashTableSize];
  for (S32 i = 0; i < hashTableSize; i++) hashTable[i] = nullptr;
}

ResDictionary::~ResDictionary() { delete[] hashTable; }

// The result depends on hashTableSize, so every index becomes stale when the table changes size. A
// null path is allowed and adds 0 to the sum.
U32 ResDictionary::hash(const char* path, const char* name) const {
  // Interning makes equal texts equal pointers, so the pair's addresses are its identity.
  const U64 h = U64(reinterpret_cast<uintptr_t>(path) / 4) + U64(reinterpret_cast<uintptr_t>(name) / 4);
  return U32(h % U64(hashTableSize));
}

// The new record goes to the head of its chain, ahead of records with the same path and name,
// until pushBehind gives it its rank. Both texts must be interned, because lookups compare
// pointers.
void ResDictionary::insert(ResourceObject* obj, const char* path, const char* name) {
  obj->path = path;
  obj->name = name;
  const U32 idx = hash(path, name);
  obj->nextEntry = hashTable[idx];
  hashTable[idx] = obj;
  entryCount++;
  // Growth keeps the average chain at one record or less. The new size is always odd: 7 slots
  // become 13, then 25.
  if (entryCount > hashTableSize) resize(2 * hashTableSize - 1);
}

// Records move through one temporary list. Each is pushed on a head twice, once here and once into
// its new chain, which reverses the order two times. Records with the same path and name therefore
// keep their relative order, and find still prefers the same one after growth.
void ResDictionary::resize(S32 newSize) {
  ResourceObject* all = nullptr;
  for (S32 i = 0; i < hashTableSize; i++) {
    ResourceObject* walk = hashTable[i];
    while (walk) {
      ResourceObject* nextWalk = walk->nextEntry;
      walk->nextEntry = all;
      all = walk;
      walk = nextWalk;
    }
  }
  delete[] hashTable;
  hashTableSize = newSize;
  hashTable = new ResourceObject*[hashTableSize];
  for (S32 i = 0; i < hashTableSize; i++) hashTable[i] = nullptr;
  while (all) {
    ResourceObject* nextAll = all->nextEntry;
    const U32 idx = hash(all->path, all->name);
    all->nextEntry = hashTable[idx];
    hashTable[idx] = all;
    all = nextAll;
  }
}

// Several records can share a path and name, for instance members of different volumes. The first
// in the chain wins, so the order set by pushBehind decides which file a plain lookup sees.
ResourceObject* ResDictionary::find(const char* path, const char* name) {
  for (ResourceObject* w = hashTable[hash(path, name)]; w; w = w->nextEntry)
    if (w->path == path && w->name == name) return w;
  return nullptr;
}

// Comparing the volume as well singles out one volume's member, where the plain lookup would stop
// at the first record of that name.
ResourceObject* ResDictionary::find(const char* path, const char* name, const char* zipPath,
                                    const char* zipName) {
  for (ResourceObject* w = hashTable[hash(path, name)]; w; w = w->nextEntry)
    if (w->path == path && w->name == name && w->zipPath == zipPath && w->zipName == zipName)
      return w;
  return nullptr;
}

ResourceObject* ResDictionary::find(const char* path, const char* name, U32 flags) {
  for (ResourceObject* w = hashTable[hash(path, name)]; w; w = w->nextEntry)
    if (w->path == path && w->name == name && w->flags == flags) return w;
  return nullptr;
}

// Moves the record behind the leading run of records whose flags meet the mask. With the mask
// DiscFile, a chain of disc file D and member Z1 becomes D, Z2, Z1 when Z2 is pushed: disc files
// hide volume members, and a volume scanned later hides an earlier one.
void ResDictionary::pushBehind(ResourceObject* obj, S32 mask) {
  ResourceObject** head = &hashTable[hash(obj->path, obj->name)];
  for (ResourceObject** w = head; *w; w = &(*w)->nextEntry) {
    if (*w == obj) {
      *w = obj->nextEntry;
      break;
    }
  }
  // The search starts again from the head with the record already taken out, so its own flags
  // cannot influence where it lands.
  ResourceObject** w = head;
  while (*w && ((*w)->flags & U32(mask))) w = &(*w)->nextEntry;
  obj->nextEntry = *w;
  *w = obj;
}

// Uses path and name to find the chain, so neither may change while the record is in the
// dictionary. A record that is not in its chain leaves entryCount untouched.
void ResDictionary::remove(ResourceObject* obj) {
  for (ResourceObject** w = &hashTable[hash(obj->path, obj->name)]; *w; w = &(*w)->nextEntry) {
    if (*w == obj) {
      *w = obj->nextEntry;
      obj->nextEntry = nullptr;
      entryCount--;
      return;
    }
  }
}

// ---- ResManager: life and registry -----------------------------------------------------------------

ResManager::ResManager()
    : pathList(nullptr), echoFileNames(false), loggingMissingFiles(false),
      registeredList(nullptr) {
  writeablePath[0] = '\0';
}

ResManager::~ResManager() {
  // Purging can release handles held by instances, so repeat until nothing is left to purge.
  purge();
  dFree(pathList);
  pathList = nullptr;
  // First every instance (their destructors may still unlock other records), then the records.
  for (ResourceObject* w = resourceList.nextResource; w; w = w->nextResource) w->destruct();
  while (ResourceObject* w = resourceList.nextResource) {
    // freeResource refuses a record with a positive count. Without this reset, a handle still held
    // at shutdown would keep the record at the head and the loop would never end.
    w->lockCount = 0;
    freeResource(w);
  }
  while (registeredList) {
    RegEntry* e = registeredList;
    registeredList = e->next;
    delete e;
  }
  clearMissingFileList();
  // Directory scans leave the platform's excluded-directory list filled from our setting.
  Platform::clearExcludedDirectories();
}

// A second call keeps the existing manager. The console variable is tied to the static setting
// itself, so a value set from the console is picked up by the next initExcludedDirectories.
void ResManager::create() {
  if (ResourceManager) return;
  ResourceManager = new ResManager;
  Con::addVariable("Pref::ResourceManager::excludedDirectories", TypeString,
                   &smExcludedDirectories);
}

void ResManager::destroy() {
  ResManager* old = ResourceManager;
  if (!old) return;
  // The global is cleared only after the delete, so instance destructors that run during it can
  // still reach the manager, for example to unlock other records.
  delete old;
  ResourceManager = nullptr;
}

// Clears the platform's list before filling it, so repeated scans do not pile up entries.
// ".svn;CVS" yields two directories; empty pieces are skipped. The setting is copied first because
// splitting writes terminators into the text.
void ResManager::initExcludedDirectories() {
  Platform::clearExcludedDirectories();
  if (smExcludedDirectories == nullptr) return;
  char buffer[PathBufferSize];
  dSprintf(buffer, sizeof(buffer), "%s", smExcludedDirectories);
  char* piece = buffer;
  for (;;) {
    char* semi = dStrchr(piece, ';');
    if (semi) *semi = '\0';
    if (*piece) Platform::addExcludedDirectory(piece);
    if (!semi) break;
    piece = semi + 1;
  }
}

// Keeps the text from its last dot on, so "shape.dts" registers ".dts". The dot matters, as
// getCreateFunction compares from the dot of the file name. New entries go to the front, so a
// later registration for the same extension wins.
void ResManager::registerExtension(const char* extension, RESOURCE_CREATE_FN createFunction) {
  if (extension == nullptr) return;
  const char* dot = dStrrchr(extension, '.');
  RegEntry* e = new RegEntry;
  e->extension = StringTable->insert(dot ? dot : extension, false);
  e->createFunction = createFunction;
  e->next = registeredList;
  registeredList = e;
}

RESOURCE_CREATE_FN ResManager::getCreateFunction(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const char* dot = dStrrchr(fileName, '.');
  if (dot == nullptr) return nullptr;
  for (RegEntry* e = registeredList; e; e = e->next)
    if (dStricmp(e->extension, dot) == 0) return e->createFunction;
  return nullptr;
}

// ---- Paths and records -----------------------------------------------------------------------------

const char* ResManager::buildPath(const char* path, const char* name) {
  if (path)
    dSprintf(sJoinedPath, sizeof(sJoinedPath), "%s/%s", path, name ? name : "");
  else
    dSprintf(sJoinedPath, sizeof(sJoinedPath), "%s", name ? name : "");
  // The next call overwrites this text. Callers must finish with it, or copy it, before anything
  // else builds a path.
  return sJoinedPath;
}

// "base/data/a.cs" gives "base/data" and "a.cs"; "a.cs" alone gives a null path. Both parts are
// interned so that the dictionary can compare them as pointers. On null or overlong input both
// outputs are null and the result is false.
bool ResManager::splitPath(const char* fullPath, const char*& path, const char*& name) {
  path = name = nullptr;
  if (fullPath == nullptr) return false;
  const dsize_t len = dStrlen(fullPath);
  if (len >= sizeof(sSplitPath)) return false;
  dMemcpy(sSplitPath, fullPath, len + 1);
  char* slash = dStrrchr(sSplitPath, '/');
  if (slash == nullptr) {
    name = StringTable->insert(sSplitPath, false);
    return true;
  }
  *slash = '\0';
  path = StringTable->insert(sSplitPath, false);
  name = StringTable->insert(slash + 1, false);
  return true;
}

// resourceList is a head node without a resource of its own. New records go right behind it, so
// walks over the list meet the newest first, and a record made during a walk is not visited by
// that walk.
void ResManager::linkResource(ResourceObject* obj) {
  obj->nextResource = resourceList.nextResource;
  obj->prevResource = &resourceList;
  if (resourceList.nextResource) resourceList.nextResource->prevResource = obj;
  resourceList.nextResource = obj;
}

void ResManager::unlinkResource(ResourceObject* obj) {
  if (obj->prevResource) obj->prevResource->nextResource = obj->nextResource;
  if (obj->nextResource) obj->nextResource->prevResource = obj->prevResource;
  obj->nextResource = obj->prevResource = nullptr;
}

// Reuses the record when the name is known, so a rescan keeps its instance, its lock count and the
// handles that point to it. A new record has the kind Added until the caller sets its flags.
ResourceObject* ResManager::createResource(const char* path, const char* name) {
  if (ResourceObject* existing = dictionary.find(path, name)) return existing;
  ResourceObject* obj = new ResourceObject;
  linkResource(obj);
  dictionary.insert(obj, path, name);
  return obj;
}

// The volume is part of the identity here: the same path in two volumes gets two records, while
// scanning one volume again updates the records it already has.
ResourceObject* ResManager::createZipResource(const char* path, const char* name,
                                              const char* zipPath, const char* zipName) {
  if (ResourceObject* existing = dictionary.find(path, name, zipPath, zipName)) return existing;
  ResourceObject* obj = new ResourceObject;
  obj->zipPath = zipPath;
  obj->zipName = zipName;
  linkResource(obj);
  dictionary.insert(obj, path, name);
  return obj;
}

void ResManager::freeResource(ResourceObject* obj) {
  // A record with live handles stays: deleting it would leave them dangling.
  if (obj == nullptr || obj->lockCount > 0) return;
  // The instance goes first, while the record is still linked everywhere, because its destructor
  // may call back into the manager. The record must then leave the timeout list, the manager's
  // list and the dictionary before the delete, or one of them would keep a dangling pointer.
  obj->destruct();
  obj->unlink();
  unlinkResource(obj);
  dictionary.remove(obj);
  delete obj;
}

// ---- Scans -----------------------------------------------------------------------------------------

bool ResManager::scanZip(ResourceObject* zipObject) {
  char volume[PathBufferSize];
  // Copied out of the shared join buffer, so that a later buildPath cannot change the volume's
  // name.
  dSprintf(volume, sizeof(volume), "%s", buildPath(zipObject->zipPath, zipObject->zipName));

  ZipAggregate* zip = new ZipAggregate;
  if (!zip->openAggregate(volume)) {
    Con::errorf("Error opening zip (%s/%s), need to handle this better...", zipObject->zipPath,
                zipObject->zipName);
    delete zip;
    return false;
  }
  for (U32 i = 0; i < zip->numEntries(); i++) {
    const ZipAggregate::FileEntry& e = (*zip)[i];
    ResourceObject* obj = createZipResource(e.path, e.name, zipObject->zipPath, zipObject->zipName);
    obj->flags = ResourceObject::ZipMember;
    obj->fileOffset = e.fileOffset;
    obj->fileSize = e.fileSize;
    obj->compressedFileSize = e.compressedFileSize;
    // Placing the member behind disc files lets a loose file on the drive override the packed one.
    // A rescan moves the member ahead of other volumes' members again.
    dictionary.pushBehind(obj, ResourceObject::DiscFile);
  }
  delete zip;
  return true;
}

// Adds to what is already known and drops nothing. A file that already has a record gets its kind
// and size refreshed in place.
void ResManager::searchPath(const char* path) {
  if (path == nullptr) return;
  initExcludedDirectories();
  Vector<Platform::FileInfo> list;
  Platform::dumpPath(path, list, -1);
  for (U32 i = 0; i < list.size(); i++) {
    const Platform::FileInfo& fi = list[i];
    // Files of the root have the directory "": no directory part.
    const char* dir = (fi.pFullPath && *fi.pFullPath) ? fi.pFullPath : nullptr;
    ResourceObject* obj = createResource(dir, fi.pFileName);
    obj->flags = ResourceObject::DiscFile;
    obj->fileOffset = 0;
    obj->fileSize = fi.fileSize;
    obj->compressedFileSize = fi.fileSize;
    obj->zipPath = obj->zipName = nullptr;
    dictionary.pushBehind(obj, ResourceObject::DiscFile);
    if (hasZipExtension(fi.pFileName)) {
      // A volume is a disc file that also names itself as a volume, which is where scanZip reads
      // its location from.
      obj->zipPath = dir;
      obj->zipName = fi.pFileName;
      scanZip(obj);
    }
  }
}

bool ResManager::setModZip(const char* name) {
  if (name == nullptr || !*name) return false;
  char wanted[PathBufferSize];
  // A result as large as the buffer means the name was cut short, and a cut name could match the
  // wrong file, so it is refused.
  if (dSprintf(wanted, sizeof(wanted), "%s.zip", name) >= S32(sizeof(wanted))) return false;

  Vector<Platform::FileInfo> list;
  Platform::dumpPath(Platform::getWorkingDirectory(), list, -1);
  for (U32 i = 0; i < list.size(); i++) {
    const Platform::FileInfo& fi = list[i];
    if (dStricmp(fi.pFileName, wanted) != 0) continue;
    // The volume is known by its bare file name and opened by it.
    ResourceObject* obj = createResource(nullptr, fi.pFileName);
    obj->flags = ResourceObject::DiscFile;
    obj->fileOffset = 0;
    obj->fileSize = obj->compressedFileSize = fi.fileSize;
    obj->zipPath = nullptr;
    obj->zipName = fi.pFileName;
    dictionary.pushBehind(obj, ResourceObject::DiscFile);
    return scanZip(obj);
  }
  return false;
}

// Works by mark and sweep. Every record is set to Added, the scans restore the kind of each file
// they meet, and what is still Added at the end belongs to no current path. Existing records
// survive under the same address, so open handles stay valid across a change of paths.
void ResManager::setModPaths(U32 count, const char** paths) {
  // Remember every record's kind: when no path turns out valid the previous set stays usable.
  struct SavedFlags {
    ResourceObject* obj;
    U32 flags;
  };
  Vector<SavedFlags> saved;
  // The saved entries hold raw record pointers, so no record may be freed between this loop and
  // the restore below.
  for (ResourceObject* w = resourceList.nextResource; w; w = w->nextResource) {
    saved.push_back({w, w->flags});
    w->flags = ResourceObject::Added;
  }

  initExcludedDirectories();
  Vector<const char*> valid;
  const char* wd = Platform::getWorkingDirectory();
  for (U32 i = 0; i < count; i++) {
    const char* p = paths ? paths[i] : nullptr;
    if (p == nullptr || !*p) continue;
    // The tests run left to right: an existing, non-excluded directory is accepted at once, and
    // only otherwise does a volume called after the path get its chance.
    const bool ok = (Platform::isSubDirectory(wd, p) && !Platform::isExcludedDirectory(p)) ||
                    setModZip(p);
    if (!ok) {
      Con::errorf("setModPaths: invalid mod path directory name: '%s'", p);
      continue;
    }
    setModZip(p);
    searchPath(p);
    valid.push_back(p);
  }
  Platform::clearExcludedDirectories();

  if (valid.empty()) {
    // Records made meanwhile (by failed volume attempts) are not in the saved list: they keep
    // the kind their scan gave them.
    for (U32 i = 0; i < saved.size(); i++)
      if (saved[i].obj->flags == ResourceObject::Added) saved[i].obj->flags = saved[i].flags;
    return;
  }

  // Each name counts its length plus one for a separator, and the initial 1 covers the terminator.
  // "base" and "mods" reserve 11 bytes, while "base;mods" with its terminator takes 10.
  U32 total = 1;
  for (U32 i = 0; i < valid.size(); i++) total += U32(dStrlen(valid[i])) + 1;
  char* joined = static_cast<char*>(dMalloc(total));
  joined[0] = '\0';
  for (U32 i = 0; i < valid.size(); i++) {
    if (i) dStrcat(joined, ";");
    dStrcat(joined, valid[i]);
  }
  // The old list is freed only after the new one is complete, so names that point into the old
  // list remain readable while they are copied.
  dFree(pathList);
  pathList = joined;

  // Records with an instance or a live handle stay although no path covers them any more; a later
  // purge frees them once they are released. The successor is read first because the record may be
  // deleted.
  for (ResourceObject* w = resourceList.nextResource; w;) {
    ResourceObject* nextW = w->nextResource;
    if (w->flags == ResourceObject::Added && w->instance == nullptr) freeResource(w);
    w = nextW;
  }
}

// Affects records only, never files on the drive. Loaded records are kept, and freeResource also
// spares locked ones, so no handle is left dangling.
void ResManager::removePath(const char* pattern) {
  if (pattern == nullptr) return;
  for (ResourceObject* w = resourceList.nextResource; w;) {
    ResourceObject* nextW = w->nextResource;
    if (w->instance == nullptr && FindMatch::isMatch(pattern, buildPath(w->path, w->name), false))
      freeResource(w);
    w = nextW;
  }
}

// The base is the last entry: "mods;base" gives "base". The result points into pathList and is
// valid only until setModPaths replaces the list.
const char* ResManager::getBasePath() {
  if (pathList == nullptr) return nullptr;
  const char* semi = dStrrchr(pathList, ';');
  return semi ? semi + 1 : pathList;
}

const char* ResManager::getModPathOf(const char* path) {
  if (pathList == nullptr) return nullptr;
  ResourceObject* obj = find(path);
  if (obj == nullptr || obj->path == nullptr) return nullptr;
  char entry[PathBufferSize];
  const char* p = pathList;
  while (*p) {
    const char* semi = dStrchr(p, ';');
    const dsize_t len = semi ? dsize_t(semi - p) : dStrlen(p);
    if (len > 0 && len < sizeof(entry) && dStrncmp(obj->path, p, len) == 0) {
      // An entry inside the list ends in a semicolon, not a terminator, so it is copied out first.
      // Interning it gives the caller a text that outlives pathList.
      dMemcpy(entry, p, len);
      entry[len] = '\0';
      return StringTable->insert(entry, false);
    }
    if (!semi) break;
    p = semi + 1;
  }
  return nullptr;
}

// ---- Finding ---------------------------------------------------------------------------------------

ResourceObject* ResManager::find(const char* fullPath) {
  if (fullPath == nullptr) return nullptr;
  const char *path, *name;
  if (!splitPath(fullPath, path, name)) return nullptr;
  if (ResourceObject* obj = dictionary.find(path, name)) return obj;

  if (Platform::isFile(fullPath)) {
    const S32 size = Platform::getFileSize(fullPath);
    ResourceObject* obj = createResource(path, name);
    obj->flags = ResourceObject::DiscFile;
    obj->fileOffset = 0;
    // A negative size from the platform becomes 0 instead of a huge unsigned value. openStream
    // replaces fileSize with the real size when the file is opened.
    obj->fileSize = obj->compressedFileSize = size > 0 ? U32(size) : 0;
    return obj;
  }
  fileIsMissing(fullPath);
  return nullptr;
}

// Looks in the dictionary only: no drive access, no new record and no missing-file report. The
// flags must be equal, not merely overlap.
ResourceObject* ResManager::find(const char* fullPath, U32 flags) {
  const char *path, *name;
  if (!splitPath(fullPath, path, name)) return nullptr;
  return dictionary.find(path, name, flags);
}

// Reads the record without opening the file, so 0 can mean an unknown path as well as an empty
// file.
U32 ResManager::getSize(const char* path) {
  ResourceObject* obj = find(path);
  return obj ? obj->fileSize : 0;
}

// Null means either that the file is unknown or that it has no directory part.
const char* ResManager::getPathOf(const char* path) {
  ResourceObject* obj = find(path);
  return obj ? obj->path : nullptr;
}

const char* ResManager::getFullPath(const char* path, char* buffer, U32 size) {
  if (buffer == nullptr || size == 0) return buffer;
  ResourceObject* obj = find(path);
  if (obj) {
    if (obj->path)
      dSprintf(buffer, size, "%s/%s", obj->path, obj->name);
    else
      dSprintf(buffer, size, "%s", obj->name);
  } else {
    dSprintf(buffer, size, "%s", path ? path : "");
  }
  return buffer;
}

// To walk all matches, pass the previous result as the starting record; it must still be on the
// list, so do not free it between calls. The path handed out lies in the shared join buffer and
// lasts only until the next joined path.
ResourceObject* ResManager::findMatch(const char* pattern, const char** outPath,
                                      ResourceObject* after) {
  if (pattern == nullptr) return nullptr;
  for (ResourceObject* w = after ? after->nextResource : resourceList.nextResource; w;
       w = w->nextResource) {
    const char* joined = buildPath(w->path, w->name);
    if (FindMatch::isMatch(pattern, joined, false)) {
      if (outPath) *outPath = joined;
      return w;
    }
  }
  return nullptr;
}

ResourceObject* ResManager::findMatchMultiExprs(const char* patterns, const char** outPath,
                                                ResourceObject* after) {
  if (patterns == nullptr) return nullptr;
  for (ResourceObject* w = after ? after->nextResource : resourceList.nextResource; w;
       w = w->nextResource) {
    const char* joined = buildPath(w->path, w->name);
    if (FindMatch::isMatchMultipleExprs(patterns, joined, false)) {
      if (outPath) *outPath = joined;
      return w;
    }
  }
  return nullptr;
}

S32 ResManager::findMatches(FindMatch* matcher) {
  if (matcher == nullptr) return 0;
  U32 used = 0;
  for (ResourceObject* w = resourceList.nextResource; w && !matcher->isFull(); w = w->nextResource) {
    const char* joined = buildPath(w->path, w->name);
    const U32 len = U32(dStrlen(joined));
    // The last accepted case still fits: 16370 bytes used plus a length of 9 makes 16379, the
    // limit, and the terminator lands at index 16379 of 16384.
    if (used + len > kMatchBufferSize - 5) break;
    char* slot = sMatchBuffer + used;
    dMemcpy(slot, joined, len + 1);
    // Space is consumed only when the matcher takes the text; a rejected one is overwritten by the
    // next candidate. Each call fills the buffer from the start again, so texts from an earlier
    // call do not survive.
    if (matcher->findMatch(slot, false)) used += len + 1;
  }
  return S32(matcher->numMatches());
}

void ResManager::serialize(Vector<const char*>& names) {
  struct Item {
    const char* text;
    ResourceObject* obj;
  };
  Vector<Item> items;
  // Each name is looked up once here, so that sorting needs no further searches. The lookup may
  // create records for files found on the drive.
  for (U32 i = 0; i < names.size(); i++) items.push_back({names[i], find(names[i])});
  // Storage order: path pointer, name pointer, offset (members in volume order). Unknown paths
  // go last, in their given order.
  dQsort(items.address(), items.size(), sizeof(Item), [](const void* a, const void* b) -> S32 {
    const ResourceObject* x = static_cast<const Item*>(a)->obj;
    const ResourceObject* y = static_cast<const Item*>(b)->obj;
    if (!x || !y) return x ? -1 : (y ? 1 : 0);
    if (x->path != y->path) return uintptr_t(x->path) < uintptr_t(y->path) ? -1 : 1;
    if (x->name != y->name) return uintptr_t(x->name) < uintptr_t(y->name) ? -1 : 1;
    if (x->fileOffset != y->fileOffset) return x->fileOffset < y->fileOffset ? -1 : 1;
    return 0;
  });
  for (U32 i = 0; i < items.size(); i++) names[i] = items[i].text;
}

// ---- Loading and locking ---------------------------------------------------------------------------

void ResManager::lock(ResourceObject* obj) {
  if (obj == nullptr) return;
  obj->lockCount++;
  obj->unlink();
}

// The last release does not delete the instance. The record joins the timeout list with its
// instance intact, so a load before the next purge gets it back without reading the file. Surplus
// calls are ignored and cannot push the count below zero.
void ResManager::unlock(ResourceObject* obj) {
  if (obj == nullptr || obj->lockCount <= 0) return;
  if (--obj->lockCount == 0) {
    obj->unlink();
    obj->linkAfter(&timeoutList);
  }
}

// Builds a fresh instance and marks where it came from, but does not store it in the record; load
// does that. The stream is closed before returning, so the instance must not hold on to it.
ResourceInstance* ResManager::loadInstance(ResourceObject* obj, bool computeCrc) {
  if (obj == nullptr) return nullptr;
  Stream* stream = openStream(obj, true);
  if (stream == nullptr) return nullptr;
  obj->crc = 0xFFFFFFFFu;
  RESOURCE_CREATE_FN createFn = getCreateFunction(obj->name);
  if (createFn == nullptr) {
    Con::errorf("ResourceObject::construct: NULL resource create function for '%s'.", obj->name);
    closeStream(stream);
    return nullptr;
  }
  ResourceInstance* inst = createFn(*stream);
  if (inst) inst->sourceResource = obj;
  closeStream(stream);
  return inst;
}

ResourceInstance* ResManager::loadInstance(const char* path, bool computeCrc) {
  return loadInstance(find(path), computeCrc);
}

// All callers of one path share the instance; each success adds one to the count and must be
// paired with unlock. The record is locked before the creator runs, so a purge triggered while
// loading cannot free it.
ResourceObject* ResManager::load(const char* path, bool computeCrc) {
  ResourceObject* obj = find(path);
  if (obj == nullptr) return nullptr;
  // A released instance is read again when a CRC is wanted.
  if (obj->lockCount == 0 && computeCrc && obj->instance) obj->destruct();
  lock(obj);
  if (obj->instance) return obj;
  ResourceInstance* inst = loadInstance(obj, computeCrc);
  if (inst == nullptr) {
    // Takes back the count directly, as unlock would put a record without an instance on the
    // timeout list.
    obj->lockCount--;
    return nullptr;
  }
  obj->instance = inst;
  return obj;
}

// Publishes an instance built in memory under a path. On false, nothing has been stored and the
// instance remains the caller's to delete; on true the record owns it.
bool ResManager::add(const char* fullPath, ResourceInstance* instance, bool extraLock) {
  if (instance == nullptr) return false;
  const char *path, *name;
  if (!splitPath(fullPath, path, name)) return false;
  ResourceObject* obj = dictionary.find(path, name);
  if (obj && obj->instance) return false;
  if (obj == nullptr) obj = createResource(path, name);
  dictionary.pushBehind(obj, ResourceObject::DiscFile | ResourceObject::ZipMember);
  obj->instance = instance;
  instance->sourceResource = obj;
  obj->unlink();
  // With the extra lock the caller holds a count of 1 and must unlock it. Without it the instance
  // starts out as released, and the next purge deletes it unless someone loads it first.
  if (extraLock) {
    obj->lockCount = 1;
  } else {
    obj->lockCount = 0;
    obj->linkAfter(&timeoutList);
  }
  return true;
}

void ResManager::purge() {
  // Deleting an instance can release handles it held, which puts more records on the list;
  // they are handled by the next pass.
  while (timeoutList.next) {
    for (ResourceObject* w = timeoutList.next; w;) {
      ResourceObject* nextW = w->next;
      w->unlink();
      w->destruct();
      // A record of this kind has no file to read again, so it goes together with its instance.
      // Disc files and volume members keep their records and can be loaded anew.
      if (w->flags == ResourceObject::Added) freeResource(w);
      w = nextW;
    }
  }
}

// Drops the instance but keeps the record for later loads. True means the record was not locked,
// even if it had no instance to delete.
bool ResManager::purge(ResourceObject* obj) {
  if (obj == nullptr || obj->lockCount > 0) return false;
  obj->unlink();
  obj->destruct();
  return true;
}

bool ResManager::getCrc(const char* path, U32& crc, U32 initialValue) {
  ResourceObject* obj = find(path);
  // Locked resources are refused because the next lines delete the instance, which live handles
  // would still point to. Added records have no file whose bytes could be read.
  if (obj == nullptr || obj->flags == ResourceObject::Added || obj->lockCount > 0) return false;
  obj->unlink();
  obj->destruct();

  U32 size = 0;
  U8* data = readWhole(obj, size, true);
  if (data == nullptr) return false;
  crc = calculateCRC(data, S32(size), initialValue);
  dFree(data);
  return true;
}

U8* ResManager::readWhole(const char* path, U32& size, bool preload) {
  return readWhole(find(path), size, preload);
}

// The buffer belongs to the caller, who frees it with dFree. One byte more than the file is
// allocated and set to zero, so text can be used as a string; size does not count it. On failure
// the result is null and size is 0.
U8* ResManager::readWhole(ResourceObject* obj, U32& size, bool preload) {
  size = 0;
  Stream* stream = obj ? openStream(obj, preload) : nullptr;
  if (stream == nullptr) return nullptr;
  // After the open a disc file's size is the size the drive reports; a member's size is what its
  // directory record declares, which the open has checked against the member's bytes.
  const U32 declared = obj->fileSize;
  // The largest 32-bit size is refused because adding 1 would wrap to 0 and leave no room for the
  // data.
  U8* data = declared < U32_MAX ? static_cast<U8*>(dMalloc(declared + 1)) : nullptr;
  const bool whole = data && stream->readFully(declared, data);
  closeStream(stream);
  if (!whole) {
    if (data) dFree(data);
    return nullptr;
  }
  data[declared] = 0;
  size = declared;
  return data;
}

// ---- Streams ---------------------------------------------------------------------------------------

Stream* ResManager::openStream(const char* path, bool preload) {
  ResourceObject* obj = find(path);
  return obj ? openStream(obj, preload) : nullptr;
}

// The caller owns the result and must hand it to closeStream, since a volume member comes as a
// filter on top of a file stream. A record that is neither a disc file nor a volume member yields
// null.
Stream* ResManager::openStream(ResourceObject* obj, bool preload) {
  if (obj == nullptr) return nullptr;
  if (echoFileNames) Con::printf("FILE ACCESS: %s/%s", obj->path, obj->name);

  if (obj->flags & ResourceObject::DiscFile) {
    FileStream* fs = new FileStream;
    if (!fs->open(buildPath(obj->path, obj->name), Stream::Read, preload)) {
      delete fs;
      return nullptr;
    }
    // The file may have changed since its scan, so the record takes over the size seen at this
    // open.
    obj->fileSize = fs->getStreamSize();
    return fs;
  }

  if (obj->flags & ResourceObject::ZipMember) {
    FileStream* fs = new FileStream;
    if (!fs->open(buildPath(obj->zipPath, obj->zipName), Stream::Read, true)) {
      delete fs;
      return nullptr;
    }
    const U32 volumeSize = fs->getStreamSize();
    ZipLocalFileHeader* header = new ZipLocalFileHeader;
    bool ok = obj->fileOffset < volumeSize && fs->setPosition(obj->fileOffset) &&
              header->readFromStream(*fs);
    // Reading the header leaves the position at the member's data. The method is copied out as
    // well, since the header is deleted before it is used.
    const U32 dataStart = fs->getPosition();
    const U16 method = header->compressionMethod;
    delete header;
    // The member's stored bytes must lie inside the volume, and its declared size must be one
    // those bytes can give.
    const U32 stored = method == Zip::MethodDeflated ? obj->compressedFileSize : obj->fileSize;
    // The first test keeps the unsigned subtraction from wrapping. In a volume of 1000 bytes with
    // data starting at 900, 100 stored bytes pass and 101 are refused.
    if (ok && (dataStart > volumeSize || volumeSize - dataStart < stored)) ok = false;
    if (ok && method == Zip::MethodDeflated &&
        U64(obj->fileSize) > U64(obj->compressedFileSize) * MaxDeflateRatio)
      ok = false;
    if (!ok) {
      Con::errorf("ResourceManager::loadStream: '%s' Not in the zip! (%s/%s)", obj->name,
                  obj->zipPath, obj->zipName);
      delete fs;
      return nullptr;
    }

    if (method == Zip::MethodStored || obj->fileSize == 0) {
      ResizeFilterStream* window = new ResizeFilterStream;
      // A member of size 0 at the very end of the volume has no byte to place a window on; an
      // empty window over nothing still reads as the empty member.
      if (!window->attachStream(fs) ||
          (obj->fileSize > 0 && !window->setStreamOffset(dataStart, obj->fileSize)) ||
          (obj->fileSize == 0 && dataStart < volumeSize && !window->setStreamOffset(dataStart, 0))) {
        // The filter goes before the file stream, because it may still be attached to it.
        delete window;
        delete fs;
        return nullptr;
      }
      return window;
    }
    if (method == Zip::MethodDeflated) {
      ZipSubRStream* inflater = new ZipSubRStream;
      // The file stream still stands at dataStart, right after the local header, when the inflater
      // takes it over.
      if (!inflater->attachStream(fs)) {
        delete inflater;
        delete fs;
        return nullptr;
      }
      inflater->setUncompressedSize(obj->fileSize);
      return inflater;
    }
    delete fs;
    return nullptr;
  }
  return nullptr;
}

void ResManager::closeStream(Stream* stream) {
  // Peels the layers from the outside in: a window over a file is deleted first, then the file.
  // The inner stream must be fetched before detaching, as the filter gives it up there. A null
  // stream passes through without effect.
  while (FilterStream* filter = dynamic_cast<FilterStream*>(stream)) {
    Stream* inner = filter->getStream();
    filter->detachStream();
    delete filter;
    stream = inner;
  }
  delete stream;
}

// ---- Writing ---------------------------------------------------------------------------------------

bool ResManager::isValidWriteFileName(const char* path) {
  if (path == nullptr || path[0] == '/' || dStrchr(path, ':')) return false;
  if (writeablePath[0] == '\0') return true;

  char dir[PathBufferSize];
  const char* slash = dStrrchr(path, '/');
  if (slash) {
    // Within a directory the file name needs a dot, so a path whose last part has no extension is
    // refused.
    if (dStrchr(slash + 1, '.') == nullptr) return false;
    const dsize_t len = dsize_t(slash - path);
    if (len >= sizeof(dir)) return false;
    dMemcpy(dir, path, len);
    dir[len] = '\0';
  } else {
    dir[0] = '\0';
  }

  char list[sizeof(writeablePath)];
  // Splitting writes terminators, so it works on a copy and the stored list stays whole for the
  // next check.
  dMemcpy(list, writeablePath, sizeof(list));
  char* piece = list;
  for (;;) {
    char* semi = dStrchr(piece, ';');
    if (semi) *semi = '\0';
    if (dStricmp(piece, dir) == 0) return true;
    if (!semi) break;
    piece = semi + 1;
  }
  return false;
}

// Null or an empty text removes the directory restriction; isValidWriteFileName still applies its
// basic path checks.
void ResManager::setWriteablePath(const char* list) {
  dSprintf(writeablePath, sizeof(writeablePath), "%s", list ? list : "");
}

bool ResManager::openFileForWrite(FileStream& stream, const char* path, U32 accessMode) {
  // The checks come before createPath, so a refused path leaves no new directories behind. A
  // directory part is required here, even when the name check alone would accept a bare file name.
  if (!isValidWriteFileName(path) || dStrrchr(path, '/') == nullptr) return false;
  if (!Platform::createPath(path)) return false;
  if (!stream.open(path, Stream::AccessMode(accessMode), false)) return false;
  const char *dir, *name;
  if (!splitPath(path, dir, name)) return true;
  ResourceObject* obj = createResource(dir, name);
  obj->flags = ResourceObject::DiscFile;
  // What will be written is not known yet, so the sizes start at 0; fileSize is corrected when
  // openStream next opens the file.
  obj->fileOffset = obj->fileSize = obj->compressedFileSize = 0;
  return true;
}

// ---- Missing files and reports ---------------------------------------------------------------------

void ResManager::setMissingFileLogging(bool on) {
  loggingMissingFiles = on;
  if (!on) clearMissingFileList();
}

void ResManager::clearMissingFileList() {
  for (U32 i = 0; i < missingFileList.size(); i++) dFree(missingFileList[i]);
  missingFileList.clear();
}

void ResManager::fileIsMissing(const char* path) {
  // Keeps its own copy, as the caller's text may not last. Repeated misses are stored repeatedly
  // and are merged in getMissingFileList.
  if (loggingMissingFiles && path) missingFileList.push_back(dStrdup(path));
}

// Hands the texts over: those moved to the output become the caller's to free, and duplicates of
// texts already there are freed here. The result is true whenever something was logged, even if it
// was all duplicates.
bool ResManager::getMissingFileList(Vector<char*>& out) {
  if (missingFileList.empty()) return false;
  for (U32 i = 0; i < missingFileList.size(); i++) {
    char* text = missingFileList[i];
    bool present = false;
    for (U32 j = 0; j < out.size() && !present; j++) present = dStrcmp(out[j], text) == 0;
    if (present)
      dFree(text);
    else
      out.push_back(text);
  }
  // Only the pointers are dropped. Using clearMissingFileList instead would free texts that the
  // caller now owns.
  missingFileList.clear();
  return true;
}

void ResManager::dumpLoadedResources() {
  for (ResourceObject* w = resourceList.nextResource; w; w = w->nextResource)
    if (w->instance) Con::printf("LoadedRes: %s/%s (%d)", w->path, w->name, w->lockCount);
}

// ---- Console functions -----------------------------------------------------------------------------

ConsoleFunction(dumpResourceStats, void, 1, 1, "") {
  if (ResourceManager) ResourceManager->dumpLoadedResources();
}

ConsoleFunction(traceResources, void, 2, 2, "") { gTraceResources = dAtob(argv[1]); }

// The flag (second argument) is read and ignored.
ConsoleFunction(addResPath, void, 2, 3, "") {
  if (ResourceManager) ResourceManager->searchPath(argv[1]);
}

ConsoleFunction(removeResPath, void, 2, 2, "") {
  if (ResourceManager) ResourceManager->removePath(argv[1]);
}

// At most 511 characters of the list are used; empty pieces are skipped.
ConsoleFunction(setModPaths, void, 2, 2, "") {
  if (!ResourceManager) return;
  char buffer[512];
  dSprintf(buffer, sizeof(buffer), "%s", argv[1] ? argv[1] : "");

  const char* pieces[256];
  U32 count = 0;
  char* p = buffer;
  for (;;) {
    char* semi = dStrchr(p, ';');
    if (semi) *semi = '\0';
    // The pieces point into the local buffer, which is enough because setModPaths joins them into
    // its own list before it returns. Pieces beyond the 256th are dropped.
    if (*p && count < sizeof(pieces) / sizeof(pieces[0])) pieces[count++] = p;
    if (!semi) break;
    p = semi + 1;
  }
  ResourceManager->setModPaths(count, pieces);
}

ConsoleFunction(getModPaths, const char*, 1, 1, "") {
  const char* list = ResourceManager ? ResourceManager->getModPaths() : nullptr;
  // No manager and no paths set both give the script an empty text, so it never receives a null.
  return list ? list : "";
}

// The shape meshes' shared scratch lists are emptied first (through their purge hooks).
ConsoleFunction(purgeResources, void, 1, 1, "") {
  ResourcePurgeHook::runAll();
  if (ResourceManager) ResourceManager->purge();
}
