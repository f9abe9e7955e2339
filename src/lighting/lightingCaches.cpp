// The dynamic lighting caches and the light-map statistics (lightingCaches.h).
#include "lighting/lightingCaches.h"

#include "core/crc.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/lightInfo.h"

// Turns pointer pairs into 32-bit keys for two process-wide maps, and light records into checksums
// that tell whether a cached result still matches. The interior lookup finds the node for its
// pair, compares the identity and checksum stored there and resets the entry on a mismatch; the
// other lookup returns its node unchecked. The rest is plain counters: a table of their addresses
// drives the reset, while the report reads them by name. Maps and counters are static state
// without locks, so calls must not overlap between threads.
qvDTSDynamicLightingCache::Map qvDTSDynamicLightingCache::qvCache;
qvInteriorDynamicLightingCache::Map qvInteriorDynamicLightingCache::qvCache;

// The second CRC starts from the result of the first, so argument order counts: (a, b) and (b, a)
// generally give different keys. Sixteen bytes shrink to 32 bits, so different pairs can share a
// key, and whoever uses an entry has to compare the pointers stored in it.
U32 lightingPairKey(const void* a, const void* b) {
  const U64 x = U64(uintptr_t(a));
  const U64 y = U64(uintptr_t(b));
  U8 bytes[16];
  for (U32 i = 0; i < 8; i++) {
    // Low byte first whatever the host's byte order: address 0x1234 gives 0x34, 0x12 and six zero
    // bytes.
    bytes[i] = U8(x >> (8 * i));
    bytes[8 + i] = U8(y >> (8 * i));
  }
  const U32 first = calculateCRC(bytes, 8, INITIAL_CRC_VALUE);
  return calculateCRC(bytes + 8, 8, first);
}

namespace {

// A little-endian writer over a fixed buffer (large enough for every field of a LightInfo and
// a model name cut at 255 characters).
struct RecordWriter {
  // The longest light record takes 452 bytes: 197 for the fixed fields and the name's length, plus
  // up to 255 characters. The write methods do not check for space, so new fields must fit in the
  // remaining 60 bytes or the array must grow.
  U8 bytes[512];
  U32 size = 0;

  void u32(U32 v) {
    for (U32 i = 0; i < 4; i++)
      bytes[size++] = U8(v >> (8 * i));
  }
  void s32(S32 v) { u32(U32(v)); }
  void f32(F32 v) {
    U32 bits;
    // Copies the bit pattern, so 0.0 and -0.0 give different records although they compare equal.
    dMemcpy(&bits, &v, 4);
    u32(bits);
  }
  void flag(bool v) { bytes[size++] = v ? 1 : 0; }
  void point(const Point3F& p) {
    f32(p.x);
    f32(p.y);
    f32(p.z);
  }
  void color(const ColorF& c) {
    f32(c.red);
    f32(c.green);
    f32(c.blue);
    f32(c.alpha);
  }
  // The length goes first so that the characters cannot run into the field that follows. A null
  // name and an empty one both write just a length of 0, and names that differ only after
  // character 255 write the same bytes.
  void text(const char* s) {
    U32 n = s ? U32(dStrlen(s)) : 0;
    if (n > 255)
      n = 255;
    u32(n);
    dMemcpy(bytes + size, s ? s : "", n);
    size += n;
  }
};

}  // namespace

// Each field is written singly, so a field added to LightInfo has to be added here too, or a
// change in it will not invalidate interior cache entries.
U32 lightRecordCRC(const LightInfo& l) {
  RecordWriter w;
  w.s32(l.mType);
  w.point(l.mPos);
  w.point(l.mDirection);
  w.color(l.mColor);
  w.color(l.mAmbient);
  w.f32(l.mRadius);
  w.s32(l.mScore);
  w.f32(l.mSpotAngle);
  w.flag(l.mGroupAssigned);
  w.flag(l.mCastsShadows);
  w.f32(l.mShadowFadeScale);
  w.f32(l.mShadowRangeMin);
  w.f32(l.mShadowRangeMax);
  w.flag(l.mDiffuseRestrictZone);
  w.flag(l.mAmbientRestrictZone);
  w.s32(l.mZones[0]);
  w.s32(l.mZones[1]);
  w.f32(l.mLocalAmbientAmount);
  w.flag(l.mSmoothSpotLight);
  w.flag(l.mDoubleSidedAmbient);
  w.flag(l.mParticleDriven);
  w.text(l.mLightingModel);
  w.flag(l.mUseNormals);
  for (U32 i = 0; i < 16; i++)
    w.f32(l.mLightingTransform[i]);
  w.point(l.mSpotPlane);
  // The point call above takes only x, y and z of the plane, so its distance needs a write of its
  // own.
  w.f32(l.mSpotPlane.d);
  w.f32(l.mOcclusion);
  // Because the change counter is part of the record, raising it alone is enough to alter the
  // bytes being checksummed.
  w.u32(l.mChangeCount);
  w.flag(l.mCacheable);
  return calculateCRC(w.bytes, S32(w.size), INITIAL_CRC_VALUE);
}

