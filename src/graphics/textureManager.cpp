// The texture manager: life cycle, the dictionary, the file search, registration, device loss,
// listeners and the console functions. The device upload is in textureManagerUpload.cpp.
#include "graphics/textureManager.h"

#include <stdint.h>
#include <string.h>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/chunkedTexture.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager_local.h"
#include "graphics/wiigl.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

// Read together with gResurrecting: a resurrect does its device work even while this is false, so
// clearing it does not stop a rebuild in progress.
bool gDGLRender = true;

// Set at the end of create and cleared at the end of destroy. The TexAssert checks in the
// life-cycle functions read it to catch a second create or a teardown with nothing to tear down.
bool TextureManager::smTextureManagerActive = false;
bool TextureManager::smIsZombie = false;
bool TextureManager::smUseSmallTextures = false;
TextureObject* TextureDictionary::smTOList = nullptr;
TextureObject** TextureDictionary::smTable = nullptr;
U32 TextureDictionary::smTableSize = 0;
U32 TextureDictionary::smNamedCount = 0;

namespace texmgr {
// True only while resurrect runs, from just after the zombie flag is cleared until the listeners
// have been called.
bool gResurrecting = false;
// This flag and the four settings after it are bound to console variables in create, so a script
// writes them directly and no setter runs. A changed value has no effect on textures already made
// until something rebuilds them.
bool gForce16BitTexture = false;
bool gForcePalettedTexture = false;
bool gAllowCompression = false;
bool gTextureTrilinear = false;
F32 gTextureAnisotropy = 0.0f;
const DeviceCaps kDeviceCaps = {false, false, false, true, 0.0f};

// Gives the target its own GPalette instead of sharing the source's pointer, so the two bitmaps
// can be freed separately. A source without a palette leaves the target as it was.
void copyPalette(const GBitmap* from, GBitmap* to) {
  if (const GPalette* palette = from->getPalette()) {
    GPalette* copy = new GPalette;
    *copy = *palette;
    to->setPalette(copy);
  }
}

// Name 0 means no texture, so only nonzero names are collected and a record with none makes no
// device call. Both fields are zeroed afterwards, which makes a second call on the same record
// harmless; preDestroy followed by destroy relies on that.
void deleteDeviceTextures(TextureObject* object) {
  GLuint names[2];
  GLsizei n = 0;
  if (object->glName)
    names[n++] = object->glName;
  if (object->lowDetailGLName)
    names[n++] = object->lowDetailGLName;
  if (n)
    wiiglDeleteTextures(n, names);
  object->glName = 0;
  object->lowDetailGLName = 0;
}
}  // namespace texmgr

using namespace texmgr;

// The manager's fatal asserts name the manager's source as "gTexManager".
#define TexAssert(x, msg)                                                                 \
  do {                                                                                    \
    if (!bool(x) && PlatformAssert::processAssert(PlatformAssert::FatalISV, "gTexManager", \
                                                  __LINE__, (msg)))                      \
      Platform::debugBreak();                                                             \
  } while (0)

