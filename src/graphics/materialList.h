// Material lists: the ordered material names of a shape, an interior or the sky, each with one
// texture loaded through the texture manager from a base directory, with a kind and clamp flag
// chosen by the list's owner.
//
// Forms (either one is told apart by its first byte, 1 for binary):
//   binary  u8 version 1, u32 count (little-endian), then count stream strings (u8 length and
//           at most 255 bytes), in list order;
//   text    (".dml") one name per line, LF-terminated, CR bytes ignored when read and written as
//           CR LF; the list ends at the first empty line or the end of the stream. A line holds
//           at most 1023 bytes: the rest of a longer line is skipped.
// Names read in either form keep only their last path component ('/' or '\').
//
// Main thread only.
#ifndef KALVO_GRAPHICS_MATERIALLIST_H
#define KALVO_GRAPHICS_MATERIALLIST_H

#include "core/resManager.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "platform/types.h"

class GBitmap;
class Stream;

class MaterialList : public ResourceInstance {
public:
  enum { BinaryVersion = 1, MaxLineLength = 1023, MaxFileName = 511 };

  MaterialList();
  // A copy: kind, clamp, copies of the names, counted copies of the textures.
  explicit MaterialList(const MaterialList* other);
  // count copies of names, with empty textures.
  MaterialList(U32 count, const char** names);
  ~MaterialList() override;
  MaterialList(const MaterialList&) = delete;
  MaterialList& operator=(const MaterialList&) = delete;

  // free, then count copies of names (kind and clamp stay).
  void set(U32 count, const char** names);

  // Loads material index's texture as "path/name" (or the name alone without a path): nothing
  // for an index out of range, a record that keeps its bitmap, or a null or empty name.
  virtual void load(U32 index, const char* path);
  // load(i, path) for every material; false when a material with a name has no texture after.
  bool load(const char* path);
  // Releases every texture; the names stay.
  void unload();
  // Deletes every name and texture.
  virtual void free();

  U32 push_back(const TextureHandle& texture, const char* name);
  U32 push_back(const char* name);
  // Registers the bitmap (ownership passes) under the name with the kind and clamp.
  U32 push_back(const char* name, GBitmap* bitmap, TextureHandleType kind, bool clamp = false);

  U32 size() const { return mMaterialNames.size(); }
  const char* getMaterialName(U32 index) const {
    return index < size() ? mMaterialNames[index] : nullptr;
  }
  TextureHandle& getMaterial(U32 index) { return mMaterials[index]; }
  void setTextureType(TextureHandleType kind) { mTextureType = kind; }
  TextureHandleType getTextureType() const { return mTextureType; }
  void setClamp(bool clamp) { mClampToEdge = clamp; }
  bool getClamp() const { return mClampToEdge; }

  // Either form.
  bool read(Stream& stream);
  // The binary form; true when the stream's status is Ok.
  bool write(Stream& stream) const;
  // The text form; the second form continues with a first byte already read.
  bool readText(Stream& stream);
  bool readText(Stream& stream, U8 firstByte);
  // Each name as a CR LF line, then an empty line; true when the stream's status is Ok.
  bool writeText(Stream& stream) const;

protected:
  // Appends a copy of name (may be null) and a copy of texture.
  U32 append(const char* name, const TextureHandle& texture);

  Vector<char*> mMaterialNames;
  Vector<TextureHandle> mMaterials;  // constructed and destroyed by this class
  bool mClampToEdge = false;
  TextureHandleType mTextureType = 0;
};

// The resource loader of ".dml": a list filled by readText, or null when that fails.
ResourceInstance* constructMaterialList(Stream& stream);
// Registers constructMaterialList for ".dml" (the resource manager must exist).
void registerMaterialListResourceConstructor();

#endif
