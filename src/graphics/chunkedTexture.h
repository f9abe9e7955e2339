// Chunked textures: a picture larger than the device's texture limit shown as a grid of
// 256 x 256 textures (the right and bottom pieces smaller, never padded).
//
// One `ChunkedTextureObject` per picture name, shared through counted `ChunkedTextureHandle`s;
// the last handle removes the record and its pieces. The pieces are unnamed kind 0 textures with
// clamp (one level, linear, bitmap freed after the upload). The picture's bitmap is not kept
// between loads, so a picture costs only its device textures while shown; after a device loss the
// file is read again and cut again (the texture manager calls makeZombie and resurrect).
//
// Main thread only.
#ifndef KALVO_GRAPHICS_CHUNKEDTEXTURE_H
#define KALVO_GRAPHICS_CHUNKEDTEXTURE_H

#include "core/stringTable.h"
#include "graphics/textureHandle.h"
#include "platform/types.h"

class GBitmap;

struct ChunkedTextureObject {
  enum { PieceSize = 256 };
  ChunkedTextureObject* next;  // the manager's list, newest first
  StringTableEntry name;
  U32 columns, rows;           // (width + 255) / 256, (height + 255) / 256
  U32 width, height;           // at least 1
  TextureHandle* pieces;       // columns x rows, row by row; null while the device lost them
  S32 refCount;
  GBitmap* bitmap;             // only while needed; owned
};

// Head of the list of chunked records.
extern ChunkedTextureObject* gChunkedTextureList;

class ChunkedTextureManager {
public:
  // The record of the name (made from the file, with the extension and directory search), or
  // null for a null name or no file.
  static ChunkedTextureObject* loadTexture(const char* name);
  // A record for the bitmap (ownership passes): a record of the same name is reused. The pieces
  // are cut; without keep the bitmap is released afterwards.
  static ChunkedTextureObject* registerTexture(const char* name, GBitmap* bitmap, bool keep);
  // Cuts the record's bitmap into pieces; nothing when it holds none.
  static void refresh(ChunkedTextureObject* object);
  // Unlinks a record and releases its pieces and bitmap.
  static void freeTexture(ChunkedTextureObject* object);
  // Releases every record's pieces.
  static void makeZombie();
  // Reloads (when needed) and cuts every record.
  static void resurrect();
};

class ChunkedTextureHandle {
public:
  ChunkedTextureHandle() {}
  explicit ChunkedTextureHandle(const char* name);
  ChunkedTextureHandle(const ChunkedTextureHandle& other);
  ~ChunkedTextureHandle() { unlock(); }
  ChunkedTextureHandle& operator=(const ChunkedTextureHandle& other);

  U32 getTextureCountWidth() const { return object ? object->columns : 0; }
  U32 getTextureCountHeight() const { return object ? object->rows : 0; }
  U32 getWidth() const { return object ? object->width : 0; }
  U32 getHeight() const { return object ? object->height : 0; }
  // A counted copy of the piece, or an empty handle (empty handle, no pieces, out of range).
  TextureHandle getSubTexture(U32 column, U32 row) const;
  bool isValid() const { return object != nullptr; }
  ChunkedTextureObject* getObject() const { return object; }

  void lock();
  void unlock();

private:
  ChunkedTextureObject* object = nullptr;
};

#endif
