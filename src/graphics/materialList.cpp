// Material lists (materialList.h).
#include "graphics/materialList.h"

#include <string.h>

#include <new>

#include "core/stream.h"
#include "graphics/textureManager.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {

// Returns a new[] copy that free() later releases with delete[]; a null name stays null.
char* copyName(const char* name) {
  if (!name)
    return nullptr;
  const size_t n = strlen(name) + 1;
  char* copy = new char[n];
  memcpy(copy, name, n);
  return copy;
}

// The part after the last '/' or '\'.
const char* lastComponent(const char* name) {
  const char* slash = strrchr(name, '/');
  const char* back = strrchr(name, '\\');
  // The later of the two separators wins, so "a/b\c" gives "c"; a name that ends in a separator
  // gives an empty string.
  if (back && (!slash || back > slash))
    slash = back;
  return slash ? slash + 1 : name;
}

}  // namespace

MaterialList::MaterialList() {}

// Goes through append so that both lists hold their own name strings and can be destroyed in
// either order.
MaterialList::MaterialList(const MaterialList* other) {
  mClampToEdge = other->mClampToEdge;
  mTextureType = other->mTextureType;
  for (U32 i = 0; i < other->size(); i++)
    append(other->mMaterialNames[i], other->mMaterials[i]);
}

MaterialList::MaterialList(U32 count, const char** names) { set(count, names); }

// During destruction the virtual call resolves to this class's free(), so a subclass that
// overrides it must release its own data in its own destructor.
MaterialList::~MaterialList() { free(); }

// The old names are deleted before the new ones are copied, so names must not point at strings of
// this list.
void MaterialList::set(U32 count, const char** names) {
  free();
  for (U32 i = 0; i < count; i++)
    append(names[i], TextureHandle());
}

// Grows both vectors together, which is what lets one index serve for a name and its texture.
U32 MaterialList::append(const char* name, const TextureHandle& texture) {
  mMaterialNames.push_back(copyName(name));
  mMaterials.increment();
  // The new slot holds no constructed handle yet, so the copy is built in place; an assignment
  // would treat its contents as an existing handle.
  new (&mMaterials.last()) TextureHandle(texture);
  return mMaterials.size() - 1;
}

void MaterialList::load(U32 index, const char* path) {
  if (index >= size())
    return;
  TextureHandle& texture = mMaterials[index];
  if (texture.getBitmap())
    return;
  const char* name = mMaterialNames[index];
  if (!name || !name[0])
    return;
  char fileName[MaxFileName + 1];
  const int n = path ? dSprintf(fileName, sizeof(fileName), "%s/%s", path, name)
                     : dSprintf(fileName, sizeof(fileName), "%s", name);
  // The buffer has room for 511 characters and the terminator, so n = 511 passes and 512 is
  // refused.
  if (n < 0 || n > MaxFileName) {
    // Cut, it would name another file.
    Con::warnf("MaterialList: file name too long (%d characters) for material %.64s", n, name);
    return;
  }
  TextureObject* found =
      TextureManager::loadTexture(fileName, mTextureType, mClampToEdge, false, 0);
  // A failed load gives null here, which replaces a record that had lost its bitmap with an empty
  // handle.
  if (found != texture.getObject())
    texture = TextureHandle(found);
}

// The first loop tries every material even when one fails, and the second judges the result;
// materials without a name don't count as failures.
bool MaterialList::load(const char* path) {
  for (U32 i = 0; i < size(); i++)
    load(i, path);  // through the virtual: a subclass's version runs
  for (U32 i = 0; i < size(); i++)
    if (mMaterialNames[i] && mMaterialNames[i][0] && !mMaterials[i].isValid())
      return false;
  return true;
}

void MaterialList::unload() {
  // The slots stay constructed and keep their count, so a later load can fill them again.
  for (U32 i = 0; i < mMaterials.size(); i++)
    mMaterials[i] = TextureHandle();
}

