// The relight's object proxies of interiors and terrains (the base and the chain: sceneLighting.h).
//
// InteriorProxy: every surface of every detail level of an interior instance, and every primitive
// of its static meshes, becomes a surface record when the first light is accepted; each record
// gets a planar light map lit by all accepted lights at once and merged into the instance's own
// copy of its light-map sheet (only records some light reached duplicate a sheet). The records
// are spread over the relight's light calls (`surfacesPerLight` each; the last accepted light's
// call lights the rest). Lexel placement is computed in double precision from the tex-gen
// planes; a record whose rectangle (as the file gives it, without the border) does not fit its
// sheet is skipped, and border lexels past the sheet's edge are dropped. It also reads and writes the
// instance's interior chunk of the ".ml" file and offers the outside surfaces facing a vector
// light as the terrain's shadow casters.
//
// TerrainProxy: the terrain's static light map, 512 x 512 lexels (two per square each way): a sun
// pass per vector light that marches over the height field for the terrain's own shadow (on a
// fine grid of 2^level x 2^level samples per lexel, "$pref::sceneLighting::terrainGenerateLevel"
// clamped to 0..4) and clips lexels of squares marked by shadow volumes for the shadows of
// interiors and static shapes, and one pass for all static point and spot lights together. The
// sum becomes the block's 16-bit light map (5-5-5 with bit 0 set). A block whose light map is not
// 512 x 512 at 16 bits is left alone. Main thread only.
#ifndef KALVO_LIGHTING_RELIGHTPROXIES_H
#define KALVO_LIGHTING_RELIGHTPROXIES_H

#include "core/bitVector.h"
#include "lighting/lightMap.h"
#include "lighting/sceneLighting.h"
#include "lighting/shadowVolumeBSP.h"

class Interior;
class InteriorInstance;
class StrukonSimpleMesh;
class TerrainBlock;

class SceneLighting::InteriorProxy : public SceneLighting::ObjectProxy {
public:
  struct qvSurfaceInfo {
    Interior* interior = nullptr;          // the detail level owning the surface
    S32 surfaceIndex = -1;                 // -2 for a static-mesh primitive
    StrukonSimpleMesh* staticMesh = nullptr;
    PlaneF plane;                          // world space
    bool outsideVisible = false;           // vector lights may light it
    Vector<qvPlanarLightMap::qvSmoothingVert> vertices;  // world positions and normals
    Point3D lexelOrigin;                   // world position of lexel (0, 0)
    Point3D lexelStepS, lexelStepT;        // world offset of one lexel along columns and rows
    U32 lightMapSize[2] = {0, 0};          // lexels, border included
    S32 lightMapOffset[2] = {0, 0};        // in the sheet, border included
    U32 lightMapIndex = 0;                 // sheet among the detail level's base light maps
    U32 sheetSize[2] = {1, 1};             // that sheet's width and height (pixels)
    bool fitsSheet = false;                // the file's rectangle (border excluded) is inside it
  };

  explicit InteriorProxy(SceneObject* obj);
  ~InteriorProxy() override;

  bool loadResources() override;
  void init() override;
  bool preLight(LightInfo* light) override;
  void light(LightInfo* light) override;
  void postLight(bool lit) override;
  U32 getResourceCRC() override;
  bool setPersistInfo(PersistInfo::PersistChunk* chunk) override;
  bool getPersistInfo(PersistInfo::PersistChunk* chunk) override;

  InteriorInstance* getInstance() const;
  // Whether `light` reaches the record (the vector-light and the facing rules).
  static bool lightReaches(const qvSurfaceInfo& surface, const LightInfo* light);
  // Fills the record's lexel origin, steps, offset and size from two tex-gen planes, the
  // object-space plane, the light-map rectangle and the sheet width.
  static void extractLightingInformation(qvSurfaceInfo& surface, const PlaneF& texGenX,
                                         const PlaneF& texGenY, const PlaneF& objectPlane,
                                         const Point2I& offset, const Point2I& size,
                                         U32 sheetWidth, U32 border, const MatrixF& transform,
                                         const Point3F& scale);

  ShadowVolumeBSP* shadowBSP = nullptr;
  Vector<ShadowVolumeBSP::SVPoly*> shadowPolys;  // not filled: addInterior inserts into the tree
  // The silhouette planes of the interior's shadow as the terrain's square walk tests them
  // (filled by addInterior, at most 8; front = possibly shadowed).
  Vector<PlaneF> terrainTestPlanes;
  U32 currentSurface = 0;
  U32 surfacesPerLight = 0;
  Vector<LightInfo*> lights;  // accepted, in the order offered
  Vector<qvSurfaceInfo*> surfaces;  // owned

private:
  void addLight(LightInfo* light, InteriorInstance* instance);
  void buildSurfaces(InteriorInstance* instance);
  void clearSurfaces();
  void processSurface(qvSurfaceInfo& surface);
  InteriorInstance* mInstance = nullptr;
  bool mWarnedRectangle = false;  // one warning for the records skipped
};

class SceneLighting::TerrainProxy : public SceneLighting::ObjectProxy {
public:
  enum : U32 { MapSize = 512, SquareCount = 256 * 256, MaxWalkDepth = 25 };

  explicit TerrainProxy(SceneObject* obj);
  ~TerrainProxy() override;

  void init() override;
  bool preLight(LightInfo* light) override;
  void light(LightInfo* light) override;
  void postLight(bool lit) override;
  U32 getResourceCRC() override;
  bool setPersistInfo(PersistInfo::PersistChunk* chunk) override;
  bool getPersistInfo(PersistInfo::PersistChunk* chunk) override;

  TerrainBlock* getTerrain() const;

  bool markInteriorShadow(InteriorProxy* proxy);
  bool qvMarkStaticShadow(SceneObject* object, LightInfo* light);
  // The squares (index y * 256 + x) whose height-range boxes are in front of, or straddle, the
  // first eight planes; every square for an empty list. False when none.
  bool getShadowedSquares(const Vector<PlaneF>& planes, Vector<U16>& squares);
  // The planes of `mask` that the box straddles; 0xFFFF when it is entirely behind one of them.
  static S32 testSquare(const Point3F& min, const Point3F& max, S32 mask,
                        const Vector<PlaneF>& planes);
  void lightVector(LightInfo* light);
  void qvLightUniversalPoint(LightInfo* light, TerrainBlock* terrain);
  // 5 bits a channel (31 c + 0.5 truncated, clamped to 0..1 first), red 15-11, green 10-6,
  // blue 5-1, bit 0 set.
  static U16 convertColor(ColorF colour);

  BitVector squareShadowMask;  // 65,536 bits
  ShadowVolumeBSP* shadowVolumeTree = nullptr;
  ColorF* sunLightMap = nullptr;    // MapSize^2, row-major
  ColorF* pointLightMap = nullptr;  // MapSize^2
  Vector<LightInfo*> staticLights;

private:
  void markSquares(const Vector<U16>& squares);
};

// The silhouette planes (front: possibly shadowed) of the shadow a box casts under a vector
// light: the box in object space, placed by `transform` and `scale`; appended to `planes`. False
// (nothing appended) when no face of the box is turned toward the light.
bool relightBoxShadowPlanes(const Box3F& box, const MatrixF& transform, const Point3F& scale,
                            const LightInfo* light, Vector<PlaneF>& planes);

#endif
