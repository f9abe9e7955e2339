// Interior: one indoor mesh around a binary space partition -- the geometry of one detail level of
// an interior resource, or of one path-following sub-object of it.
//
// An Interior is created empty, filled by read() from one detail-level block and then completed
// by the derivations (zone planes, zone-tree shortcuts, surface zones, render arrays). Afterwards
// only derived and render members change.
//
// Index encodings every user of this class relies on (ask the accessors, never the raw bits):
//   - plane index, 16 bits: bits 0-14 select an entry of planes, bit 15 (0x8000) means the plane
//     is used flipped (normal and distance negated);
//   - BSP child index, 32 bits, kept exactly as read: in blocks of version 14 a leaf has bit
//     0x80000, a solid leaf also 0x40000, and the low 16 bits are the solid-leaf entry or the
//     empty leaf's zone; before version 14 the bits are 0x8000 and 0x4000 with 14 index bits.
//     Anything else is an entry of bspNodes; the root is node 0. Empty-leaf zone 0xFFF = no zone;
//   - surface references in solidLeafSurfaces and hull lists: bit 31 marks a null surface;
//     vehicle lists use bit 30 as a second flag;
//   - zone 0 is the outside; zones[0] is the outside zone.
//
// A block accepted by read() is consistent: every run and index stays inside the vector it
// addresses, the BSP reached from node 0 is a tree of depth at most kMaxBSPDepth, no surface
// winding or portal fan run is longer than kMaxWindingPoints and there are at most kMaxZones zones
// (interiorIO.cpp lists the checks). Code that walks an accepted interior needs no range checks.
#ifndef KALVO_INTERIOR_INTERIOR_H
#define KALVO_INTERIOR_INTERIOR_H

#include "core/stream.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"

class GBitmap;
class MaterialList;
class TextureHandle;
class InteriorSubObject;
class StrukonSimpleMesh;
class AbstractPolyList;
class InteriorPolytope;
class MatrixF;
class SceneState;
class InteriorInstance;
struct ItrRectD;
struct LightInfo;
struct RayInfo;

struct ItrPaddedPoint {
  Point3F point;
  F32 fogCoord;  // not in the file
};

class Interior {
public:
  enum {
    kMaxVersion = 14,
    kMaxZones = 256,          // zone traversal keeps fixed per-zone tables
    kMaxWindingPoints = 32,   // the width of a surface's fan mask
    kMaxBSPDepth = 4096,
    kNoZone = 0xFFF,          // empty-leaf zone of a leaf in no zone
  };

  enum SurfaceFlags : U8 {
    SurfaceDetail = 0x01,
    SurfaceAmbiguous = 0x02,
    SurfaceOrphan = 0x04,
    SurfaceOutsideVisible = 0x10,
    SurfaceHidden = 0x40,  // never drawn (materials named with "WALL_STUCCO_128X128")
  };

  enum LightType {
    TriggerableRamp = 0,
    TriggerableLoop = 2,
    AmbientLooping = 3,
    TriggerableFlicker = 4,
    AmbientFlicker = 5,
  };