namespace {

// The three reductions stay within 0 to 5 because their setters go through clampReduction.
// fillRecord casts them to U32 and depends on them never being negative.
S32 sMipReduction = 0;
S32 sSkyMipReduction = 0;
S32 sInteriorMipReduction = 0;
U32 sCompressionHint = 0x1101;

// The key is stored with the entry instead of being its index, because erasing an entry shifts the
// later ones while their keys must stay valid.
struct EventListener {
  TextureEventCallback callback;
  void* userData;
  U32 key;
};
Vector<EventListener> sListeners;
// Only ever counts up, so a key freed by unregisterEventCallback is not handed out again until the
// 32-bit counter wraps.
U32 sNextKey = 0;

// Pointer hash of an interned name: names are compared by address, so they hash by it.
inline U32 hashPointer(const void* p) { return U32(uintptr_t(p) >> 2); }

// searchExtensions runs a fixed seven steps over whichever list it picks, so both arrays must keep
// exactly seven entries. Order is priority: with both x.jpg and x.png present, x.jpg wins here.
// The leading empty entry tries the name as given, which serves names that already carry an
// extension.
const char* const kNormalExtensions[7] = {"", ".tpl", ".jpg", ".png", ".gif", ".bmp", ""};
const char* const kPalettedExtensions[7] = {"", ".tpl", ".bm8", ".bmp", ".jpg", ".png", ".gif"};

// All three conditions must hold: the preference is on, the device supports palettes, and the
// script has not disabled the extension. The variable is read on every call, so a change applies
// from the next search.
bool palettedSearch() {
  return gForcePalettedTexture && kDeviceCaps.paletted &&
         !Con::getBoolVariable("$pref::OpenGL::disableEXTPalettedTexture");
}

// The name one directory up: a/b/c/x becomes a/b/x (the part between the last two '/' and the
// last '/' removed, so the name always gets shorter and the walk ends). False when the name has
// fewer than two '/'. out holds NameBufferSize bytes and name fits it.
bool moveUp(const char* name, char* out) {
  const char* last = strrchr(name, '/');
  if (!last)
    return false;
  // Steps back from the last '/' to the first character of the directory before it. For a/b/c/x it
  // stops on c, keep becomes 4 and out gets "a/b/" followed by "x". For a/x it reaches the start
  // of the name, and there is no directory left to drop.
  const char* prev = last;
  while (prev > name && prev[-1] != '/')
    prev--;
  if (prev == name)
    return false;  // no '/' before the last one
  const size_t keep = size_t(prev - name);  // up to and with the earlier '/'
  memcpy(out, name, keep);
  strcpy(out + keep, last + 1);
  return true;
}

// The length must be strictly below the buffer size to leave room for the terminator, so 511
// characters is the longest name accepted. The unchecked strcpy calls in loadBitmapInstance and
// loadTexture depend on this test having passed.
bool fitsSearch(const char* name) {
  if (strlen(name) < TextureManager::NameBufferSize)
    return true;
  // The message prints at most 64 characters of the name, so an oversized name cannot flood the
  // log.
  Con::warnf("TextureManager: texture name too long (%u bytes): %.64s...",
             U32(strlen(name)), name);
  return false;
}

// A bitmap from one resource path, or null (no record, no loader, or another loader's file).
GBitmap* loadOne(const char* path) {
  ResourceInstance* instance = ResourceManager->loadInstance(path, false);
  // The cast gives null both for a missing instance and for one of another type. In the second
  // case the instance is still owned here and has to be deleted; deleting null does nothing.
  GBitmap* bitmap = dynamic_cast<GBitmap*>(instance);
  if (!bitmap)
    delete instance;
  return bitmap;
}

// The RGB picture with the companion's bytes as alpha, when the companion is a one-byte bitmap of
// the same size; otherwise null.
GBitmap* mergeAlpha(const GBitmap* rgb, const GBitmap* alpha) {
  // Neither input is freed here; searchExtensions deletes the alpha in every case and the RGB
  // picture only when a merged one replaces it.
  if (!alpha || alpha->getWidth() != rgb->getWidth() || alpha->getHeight() != rgb->getHeight() ||
      alpha->getBytesPerPixel() != 1)
    return nullptr;
  const U32 w = rgb->getWidth(), h = rgb->getHeight();
  GBitmap* merged = new GBitmap(w, h, false, GBitmap::RGBA);
  const U8* src = rgb->getBits();
  const U8* a = alpha->getBits();
  U8* dst = merged->getWritableBits();
  // One pixel index drives three strides: 3 bytes in the RGB source, 1 in the alpha and 4 in the
  // result. Pixel 2 reads source bytes 6 to 8 and alpha byte 2, and writes bytes 8 to 11.
  for (U32 i = 0, n = w * h; i < n; i++) {
    dst[4 * i + 0] = src[3 * i + 0];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2];
    dst[4 * i + 3] = a[i];
  }
  return merged;
}

