// TerrainFile: the terrain resource (".ter"), one square height field shared by every block that
// names the file.
//
// Grid conventions (every terrain file uses them): 256 x 256 points and 256 x 256 squares; point
// (x, y) and square (x, y) share the index x + 256 * y; square (x, y) has the corners (x, y),
// (x + 1, y), (x, y + 1), (x + 1, y + 1); every coordinate wraps modulo 256 before it is used as
// an index. A height sample is a U16; the height in units is sample / 32. The world size of a
// square belongs to the block, not to the file.
//
// Derived tables, rebuilt by buildGridMap from the heights, the material flags and the alpha maps:
//   - the grid map: nine levels of GridSquare; level L has (256 >> L)^2 squares of side 2^L grid
//     squares; all levels lie in one array, level 8 first (1, 4, ..., 65,536: 87,381 records);
//   - the chunk table: one GridChunk per 4 x 4 squares, index cx + 64 * cy.
//
// File layout (little-endian, no padding):
//   0        U8 version 1..3 (written: 3)
//   1        65,536 U16 heights, point index order
//   131,073  65,536 square bytes: bits 0-2 base material slot, bit 7 the Stored flag
//   196,609  eight names, a length byte and that many characters each (0 = unused slot)
//   then     versions 2 and 3: a 65,536-byte alpha map per non-empty name, in name order
//   then     version 3: texture script, heightfield script: U32 length n, n characters each
// The reader packs the non-empty names to the front of the slots; a version-1 file carries no
// alpha maps (each square's slot gets 255 at its point, the map made for slots in use only).
//
// Main thread only.
#ifndef KALVO_TERRAIN_TERRAINFILE_H
#define KALVO_TERRAIN_TERRAINFILE_H

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Stream;

namespace Terrain {
enum : U32 {
  BlockShift = 8,
  BlockSize = 256,
  BlockMask = 255,
  BlockSquares = 65536,
  MaterialGroups = 8,
  ChunkSquareWidth = 4,
  ChunkShift = 2,
  ChunkDown = 64,  // chunks per side
  GridLevels = 9,  // levels 0..8
  GridSquareCount = 87381,
  // File offsets.
  HeightsOffset = 1,
  SquaresOffset = 131073,
  NamesOffset = 196609,
  FileVersion = 3,
};
// The index of point or square (x, y), both wrapped to the field.
inline U32 wrapIndex(S32 x, S32 y) { return U32(x & BlockMask) + (U32(y & BlockMask) << BlockShift); }
}  // namespace Terrain

// Flags and index of one square (two bytes: flags, then index).
struct SquareMaterial {
  enum : U8 {
    Empty = 0x08,   // a hole; set only from the block's empty-square list
    Stored = 0x80,  // the stored flag of the file's square byte, written back unchanged
  };
  U8 flags;
  U8 index;  // zero after loading; reported by collision as the square's material
};

struct GridSquare {
  enum : U16 {
    Split = 0x001,     // diagonal (x, y)-(x + s, y + s); clear: (x, y + s)-(x + s, y)
    Empty = 0x002,     // every grid square under it is a hole
    HasEmpty = 0x004,  // at least one is
    MaterialShift = 3, // 0x008 << m: material m present (levels 0 and 1 only)
    MaterialMask = 0x7F8,
  };
  U16 minHeight;
  U16 maxHeight;
  U16 flags;
};

struct GridChunk {
  U16 deviance[3];  // in samples, cumulative: deviance[0] <= deviance[1] <= deviance[2]
  U16 emptyFlags;   // bit 4 * dy + dx: square (4cx + dx, 4cy + dy) is a hole
};

class TerrainFile : public ResourceInstance {
public:
  TerrainFile();
  ~TerrainFile() override;
  TerrainFile(const TerrainFile&) = delete;
  TerrainFile& operator=(const TerrainFile&) = delete;

  U16 mHeightMap[Terrain::BlockSquares];
  U8 mBaseMaterialMap[Terrain::BlockSquares];
  SquareMaterial mMaterialMap[Terrain::BlockSquares];
  StringTableEntry mMaterialFileName[Terrain::MaterialGroups];  // null or "" = unused slot
  U8* mMaterialAlphaMap[Terrain::MaterialGroups];               // owned, 65,536 bytes or null
  char* mTextureScript = nullptr;                               // owned
  char* mHeightfieldScript = nullptr;                           // owned
  GridSquare mGridMapBase[Terrain::GridSquareCount];
  GridSquare* mGridMap[Terrain::GridLevels];
  GridChunk mChunkMap[Terrain::ChunkDown * Terrain::ChunkDown];
  // Read only by the display-list renderer; the reader leaves it empty.
  Vector<U32> mChunkDisplayRecords;

  // Writes the instance as a version-3 file; true when the stream's status is Ok after the last
  // write. A named slot whose alpha map is missing or entirely zero is cleared in the instance
  // first (the slot becomes null) and written as an empty name.
  bool write(Stream& stream);
  // write() through the resource manager's openFileForWrite; false when that fails (always on
  // this console: the disc is read-only).
  bool save(const char* fileName);

  void buildGridMap();
  void buildChunkDeviance(S32 cx, S32 cy);
  // Raises *deviance to |floor((h(A) + h(B)) / 2) - h(M)| when larger (samples, wrapped points).
  void heightDevLine(U32 x1, U32 y1, U32 x2, U32 y2, U32 xm, U32 ym, U32* deviance) const;
  // |plane height at (k, l) - h|, truncated, 65,535 at most; k, l in grid units, h in samples.
  static U32 calcDev(const PlaneF& plane, const Point3F& point);

  U16 getHeight(U32 x, U32 y) const {
    return mHeightMap[(x & Terrain::BlockMask) + ((y & Terrain::BlockMask) << Terrain::BlockShift)];
  }
  SquareMaterial* getMaterial(U32 x, U32 y) {
    return &mMaterialMap[(x & Terrain::BlockMask) + ((y & Terrain::BlockMask) << Terrain::BlockShift)];
  }
  // The level's square containing (x, y); the coordinates are 0..255 (not wrapped here).
  GridSquare* findSquare(U32 level, const Point2I& pos) const {
    return mGridMap[level] + (pos.x >> level) + ((pos.y >> level) << (Terrain::BlockShift - level));
  }

  void setTextureScript(const char* text);
  void setHeightfieldScript(const char* text);
  const char* getTextureScript() const { return mTextureScript ? mTextureScript : ""; }
  const char* getHeightfieldScript() const { return mHeightfieldScript ? mHeightfieldScript : ""; }

  // The "makeTestTerrain" content: four round hills of 20,000 samples over 128 x 128 squares
  // each, base materials and flags 0, no alpha maps, the given names in slots 0.. (the others
  // null).
  void makeTestHills(U32 nameCount, const StringTableEntry* names);
};

// The ".ter" reader: null for a version above 3 (without a message) and for a file that ends
// before its layout ("constructTerrainFile: short file"); versions below 3 log the request to
// resave the file.
ResourceInstance* constructTerrainFile(Stream& stream);
void registerTerrainResourceConstructor();

#endif