  struct TexGenPlanes {
    PlaneF planeX;
    PlaneF planeY;
  };
  struct TexMatrix {
    S32 T, N, B;  // N: entry of normals, -1 for none; T and B are carried along
  };
  struct IBSPNode {
    U16 planeIndex;
    U32 frontIndex;
    U32 backIndex;
    // Derived: 0 = the subtree is not uniform, 0x8000 + zone = every leaf below is empty and in
    // that zone, 0xFFFF = every leaf below is solid.
    U16 terminalZone;
  };
  struct IBSPLeafSolid {
    U32 surfaceStart;  // run of solidLeafSurfaces
    U16 surfaceCount;
  };
  struct TriFan {
    U32 windingStart;
    U32 windingCount;
  };
  struct Edge {
    S32 values[4];  // stored as read; nothing reads them
  };
  struct Zone {
    U16 portalStart;
    U16 portalCount;
    U32 surfaceStart;
    U32 planeStart;  // derived: run of zonePlanes
    U16 surfaceCount;
    U16 planeCount;  // derived
    U32 staticMeshStart;
    U32 staticMeshCount;
    U16 flags;
    U16 zoneId;  // set to 0 by reading
  };
  struct Portal {
    U16 planeIndex;
    U16 triFanCount;
    U32 triFanStart;  // run of windingIndices
    U16 zoneFront;
    U16 zoneBack;
  };
  struct Surface {
    U32 windingStart;
    U16 planeIndex;
    U16 textureIndex;
    U32 texGenIndex;
    U16 lightCount;
    U8 surfaceFlags;
    U32 windingCount;  // windings[windingStart .. windingStart + windingCount - 1], strip order
    U32 fanMask;
    U32 lightStateInfoStart;
    U32 mapOffsetX, mapOffsetY, mapSizeX, mapSizeY;  // the rectangle inside its light map
    bool unused;  // carried by version 1 and 12 and later, stored unchanged
  };
  struct NullSurface {
    U32 windingStart;
    U16 planeIndex;
    U8 surfaceFlags;
    U32 windingCount;
  };
  struct AnimatedLight {
    U32 nameIndex;  // byte offset into nameBuffer
    U32 stateIndex;
    U16 stateCount;
    U16 flags;  // bits 0-2 the LightType; 8 = a light of the alarm state
    U32 duration;
  };
  struct LightState {
    U8 red, green, blue;
    U32 activeTime;
    U32 dataIndex;  // run of stateData
    U16 dataCount;
  };
  struct LightStateData {
    U32 surfaceIndex;
    U32 mapIndex;
    U16 lightStateIndex;
  };
  struct ConvexHull {
    F32 minX, maxX, minY, maxY, minZ, maxZ;
    U32 hullStart;     // run of hullIndices (and hullEmitStringIndices)
    U32 surfaceStart;  // run of hullSurfaceIndices
    U32 planeStart;    // start in hullPlaneIndices
    U16 hullCount;
    U16 surfaceCount;
    U32 polyListPlaneStart, polyListPointStart, polyListStringStart;
    U16 searchTag;  // not stored
    bool staticMesh;
  };
  struct CoordBin {
    U32 binStart;  // run of coordBinIndices
    U32 binCount;
  };

  Interior();
  ~Interior();
  Interior(const Interior&) = delete;
  Interior& operator=(const Interior&) = delete;

  // One detail-level block (versions 0 to 14). False, with one message, on a malformed block:
  // a version above 14, a failed read (reading stops there), a count beyond the bytes left in the
  // stream (checked before anything is allocated), an index outside its table, a non-zero
  // old-version word or trailer end. The members read so far stay and are released with the
  // interior. On success the derivations have run.
  bool read(Stream& stream);
  // The version-14 layout; the stream's good state at the end. Blocks read from older versions are
  // written with their BSP children converted to the version-14 bits. False (with a message) when
  // a light-map plane is not a power-of-two scale or an image cannot be written.
  bool write(Stream& stream) const;
  // The vehicle-collision block into this interior: false for a version above 14 and, like read(),
  // for a malformed block; the vehicle tables are then left empty.
  bool readVehicleCollision(Stream& stream);
  bool writeVehicleCollision(Stream& stream) const;

  // Sub-layouts of the block; each returns the stream's good state.
  bool readPlaneVector(Stream& stream);
  bool writePlaneVector(Stream& stream) const;
  bool readLMapTexGen(Stream& stream, PlaneF& planeX, PlaneF& planeY);
  bool writeLMapTexGen(Stream& stream, const PlaneF& planeX, const PlaneF& planeY) const;

  // Derivations, run by read() in this order.
  void setupZonePlanes();
  void truncateZoneTree();
  void buildSurfaceZones();
  void buildGeometry();

  // Prepared polygon lists of the hulls (hull poly lists): rebuilt from the hulls' surfaces. False
  // when a hull breaks an encoding limit (more than 255 planes or polygons, 65,535 points or a
  // polygon of more than 32 points): that hull is logged and keeps empty lists.
  bool processHullPolyLists();
  bool processVehicleHullPolyLists();

  // The collision fan of a surface: winding positions 0, 1, 3, 5, ... then the even positions
  // downward to 2, each taken when its bit of fanMask is set; out holds kMaxWindingPoints.
  void collisionFanFromSurface(const Surface& surface, U32* out, U32* count) const;
  // The same over any strip-order winding run (force fields use it too).
  static void collisionFan(const U32* winding, U32 windingCount, U32 fanMask, U32* out,
                           U32* count);