// One directory's search: the seven extensions in order; the first bitmap found ends it.
GBitmap* searchExtensions(const char* name) {
  const bool paletted = palettedSearch();
  const char* const* list = paletted ? kPalettedExtensions : kNormalExtensions;
  char buffer[TextureManager::NameBufferSize];
  for (U32 i = 0; i < 7; i++) {
    const int n = dSprintf(buffer, sizeof(buffer), "%s%s", name, list[i]);
    if (n < 0 || size_t(n) >= sizeof(buffer))
      continue;  // never cut into another file's name
    GBitmap* bitmap = loadOne(buffer);
    if (!bitmap)
      continue;
    // Only a three-byte RGB picture qualifies, because mergeAlpha reads its source in steps of
    // three. The paletted search never looks for a companion.
    if (!paletted && strcmp(list[i], ".jpg") == 0 && bitmap->getFormat() == GBitmap::RGB) {
      // The buffer can be reused because the picture is already loaded and the loop ends in this
      // pass. A companion name that does not fit counts as no companion, and the picture is
      // returned without alpha.
      const int m = dSprintf(buffer, sizeof(buffer), "%s.alpha.jpg", name);
      GBitmap* alpha = (m > 0 && size_t(m) < sizeof(buffer)) ? loadOne(buffer) : nullptr;
      if (GBitmap* merged = mergeAlpha(bitmap, alpha)) {
        delete bitmap;
        bitmap = merged;
      }
      delete alpha;
    }
    return bitmap;
  }
  return nullptr;
}

// Levels 0 of kinds 8 and 9 (inverted first for 9), before anything else.
void applyByteRules(GBitmap* bitmap, TextureHandleType kind) {
  if (kind != 8 && kind != 9)
    return;
  U8* p = bitmap->getWritableBits();
  if (!p)
    return;
  // The count covers level 0 alone, which is why this has to run before fillRecord builds the
  // chain: the smaller levels are then derived from the changed bytes.
  const U32 n = bitmap->getWidth() * bitmap->getHeight() * bitmap->getBytesPerPixel();
  for (U32 i = 0; i < n; i++) {
    // A byte of 200 becomes 100 for kind 8. For kind 9 it is first inverted to 55 and then halved
    // to 27. The result is at most 127 for both kinds.
    U8 v = kind == 9 ? U8(~p[i]) : p[i];
    p[i] = U8(v >> 1);
  }
}

// The kinds whose bitmap is uploaded with the levels it came with, so fillRecord builds no chain
// for them.
bool keepsLevels(TextureHandleType kind) { return kind <= 2 || kind == 5; }
// The kinds that may start uploading below level 0. The choice between sky, interior and general
// reduction is made in fillRecord, so a new reducible kind falls under the general one unless it
// is added there too.
bool reducible(TextureHandleType kind) {
  return kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 11;
}

// The rest of a registration, on a record found or made: sizes, the chain, the first level,
// the upload and the kind's bitmap rule.
void fillRecord(TextureObject* object, GBitmap* bitmap, TextureHandleType kind, bool clamp) {
  object->bitmap = bitmap;
  object->kind = kind;
  // A side of 0 is recorded as 1, so later size arithmetic never meets a zero.
  const U32 w = bitmap->getWidth() ? bitmap->getWidth() : 1;
  const U32 h = bitmap->getHeight() ? bitmap->getHeight() : 1;
  object->bitmapWidth = object->textureWidth = w;
  object->bitmapHeight = object->textureHeight = h;
  object->clamp = clamp;
  object->held = kind == 4;
  if (!keepsLevels(kind) && bitmap->getFormat() != GBitmap::Palettized)
    bitmap->extrudeMipLevels(kind == 11);
  U32 first = 0;
  // Tested after the chain is built, since the levels to skip may not have existed before. A
  // palettized bitmap gets no chain, and with a single level it is uploaded from level 0 whatever
  // the setting.
  if (reducible(kind) && bitmap->getNumMipLevels() > 1) {
    const S32 level = kind == 6 ? sSkyMipReduction : kind == 7 ? sInteriorMipReduction
                                                               : sMipReduction;
    first = U32(level);
    // Keeps at least the smallest level: with a reduction of 5 and a bitmap of 4 levels, the
    // upload starts at level 3.
    if (first > bitmap->getNumMipLevels() - 1)
      first = bitmap->getNumMipLevels() - 1;
  }
  object->uploadedWidth = GBitmap::levelSide(w, first);
  object->uploadedHeight = GBitmap::levelSide(h, first);
  if (kind != 2)
    TextureManager::createGLName(bitmap, clamp, first, kind, object);
  // These two leave with the bitmap still on the record, and freeTexture deletes it later.
  if (kind == 1 || kind == 2)
    return;
  // Kind 5 only loses the record's pointer; the bitmap itself stays with whoever passed it in.
  if (kind != 5)
    delete bitmap;
  object->bitmap = nullptr;
}

