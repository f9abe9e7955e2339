// PersistInfo: the lighting cache file (".ml", one per mission) that keeps the result of a scene
// relight, and its reader and writer.
//
// Layout (every integer a little-endian U32; colours 4 bytes red, green, blue, alpha):
//
//   version (17) | chunk count N (>= 1) | N x (chunk type, chunk body)
//
// The first chunk is the mission chunk (type 0) and no other is; the object chunks follow in the
// order of the relight's object proxies. Bodies:
//   - mission (0):  CRC (the mission CRC XOR the file version).
//   - interior (1): CRC | S1 | light-map block of S1 bytes: D, D detail light-map counts, K, K
//     light-map indices, M, M bitmaps (PNG at lighting quality 0, else the engine bitmap stream)
//     | S2 | colour block of S2 bytes: one raw deflate stream holding the alarm flag, V, V detail
//     vertex counts, then per detail level its normal colours and, with alarm state, a
//     same-as-normal flag (1: the alarm colours equal the normal ones and none follow; 0: the
//     alarm colours follow).
//   - terrain (2):  CRC | one 512 x 512 RGB PNG whose channels hold the texels' 5-bit fields as
//     0..31; bit 0 of a texel is not stored and reads back as 1.
//
// The file carries no mark of the light-map encoding: it is readable only under a lighting quality
// of the same class (0, or not 0). In vertex-lighting mode the light-map block is skipped by S1.
//
// The reader trusts nothing: a chunk count that the remaining bytes cannot hold, a chunk type other
// than 0..2, S1 or S2 past the end of the file, counts that their block cannot hold (sums in 64
// bits) and truncations are refused before anything is allocated for them; each block is read
// inside its own size (the colour block inflated whole first, so that its counts are bounded by
// the bytes its data really holds, not by a size read from the file). Failures are a false result only (the relight prints the messages); a
// failed read leaves every chunk read so far in `chunks`, deletable.
#ifndef KALVO_LIGHTING_PERSISTINFO_H
#define KALVO_LIGHTING_PERSISTINFO_H

#include "core/stream.h"
#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;

class PersistInfo {
public:
  static const U32 smFileVersion;  // 17

  enum ChunkType : U32 { MissionChunkType = 0, InteriorChunkType = 1, TerrainChunkType = 2 };

  struct PersistChunk {
    U32 chunkType;
    U32 chunkCRC = 0;
    explicit PersistChunk(U32 type) : chunkType(type) {}
    virtual ~PersistChunk() = default;
    // Move the CRC alone.
    virtual bool read(Stream& stream);
    virtual bool write(Stream& stream);
  };

  struct MissionChunk : PersistChunk {
    MissionChunk() : PersistChunk(MissionChunkType) {}
  };

  struct InteriorChunk : PersistChunk {
    InteriorChunk() : PersistChunk(InteriorChunkType) {}
    ~InteriorChunk() override;
    bool read(Stream& stream) override;
    bool write(Stream& stream) override;

    Vector<U32> detailLightMapCounts;   // per detail level, light maps stored for it
    Vector<U32> detailLightMapIndices;  // per stored light map, its base index in its level
    Vector<GBitmap*> lightMaps;         // owned; parallel to detailLightMapIndices (null: unread)
    bool hasAlarmState = false;
    Vector<U32> detailVertexCounts;  // per detail level, its vertex colours
    Vector<ColorI> normalVertexColors;
    Vector<ColorI> alarmVertexColors;  // empty without alarm state
  };

  struct TerrainChunk : PersistChunk {
    enum : U32 { LightMapSize = 512 };
    TerrainChunk() : PersistChunk(TerrainChunkType) {}
    ~TerrainChunk() override;
    bool read(Stream& stream) override;
    bool write(Stream& stream) override;

    // LightMapSize x LightMapSize texels, row-major, owned; null until filled. A texel packs red
    // in bits 15-11, green in 10-6, blue in 5-1, and 1 in bit 0.
    U16* lightMap = nullptr;
  };

  PersistInfo() = default;
  ~PersistInfo();
  PersistInfo(const PersistInfo&) = delete;
  PersistInfo& operator=(const PersistInfo&) = delete;

  bool read(Stream& stream);
  bool write(Stream& stream);

  Vector<PersistChunk*> chunks;  // owned
};

#endif
