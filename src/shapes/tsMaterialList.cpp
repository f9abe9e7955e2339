// The shape material list (tsMaterialList.h).
#include "shapes/tsMaterialList.h"

#include <string.h>

#include "core/stream.h"
#include "graphics/wiigl.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"

namespace {

// The part after the last '/' or '\' (the base list's rule for names it reads).
const char* lastComponent(const char* name) {
  const char* slash = strrchr(name, '/');
  const char* back = strrchr(name, '\\');
  // With both separators in a name the later one wins, so "a/b\c.png" gives "c.png"; a name that
  // ends in a separator gives an empty string.
  if (back && (!slash || back > slash))
    slash = back;
  return slash ? slash + 1 : name;
}

// Only the text from the last dot on is compared: "fire.ifl.png" does not match, and neither does
// a name without a dot.
bool hasIflExtension(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot && dStricmp(dot, ".ifl") == 0;
}

// The vector's size says how many elements to read, so allocate() must have run first. The first
// failed read ends the loop and leaves the later entries unset.
template <class T> bool readArray(Stream& s, Vector<T>& out) {
  for (U32 i = 0; i < out.size(); i++)
    if (!s.read(&out[i]))
      return false;
  return true;
}

// Stores no count, because read() takes it from the number of names. Failures are not looked at
// here; write() asks the stream for its status at the end.
template <class T> void writeArray(Stream& s, const Vector<T>& in) {
  for (U32 i = 0; i < in.size(); i++)
    s.write(in[i]);
}

}  // namespace

TSMaterialList::TSMaterialList() {}

TSMaterialList::TSMaterialList(U32 count, const char** names, const U32* flags,
                               const U32* reflectanceMaps, const U32* bumpMaps,
                               const U32* detailMaps, const F32* detailScales,
                               const F32* reflectionAmounts)
    : MaterialList(count, names) {
  setArrays(count, flags, reflectanceMaps, bumpMaps, detailMaps, nullptr, detailScales,
            reflectionAmounts);
}

TSMaterialList::TSMaterialList(U32 count, const char** names, const U32* flags,
                               const U32* reflectanceMaps, const U32* bumpMaps,
                               const U32* detailMaps, const U32* lightMaps,
                               const F32* detailScales, const F32* reflectionAmounts)
    : MaterialList(count, names) {
  setArrays(count, flags, reflectanceMaps, bumpMaps, detailMaps, lightMaps, detailScales,
            reflectionAmounts);
}

TSMaterialList::TSMaterialList(const TSMaterialList* other) : MaterialList(other) {
  // The flags must be in place before the loop below, which picks the placeholders by them.
  flagList = other->flagList;
  reflectanceMapList = other->reflectanceMapList;
  bumpMapList = other->bumpMapList;
  detailMapList = other->detailMapList;
  lightMapList = other->lightMapList;
  detailScaleList = other->detailScaleList;
  reflectionAmountList = other->reflectionAmountList;
  // A placeholder slot of the original may point at a frame's name (remap); the copy's own copy
  // of that name is not the placeholder's, which free() would leave behind.
  for (U32 i = 0; i < size(); i++)
    if ((flagList[i] & MaterialIflPlaceholder) && mMaterialNames[i]) {
      delete[] mMaterialNames[i];
      mMaterialNames[i] = nullptr;
    }
}

// free() is called here because names shared by remap() must be separated before the base class is
// destroyed, and a virtual call made from the base destructor would not reach this override.
TSMaterialList::~TSMaterialList() { free(); }

// Each array except lightMaps must hold count entries. A null lightMaps gives every material -1,
// which is what the constructor without that parameter relies on.
void TSMaterialList::setArrays(U32 count, const U32* flags, const U32* reflectanceMaps,
                               const U32* bumpMaps, const U32* detailMaps, const U32* lightMaps,
                               const F32* detailScales, const F32* reflectionAmounts) {
  allocate(count);
  for (U32 i = 0; i < count; i++) {
    flagList[i] = flags[i];
    reflectanceMapList[i] = reflectanceMaps[i];
    bumpMapList[i] = bumpMaps[i];
    detailMapList[i] = detailMaps[i];
    lightMapList[i] = lightMaps ? lightMaps[i] : U32(-1);
    detailScaleList[i] = detailScales[i];
    reflectionAmountList[i] = reflectionAmounts[i];
  }
}