// The record of a key, reused (old bitmap and device textures dropped), or a new one.
TextureObject* findOrMake(const char* name, GBitmap* bitmap, TextureHandleType kind, bool clamp,
                          U32 formatOverride) {
  // A null name gives no key, so an unnamed registration always makes a new record and can never
  // be found through the cache.
  StringTableEntry interned = name ? StringTable->insert(name) : nullptr;
  TextureObject* object = interned ? TextureDictionary::find(interned, kind, clamp) : nullptr;
  if (object) {
    // The caller may register the very bitmap the record already keeps; the comparison stops it
    // from being freed just before it is used again.
    if (object->bitmap && object->bitmap != bitmap)
      delete object->bitmap;
    object->bitmap = nullptr;
    // The record itself survives, so pointers already held to it stay valid and see the new
    // texture once it is filled.
    deleteDeviceTextures(object);
    return object;
  }
  object = new TextureObject();
  object->formatOverride = formatOverride;
  object->name = interned;
  object->kind = kind;
  object->clamp = clamp;
  TextureDictionary::insert(object);
  return object;
}

S32 clampReduction(S32 level) { return level < 0 ? 0 : level > 5 ? 5 : level; }

}  // namespace

// ---- Dictionary -------------------------------------------------------------------------------

TextureObject* TextureDictionary::find(StringTableEntry name, TextureHandleType kind, bool clamp) {
  if (!smTable || !name)
    return nullptr;
  for (TextureObject* walk = smTable[hashPointer(name) % smTableSize]; walk; walk = walk->hashNext)
    if (walk->name == name && walk->kind == kind && walk->clamp == clamp)
      return walk;
  return nullptr;
}

// The count rises before the test, so the 1024th named record turns 1023 buckets into 4 * 1023 - 1
// = 4091. Nothing here looks for a duplicate key; findOrMake searches first and inserts only when
// that fails.
void TextureDictionary::insert(TextureObject* object) {
  // Grown before the record is linked: the re-threading walks the list as it stands.
  if (object->name && smTable && ++smNamedCount > smTableSize)
    resize(4 * smTableSize - 1);
  object->prev = nullptr;
  object->next = smTOList;
  if (smTOList)
    smTOList->prev = object;
  smTOList = object;
  object->hashNext = nullptr;
  if (object->name && smTable) {
    TextureObject*& head = smTable[hashPointer(object->name) % smTableSize];
    object->hashNext = head;
    head = object;
  }
}

void TextureDictionary::resize(U32 newSize) {
  // The trailing parentheses set every bucket to null, which the threading below needs to end each
  // chain.
  TextureObject** table = new TextureObject*[newSize]();
  // Re-threaded newest first, as the list holds them, so each bucket keeps its order.
  TextureObject* last = smTOList;
  // The list has no tail pointer, so the oldest record is found by walking. Going from there
  // towards the head and pushing each record to the front of its bucket leaves the newest first.
  while (last && last->next)
    last = last->next;
  for (TextureObject* walk = last; walk; walk = walk->prev) {
    if (!walk->name)
      continue;
    TextureObject*& head = table[hashPointer(walk->name) % newSize];
    walk->hashNext = head;
    head = walk;
  }
  delete[] smTable;
  smTable = table;
  smTableSize = newSize;
}

void TextureDictionary::remove(TextureObject* object) {
  if (object->next)
    object->next->prev = object->prev;
  // Without a previous record the object is normally the head. The extra comparison leaves the
  // head alone when the object is not in the list at all.
  if (object->prev)
    object->prev->next = object->next;
  else if (smTOList == object)
    smTOList = object->next;
  object->next = object->prev = nullptr;
  if (object->name && smTable) {
    // Walks the links instead of the records, so the first record of a bucket and a later one are
    // unlinked by the same assignment. The count drops only when the record is really found, which
    // keeps it in step with insert.
    for (TextureObject** link = &smTable[hashPointer(object->name) % smTableSize]; *link;
         link = &(*link)->hashNext)
      if (*link == object) {
        *link = object->hashNext;
        smNamedCount--;
        break;
      }
  }
  object->hashNext = nullptr;
}

