// Chunked textures (chunkedTexture.h).
#include "graphics/chunkedTexture.h"

#include <string.h>

#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/textureManager_local.h"

// Cuts a picture into a grid of small textures and shares the result by name through counted
// handles. A load searches this list for the interned name; on a miss it reads the bitmap and
// registers it, which sizes the grid, cuts the pieces and drops the bitmap unless told to keep it.
// New records start with a count of zero, handles raise it, and the release that brings it back to
// zero frees the record. A device loss drops only the pieces and a later rebuild fills the same
// records, so handles stay valid throughout.
ChunkedTextureObject* gChunkedTextureList = nullptr;

namespace {

void releasePieces(ChunkedTextureObject* object) {
  delete[] object->pieces;
  object->pieces = nullptr;
}

void setGeometry(ChunkedTextureObject* object, const GBitmap* bitmap) {
  object->width = bitmap->getWidth() ? bitmap->getWidth() : 1;
  object->height = bitmap->getHeight() ? bitmap->getHeight() : 1;
  // Rounds up so a partial piece gets its own column: width 600 gives 855 / 256 = 3.
  object->columns = (object->width + ChunkedTextureObject::PieceSize - 1) /
                    ChunkedTextureObject::PieceSize;
  object->rows = (object->height + ChunkedTextureObject::PieceSize - 1) /
                 ChunkedTextureObject::PieceSize;
}

}  // namespace

ChunkedTextureObject* ChunkedTextureManager::loadTexture(const char* name) {
  if (!name)
    return nullptr;
  // Interned names are compared by pointer, so the search must use the table's entry and not the
  // caller's string.
  StringTableEntry interned = StringTable->insert(name);
  for (ChunkedTextureObject* walk = gChunkedTextureList; walk; walk = walk->next)
    if (walk->name == interned)
      return walk;
  GBitmap* bitmap = TextureManager::loadBitmapInstance(name, true);
  if (!bitmap)
    return nullptr;
  return registerTexture(name, bitmap, false);
}

ChunkedTextureObject* ChunkedTextureManager::registerTexture(const char* name, GBitmap* bitmap,
                                                             bool keep) {
  if (!bitmap)
    return nullptr;
  // A null name skips the search below, so unnamed records are never merged.
  StringTableEntry interned = name ? StringTable->insert(name) : nullptr;
  ChunkedTextureObject* object = nullptr;
  for (ChunkedTextureObject* walk = gChunkedTextureList; walk && interned; walk = walk->next)
    if (walk->name == interned) {
      object = walk;
      break;
    }
  // A reused record keeps its address and count, so existing handles show the new picture. The
  // pointer test spares a bitmap that is registered again.
  if (object) {
    // One record per name: a second registration takes the new picture.
    if (object->bitmap != bitmap)
      delete object->bitmap;
  } else {
    // The parentheses zero every field; the count, pieces and bitmap are relied on to start empty.
    object = new ChunkedTextureObject();
    object->name = interned;
    object->next = gChunkedTextureList;
    gChunkedTextureList = object;
  }
  object->bitmap = bitmap;
  // Must precede the cut, which sizes its array from the columns and rows.
  setGeometry(object, bitmap);
  refresh(object);
  if (!keep) {
    delete object->bitmap;
    object->bitmap = nullptr;
  }
  return object;
}

void ChunkedTextureManager::refresh(ChunkedTextureObject* object) {
  // Without a bitmap the existing pieces stay, as nothing could replace them.
  if (!object || !object->bitmap)
    return;
  releasePieces(object);
  const GBitmap* picture = object->bitmap;
  const U32 bpp = picture->getBytesPerPixel();
  if (bpp == 0)
    return;  // a console texture file holds tiles, not rows of pixels to cut
  object->pieces = new TextureHandle[object->columns * object->rows];
  const GBitmap::BitmapFormat format = GBitmap::BitmapFormat(picture->getFormat());
  const U32 kSide = ChunkedTextureObject::PieceSize;
  for (U32 r = 0; r < object->rows; r++) {
    const U32 top = r * ChunkedTextureObject::PieceSize;
    // The last row takes what is left: height 600 at top 512 gives 88. Rounding up the row count
    // keeps top below height, so the unsigned subtraction cannot wrap.
    const U32 ph = object->height - top < kSide ? object->height - top : kSide;
    for (U32 c = 0; c < object->columns; c++) {
      const U32 left = c * ChunkedTextureObject::PieceSize;
      const U32 pw = object->width - left < kSide ? object->width - left : kSide;
      GBitmap* piece = new GBitmap(pw, ph, false, format);
      for (U32 y = 0; y < ph; y++)
        memcpy(piece->getAddress(0, y), picture->getAddress(left, top + y), size_t(pw) * bpp);
      if (format == GBitmap::Palettized)
        texmgr::copyPalette(picture, piece);
      object->pieces[r * object->columns + c] =
          TextureHandle(TextureManager::registerTexture(nullptr, piece, 0, true, 0));
    }
  }
}

// Expects a non-null record that no handle still uses.
void ChunkedTextureManager::freeTexture(ChunkedTextureObject* object) {
  // Walking the links rather than the records lets the head be removed like any other entry.
  for (ChunkedTextureObject** link = &gChunkedTextureList; *link; link = &(*link)->next)
    if (*link == object) {
      *link = object->next;
      break;
    }
  releasePieces(object);
  delete object->bitmap;
  delete object;
}

void ChunkedTextureManager::makeZombie() {
  for (ChunkedTextureObject* walk = gChunkedTextureList; walk; walk = walk->next)
    releasePieces(walk);
}

void ChunkedTextureManager::resurrect() {
  for (ChunkedTextureObject* walk = gChunkedTextureList; walk; walk = walk->next) {
    // Remembers whether the bitmap was fetched here, so one kept by its record is not deleted
    // below.
    const bool loaded = !walk->bitmap;
    if (loaded)
      walk->bitmap = TextureManager::loadBitmapInstance(walk->name, true);
    if (!walk->bitmap)
      continue;  // the picture no longer loads: no pieces
    // The file may have changed size since the last load, so the grid is computed again.
    setGeometry(walk, walk->bitmap);
    refresh(walk);
    if (loaded) {
      delete walk->bitmap;
      walk->bitmap = nullptr;
    }
  }
}

ChunkedTextureHandle::ChunkedTextureHandle(const char* name)
    : object(ChunkedTextureManager::loadTexture(name)) {
  lock();
}

ChunkedTextureHandle::ChunkedTextureHandle(const ChunkedTextureHandle& other)
    : object(other.object) {
  lock();
}

ChunkedTextureHandle& ChunkedTextureHandle::operator=(const ChunkedTextureHandle& other) {
  ChunkedTextureObject* next = other.object;
  // Counted before the old record is released: self-assignment of the sole handle goes 1, 2, 1
  // instead of reaching zero and freeing the record.
  if (next)
    next->refCount++;
  unlock();
  object = next;
  return *this;
}

TextureHandle ChunkedTextureHandle::getSubTexture(U32 column, U32 row) const {
  if (!object || !object->pieces || column >= object->columns || row >= object->rows)
    return TextureHandle();
  return object->pieces[row * object->columns + column];
}

void ChunkedTextureHandle::lock() {
  if (object)
    object->refCount++;
}

void ChunkedTextureHandle::unlock() {
  if (!object)
    return;
  ChunkedTextureObject* obj = object;
  // Cleared first, so a repeated unlock, such as the destructor's, does nothing.
  object = nullptr;
  if (--obj->refCount == 0)
    ChunkedTextureManager::freeTexture(obj);
}