// Destroys the handles by hand, matching the placement new in append, before the vectors are
// cleared. A second call finds both empty and does nothing.
void MaterialList::free() {
  for (U32 i = 0; i < mMaterialNames.size(); i++)
    delete[] mMaterialNames[i];
  for (U32 i = 0; i < mMaterials.size(); i++)
    mMaterials[i].~TextureHandle();
  mMaterialNames.clear();
  mMaterials.clear();
}

U32 MaterialList::push_back(const TextureHandle& texture, const char* name) {
  return append(name, texture);
}

U32 MaterialList::push_back(const char* name) { return append(name, TextureHandle()); }

// The kind and clamp given here apply to this texture only; the list's own settings don't change.
U32 MaterialList::push_back(const char* name, GBitmap* bitmap, TextureHandleType kind,
                            bool clamp) {
  return append(name, TextureHandle(TextureManager::registerTexture(name, bitmap, kind, clamp, 0)));
}

bool MaterialList::read(Stream& stream) {
  free();
  U8 version = 0;
  const bool gotByte = stream.read(&version);
  // The byte already taken can't be read again, so it is handed on as the first character of the
  // text form. If no byte could be read, the count below is tried instead.
  if (gotByte && version != BinaryVersion)
    return readText(stream, version);
  U32 count = 0;
  if (!stream.read(&count))
    return false;
  // Each name takes at least its length byte, so the loop ends with the stream's bytes.
  for (U32 i = 0; i < count; i++) {
    // Room for the longest stream string, 255 bytes, and its terminator.
    char name[256];
    stream.readString(name);
    // An empty name fails the read; the names appended before it stay in the list.
    if (!name[0])
      return false;
    append(lastComponent(name), TextureHandle());
  }
  return stream.getStatus() == Stream::Ok;
}

bool MaterialList::write(Stream& stream) const {
  stream.write(U8(BinaryVersion));
  stream.write(U32(size()));
  for (U32 i = 0; i < size(); i++)
    stream.writeString(mMaterialNames[i], 255);
  return stream.getStatus() == Stream::Ok;
}

// A stream with no first byte is passed on as byte 0, which readText takes as an empty list.
bool MaterialList::readText(Stream& stream) {
  U8 first = 0;
  if (!stream.read(&first))
    first = 0;
  return readText(stream, first);
}

// Collects bytes into line and appends a name at each LF. For "a\r\nb" the CR is dropped, the LF
// appends "a", and the failed read after "b" appends "b" and ends the loop.
bool MaterialList::readText(Stream& stream, U8 firstByte) {
  free();
  if (firstByte == 0)
    return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
  char line[MaxLineLength + 1];
  U32 length = 0;
  bool atEnd = false;
  U8 c = firstByte;
  for (;;) {
    if (c == '\n' || atEnd) {
      // CR bytes are not counted, so a line with only a CR is empty too.
      if (length == 0)
        break;  // the first empty line (or the end) ends the list
      line[length] = 0;
      append(lastComponent(line), TextureHandle());
      length = 0;
      if (atEnd)
        break;
    } else if (c != '\r' && length < MaxLineLength) {
      line[length++] = char(c);
    }
    // After a failed read c may still hold the last byte; the atEnd test at the top of the loop
    // keeps it from being stored twice.
    if (!stream.read(&c))
      atEnd = true;
  }
  // EOS counts as success because the text may end without a closing empty line.
  return stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
}

bool MaterialList::writeText(Stream& stream) const {
  for (U32 i = 0; i < size(); i++) {
    const char* name = mMaterialNames[i] ? mMaterialNames[i] : "";
    stream.write(U32(strlen(name)), name);
    stream.write(2, "\r\n");
  }
  // The closing empty line stops readText here, so other data can follow the list in the same
  // stream.
  stream.write(2, "\r\n");
  return stream.getStatus() == Stream::Ok;
}

// The caller receives ownership of the new list; when readText fails, the partly filled list is
// deleted here.
ResourceInstance* constructMaterialList(Stream& stream) {
  MaterialList* list = new MaterialList;
  if (list->readText(stream))
    return list;
  delete list;
  return nullptr;
}

void registerMaterialListResourceConstructor() {
  if (ResourceManager)
    ResourceManager->registerExtension(".dml", constructMaterialList);
}