U32 TextureDictionary::clearHolds() {
  // Records to free are collected first, because freeTexture unlinks and deletes them and the walk
  // could not step on from a deleted record.
  Vector<TextureObject*> doomed;
  for (TextureObject* walk = smTOList; walk; walk = walk->next) {
    if (!walk->held)
      continue;
    if (walk->refCount == 0)
      doomed.push_back(walk);
    else
      walk->held = false;
  }
  for (U32 i = 0; i < doomed.size(); i++)
    TextureManager::freeTexture(doomed[i]);
  return doomed.size();
}

void TextureDictionary::dumpToConsole() {
  static const char* const kFormatNames[] = {"Palettized", "Intensity", "RGB",
                                             "RGBA",       "Alpha",     "RGB565",
                                             "RGB5551",    "Luminance", "WiiTexture"};
  Con::printf("%s", "");
  Con::printf("Pelzor Texture Dump");
  for (TextureObject* walk = smTOList; walk; walk = walk->next) {
    // A record that no longer keeps its bitmap gets 9, one past the last name, and prints as
    // "Unknown". The name table is indexed by the bitmap's format number, so its order must follow
    // that enum.
    const U32 format = walk->bitmap ? walk->bitmap->getFormat() : 9;
    Con::printf("Texture: %s, size: (%d, %d), format: %s", walk->name ? walk->name : "<NULL>",
                S32(walk->uploadedWidth), S32(walk->uploadedHeight),
                format < 9 ? kFormatNames[format] : "Unknown");
  }
}

void textureManagerDump() { TextureDictionary::dumpToConsole(); }

// ---- Life cycle --------------------------------------------------------------------------------

void TextureManager::create() {
  TexAssert(!smTextureManagerActive, "TextureManager::create - already created!");
  TextureDictionary::smTable = new TextureObject*[TextureDictionary::InitialBuckets]();
  TextureDictionary::smTableSize = TextureDictionary::InitialBuckets;
  TextureDictionary::smNamedCount = 0;
  TextureDictionary::smTOList = nullptr;
  Con::addVariable("$pref::OpenGL::force16BitTexture", TypeBool, &gForce16BitTexture);
  Con::addVariable("$pref::OpenGL::forcePalettedTexture", TypeBool, &gForcePalettedTexture);
  Con::addVariable("$pref::OpenGL::allowCompression", TypeBool, &gAllowCompression);
  Con::addVariable("$pref::OpenGL::textureTrilinear", TypeBool, &gTextureTrilinear);
  Con::addVariable("$pref::OpenGL::textureAnisotropy", TypeF32, &gTextureAnisotropy);
  smIsZombie = false;
  smTextureManagerActive = true;
}

void TextureManager::preDestroy() {
  TexAssert(smTextureManagerActive, "TextureManager::preDestroy - nothing to destroy!");
  // Zeroing the names matters because the records outlive this call: destroy frees them later and
  // must not delete the same device names again.
  for (TextureObject* walk = TextureDictionary::smTOList; walk; walk = walk->next) {
    if (deviceWork())
      deleteDeviceTextures(walk);
    walk->glName = walk->lowDetailGLName = 0;
  }
}

void TextureManager::destroy() {
  TexAssert(smTextureManagerActive, "TextureManager::destroy - nothing to destroy!");
  // Each freeTexture unlinks the head, so the list shortens until it is empty. The table is
  // released only afterwards, because removing a named record still walks its bucket.
  while (TextureDictionary::smTOList)
    freeTexture(TextureDictionary::smTOList);
  delete[] TextureDictionary::smTable;
  TextureDictionary::smTable = nullptr;
  TextureDictionary::smTableSize = TextureDictionary::smNamedCount = 0;
  smTextureManagerActive = false;
}

// ---- Finding and registering -------------------------------------------------------------------

bool TextureManager::isValidTextureExtension(const char* name) {
  // Takes the last dot anywhere in the path. For "a.b/c" the text is ".b/c", which matches
  // nothing, so a dot in a directory name does not count as an extension.
  const char* dot = name ? strrchr(name, '.') : nullptr;
  if (!dot)
    return false;
  for (const char* ext : kNormalExtensions)
    if (ext[0] && dStricmp(dot, ext) == 0)
      return true;
  return false;
}