  // The whole winding in fan order, no mask; out holds kMaxWindingPoints.
  void fullWindingFromSurface(const Surface& surface, U32* out, U32* count) const;

  // ---- Debug views (interiorDebug.cpp). Nothing in the program calls debugRender or sets the
  // two switches; smRenderMode 0 is the normal drawing (the instance draws static meshes only
  // then). The views of the active surfaces draw qvActivePolyList, which nothing fills.
  //   selector: 1 outlines, 3 ambiguous, 4 orphan, 5 light maps, 6 textures, 7 zones and portals,
  //   8 outside visible, 9 collision fans, 10 strips, 11 null surfaces, 12 texture sizes,
  //   13 hulls, 14 vehicle null surfaces, 15 nothing, 16 detail level, 17 vertex normals; 0, 2
  //   and anything above 17 the detail-flag view.
  static U32 smRenderMode;
  static bool smFocusedDebug;
  // Draws this level in the view of smRenderMode under the caller's model-view (interior space)
  // with the vertex array over the points; the array is off again at the end.
  void debugRender(MaterialList* materials, U32 instanceLMHandle);
  // The vertex normal at a winding position: from the tangent frames for version 11 and later
  // ((0, 0, 0) without a normal), else the surface plane's normal with the flip applied.
  Point3F getPointNormal(U32 surface, U32 position) const;
  void debugShowOrphansFinish() {}

  // ---- Queries, all in interior space (interiorCollision.cpp, interiorZones.cpp,
  // interiorPolytope.cpp). Walks over the BSP are iterative, bounded by the validated depth.

  // Set by the light-map computation: a solid leaf made only of null surfaces flagged 0x20 lets
  // rays through.
  static bool smLightingCastRays;
  // Set by the paint projector: poly lists skip static-mesh hulls.
  static bool smLightingBuildPolyList;