void TSMaterialList::allocate(U32 n) {
  flagList.setSize(n);
  reflectanceMapList.setSize(n);
  bumpMapList.setSize(n);
  detailMapList.setSize(n);
  lightMapList.setSize(n);
  detailScaleList.setSize(n);
  reflectionAmountList.setSize(n);
}

// Names count as shared when the pointers are equal, not the text. With names {A, B, A} and slot 0
// a placeholder, slot 0 becomes null and slot 2 keeps A for the base class. The loop is bounded by
// both sizes because a read() that fails among the names leaves names without flags.
void TSMaterialList::free() {
  // A placeholder's name entry, after a remap, is another material's name: it is not freed
  // twice. (A placeholder's own name, read and not yet dropped, is freed as any other.)
  for (U32 i = 0; i < flagList.size() && i < mMaterialNames.size(); i++) {
    if (!(flagList[i] & MaterialIflPlaceholder) || !mMaterialNames[i])
      continue;
    for (U32 j = 0; j < mMaterialNames.size(); j++)
      if (j != i && mMaterialNames[j] == mMaterialNames[i]) {
        mMaterialNames[i] = nullptr;
        break;
      }
  }
  // The flags may go only now, since the loop above needed them to find the placeholders.
  flagList.clear();
  reflectanceMapList.clear();
  bumpMapList.clear();
  detailMapList.clear();
  lightMapList.clear();
  detailScaleList.clear();
  reflectionAmountList.clear();
  MaterialList::free();
}

// A reflectanceMap of -1 is replaced by the new material's own index, so here it cannot mean
// "none": the third material pushed with the defaults gets 2, and reflectionInAlpha(2) is true.
// Each array gets one entry, which keeps it level with the names.
void TSMaterialList::push_back(const char* name, U32 flags, U32 reflectanceMap, U32 bumpMap,
                               U32 detailMap, F32 detailScale, F32 reflectionAmount,
                               U32 lightMap) {
  const U32 index = MaterialList::push_back(name);
  flagList.push_back(flags);
  reflectanceMapList.push_back(reflectanceMap == U32(-1) ? index : reflectanceMap);
  bumpMapList.push_back(bumpMap);
  detailMapList.push_back(detailMap);
  lightMapList.push_back(lightMap);
  detailScaleList.push_back(detailScale);
  reflectionAmountList.push_back(reflectionAmount);
}

void TSMaterialList::remap(U32 index, U32 from) {
  if (index >= size() || from >= size())
    return;
  getMaterial(index) = getMaterial(from);
  // The slot's own name (a placeholder's is already gone after reading) is freed; a name it
  // took from another material by an earlier remap is that material's.
  char* old = mMaterialNames[index];
  bool shared = false;
  for (U32 j = 0; j < size() && old && !shared; j++)
    shared = j != index && mMaterialNames[j] == old;
  // The last test covers a slot remapped to itself: the loop skips that slot, so deleting on the
  // other two tests alone could leave it pointing at a freed name.
  if (old && !shared && old != mMaterialNames[from])
    delete[] old;
  mMaterialNames[index] = mMaterialNames[from];
}

// One material without the no-environment flag is enough; an empty list gives false.
bool TSMaterialList::hasEnvironmentMaps() const {
  for (U32 i = 0; i < flagList.size(); i++)
    if (!(flagList[i] & MaterialNoEnvironmentMap))
      return true;
  return false;
}