GBitmap* TextureManager::loadBitmapInstance(const char* name, bool recurse) {
  if (!name || !ResourceManager || !fitsSearch(name))
    return nullptr;
  // Two buffers are needed because moveUp copies from one to the other and its memcpy must not
  // overlap.
  char current[NameBufferSize], upper[NameBufferSize];
  strcpy(current, name);
  for (;;) {
    if (GBitmap* bitmap = searchExtensions(current))
      return bitmap;
    if (!recurse || !moveUp(current, upper))
      return nullptr;
    strcpy(current, upper);
  }
}

TextureObject* TextureManager::loadTexture(const char* name, TextureHandleType kind, bool clamp,
                                           bool checkOnly, U32 formatOverride) {
  if (!name || !name[0])
    return nullptr;
  // The cache first, without copying the name: most requests are hits.
  if (StringTableEntry interned = StringTable->lookup(name))
    if (TextureObject* hit = TextureDictionary::find(interned, kind, clamp))
      return hit;
  if (!fitsSearch(name))
    return nullptr;
  // This name, then each directory up (the cache before the files at every level); the override
  // belongs to the name asked for only.
  char current[NameBufferSize], upper[NameBufferSize];
  strcpy(current, name);
  U32 override = formatOverride;
  for (;;) {
    // Interns every level it tries, since find needs an interned pointer.
    if (TextureObject* hit = TextureDictionary::find(StringTable->insert(current), kind, clamp))
      return hit;
    // The record is keyed by the directory where the file was found. If a/b/c/x resolves to a/b/x,
    // a later request for a/b/c/x misses the first lookup, tries the files in a/b/c again and then
    // hits the cache at a/b/x.
    if (GBitmap* bitmap = loadBitmapInstance(current, false))
      return registerTexture(current, bitmap, kind, clamp, override);
    override = 0;
    if (!moveUp(current, upper))
      break;
    strcpy(current, upper);
  }
  if (checkOnly)
    return nullptr;
  GBitmap* bitmap = loadBitmapInstance(name, true);
  if (!bitmap) {
    Con::warnf("Could not locate texture: %s", name);
    return nullptr;
  }
  return registerTexture(name, bitmap, kind, clamp, formatOverride);
}

TextureObject* TextureManager::registerTexture(const char* name, GBitmap* bitmap,
                                               TextureHandleType kind, bool clamp,
                                               U32 formatOverride) {
  if (!bitmap)
    return nullptr;
  // Changes the caller's bitmap in place, which is allowed because ownership has passed.
  applyByteRules(bitmap, kind);
  TextureObject* object = findOrMake(name, bitmap, kind, clamp, formatOverride);
  fillRecord(object, bitmap, kind, clamp);
  return object;
}

TextureObject* TextureManager::registerTexture(const char* name, const GBitmap* constBitmap,
                                               bool clamp, U32 formatOverride) {
  if (!constBitmap)
    return nullptr;
  // The record owns the bitmap from here on (freed with it).
  GBitmap* bitmap = const_cast<GBitmap*>(constBitmap);
  // Skips fillRecord on purpose of the different rules: no chain, no reduction, and the bitmap
  // stays on the record. That kept bitmap is how resurrect tells this path from an ordinary kind
  // 3, whose bitmap is freed after upload.
  TextureObject* object = findOrMake(name, bitmap, 3, clamp, formatOverride);
  object->bitmap = bitmap;
  object->kind = 3;
  object->clamp = clamp;
  object->held = false;
  const U32 w = bitmap->getWidth() ? bitmap->getWidth() : 1;
  const U32 h = bitmap->getHeight() ? bitmap->getHeight() : 1;
  object->textureWidth = object->bitmapWidth = object->uploadedWidth = w;
  object->textureHeight = object->bitmapHeight = object->uploadedHeight = h;
  createGLName(bitmap, clamp, 0, 3, object);
  return object;
}

// The reference count is not checked, so the caller must know that nothing still uses the record;
// clearHolds tests it before calling. Unlinking comes before the delete because remove reads the
// record's name and links.
void TextureManager::freeTexture(TextureObject* object) {
  if (!object)
    return;
  if (deviceWork())
    deleteDeviceTextures(object);
  delete object->bitmap;
  object->bitmap = nullptr;
  TextureDictionary::remove(object);
  delete object;
}

// ---- Device loss --------------------------------------------------------------------------------

