// One lighting cache file (".ml") read from a memory stream by PersistInfo::read, under the three
// ways the relight reads it: PNG light maps (quality 0), bitmap-stream light maps (quality 1), and
// vertex lighting (light maps skipped). Oracles: a file taken starts with the mission chunk and
// holds no other; an interior's colour lists are as long as its counts add up (the alarm list too,
// or empty) and it has at most one light map per index; a terrain has its texels, each with bit 0
// set; a file taken writes and reads back to the same chunks. The replay's allocation limit
// catches a count trusted past the file.
#include <string.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/persistInfo.h"
#include "lighting/sceneLighting.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: lighting_cache: %s\n", what);
  abort();
}

bool read(const uint8_t* data, size_t size, PersistInfo* info) {
  std::vector<uint8_t> bytes(data, data + size);
  bytes.push_back(0);  // never empty; the stream's end stays at `size`
  MemStream stream(U32(size), bytes.data(), true, false);
  return info->read(stream);
}

void check(const PersistInfo& info) {
  if (info.chunks.empty() || info.chunks[0]->chunkType != PersistInfo::MissionChunkType)
    fail("a file taken without its mission chunk first");
  for (U32 i = 1; i < info.chunks.size(); i++) {
    const PersistInfo::PersistChunk* chunk = info.chunks[i];
    if (chunk->chunkType == PersistInfo::InteriorChunkType) {
      auto* c = static_cast<const PersistInfo::InteriorChunk*>(chunk);
      U64 total = 0;
      for (U32 d = 0; d < c->detailVertexCounts.size(); d++)
        total += c->detailVertexCounts[d];
      if (c->normalVertexColors.size() != total ||
          c->alarmVertexColors.size() != (c->hasAlarmState ? total : 0))
        fail("colour lists that are not as long as the counts");
      if (c->lightMaps.size() > c->detailLightMapIndices.size())
        fail("more light maps than indices");
      for (U32 m = 0; m < c->lightMaps.size(); m++)
        if (!c->lightMaps[m])
          fail("a light map missing from a chunk taken");
    } else if (chunk->chunkType == PersistInfo::TerrainChunkType) {
      auto* t = static_cast<const PersistInfo::TerrainChunk*>(chunk);
      if (!t->lightMap)
        fail("a terrain taken without texels");
      for (U32 k = 0; k < 512 * 512; k++)
        if (!(t->lightMap[k] & 1))
          fail("a terrain texel without bit 0");
    } else {
      fail("a chunk type outside 1..2 after the first");
    }
  }
}

bool sameChunks(const PersistInfo& a, const PersistInfo& b) {
  if (a.chunks.size() != b.chunks.size())
    return false;
  for (U32 i = 0; i < a.chunks.size(); i++) {
    const PersistInfo::PersistChunk* x = a.chunks[i];
    const PersistInfo::PersistChunk* y = b.chunks[i];
    if (x->chunkType != y->chunkType || x->chunkCRC != y->chunkCRC)
      return false;
    if (x->chunkType == PersistInfo::InteriorChunkType) {
      auto* p = static_cast<const PersistInfo::InteriorChunk*>(x);
      auto* q = static_cast<const PersistInfo::InteriorChunk*>(y);
      if (p->hasAlarmState != q->hasAlarmState ||
          p->normalVertexColors.size() != q->normalVertexColors.size() ||
          (p->normalVertexColors.size() &&
           memcmp(p->normalVertexColors.address(), q->normalVertexColors.address(),
                  p->normalVertexColors.size() * sizeof(ColorI))) ||
          p->lightMaps.size() != q->lightMaps.size())
        return false;
    } else if (x->chunkType == PersistInfo::TerrainChunkType) {
      auto* p = static_cast<const PersistInfo::TerrainChunk*>(x);
      auto* q = static_cast<const PersistInfo::TerrainChunk*>(y);
      if (memcmp(p->lightMap, q->lightMap, 512 * 512 * sizeof(U16)))
        return false;
    }
  }
  return true;
}

void readAs(const uint8_t* data, size_t size, S32 quality, bool vertexLighting) {
  LightManager::qvLightingProfileQuality = quality;
  SceneLighting::smUseVertexLighting = vertexLighting;
  PersistInfo info;
  if (!read(data, size, &info))
    return;
  check(info);
  // A vertex-lighting read drops the light maps, which the writer would need.
  if (vertexLighting)
    return;
  std::vector<uint8_t> out(size * 4 + (4 << 20));
  MemStream stream(U32(out.size()), out.data(), false, true);
  if (!info.write(stream))
    return;  // a light map the encoder refuses (the reader takes more than it writes)
  PersistInfo back;
  if (!read(out.data(), stream.getPosition(), &back) || !sameChunks(info, back))
    fail("a written file does not read back to the same chunks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  readAs(data, size, 0, false);
  readAs(data, size, 1, false);
  readAs(data, size, 1, true);
  LightManager::qvLightingProfileQuality = 0;
  SceneLighting::smUseVertexLighting = false;
  return 0;
}