// Pairs whose keys collide get the same entry, so compare the stored object and light before
// trusting its visibility.
qvDTSDynamicLightingCache::Map* qvDTSDynamicLightingCache::qvFindCacheEntry(
    const void* object, const LightInfo* light) {
  return qvCache.find(lightingPairKey(object, light));
}

// The light is dereferenced for its checksum on every call, even when the entry turns out to be
// current, so it must not be null. The node is used without a null check: this relies on find
// supplying one for a key it has not seen before.
qvInteriorDynamicLightingCache::Map* qvInteriorDynamicLightingCache::qvFindCacheEntry(
    const void* instance, const void* interior, const LightInfo* light) {
  Map* node = qvCache.find(lightingPairKey(instance, light));
  const U32 crc = lightRecordCRC(*light);
  data& d = node->value;
  // The pointers catch key collisions, and the checksum catches a light edited in place or a new
  // light at a reused address. Two colliding pairs used in turn evict each other each time.
  if (d.interior != interior || d.lightCRC != crc || d.instance != instance || d.light != light) {
    // The new identity is stored at once, so the next call with the same arguments leaves the
    // entry alone. It stays invalid until the caller has refilled the list and set the flag.
    d.valid = false;
    d.interior = interior;
    d.lightCRC = crc;
    d.instance = instance;
    d.light = light;
    node->list.clear();
  }
  return node;
}

// ---- statistics --------------------------------------------------------------------------------

U32 qvStatistics::qvInteriorLexelCount = 0;
U32 qvStatistics::qvInteriorLexelIlluminationCount = 0;
U32 qvStatistics::qvInteriorLexelIlluminationTime = 0;
U32 qvStatistics::qvInteriorLexelDiffuseCount = 0;
U32 qvStatistics::qvInteriorObjectCount = 0;
U32 qvStatistics::qvInteriorObjectIncludedCount = 0;
U32 qvStatistics::qvInteriorObjectIlluminationCount = 0;
U32 qvStatistics::qvInteriorSurfaceIncludedCount = 0;
U32 qvStatistics::qvInteriorSurfaceIlluminationCount = 0;
U32 qvStatistics::qvInteriorSurfaceIlluminatedCount = 0;
U32 qvStatistics::qvInteriorSurfaceSmoothedCount = 0;
U32 qvStatistics::qvInteriorSurfaceSmoothedLexelCount = 0;
U32 qvStatistics::qvInteriorSurfaceSetupTime = 0;
U32 qvStatistics::qvInteriorSurfaceSetupCount = 0;
U32 qvStatistics::qvInteriorSurfaceMergeTime = 0;
U32 qvStatistics::qvInteriorSurfaceMergeCount = 0;
U32 qvStatistics::qvStaticMeshSurfaceOccluderCount = 0;
U32 qvStatistics::qvStaticMeshBVPTPotentialOccluderCount = 0;
U32 qvStatistics::qvStaticMeshCastRayCount = 0;
U32 qvStatistics::qvTerrainLexelCount = 0;
U32 qvStatistics::qvTerrainLexelTime = 0;