void TextureManager::makeZombie() {
  if (smIsZombie)
    return;
  smIsZombie = true;
  // Listeners are told first, while the device textures still exist, so they can let go of their
  // own.
  postTextureEvent(TextureEventZombify);
  ChunkedTextureManager::makeZombie();
  Vector<GLuint> names;
  names.reserve(4096);
  for (TextureObject* walk = TextureDictionary::smTOList; walk; walk = walk->next) {
    // Kind 2 keeps its names because its owner made the texture; resurrect skips it in the same
    // way.
    if (walk->kind == 2)
      continue;
    if (walk->glName)
      names.push_back(walk->glName);
    if (walk->lowDetailGLName)
      names.push_back(walk->lowDetailGLName);
    walk->glName = walk->lowDetailGLName = 0;
  }
  if (names.size())
    wiiglDeleteTextures(GLsizei(names.size()), names.address());
}

void TextureManager::resurrect() {
  if (!smIsZombie)
    return;
  smIsZombie = false;
  gResurrecting = true;
  ChunkedTextureManager::makeZombie();
  for (TextureObject* walk = TextureDictionary::smTOList; walk; walk = walk->next) {
    if (walk->kind == 2)
      continue;
    GBitmap* bitmap = walk->bitmap;
    if (walk->kind == 1 && bitmap && walk->name) {
      // Kind 1 is read again from its file; an unnamed one has none and keeps its bitmap.
      delete bitmap;
      walk->bitmap = bitmap = nullptr;
    }
    // A kind 3 record with a bitmap came from the const registerTexture overload. It is uploaded
    // again from level 0 without reduction, and the bitmap stays for the next loss.
    if (walk->kind == 3 && bitmap) {
      createGLName(bitmap, walk->clamp, 0, 3, walk);
      continue;
    }
    if (!bitmap && !walk->name) {
      // Nothing to rebuild it from: a device texture without an image, so the name stays valid.
      Con::warnf("TextureManager::resurrect: an unnamed texture has no bitmap to rebuild from");
      wiiglGenTextures(1, &walk->glName);
      continue;
    }
    if (!bitmap) {
      bitmap = loadBitmapInstance(walk->name, true);
      TexAssert(bitmap,
                "Error resurrecting the texture cache.\nPossible cause: a bitmap was deleted "
                "during the course of gameplay.");
      // The assert can return without stopping the program. The record then stays without a device
      // texture and the walk goes on to the next one.
      if (!bitmap)
        continue;
    }
    // The record is refilled in place: this is what registering under its own key does, and
    // it also holds for records the key no longer finds (unnamed ones, changed clamp flags).
    walk->bitmap = nullptr;
    // The bytes are not halved twice: kinds 8 and 9 lose their bitmap after upload, so what
    // arrives here has just been read from its file.
    applyByteRules(bitmap, walk->kind);
    fillRecord(walk, bitmap, walk->kind, walk->clamp);
  }
  ChunkedTextureManager::resurrect();
  // Posted after the chunked pieces are back, so a listener finds everything rebuilt. The
  // resurrecting flag is cleared only after this, so listeners can still make device textures
  // while rendering is off.
  postTextureEvent(TextureEventResurrect);
  gResurrecting = false;
}

// A changed mip reduction reaches existing textures this way, since the setters only store a
// number and fillRecord reads it during the rebuild.
void TextureManager::flush() {
  makeZombie();
  resurrect();
}

// ---- Listeners and settings -------------------------------------------------------------------

U32 TextureManager::registerEventCallback(TextureEventCallback callback, void* userData) {
  sListeners.push_back({callback, userData, sNextKey});
  return sNextKey++;
}

void TextureManager::unregisterEventCallback(U32 key) {
  for (U32 i = 0; i < sListeners.size(); i++)
    if (sListeners[i].key == key) {
      sListeners.erase(i);
      return;
    }
}

void TextureManager::postTextureEvent(U32 eventCode) {
  // The size is read again on every pass, so a listener added by a callback is called for the same
  // event.
  for (U32 i = 0; i < sListeners.size(); i++)
    sListeners[i].callback(eventCode, sListeners[i].userData);
}