  // The first solid cell along start -> end: point, normal (facing the ray's origin side), face
  // (surface index, -1 when no surface on the crossed plane contains the point), material (index
  // in "MaterialPropertyMap", 0 unmapped; untouched when face is -1) and t.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) const;
  // Appends the hulls whose boxes overlap the box (touching counts) through the 16 x 16 coord
  // bins; each hull at most once (search tags). `hulls` has room for one entry per hull.
  bool getIntersectingHulls(const Box3F& box, U16* hulls, U32* count);
  bool getIntersectingVehicleHulls(const Box3F& box, U16* hulls, U32* count) const;
  // The collision surfaces of the hulls near the box (object space of transform / scale, or the
  // list's own mapping) into the list; true when the list is not empty afterwards.
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const MatrixF& transform,
                     const Point3F& scale);
  // The zones 1 and up that the oriented box reaches into `zones` (room for one per zone); true
  // when it reaches zone 0 or no zone at all.
  bool scanZones(const Box3F& box, const MatrixF& transform, U16* zones, U32* count) const;
  // The zone of a point: 0 the outside, -1 in solid, in no zone or without a BSP.
  S32 getZoneForPoint(const Point3F& p) const;
  // Marks the zones reachable from `point` in baseZone through portal lines of sight (-1: all);
  // `scoped` has one cleared entry per zone. True when zone 0 was reached.
  bool scopeZones(S32 baseZone, const Point3F& point, bool* scoped) const;
  // The surfaces (no null surfaces) that lie on the planes cutting the box on its way down the
  // BSP into solid leaves, once each in discovery order; the box is in interior space (transform
  // and scale are not used). `out` has room for one entry per surface.
  bool buildLightPolyList(U32* out, U32* count, const Box3F& box, const MatrixF& transform,
                          const Point3F& scale) const;
  // The zones reached by the polytope split down the BSP (room for one per zone).
  void scanZoneNew(InteriorPolytope& polytope, U16* zones, U32* count) const;

  // ---- Render preparation (interiorPrep.cpp), client side ------------------------------------

  // One-time preparation for drawing: material textures (kind 7; the flag materials "NULL",
  // "ORIGIN", "TRIGGER" and "FORCEFIELD" are not looked for), static-mesh materials (kind 4),
  // registration of the light maps with gInteriorLMManager, environment maps from
  // "MaterialPropertyMap", the three lighting textures, aveTexGenLength and the detail mapping.
  // path is the directory the textures are named relative to (may be null). False, and nothing
  // registered, when a named material has no texture; the next call tries again. A prepared
  // interior returns true at once.
  bool prepForRendering(const char* path);
  // aveTexGenLength: Σ |texGenEQs[surface].planeX normal| × width of the surface's material
  // texture, over the surface count; 0 without surfaces or without any material texture, which
  // the instance renderer takes as "never use the small textures".
  void setupAveTexGenLength();
  // The light-map colour at every winding entry (not per point: a point shared by surfaces gets
  // one colour per surface) for one instance of the light-map manager, alpha 255; alarmColors
  // stays empty without an alarm state. A light map whose bitmap has been freed gives white; a
  // coordinate below 0 samples texel 0 and one past the bitmap its last column or row.
  void rebuildVertexColors(U32 instanceHandle, Vector<ColorI>& normalColors,
                           Vector<ColorI>& alarmColors) const;

  // The scene's fog coordinate data: 1 / (visible distance × modifier), the fog texture's height
  // offset and 1 / height range, and the visible distance × modifier.
  struct FogCoordData {
    F32 invVisibleDistance;
    F32 heightOffset;
    F32 invHeightRange;
    F32 visibleDistance;
  };
  // fogTexGenS and fogTexGenT for this frame from the client scene graph's fog data (interior
  // space: camera position and forward vector, the world up axis, the instance origin's world
  // height and the instance scale). A scale with a zero component leaves both planes unchanged.
  void setupActivePolyList(const Point3F& osPoint, const Point3F& osCamVector,
                           const Point3F& osZVec, F32 worldZ, const Point3F& scale);
  // The same with the fog data given: S falls along the direction from the camera to the
  // nearest box point (the camera's forward vector when it is inside the box), T follows height.
  void setupFogPlanes(const FogCoordData& fog, const Point3F& osPoint, const Point3F& osCamVector,
                      const Point3F& osZVec, F32 worldZ, const Point3F& scale);
  // Fog through fog coordinates: the device has them, they are not disabled and textured fog is
  // not asked for.
  static bool useFogCoord();
  static bool smUseTexturedFog;
  // Drawing switches ("pref::Interior::" variables, registered by InteriorInstance): environment
  // maps, vertex colours instead of light maps, locked vertex arrays.
  static bool smRenderEnvironmentMaps;
  static bool smUseVertexLighting;
  static bool smLockArrays;
  // ---- Visibility (interiorVis.cpp, interiorVis.h) -------------------------------------------

  // The portal pass from baseZone (0 outside, -1 every zone) in the view of the containing scene
  // zone (the base zone state with modifyBaseState or dontRestrictOutside): scene zone states
  // zoneOffset .. get each interior zone's answer, the base state zone 0's with modifyBaseState.
  // True when the outside is seen. flipClipPlanes: the view is mirrored.
  bool prepRender(SceneState* state, S32 containingZone, S32 baseZone, U32 zoneOffset,
                  const MatrixF& toWorld, const Point3F& scale, bool modifyBaseState,
                  bool dontRestrictOutside, bool flipClipPlanes);
  // The same pass leaving the answer only in itrZoneRenderInfo() (levels other than 0).
  void prepTempRender(SceneState* state, S32 containingZone, S32 baseZone,
                      const MatrixF& toWorld, const Point3F& scale, bool flipClipPlanes);
  void zoneTraversal(S32 baseZone, bool flipClipPlanes);
  void traverseZone(const ItrRectD* rects, U32 count, U32 zone);
  // The screen bound (x0, y0, x1, y1 in normalized device units) of a portal fan clipped to the
  // view; false when nothing of it is in view.
  bool projectClipAndBoundFan(U32 fan, F64* out);

  // ---- Drawing (interiorRender.cpp) ------------------------------------------------------------
  //
  // One draw of an instance: setupFog, setOSCamPosition, renderPrepList, per visible zone its
  // display list around render(), renderPostList, clearFog, renderLights per dynamic light, then
  // renderStaticMeshes. Pixel colour: fog over (2 x light map x base texture), the detail stages
  // between base and fog when detail mapping is on. Surfaces flagged SurfaceHidden never draw.
  void setupFog(SceneState* state);
  void clearFog();
  void setOSCamPosition(const Point3F& position);
  void renderPrepList();
  void render(U32 zone, bool alarm, MaterialList* materials, U32 instanceLMHandle,
              const Vector<ColorI>* normalColors, const Vector<ColorI>* alarmColors);
  void renderARB(U32 zone, bool alarm, MaterialList* materials, U32 instanceLMHandle);
  void renderPostList();
  // One additive pass of a point light over the listed surfaces: the falloff texture stretched
  // over the disc where the light's sphere cuts each surface plane.
  void renderLights(LightInfo* light, const MatrixF& worldToObject, const Point3F& scale,
                    const Vector<U32>& surfaceList);
  // Opaque primitives, then translucent ones with polygon offset; the caller's model-view stack
  // holds the instance transform on top of the view.
  void renderStaticMeshes(InteriorInstance* instance);
  void renderStaticMeshesSimple(bool exposure, bool lightMaps, U32 instanceLMHandle);
  void renderAsShape() {}

  // Forgets the collision-hull tables (counts 0, storage kept) and the coord bins.
  void purgeLODData();

  PlaneF getFlippedPlane(U16 index) const {
    const PlaneF& p = planes[index & 0x7FFF];
    return (index & 0x8000) ? PlaneF(-p.x, -p.y, -p.z, -p.d) : p;
  }
  static bool areEqualPlanes(U16 a, U16 b) { return (a & 0x7FFF) == (b & 0x7FFF); }

  // Encodings (constant time, no index checks).
  const PlaneF& getPlane(U16 index) const { return planes[index & 0x7FFF]; }
  static bool planeIsFlipped(U16 index) { return (index & 0x8000) != 0; }
  static U16 getPlaneIndex(U16 index) { return U16(index & 0x7FFF); }
  bool isBSPLeafIndex(U32 index) const {
    return fileVersion >= 14 ? (index & 0x80000) != 0 : (index & 0x8000) != 0;
  }
  bool isBSPSolidLeaf(U32 index) const {
    return fileVersion >= 14 ? (index & 0x40000) != 0 : (index & 0x4000) != 0;
  }
  bool isBSPEmptyLeaf(U32 index) const { return !isBSPSolidLeaf(index); }
  U32 getBSPSolidLeafIndex(U32 index) const {
    return fileVersion >= 14 ? (index & 0xFFFF) : (index & 0x3FFF);
  }
  U32 getBSPEmptyLeafZone(U32 index) const {
    return fileVersion >= 14 ? (index & 0xFFFF) : (index & 0x3FFF);
  }
  static bool isNullSurfaceIndex(U32 index) { return (index & 0x80000000u) != 0; }
  static U32 getNullSurfaceIndex(U32 index) { return index & 0x7FFFFFFFu; }
  static U32 getVehicleNullSurfaceIndex(U32 index) { return index & 0x3FFFFFFFu; }

  const Box3F& getBoundingBox() const { return boundingBox; }
  U32 getDetailLevel() const { return detailLevel; }
  U32 getLMHandle() const { return lmHandle; }
  U32 getLightMapBorderSize() const { return lightMapBorderSize; }
  bool hasAlarmState() const { return mHasAlarmState; }
  MaterialList* getMaterialList() const { return materialList; }
  U32 getSurfaceCount() const { return surfaces.size(); }
  U32 getNumZones() const { return zones.size(); }
  U32 getStaticMeshCount() const { return staticMeshes.size(); }
  const Surface& getSurface(U32 i) const { return surfaces[i]; }
  const Point3F& getPoint(U32 i) const { return points[i].point; }
  U32 getWinding(U32 i) const { return windings[i]; }
  const TexGenPlanes& getLMTexGenEQ(U32 i) const { return lmTexGenEQs[i]; }
  U32 getNormalLMapIndex(U32 i) const { return normalLMapIndices[i]; }
  StrukonSimpleMesh* getStaticMesh(U32 i) const { return staticMeshes[i]; }
  const char* getName(U32 offset) const { return &nameBuffer[offset]; }
  static const char* getLightTypeString(LightType type);

  // Render arrays (buildGeometry).
  Vector<Point2F> texCoords;
  Vector<Point2F> lightMapTexCoords;
  Vector<U32> texCoordIndices;
  Vector<U32> lightMapTexCoordIndices;
  F32 fogTexGenS[4] = {0, 0, 0, 0};
  F32 fogTexGenT[4] = {0, 0, 0, 0};

  U32 lightMapBorderSize = 0;
  U32 lmHandle = 0xFFFFFFFFu;
  U32 fileVersion = 0;
  U32 detailLevel = 0;
  U32 minPixels = 0;
  F32 aveTexGenLength = 0;
  Box3F boundingBox;
  SphereF boundingSphere;

  Vector<PlaneF> planes;
  Vector<ItrPaddedPoint> points;
  Vector<U8> pointVisibility;
  Vector<Point3F> normals;
  Vector<TexMatrix> texMatrices;
  Vector<U32> texMatIndices;
  ColorF baseAmbientColor;
  ColorF alarmAmbientColor;
  Vector<IBSPNode> bspNodes;
  Vector<IBSPLeafSolid> bspSolidLeaves;

  bool preppedForRender = false;
  MaterialList* materialList = nullptr;
  TextureHandle* whiteAlphaTexture = nullptr;
  TextureHandle* whiteNoAlphaTexture = nullptr;
  TextureHandle* lightFalloffTexture = nullptr;
  Vector<TextureHandle*> environMaps;  // null or an owned, locked handle per material
  Vector<F32> environFactors;
  U32 validEnvironMaps = 0;
  void* detailMapping = nullptr;  // the lighting system's detail mapping, or null

  Vector<U32> windings;
  Vector<TexGenPlanes> texGenEQs;
  Vector<TexGenPlanes> lmTexGenEQs;
  Vector<TriFan> windingIndices;
  Vector<Surface> surfaces;
  Vector<NullSurface> nullSurfaces;
  Vector<U32> solidLeafSurfaces;
  Vector<Edge> edges;
  Vector<Zone> zones;
  Vector<U16> zonePlanes;
  Vector<U16> zoneSurfaces;
  Vector<U16> zonePortalList;
  Vector<Portal> portals;
  Vector<U32> zoneStaticMeshes;
  Vector<S32> surfaceZone;
  Vector<InteriorSubObject*> subObjects;

  bool mHasAlarmState = false;
  U32 numLightStateEntries = 0;
  Vector<GBitmap*> lightDirMaps;  // every slot null after reading
  Vector<GBitmap*> lightMaps;
  Vector<bool> lightMapKeep;
  Vector<U32> normalLMapIndices;
  Vector<U32> alarmLMapIndices;
  U32 numTriggerableLights = 0;
  Vector<AnimatedLight> animatedLights;
  Vector<LightState> lightStates;
  Vector<LightStateData> stateData;
  Vector<U8> stateDataBuffer;
  Vector<char> nameBuffer;

  Vector<ConvexHull> convexHulls;
  Vector<U8> convexHullEmitStrings;
  Vector<U32> hullIndices;
  Vector<U32> hullEmitStringIndices;
  Vector<U32> hullSurfaceIndices;
  Vector<U16> hullPlaneIndices;
  Vector<U16> polyListPlanes;
  Vector<U32> polyListPoints;
  Vector<U8> polyListStrings;
  CoordBin coordBins[256];  // column i (x), row k (y) is entry i * 16 + k
  Vector<U16> coordBinIndices;
  U32 coordBinMode = 0;

  Vector<ConvexHull> vehicleConvexHulls;
  Vector<U8> vehicleConvexHullEmitStrings;
  Vector<U32> vehicleHullIndices;
  Vector<U32> vehicleHullEmitStringIndices;
  Vector<U32> vehicleHullSurfaceIndices;
  Vector<U16> vehicleHullPlaneIndices;
  Vector<U16> vehiclePolyListPlanes;
  Vector<U32> vehiclePolyListPoints;
  Vector<U8> vehiclePolyListStrings;
  Vector<ItrPaddedPoint> vehiclePoints;
  Vector<NullSurface> vehicleNullSurfaces;
  Vector<PlaneF> vehiclePlanes;
  Vector<U32> vehicleWindings;
  Vector<TriFan> vehicleWindingIndices;

  VectorPtr<StrukonSimpleMesh*> staticMeshes;
  U16 searchTag = 0;

  // The index checks of an accepted block (interiorIO.cpp); each logs the first table that fails.
  bool validate() const;
  bool validateVehicle() const;

private:
  void releaseBlockData();
};

// The active surface list of the debug views (16-bit surface indices; empty unless a caller
// fills it). Main thread only.
extern Vector<U16> qvActivePolyList;

#endif