// After a false return the names and arrays may be partly filled; the free() of the next read or
// of the destructor clears them.
bool TSMaterialList::read(Stream& stream) {
  free();
  const S32 version = TSShape::smReadVersion;
  U8 format = 0;
  if (!stream.read(&format))
    return false;
  if (format != BinaryVersion) {
    // The byte already taken is handed on, as the stream is now past it.
    if (!readText(stream, format))
      return false;
  } else {
    U32 count = 0;
    if (!stream.read(&count))
      return false;
    // Every name takes at least its length byte: a larger count cannot be in the stream.
    if (count > stream.getStreamSize() - stream.getPosition())
      return false;
    for (U32 i = 0; i < count; i++) {
      // A length byte is at most 255, so the name and its terminator fit in 256 characters. Length
      // 0 skips the read and gives an empty name.
      U8 length = 0;
      char name[256];
      if (!stream.read(&length) || (length && !stream.readFully(length, name)))
        return false;
      name[length] = 0;
      append(lastComponent(name), TextureHandle());
    }
  }
  const U32 n = size();
  allocate(n);
  bool ok = true;
  // The arrays come in the order write() uses, and older versions lack some of them. Version 12,
  // for example, reads the flags, three map arrays and the detail scales, then fills the light
  // maps with -1 and the reflection amounts with 1.0.
  if (version >= 2)
    ok = ok && readArray(stream, flagList);
  else
    for (U32 i = 0; i < n; i++)
      flagList[i] = MaterialWrapS | MaterialWrapT;
  if (version >= 5) {
    ok = ok && readArray(stream, reflectanceMapList) && readArray(stream, bumpMapList) &&
         readArray(stream, detailMapList);
  } else {
    for (U32 i = 0; i < n; i++) {
      reflectanceMapList[i] = i;
      bumpMapList[i] = U32(-1);
      detailMapList[i] = U32(-1);
    }
  }
  if (version >= 25)
    ok = ok && readArray(stream, lightMapList);
  else
    for (U32 i = 0; i < n; i++)
      lightMapList[i] = U32(-1);
  if (version >= 12)
    ok = ok && readArray(stream, detailScaleList);
  else
    for (U32 i = 0; i < n; i++)
      detailScaleList[i] = 1.0f;
  if (version >= 21)
    ok = ok && readArray(stream, reflectionAmountList);
  else
    for (U32 i = 0; i < n; i++)
      reflectionAmountList[i] = 1.0f;
  if (!ok)
    return false;

  for (U32 i = 0; i < n; i++) {
    // A map names another material of this list, or nothing.
    const U32 maps[4] = {reflectanceMapList[i], bumpMapList[i], detailMapList[i],
                         lightMapList[i]};
    for (U32 m : maps)
      if (m != U32(-1) && m >= n)
        return false;
    // This keeps hasEnvironmentMaps() from counting translucent materials of versions before 16.
    if (version < 16 && (flagList[i] & MaterialTranslucent))
      flagList[i] |= MaterialNoEnvironmentMap;
    // Before version 6 an .ifl name is dropped even without the placeholder flag. The null entry
    // is one that remap() can fill with another material's name.
    const bool placeholder = (flagList[i] & MaterialIflPlaceholder) != 0;
    if (mMaterialNames[i] &&
        (placeholder || (version < 6 && hasIflExtension(mMaterialNames[i])))) {
      delete[] mMaterialNames[i];
      mMaterialNames[i] = nullptr;
    }
  }
  return stream.getStatus() == Stream::Ok;
}

bool TSMaterialList::write(Stream& stream) const {
  if (!MaterialList::write(stream))
    return false;
  writeArray(stream, flagList);
  writeArray(stream, reflectanceMapList);
  writeArray(stream, bumpMapList);
  writeArray(stream, detailMapList);
  writeArray(stream, lightMapList);
  writeArray(stream, detailScaleList);
  writeArray(stream, reflectionAmountList);
  return stream.getStatus() == Stream::Ok;
}

void TSMaterialList::load(U32 index, const char* path) {
  if (index >= size())
    return;
  flagList[index] |= MaterialSingleMipLevel;
  setTextureType(0);
  MaterialList::load(index, path);
  const U32 flags = flagList[index];
  // Placeholders and frames are left out and keep their translucent flag.
  if ((flags & MaterialTranslucent) && !(flags & (MaterialIflPlaceholder | MaterialIflFrame))) {
    // The parameter query below asks about the bound texture, so this one must be bound first.
    wiiglBindTexture(GL_TEXTURE_2D, getMaterial(index).getGLName());
    // Starts at 1 so that a query that writes nothing leaves the material blended.
    GLint partialAlpha = 1;
    wiiglGetTexParameteriv(GL_TEXTURE_2D, TextureHasPartialAlpha, &partialAlpha);
    // Flags of 0x84 (translucent, single mip level) become 0x280 (alpha test, single mip level).
    if (partialAlpha == 0)
      flagList[index] = (flags & ~MaterialTranslucent) | MaterialAlphaTest;
  }
}
