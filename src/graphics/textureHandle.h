// Texture records and counted handles.
//
// A `TextureObject` is one cached texture of the texture manager (textureManager.h): the device
// texture name(s), the cache key (interned name, kind, clamp flag), sizes and, for the kinds that
// keep it, the source bitmap. Records are created and freed only by the manager.
//
// A `TextureHandle` is a counted reference to a record. Constructing from a name or a bitmap, or
// copying, takes a reference; destruction and re-assignment release it. Assignment takes the new
// reference before it releases the old one, so assigning a handle to itself keeps the texture.
// When the last reference goes, a record that is not held is freed; a held record (kind 4) stays
// cached until `clearTextureHolds`. While the manager is inactive releasing does nothing, so
// handles that outlive the manager are harmless.
//
// Main thread only.
#ifndef KALVO_GRAPHICS_TEXTUREHANDLE_H
#define KALVO_GRAPHICS_TEXTUREHANDLE_H

#include "core/stringTable.h"
#include "platform/types.h"

class GBitmap;

// The kind of a texture request, 0 to 11. The kinds have no symbolic names: each number chooses
// how many levels are uploaded, whether a mip chain is built, which mip reduction applies and
// whether the source bitmap is kept (table in textureManager.h).
typedef S32 TextureHandleType;

struct TextureObject {
  TextureObject* next;      // list of all records, newest first
  TextureObject* prev;
  TextureObject* hashNext;  // next record of the same dictionary bucket (named records only)
  U32 glName;               // device texture name; 0 when there is none
  U32 lowDetailGLName;      // device texture of the levels from firstLevel + 4 (kinds 4, 7)
  U32 formatOverride;       // device internal format used instead of the derived one; 0 = none
  StringTableEntry name;    // null for unnamed textures
  GBitmap* bitmap;          // the kept source bitmap (kinds 1, 2 and the kind 3 bitmap path)
  U32 textureWidth, textureHeight;    // the bitmap's size, at least 1
  U32 bitmapWidth, bitmapHeight;      // the same; what handles report
  U32 uploadedWidth, uploadedHeight;  // size of the first uploaded level (after mip reduction)
  TextureHandleType kind;
  bool filterNearest;
  bool clamp;  // part of the cache key
  bool held;   // stays cached at refCount 0
  S32 refCount;
};

class TextureHandle {
public:
  TextureHandle() {}
  // loadTexture(name, kind, clamp, false, formatOverride).
  TextureHandle(const char* name, TextureHandleType kind, bool clamp = false,
                U32 formatOverride = 0);
  // registerTexture(name, bitmap, kind, clamp, 0); the bitmap's ownership passes on.
  TextureHandle(const char* name, GBitmap* bitmap, TextureHandleType kind, bool clamp);
  // registerTexture(name, bitmap, clamp, 0): kind 3, the bitmap becomes the record's.
  TextureHandle(const char* name, const GBitmap* bitmap, bool clamp);
  explicit TextureHandle(TextureObject* object);
  TextureHandle(const TextureHandle& other);
  ~TextureHandle() { unlock(); }
  TextureHandle& operator=(const TextureHandle& other);

  // Load or register as the constructors do; when the result differs from the current object,
  // the handle takes it. True when the handle then has an object.
  bool set(const char* name, TextureHandleType kind, bool clamp = false);
  bool set(const char* name, const GBitmap* bitmap, bool clamp);

  void refresh();
  void refresh(GBitmap* bitmap);
  // Nearest filtering for magnification and minification of the main device texture.
  void setFilterNearest();
  // Changes the clamp flag and the wrap mode of both device textures. The record keeps its
  // dictionary place, so later lookups with the old flag no longer find it.
  void setClamp(bool clamp);

  // 0 for an empty handle; the low-detail texture when small textures are active and it exists.
  U32 getGLName() const;
  U32 getWidth() const { return object ? object->bitmapWidth : 0; }
  U32 getHeight() const { return object ? object->bitmapHeight : 0; }
  GBitmap* getBitmap() const { return object ? object->bitmap : nullptr; }
  const char* getName() const { return object ? object->name : nullptr; }
  bool isValid() const { return object != nullptr; }
  TextureObject* getObject() const { return object; }
  operator TextureObject*() const { return object; }

private:
  void lock();
  void unlock();
  // Takes `other` (locking it) and releases the current object, in that order.
  void take(TextureObject* other);

  TextureObject* object = nullptr;
};

#endif