namespace {

// One table of the counters, shared by qvClear and nothing else (qvPrint's order differs).
U32* const kCounters[] = {
    &qvStatistics::qvInteriorLexelCount,
    &qvStatistics::qvInteriorLexelIlluminationCount,
    &qvStatistics::qvInteriorLexelIlluminationTime,
    &qvStatistics::qvInteriorLexelDiffuseCount,
    &qvStatistics::qvInteriorObjectCount,
    &qvStatistics::qvInteriorObjectIncludedCount,
    &qvStatistics::qvInteriorObjectIlluminationCount,
    &qvStatistics::qvInteriorSurfaceIncludedCount,
    &qvStatistics::qvInteriorSurfaceIlluminationCount,
    &qvStatistics::qvInteriorSurfaceIlluminatedCount,
    &qvStatistics::qvInteriorSurfaceSmoothedCount,
    &qvStatistics::qvInteriorSurfaceSmoothedLexelCount,
    &qvStatistics::qvInteriorSurfaceSetupTime,
    &qvStatistics::qvInteriorSurfaceSetupCount,
    &qvStatistics::qvInteriorSurfaceMergeTime,
    &qvStatistics::qvInteriorSurfaceMergeCount,
    &qvStatistics::qvStaticMeshSurfaceOccluderCount,
    &qvStatistics::qvStaticMeshBVPTPotentialOccluderCount,
    &qvStatistics::qvStaticMeshCastRayCount,
    &qvStatistics::qvTerrainLexelCount,
    &qvStatistics::qvTerrainLexelTime,
};

// A time per item: the count raised to 1 when smaller.
F64 perItem(U32 time, U32 count) { return F64(F32(time) / F32(count < 1 ? 1 : count)); }

}  // namespace

// Resets only what the address table lists, so a new counter must be entered there as well as
// defined and printed.
void qvStatistics::qvClear() {
  for (U32* c : kCounters)
    *c = 0;
}

// Reads the counters without resetting them, so print before clearing.
void qvStatistics::qvPrint() {
  Con::printf("%s", "");
  Con::printf("  Lighting Pack lighting system stats:");
  Con::printf("    Interior Lexel Count:                        %d", qvInteriorLexelCount);
  Con::printf("    Interior Lexel Illumination Count:           %d",
              qvInteriorLexelIlluminationCount);
  // An average per lexel: 50 ms over 200 lexels prints 0.250000. With no lexels the divisor is 1,
  // so the total time is printed instead of dividing by zero.
  Con::printf("    Interior Lexel Illumination Time (ms):       %f",
              perItem(qvInteriorLexelIlluminationTime, qvInteriorLexelIlluminationCount));
  Con::printf("    Interior Lexel Illumination Time Total (ms): %d",
              qvInteriorLexelIlluminationTime);
  Con::printf("    Interior Lexel Diffuse Count:                %d", qvInteriorLexelDiffuseCount);
  Con::printf("    Interior Object Count:                       %d", qvInteriorObjectCount);
  Con::printf("    Interior Object Included Count:              %d",
              qvInteriorObjectIncludedCount);
  Con::printf("    Interior Object Illumination Count:          %d",
              qvInteriorObjectIlluminationCount);
  Con::printf("    Interior Surface Included Count:             %d",
              qvInteriorSurfaceIncludedCount);
  Con::printf("    Interior Surface Illumination Count:         %d",
              qvInteriorSurfaceIlluminationCount);
  Con::printf("    Interior Surface Illuminated Count:          %d",
              qvInteriorSurfaceIlluminatedCount);
  Con::printf("    Interior Surface Smoothed Count:             %d",
              qvInteriorSurfaceSmoothedCount);
  Con::printf("    Interior Surface Smoothed Lexel Count:       %d",
              qvInteriorSurfaceSmoothedLexelCount);
  Con::printf("    Interior Surface Setup Count:                %d", qvInteriorSurfaceSetupCount);
  Con::printf("    Interior Surface Setup Time Total (ms):      %d", qvInteriorSurfaceSetupTime);
  Con::printf("    Interior Surface Merge Count:                %d", qvInteriorSurfaceMergeCount);
  Con::printf("    Interior Surface Merge Time Total (ms):      %d", qvInteriorSurfaceMergeTime);
  Con::printf("    Static Mesh BVPT Potential Occluder Count:   %d",
              qvStaticMeshBVPTPotentialOccluderCount);
  Con::printf("    Static Mesh Cast Ray Mesh Count:             %d", qvStaticMeshCastRayCount);
  Con::printf("    Static Mesh Surface Occluder Count:          %d",
              qvStaticMeshSurfaceOccluderCount);
  Con::printf("    Terrain Lexel Count:                         %d", qvTerrainLexelCount);
  Con::printf("    Terrain Lexel Time (ms):                     %f",
              perItem(qvTerrainLexelTime, qvTerrainLexelCount));
  Con::printf("    Terrain Lexel Time Total (ms):               %d", qvTerrainLexelTime);
}
