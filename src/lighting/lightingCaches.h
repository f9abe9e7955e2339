// The lighting code's two dynamic caches and the statistics of the static light-map pass.
//
// qvDTSDynamicLightingCache: the occlusion result of one (object, light) pair for the light
// manager's ray test. qvInteriorDynamicLightingCache: per (interior instance, light) the list of
// surfaces the light reaches, kept in the entry's node list. Both are hash_multimaps keyed by a
// CRC-32 over all bytes of both pointers (8 + 8 on this host); an entry keeps the pair it was
// filled for, and a different pair with the same key recomputes instead of reusing it. Entries
// grow for the whole run and are revalidated, never removed.
//
// qvStatistics: 32-bit counters the light-map builders raise (times in milliseconds); qvPrint
// prints them with Con::printf, 25 lines. Main thread only.
#ifndef KALVO_LIGHTING_LIGHTINGCACHES_H
#define KALVO_LIGHTING_LIGHTINGCACHES_H

#include "lighting/hashMultimap.h"

struct LightInfo;

struct qvDTSDynamicLightingCache {
  struct data {
    bool valid;
    U32 objectChangeCount;  // the object's transform counter when measured
    U32 lightChangeCount;   // the light's mChangeCount when measured
    F32 visibility;         // 0..1
    const void* object;
    const LightInfo* light;
  };
  typedef hash_multimap<U32, data> Map;

  // The entry for (object, light); the caller validates and fills it.
  static Map* qvFindCacheEntry(const void* object, const LightInfo* light);
  static Map qvCache;
};

struct qvInteriorDynamicLightingCache {
  struct data {
    bool valid;
    U32 lightChangeCount;
    const void* interior;
    U32 lightCRC;  // CRC-32 of the light's fields (lightRecordCRC)
    const void* instance;
    const LightInfo* light;
  };
  typedef hash_multimap<U32, data> Map;

  // The entry for (instance, light), invalidated (list emptied) when it was kept for another
  // pair, another interior or another light record.
  static Map* qvFindCacheEntry(const void* instance, const void* interior, const LightInfo* light);
  static Map qvCache;
};

// The cache key of a pair of addresses.
U32 lightingPairKey(const void* a, const void* b);
// CRC-32 of an explicit little-endian serialisation of every LightInfo field (the model name as
// its characters), so padding and host addresses never enter it.
U32 lightRecordCRC(const LightInfo& light);

struct qvStatistics {
  static U32 qvInteriorLexelCount;
  static U32 qvInteriorLexelIlluminationCount;
  static U32 qvInteriorLexelIlluminationTime;
  static U32 qvInteriorLexelDiffuseCount;
  static U32 qvInteriorObjectCount;
  static U32 qvInteriorObjectIncludedCount;
  static U32 qvInteriorObjectIlluminationCount;
  static U32 qvInteriorSurfaceIncludedCount;
  static U32 qvInteriorSurfaceIlluminationCount;
  static U32 qvInteriorSurfaceIlluminatedCount;
  static U32 qvInteriorSurfaceSmoothedCount;
  static U32 qvInteriorSurfaceSmoothedLexelCount;
  static U32 qvInteriorSurfaceSetupTime;
  static U32 qvInteriorSurfaceSetupCount;
  static U32 qvInteriorSurfaceMergeTime;
  static U32 qvInteriorSurfaceMergeCount;
  static U32 qvStaticMeshSurfaceOccluderCount;
  static U32 qvStaticMeshBVPTPotentialOccluderCount;
  static U32 qvStaticMeshCastRayCount;
  static U32 qvTerrainLexelCount;
  static U32 qvTerrainLexelTime;

  static void qvClear();
  static void qvPrint();
};

#endif
