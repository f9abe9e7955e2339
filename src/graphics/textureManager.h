// The texture manager: the one cache through which image files and in-memory bitmaps become
// device textures (wiigl.h), shared through counted `TextureHandle`s (textureHandle.h).
//
// Cache. Records are keyed by (interned name, kind, clamp flag): the same file asked for with
// another kind or clamp flag is another record with its own device texture. Named records are in
// a hash indexed by the interned name's address (1023 buckets, growing with the records), so a
// hit costs interning the name, one pointer hash and a short walk comparing pointers; every
// record, named or not, is in one list, newest first.
//
// Kinds (TextureHandleType):
//   kind  levels uploaded        mip chain  reduction  bitmap after upload   further rules
//   0     level 0                no         none       freed                 GUI, chunk pieces
//   1     level 0                no         none       kept                  re-read at resurrect
//   2     none by the manager    no         none       kept                  owner uploads it
//   3     from reduced level     yes        general    freed                 (and the kept-bitmap
//                                                                            path, see below)
//   4     from reduced level     yes        general    freed                 held; low detail
//   5     all of the bitmap's    no         none       forgotten, not freed  terrain blend map
//   6     from reduced level     yes        sky        freed
//   7     from reduced level     yes        interior   freed                 low detail
//   8     all                    yes        none       freed                 level 0 halved;
//                                                                            trilinear always
//   9     all                    yes        none       freed                 level 0 inverted and
//                                                                            halved; trilinear
//   10    all                    yes        none       freed
//   11    from reduced level     yes (borders cleared) general  freed
// Chains are built only for bitmaps that are not palettized. Reductions are 0 to 5 levels,
// limited to the bitmap's levels - 1. The low-detail texture holds the levels from the first
// uploaded + 4 and is what handles return while small textures are active.
//
// File search. A name is tried with the extensions "", ".tpl", ".jpg", ".png", ".gif", ".bmp"
// (or the paletted order when paletted textures are forced), each through the resource manager;
// a ".jpg" RGB picture takes its alpha from a same-sized one-byte "NAME.alpha.jpg" companion. A
// name that nothing matches is tried one directory up (a/b/c/x, then a/b/x, then a/x; at least
// two '/' are needed), each level checking the cache first; "Could not locate texture: %s" is
// logged once, for the name asked for. Names that do not fit the 512-byte search buffer are
// refused with a warning, never cut into another file's name.
//
// Device loss. `makeZombie` posts event 0 to the listeners, releases the chunked textures'
// pieces and deletes every device texture (except kind 2's) in one call, keeping records, names,
// kept bitmaps and counts; `resurrect` rebuilds them (kept bitmaps, else the files; kind 1 from
// its file) and the chunked pieces, then posts event 1. Unnamed records are rebuilt from their
// kept bitmap; an unnamed record without one gets a device texture without an image (white).
//
// Rendering switch. With `gDGLRender` false (outside a resurrect) registration still makes the
// record and applies the kind's bitmap rules, but no device texture is made, refreshed or deleted.
//
// Everything is static; main thread only; no locks.
#ifndef KALVO_GRAPHICS_TEXTUREMANAGER_H
#define KALVO_GRAPHICS_TEXTUREMANAGER_H

#include "graphics/textureHandle.h"
#include "platform/types.h"

class GBitmap;

// The game's rendering switch: device textures are made, refreshed and deleted only while it is
// true or a resurrect runs. True at start.
extern bool gDGLRender;

// Texture event codes.
enum : U32 {
  TextureEventZombify = 0,    // posted before the device textures are deleted
  TextureEventResurrect = 1,  // posted after they have been rebuilt
};
typedef void (*TextureEventCallback)(U32 eventCode, void* userData);

class TextureManager {
public:
  enum { NameBufferSize = 512 };

  static bool smTextureManagerActive;
  static bool smIsZombie;
  static bool smUseSmallTextures;

  // Creates the dictionary and registers the preference variables; a second create is fatal.
  static void create();
  // Deletes every device texture (records stay); fatal when the manager is not active.
  static void preDestroy();
  // Frees every record and the dictionary; fatal when the manager is not active.
  static void destroy();

