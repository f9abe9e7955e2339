// The lighting cache file's reader and writer (persistInfo.h has the layout).
#include "lighting/persistInfo.h"

#include <string.h>

#include "core/memStream.h"
#include "core/zipSubStream.h"
#include "graphics/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLighting.h"

const U32 PersistInfo::smFileVersion = 17;

namespace {

// The smallest chunk: its type and its CRC.
constexpr U64 kMinChunkBytes = 8;

// Bytes between the stream's position and its end.
U64 remaining(Stream& stream) {
  const U32 size = stream.getStreamSize();
  const U32 pos = stream.getPosition();
  return size > pos ? U64(size - pos) : 0;
}

// Reads `count` U32 values; `count` was checked against the bytes that hold them.
bool readU32s(Stream& stream, U32 count, Vector<U32>* out) {
  out->setSize(count);
  for (U32 i = 0; i < count; i++)
    if (!stream.read(&(*out)[i]))
      return false;
  return true;
}

bool writeU32s(Stream& stream, const Vector<U32>& values) {
  if (!stream.write(values.size()))
    return false;
  for (U32 i = 0; i < values.size(); i++)
    if (!stream.write(values[i]))
      return false;
  return true;
}

// The block of `size` bytes at the stream's position, read whole (the caller checked that the
// stream holds it).
bool readBlock(Stream& stream, U32 size, Vector<U8>* out) {
  out->setSize(size ? size : 1);
  return size == 0 || stream.readFully(size, out->address());
}

// Inflates the raw deflate stream of `size` bytes at `packed` into `out`, which grows only with
// what the data delivers (doubling), never by a size read from the file.
bool inflateBlock(U8* packed, U32 size, Vector<U8>* out) {
  MemStream source(size, packed, true, false);
  ZipSubRStream zip;
  if (!zip.attachStream(&source))
    return false;
  zip.setUncompressedSize(0xFFFFFFFFu);  // bounds only setPosition, which is not used
  bool ok = true;
  for (;;) {
    const U32 have = zip.getPosition();
    const U32 piece = have < 0x10000u ? 0x10000u : have;
    if (U64(have) + piece > 0x7FFFFFFFu) {
      ok = false;
      break;
    }
    out->setSize(have + piece);
    if (!zip.read(piece, out->address() + have)) {
      ok = false;
      break;
    }
    const U32 got = zip.getPosition() - have;
    if (got < piece) {
      out->setSize(have + got);
      break;
    }
  }
  zip.detachStream();
  return ok;
}

bool readColors(Stream& stream, U32 count, ColorI* out) {
  for (U32 i = 0; i < count; i++)
    if (!stream.read(&out[i]))
      return false;
  return true;
}

// Writes the stream's current position minus `start` + 4 at `start`, then returns to the end.
bool patchSize(Stream& stream, U32 start) {
  const U32 end = stream.getPosition();
  return stream.setPosition(start) && stream.write(U32(end - start - 4)) &&
         stream.setPosition(end);
}

}  // namespace

// ---- Chunks --------------------------------------------------------------------------------------

bool PersistInfo::PersistChunk::read(Stream& stream) { return stream.read(&chunkCRC); }
bool PersistInfo::PersistChunk::write(Stream& stream) { return stream.write(chunkCRC); }

PersistInfo::InteriorChunk::~InteriorChunk() {
  for (U32 i = 0; i < lightMaps.size(); i++)
    delete lightMaps[i];
}

