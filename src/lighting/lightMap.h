// Light maps: grids of colour cells (lexels) laid over one planar interior surface or static-mesh
// strip (qvPlanarLightMap) or over the whole terrain (qvTerrainLightMap), lit light by light
// through each light's lighting model during the relight and then merged into 8-bit pixels.
//
// Lexel (x, y) lies at qvOrigin + x qvStepS + y qvStepT (double precision); colours are 0..1 per
// channel and accumulate without clamping until the merge. A planar map keeps two sample lists:
// inner lexels (on a triangle of the surface, plus one extra sample at every strip vertex and a
// few triangle centres, which are lit and shadow-tested but write no colour) and outer lexels
// (grid cells off the surface, lit under a stricter occluder rule). The inner pass runs first
// and records every occluder of the undecided kinds it met; an outer lexel is shadowed by such an
// occluder only when the surface itself recorded it for this light.
//
// A point is on a triangle when it lies at least 0.001 inside every edge (a lexel on an edge is
// outer). At reduced quality (LightManager::qvLightingProfileQuality 1 or 2) only every 2nd or
// 4th row and column is computed and the rest copied from the nearest computed lexel before
// the merge; the static-mesh occluders are then skipped.
//
// Calling order for a surface: construct, set qvOrigin, qvStepS and qvStepT (neither zero),
// qvSetupLighting, qvCalculateLighting per light, qvMergeLighting when qvIsDirty, delete.
// The terrain map: construct, set the grid, qvCalculateLighting per light, qvMergeLighting.
// Main thread only; the statistics and the occluder mask counter are unlocked statics.
#ifndef KALVO_LIGHTING_LIGHTMAP_H
#define KALVO_LIGHTING_LIGHTMAP_H

#include "core/stream.h"
#include "core/tVector.h"
#include "lighting/bvpt.h"
#include "lighting/hashMultimap.h"
#include "math/mPlane.h"

class GBitmap;
class Interior;
class SceneObject;
class StrukonSimpleMesh;
class TerrainBlock;
struct LightInfo;

class qvColorMap {
public:
  qvColorMap(U32 width, U32 height);
  ~qvColorMap();
  qvColorMap(const qvColorMap&) = delete;
  qvColorMap& operator=(const qvColorMap&) = delete;

  ColorF& at(U32 x, U32 y) { return qvData[y * qvWidth + x]; }
  const ColorF& at(U32 x, U32 y) const { return qvData[y * qvWidth + x]; }

  // Copies the nearest computed lexel (at or before it on its row and column) into every lexel
  // skipped at the current reduced quality; nothing at full quality.
  void qvFillInLighting();
  // One 3x3 pass (corners 0.1, edges 0.125, centre 0.1) over the inner lexels; the border rows
  // and columns keep their values.
  void qvBlur();
  // The map as an RGB picture (each channel 255 c + 0.5 truncated; values past 1 wrap, as the
  // dump always did) named "lightmaps/lightmap_<n>.png", n counting from 0, handed to
  // qvDumpWriter. Nothing calls it; the disc is read-only, so only a test that installs a
  // writer gets a picture.
  void qvTestDump();
  typedef void (*DumpWriterFn)(const char* name, const GBitmap& picture);
  static DumpWriterFn qvDumpWriter;

  U32 qvWidth;
  U32 qvHeight;
  ColorF* qvData;  // row-major, all channels 0 after construction
};

class qvLightMap {
public:
  struct qvStaticMeshInfo {
    Box3F qvBox;  // world box
    StrukonSimpleMesh* qvMesh;
    SceneObject* qvObject;  // the interior instance holding it
  };

  qvLightMap(U32 width, U32 height);
  virtual ~qvLightMap();
  qvLightMap(const qvLightMap&) = delete;
  qvLightMap& operator=(const qvLightMap&) = delete;

  virtual void qvCalculateLighting(LightInfo* light) = 0;

  // Fills qvOccluderObjects with the objects of qvShadowObjects::qvObjects (but `exclude`)
  // whose world boxes overlap `box`, and qvOccluderMeshes with the static meshes of the
  // interiors among them whose world boxes overlap it.
  void qvGetIntersectingObjects(const Box3F& box, const SceneObject* exclude);

  // The interior (detail level 0) of an interior instance, null for any other object; installed
  // by the interior instances. Without it no object counts as an interior.
  typedef Interior* (*InteriorOfFn)(SceneObject* obj);
  static InteriorOfFn qvInteriorOf;

  U32 qvWidth;
  U32 qvHeight;
  qvColorMap* qvLexels;
  Point3D qvOrigin;
  Point3D qvStepS;
  Point3D qvStepT;
  Vector<SceneObject*> qvOccluderObjects;
  BVPT<qvStaticMeshInfo> qvOccluderMeshes;
};