  // The cached record for (name, kind, clamp), or the file search; null when nothing matches.
  // checkOnly: only the cache and the plain search of this name, without the parent-directory
  // search and without a message.
  static TextureObject* loadTexture(const char* name, TextureHandleType kind, bool clamp,
                                    bool checkOnly = false, U32 formatOverride = 0);
  // Registers a caller's bitmap (ownership passes) under a kind and uploads it. A record of the
  // same key is reused. Null only for a null bitmap.
  static TextureObject* registerTexture(const char* name, GBitmap* bitmap, TextureHandleType kind,
                                        bool clamp, U32 formatOverride = 0);
  // Kind 3 from a bitmap that is neither copied nor chained: every level it has is uploaded, and
  // the bitmap becomes the record's (re-uploaded from it at a resurrect).
  static TextureObject* registerTexture(const char* name, const GBitmap* bitmap, bool clamp,
                                        U32 formatOverride = 0);
  // The file search without the cache; the caller owns the result. With recurse, parent
  // directories are searched too.
  static GBitmap* loadBitmapInstance(const char* name, bool recurse);
  // Creates and fills the record's device texture(s) from levels firstLevel and up of bitmap.
  // False (and nothing made) while rendering is off outside a resurrect.
  static bool createGLName(GBitmap* bitmap, bool clamp, U32 firstLevel, TextureHandleType kind,
                           TextureObject* object);
  // Re-uploads the kept bitmap, or another bitmap of the same size and format, into the record's
  // device texture (no mip reduction; filters and wrap untouched).
  static void refresh(TextureObject* object);
  static void refresh(TextureObject* object, GBitmap* bitmap);
  // Deletes the device textures, frees the kept bitmap, unlinks and frees the record.
  static void freeTexture(TextureObject* object);

  static void makeZombie();
  static void resurrect();
  // makeZombie then resurrect.
  static void flush();

  // True when the text from the last '.' equals (ignoring case) ".tpl", ".jpg", ".png", ".gif"
  // or ".bmp".
  static bool isValidTextureExtension(const char* name);

  // Listeners of texture events, called in registration order. Keys are 0, 1, 2 ...
  static U32 registerEventCallback(TextureEventCallback callback, void* userData);
  static void unregisterEventCallback(U32 key);
  static void postTextureEvent(U32 eventCode);

  static void setSmallTexturesActive(bool active) { smUseSmallTextures = active; }
  static bool areSmallTexturesActive() { return smUseSmallTextures; }

  // Mip reduction levels (0 to 5) of kinds 3, 4, 11 (general), 6 (sky) and 7 (interior), as the
  // console functions set them.
  static void setMipReduction(S32 level);
  static void setSkyMipReduction(S32 level);
  static void setInteriorMipReduction(S32 level);
  static S32 getMipReduction();
  static S32 getSkyMipReduction();
  static S32 getInteriorMipReduction();
  // The last compression hint (0x1100 GL_DONT_CARE, 0x1101 GL_FASTEST, 0x1102 GL_NICEST).
  static U32 getCompressionHint();

  // The bitmap itself when both sides are powers of two, else a new one-level copy padded to
  // powers of two (rows repeat their last pixel, rows below repeat the last row) with a copy of
  // the palette. The caller owns a new result.
  static GBitmap* createPaddedBitmap(GBitmap* bitmap);
  // A new bitmap of half the size (at least 1) whose levels are the source's levels 1 and up;
  // null for a bitmap of one level or a WiiTexture. The caller owns it.
  static GBitmap* createMipBitmap(const GBitmap* bitmap);
};

class TextureDictionary {
public:
  // Growth rule: 1023 buckets at start; when the named records outnumber the buckets the table
  // re-buckets into 4n - 1 (1023, 4091, 16363 ...), so a walk stays about one record long however
  // many textures a level loads. Buckets keep newest-first order.
  enum { InitialBuckets = 1023 };

  static TextureObject* smTOList;  // head of the list of all records
  static TextureObject** smTable;  // smTableSize buckets while the manager is active
  static U32 smTableSize;
  static U32 smNamedCount;         // records in the table

  // The record of an interned name with this kind and clamp flag, or null.
  static TextureObject* find(StringTableEntry name, TextureHandleType kind, bool clamp);
  // To the head of the list and, when named, of its bucket.
  static void insert(TextureObject* object);
  // From the list and the bucket.
  static void remove(TextureObject* object);
  // Frees every held record without references and drops the hold of the others; the number
  // freed.
  static U32 clearHolds();
  // "Pelzor Texture Dump" and one line per record, through Con::printf.
  static void dumpToConsole();

private:
  static void resize(U32 newSize);
};

// TextureDictionary::dumpToConsole.
void textureManagerDump();

#endif