bool PersistInfo::InteriorChunk::read(Stream& stream) {
  U32 s1 = 0;
  if (!stream.read(&chunkCRC) || !stream.read(&s1) || s1 > remaining(stream))
    return false;
  if (SceneLighting::smUseVertexLighting) {
    if (!stream.setPosition(stream.getPosition() + s1))
      return false;
  } else {
    // The light-map block is read inside its own S1 bytes: no count or bitmap reaches past it.
    Vector<U8> block;
    if (!readBlock(stream, s1, &block))
      return false;
    MemStream in(s1, block.address(), true, false);
    U32 d = 0, k = 0, m = 0;
    if (!in.read(&d) || U64(d) * 4 > remaining(in) || !readU32s(in, d, &detailLightMapCounts))
      return false;
    if (!in.read(&k) || U64(k) * 4 > remaining(in) || !readU32s(in, k, &detailLightMapIndices))
      return false;
    // Every bitmap takes at least one byte, and there is one per index.
    if (!in.read(&m) || m > k || m > remaining(in))
      return false;
    const bool png = LightManager::qvLightingProfileQuality == 0;
    lightMaps.setSize(m);
    for (U32 i = 0; i < m; i++)
      lightMaps[i] = nullptr;
    for (U32 i = 0; i < m; i++) {
      lightMaps[i] = new GBitmap;
      if (!(png ? lightMaps[i]->readPNG(in) : lightMaps[i]->read(in)))
        return false;
    }
  }

  U32 s2 = 0;
  if (!stream.read(&s2) || s2 > remaining(stream))
    return false;
  // The colour block is read whole (the stream ends up right after it whatever the inflater reads
  // ahead) and inflated whole: every count is then bounded by the bytes the data really holds.
  Vector<U8> packed, colours;
  if (!readBlock(stream, s2, &packed) || !inflateBlock(packed.address(), s2, &colours) ||
      colours.size() < 8)
    return false;
  MemStream in(colours.size(), colours.address(), true, false);
  U32 alarm = 0, v = 0;
  if (!in.read(&alarm) || !in.read(&v) || U64(v) * 4 > remaining(in) ||
      !readU32s(in, v, &detailVertexCounts))
    return false;
  hasAlarmState = alarm != 0;
  U64 total = 0;
  for (U32 i = 0; i < v; i++)
    total += detailVertexCounts[i];
  // Each normal colour takes 4 of the bytes left; an alarm list copies at most as many.
  if (total * 4 > remaining(in))
    return false;
  normalVertexColors.setSize(U32(total));
  if (hasAlarmState)
    alarmVertexColors.setSize(U32(total));
  U32 start = 0;
  for (U32 d = 0; d < v; d++) {
    const U32 n = detailVertexCounts[d];
    if (!readColors(in, n, normalVertexColors.address() + start))
      return false;
    if (hasAlarmState) {
      U32 same = 0;
      if (!in.read(&same))
        return false;
      if (same && n)
        memcpy(alarmVertexColors.address() + start, normalVertexColors.address() + start,
               size_t(n) * sizeof(ColorI));
      else if (!same && !readColors(in, n, alarmVertexColors.address() + start))
        return false;
    }
    start += n;
  }
  return true;
}

bool PersistInfo::InteriorChunk::write(Stream& stream) {
  const bool png = LightManager::qvLightingProfileQuality == 0;
  if (!stream.write(chunkCRC))
    return false;
  const U32 p1 = stream.getPosition();
  if (!stream.write(U32(0)) || !writeU32s(stream, detailLightMapCounts) ||
      !writeU32s(stream, detailLightMapIndices) || !stream.write(lightMaps.size()))
    return false;
  for (U32 i = 0; i < lightMaps.size(); i++) {
    if (!lightMaps[i] || !(png ? lightMaps[i]->writePNG(stream, false) : lightMaps[i]->write(stream)))
      return false;
  }
  if (!patchSize(stream, p1))
    return false;

  const U32 p2 = stream.getPosition();
  if (!stream.write(U32(0)))
    return false;
  // The colour lists must hold what the counts say (a proxy fills them together).
  U64 total = 0;
  for (U32 i = 0; i < detailVertexCounts.size(); i++)
    total += detailVertexCounts[i];
  if (total > normalVertexColors.size() || (hasAlarmState && total > alarmVertexColors.size()))
    return false;
  ZipSubWStream zip;
  if (!zip.attachStream(&stream))
    return false;
  bool ok = zip.write(U32(hasAlarmState ? 1 : 0)) && writeU32s(zip, detailVertexCounts);
  U32 start = 0;
  for (U32 d = 0; ok && d < detailVertexCounts.size(); d++) {
    const U32 n = detailVertexCounts[d];
    for (U32 i = 0; ok && i < n; i++)
      ok = zip.write(normalVertexColors[start + i]);
    if (ok && hasAlarmState) {
      const bool same = n == 0 || memcmp(normalVertexColors.address() + start,
                                         alarmVertexColors.address() + start,
                                         size_t(n) * sizeof(ColorI)) == 0;
      ok = zip.write(U32(same ? 1 : 0));
      for (U32 i = 0; ok && !same && i < n; i++)
        ok = zip.write(alarmVertexColors[start + i]);
    }
    start += n;
  }
  zip.detachStream();
  return ok && stream.getStatus() != Stream::IOError && patchSize(stream, p2);
}