class qvPlanarLightMap : public qvLightMap {
public:
  struct qvSmoothingVert {
    Point3F qvPosition;
    Point3F qvSecond;  // the interior proxy's, not read here
    Point3F qvNormal;
  };
  struct qvSmoothingTri {
    struct Corner {
      Point3F position;
      Point3F edge;  // to the next corner in winding order
      Point3F normal;
    };
    Point3F qvNormalDS;  // normal change per world unit along qvSAxis
    Point3F qvNormalDT;  // and along qvTAxis
    Corner corners[3];
  };
  struct qvLexel {
    bool qvSampleOnly;
    F64 qvLexelPos[2];  // column, row (0, 0 for extra samples)
    Point3F qvWorldPos;
    Point3F qvNormal;
  };
  // What shadowed a sample: the object (or static mesh) hit and the interior surface (-1 none
  // reported, -2 a static mesh).
  struct qvOccluder {
    void* qvObject;
    S32 qvSurface;
  };
  typedef hash_multimap<U32, qvOccluder> OccluderStore;

  // surfaceIndex -2 for a static-mesh primitive (mesh not null).
  qvPlanarLightMap(U32 width, U32 height, SceneObject* instance, Interior* interior,
                   S32 surfaceIndex, StrukonSimpleMesh* mesh, const PlaneF& plane,
                   const Vector<qvSmoothingVert>& vertices);

  void qvSetupLighting();
  void qvCalculateLighting(LightInfo* light) override;
  // Fill-in, blur, then adds 255 x each lexel's colour to the RGB bytes of the bitmap's top
  // level at column x + c, row y + r (each byte clamped to 0..255); pixels outside it are left.
  void qvMergeLighting(GBitmap* bitmap, U32 x, U32 y);
  bool qvIsDirty() const { return qvDirty; }

  void qvBuildDerivatives(qvSmoothingTri& tri);
  void qvBuildLexels(const Vector<qvSmoothingTri>& tris);
  bool qvCastRay(const Point3F& start, const Point3F& end, SceneObject* object,
                 Interior* interior, StrukonSimpleMesh* mesh, qvOccluder& occ);
  // 1: unrelated (or not an interior surface), 0: sharing an edge, 2: touching at one point.
  U32 qvAreAdjacent(S32 a, S32 b) const;
  bool qvIsValidOccluder(const qvOccluder& occ, OccluderStore& store, bool recording);

  static U32 qvCurrentOccluderMaskId;
  static bool badtexgen;

  PlaneF qvSurfacePlane;
  Vector<qvSmoothingVert> qvVertices;
  bool qvUseSmoothing = false;
  S32 qvSAxis = 0;
  S32 qvTAxis = 0;
  bool qvFlipped = false;
  Box3F qvSurfaceBox;
  Vector<qvLexel> qvInnerLexels;
  Vector<qvLexel> qvOuterLexels;
  SceneObject* qvInteriorInstance;
  Interior* qvInterior;
  S32 qvSurfaceIndex;
  StrukonSimpleMesh* qvStaticMesh;
  bool qvDirty = false;

private:
  // One lexel's diffuse shadow test (the five occluder kinds in order).
  bool shadowed(const qvLexel& lexel, const LightInfo* light, bool full,
                OccluderStore& store, bool recording);
  // The scene zone of the surface: its interior zone moved into the instance's zone range,
  // else the first zone the instance is in.
  S32 surfaceZone() const;
};

class qvTerrainLightMap : public qvLightMap {
public:
  qvTerrainLightMap(U32 width, U32 height, TerrainBlock* terrain);

  void qvCalculateLighting(LightInfo* light) override;
  // Blurs the lexels, then adds each one's four channels to dest[y * qvWidth + x].
  void qvMergeLighting(ColorF* dest);

  TerrainBlock* qvTerrain;
};

// Squared distance from `point` to the segment start..end (100000 for a zero-length segment).
F32 qvGetDistanceSquared(const Point3F& start, const Point3F& end, const Point3F& point);
// |(a - b) x (c - b)|^2 == 0.
bool qvDegenerateTriangle(const Point3F& a, const Point3F& b, const Point3F& c);

// Adds the milliseconds of its lifetime to a statistics counter.
class elapsedTimeAggregate {
public:
  explicit elapsedTimeAggregate(U32& counter);
  ~elapsedTimeAggregate();
  elapsedTimeAggregate(const elapsedTimeAggregate&) = delete;
  elapsedTimeAggregate& operator=(const elapsedTimeAggregate&) = delete;

private:
  U32 mStart;
  U32& mCounter;
};

#endif