void TextureManager::setMipReduction(S32 level) { sMipReduction = clampReduction(level); }
void TextureManager::setSkyMipReduction(S32 level) { sSkyMipReduction = clampReduction(level); }
void TextureManager::setInteriorMipReduction(S32 level) {
  sInteriorMipReduction = clampReduction(level);
}
S32 TextureManager::getMipReduction() { return sMipReduction; }
S32 TextureManager::getSkyMipReduction() { return sSkyMipReduction; }
S32 TextureManager::getInteriorMipReduction() { return sInteriorMipReduction; }
U32 TextureManager::getCompressionHint() { return sCompressionHint; }

GBitmap* TextureManager::createPaddedBitmap(GBitmap* bitmap) {
  // Callers must compare the result with what they passed in: the same pointer means no copy was
  // made and there is nothing extra to free.
  GBitmap* padded = bitmap ? bitmap->createPaddedBitmap() : nullptr;
  if (!padded)
    return bitmap;
  copyPalette(bitmap, padded);
  return padded;
}

GBitmap* TextureManager::createMipBitmap(const GBitmap* bitmap) {
  if (!bitmap || bitmap->getNumMipLevels() < 2 || bitmap->getFormat() == GBitmap::WiiTexture)
    return nullptr;
  const GBitmap::BitmapFormat format = GBitmap::BitmapFormat(bitmap->getFormat());
  // The new bitmap is allocated with room for a chain of its own, which the copy below fills from
  // the source one level further down.
  GBitmap* mip = new GBitmap(bitmap->getWidth(1), bitmap->getHeight(1), true, format);
  // The half-size chain is the source's chain from level 1 on; it may be shorter than the full
  // chain the allocation made room for.
  const U32 levels = bitmap->getNumMipLevels() - 1 < mip->getNumMipLevels()
                         ? bitmap->getNumMipLevels() - 1
                         : mip->getNumMipLevels();
  for (U32 i = 0; i < levels; i++)
    memcpy(mip->getWritableBits(i), bitmap->getBits(i + 1),
           size_t(mip->getWidth(i)) * mip->getHeight(i) * mip->getBytesPerPixel());
  // Cuts the count to what was copied. A 256 by 256 source with 5 levels gives a 128 by 128 bitmap
  // with 4, and the smaller levels that were never filled are not reported.
  mip->numMipLevels = levels;
  copyPalette(bitmap, mip);
  return mip;
}

// ---- Console functions -------------------------------------------------------------------------

ConsoleFunction(setOpenGLMipReduction, void, 2, 2, "(S32 level) levels skipped at upload, 0-5") {
  TextureManager::setMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLSkyMipReduction, void, 2, 2, "(S32 level) sky levels skipped, 0-5") {
  TextureManager::setSkyMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLInteriorMipReduction, void, 2, 2,
                "(S32 level) interior levels skipped, 0-5") {
  TextureManager::setInteriorMipReduction(dAtoi(argv[1]));
}

ConsoleFunction(setOpenGLTextureCompressionHint, void, 2, 2,
                "(hint) GL_DONT_CARE, GL_FASTEST or GL_NICEST") {
  const char* hint = argv[1];
  // The comparison ignores case, and any other text, including a misspelt hint, ends up as 0x1100.
  sCompressionHint = dStricmp(hint, "GL_FASTEST") == 0  ? 0x1101
                     : dStricmp(hint, "GL_NICEST") == 0 ? 0x1102
                                                        : 0x1100;
  // The hint reaches a device only when it compresses textures; this one never does (there is
  // no hint entry point to send it to).
}

ConsoleFunction(setOpenGLAnisotropy, void, 2, 2, "(F32 factor) 0 to the device maximum") {
  F32 factor = dAtof(argv[1]);
  if (factor < 0.0f)
    factor = 0.0f;
  if (factor > kDeviceCaps.maxAnisotropy)
    factor = kDeviceCaps.maxAnisotropy;
  gTextureAnisotropy = factor;
  if (kDeviceCaps.anisotropy)
    wiiglTexParameterf(GL_TEXTURE_2D, 0x84FE, factor * kDeviceCaps.maxAnisotropy);
}

ConsoleFunction(clearTextureHolds, S32, 1, 1, "() frees held textures nothing uses") {
  return S32(TextureDictionary::clearHolds());
}

ConsoleFunction(flushTextureCache, void, 1, 1, "() rebuilds every device texture") {
  TextureManager::flush();
}

#undef TexAssert