PersistInfo::TerrainChunk::~TerrainChunk() { delete[] lightMap; }

bool PersistInfo::TerrainChunk::read(Stream& stream) {
  if (!stream.read(&chunkCRC))
    return false;
  GBitmap bitmap;
  if (!bitmap.readPNG(stream) || bitmap.getWidth() != LightMapSize ||
      bitmap.getHeight() != LightMapSize || bitmap.getFormat() != GBitmap::RGB)
    return false;
  delete[] lightMap;
  lightMap = new U16[LightMapSize * LightMapSize]();
  for (U32 y = 0; y < LightMapSize; y++) {
    const U8* row = bitmap.getAddress(0, y);
    for (U32 x = 0; x < LightMapSize; x++, row += 3)
      lightMap[y * LightMapSize + x] =
          U16((U32(row[0]) << 11) | (U32(row[1]) << 6) | (U32(row[2]) << 1) | 1);
  }
  return true;
}

bool PersistInfo::TerrainChunk::write(Stream& stream) {
  if (!lightMap || !stream.write(chunkCRC))
    return false;
  GBitmap bitmap(LightMapSize, LightMapSize, false, GBitmap::RGB);
  for (U32 y = 0; y < LightMapSize; y++) {
    U8* row = bitmap.getAddress(0, y);
    for (U32 x = 0; x < LightMapSize; x++, row += 3) {
      const U16 texel = lightMap[y * LightMapSize + x];
      row[0] = U8(texel >> 11);
      row[1] = U8((texel >> 6) & 31);
      row[2] = U8((texel >> 1) & 31);
    }
  }
  return bitmap.writePNG(stream, false);
}

// ---- The file ------------------------------------------------------------------------------------

PersistInfo::~PersistInfo() {
  for (U32 i = 0; i < chunks.size(); i++)
    delete chunks[i];
  chunks.clear();
}

bool PersistInfo::read(Stream& stream) {
  U32 version = 0, count = 0;
  if (!stream.read(&version) || version != smFileVersion || !stream.read(&count) || count == 0 ||
      U64(count) * kMinChunkBytes > remaining(stream))
    return false;
  for (U32 i = 0; i < count; i++) {
    U32 type = 0;
    if (!stream.read(&type) || (i == 0) != (type == MissionChunkType))
      return false;
    PersistChunk* chunk = nullptr;
    switch (type) {
      case MissionChunkType: chunk = new MissionChunk; break;
      case InteriorChunkType: chunk = new InteriorChunk; break;
      case TerrainChunkType: chunk = new TerrainChunk; break;
      default: return false;
    }
    chunks.push_back(chunk);
    if (!chunk->read(stream))
      return false;
  }
  return true;
}

bool PersistInfo::write(Stream& stream) {
  if (!stream.write(smFileVersion) || !stream.write(chunks.size()))
    return false;
  for (U32 i = 0; i < chunks.size(); i++)
    if (!stream.write(chunks[i]->chunkType) || !chunks[i]->write(stream))
      return false;
  return true;
}
