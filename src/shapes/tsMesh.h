// TSMesh: one piece of a shape's geometry: the vertices (position and normal, interleaved as
// TSVert) of one or more frames, texture-coordinate sets, the regrouped primitives with their
// material words, the index array and the merge targets. Every array a mesh points to lives in
// its shape's single block (ToolVector); the mesh owns only its heap vectors (texture-coordinate
// sets, hull planes, the material bit vector) and its display lists.
//
// Primitive material word: bits 0-27 the material index, bit 28 PrimNoMaterial, bit 29 carried,
// bits 30-31 the type (0 triangles, 1 strip, 2 fan; every non-zero type counts as a strip outside
// drawing). Type-and-flags word: bits 0-2 the kind (0 standard, 1 skinned, 2 decal, 3 sorted),
// bit 28 NormalCodes, bit 29 FaceCameraZ, bit 31 FaceCamera.
//
// Sorted meshes are TSSortedMesh (tsSortedMesh.h); a decal object's slots hold TSDecalMesh
// records (tsDecalMesh.h), which are not TSMesh. Skinned meshes are TSSkinMesh (tsSkinMesh.h).
#ifndef KALVO_SHAPES_TSMESH_H
#define KALVO_SHAPES_TSMESH_H

#include "core/bitVector.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsShape.h"

class AbstractPolyList;
class ConvexFeature;
class TSMaterialList;
struct RayInfo;
struct TSMeshInstance;

struct TSVert {
  Point3F vertPoint;
  Point3F vertNormal;
};

struct TSDrawPrimitive {
  enum : U32 {
    MaterialMask = 0x0FFFFFFF,
    NoMaterial = 0x10000000,
    Triangles = 0x00000000,
    Strip = 0x40000000,
    Fan = 0x80000000,
    TypeMask = 0xC0000000,
  };
  S16 firstIndex;
  S16 indexCount;
  U32 materialWord;
};
static_assert(sizeof(TSDrawPrimitive) == 8, "two words a primitive, as the reader reserves");

// Display lists compiled for a mesh (entry i + 1 holds material i's list; entry 0 is unused).
struct TSDisplayListHeader {
  Vector<U32> lists;
  U32 extraList = 0;
  bool compiledWithColours = false;

  // Deletes every list and the extra list, then n + 1 zero entries.
  void reset(U32 n);
  ~TSDisplayListHeader();
};

class TSMesh {
public:
  enum {
    StandardMeshType = 0,
    SkinMeshType = 1,
    DecalMeshType = 2,
    SortedMeshType = 3,
    NullMeshType = 4,
    TypeMask = 0x7,
    NormalCodes = 0x10000000,
    FaceCameraZ = 0x20000000,
    FaceCamera = 0x80000000,
  };

  struct UVList {
    U32 setId;
    ToolVector<Point2F> coords;
  };

  TSDisplayListHeader listHeader;
  TSShape* ownerShape = nullptr;
  BitVector usedMaterials;
  U32 typeAndFlags = 0;
  Box3F boundsBox = Box3F(0, 0, 0, 0, 0, 0);
  Point3F boundsCenter = Point3F(0, 0, 0);
  F32 boundsRadius = 0;
  S32 shareParent = -1;
  S32 vertexFrames = 0;
  S32 texCoordFrames = 0;
  S32 vertsInFrame = 0;
  ToolVector<TSVert> vertexArray;
  ToolVector<TSDrawPrimitive> drawPrims;
  ToolVector<U8> normalCodes;
  ToolVector<U16> indexArray;
  ToolVector<U16> mergeTargets;
  Vector<UVList> uvSets;
  Vector<Point3F> hullNormals;
  Vector<F32> hullConstants;
  Vector<U32> hullMaterials;
  S32 hullPlanesPerFrame = 0;
  U32 mergeSaveStart = 0;

  // Per mesh index of the shape being read: the vertex array, the set-1 coordinates, the
  // encoded-normal list and whether the mesh's data was built in the block (it was not skipped).
  static Vector<ToolVector<TSVert>> smVertsList;
  static Vector<ToolVector<Point2F>> smTVertsList;
  static Vector<ToolVector<U8>> smEncodedNormsList;
  static Vector<bool> smDataCopied;
  static F32 overrideFadeVal;
  static bool smUseTriangles;
  static bool smUseOneStrip;
  static S32 smMinStripSize;
  // Vertices of all live meshes (every read of a mesh record adds, destruction subtracts).
  static S32 vertexCount;
  static Point3F smU8ToNormalTable[256];

  // ---- drawing (tsMeshRender.cpp) ----------------------------------------------------------
  // Draws one vertex frame with one texture-coordinate frame through the per-material display
  // lists of the instance (compiling missing ones); with preload set only compiles.
  virtual void render(TSMeshInstance* instance, S32 frame, S32 matFrame, bool preload);
  // Rasterises the frame, projected by mat (rows 0 and 2), into a dim x dim one-bit mask.
  virtual void renderShadow(TSMeshInstance* instance, S32 frame, const MatrixF& mat, S32 dim,
                            U32* bits, TSMaterialList* materials);
  static void setMaterialTexture(U32 materialWord, TSMaterialList* materials);
  static void setMaterialFlags(U32 materialWord, TSMaterialList* materials);
  static void setVertexColor(bool selfIlluminated);
  static void setFade(F32 fade);
  static void clearFade();
  static void setOverrideFade(F32 fade) { overrideFadeVal = fade; }
  static void enableLighting();
  static void disableLighting();
  // Merge vertices (the last mergeTargets.size() of frame 0) blended towards their targets by
  // the render data's intra-detail fraction, and put back.
  void saveMergeVerts();
  void restoreMergeVerts();
  void saveMergeNormals();
  void restoreMergeNormals();
  // The merge span shared by the two above: false when the mesh has no usable one (no targets,
  // a frame too small, save slots beyond the arrays); otherwise the first merge vertex and the
  // set-1 coordinates, `hasCoords` when they cover the frame.
  bool mergeSpan(U32* first, ToolVector<Point2F>* tverts, bool* hasCoords) const;
  static Vector<Point3F> smSaveVerts;
  static Vector<Point2F> smSaveTVerts;
  static Vector<Point3F> smSaveNorms;
  // Display lists compiled by meshes since start-up (the tests' and the bench's count).
  static U32 smListsCompiled;

  // ---- collision (tsMeshCollision.cpp) ------------------------------------------------------
  // Queries on one vertex frame (vertices frame*F .. frame*F + F - 1, F = vertsInFrame); a frame
  // outside the vertex array answers nothing. Triangle lists are count/3 triangles in stored
  // order, every other primitive a strip unwound as (s0,s1,s2), (s2,s1,s3), (s2,s3,s4), ...
  //
  // Hands the frame's points and triangles to the list: one begin/vertex x3/plane/end per
  // triangle, surfaceKey incremented per triangle, degenerate strip triangles skipped.
  virtual bool buildPolyList(TSMeshInstance* instance, S32 frame, AbstractPolyList* polyList,
                             U32& surfaceKey);
  // Appends the frame's vertices (through mat), one face per triangle (unit normal
  // (p0 - p1) x (p2 - p1), (0, 0, 1) when it is zero) and the edges not yet in the list.
  virtual void getFeatures(S32 frame, const MatrixF& mat, const Point3F& n, ConvexFeature* cf,
                           U32& surfaceKey);
  // The first vertex whose dot with v beats *currMaxDP (strictly) updates both outputs.
  virtual void support(S32 frame, const Point3F& v, F32* currMaxDP, Point3F* currSupport);
  // The triangle test when rayInfo->flag is set, else the hull test.
  virtual bool castRay(S32 frame, const Point3F& start, const Point3F& end, RayInfo* rayInfo);
  // The frame's hull planes (built on first use); t, normal and material 0 on a hit. A segment
  // that starts inside the hull does not hit. rayInfo may be null.
  bool castRayAgainstConvexHull(S32 frame, const Point3F& start, const Point3F& end,
                                RayInfo* rayInfo);
  // The nearest triangle of every frame; t starts at 1000, the normal is (p2 - p0) x (p1 - p0)
  // unnormalised (outward, as the hull's). rayInfo may be null.
  bool castRayAgainstTriangles(S32 frame, const Point3F& start, const Point3F& end,
                               RayInfo* rayInfo);
  // The hull planes of every frame, hullPlanesPerFrame each (padded with copies), once.
  virtual bool buildConvexHull();
  // Appends the outward plane of one triangle unless it is degenerate or a plane from index
  // firstPlane on is the same within the tolerances (buildConvexHull passes its frame's first).
  bool addToHull(U32 idx0, U32 idx1, U32 idx2, U32 firstPlane = 0);
  // The mesh's own box, centre and radius from all vertices.
  void computeBounds();

  TSMesh();
  virtual ~TSMesh();
  TSMesh(const TSMesh&) = delete;
  TSMesh& operator=(const TSMesh&) = delete;

  // The box of the transformed positions (all vertices for a negative frame, else that frame's);
  // centre and radius when asked for.
  virtual void computeBounds(const MatrixF& transform, Box3F& box, S32 frame = 0,
                             Point3F* center = nullptr, F32* radius = nullptr) const;
  // Triangles: count / 3 for triangle lists, count - 2 for the others.
  virtual S32 getNumPolys() const;
  virtual void assemble(bool skip);
  // The writer's mirror of assemble: the record in the version-25 form.
  virtual void disassemble();
  virtual bool init();

  static TSMesh* assembleMesh(U32 meshType, bool skip);
  void computeBounds(const TSVert* first, S32 count, const MatrixF& transform, Box3F& box,
                     Point3F* center, F32* radius) const;

  bool getUVs(U32 setId, ToolVector<Point2F>& out) const;
  bool setUVs(U32 setId, ToolVector<Point2F> coords);
  U32 getMeshType() const { return typeAndFlags & TypeMask; }
  U32 getFlags(U32 mask = 0xFFFFFFFF) const { return typeAndFlags & mask; }
  void setFlags(U32 flags) { typeAndFlags |= flags; }
  bool hasMaterial(U32 index) const {
    return index < usedMaterials.getSize() && usedMaterials.test(index);
  }

  static S32* getSharedData32(S32 parentMesh, S32 size, S32** source, bool skip);
  static S32* copySharedData32(S32 parentMesh, S32 size, S32** source, bool skip);
  static S8* getSharedData8(S32 parentMesh, S32 size, S8** source, bool skip);

  // The regrouping modes: file primitives (pairs of first index and count), their material
  // words and the file's indices in; the output counts, and (when the arrays are given) the
  // primitives and indices out. False when an output primitive would not fit its S16 fields.
  static bool convertToTris(const S16* primIn, const S32* matIn, const S16* indicesIn,
                            S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                            TSDrawPrimitive* primsOut, S16* indicesOut);
  static bool convertToSingleStrip(const S16* primIn, const S32* matIn, const S16* indicesIn,
                                   S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                                   TSDrawPrimitive* primsOut, S16* indicesOut);
  static bool leaveAsMultipleStrips(const S16* primIn, const S32* matIn, const S16* indicesIn,
                                    S32 numPrimIn, S32& numPrimOut, S32& numIndicesOut,
                                    TSDrawPrimitive* primsOut, S16* indicesOut);
  static U8 encodeNormal(const Point3F& normal);

  // Empties the per-load lists (they point into the last shape read or its scratch memory).
  static void clearLoadLists();

  // What the shape reader tells the mesh it is about to assemble: its index in the shape's mesh
  // list (a sharing parent must come earlier) and the material count (primitive materials must
  // name one). A record that breaks a bound fails the read through TSShape::alloc.
  struct ReadContext {
    S32 meshIndex = 0;
    U32 materialCount = 0;
    U32 nodeCount = 0;
  };
  static ReadContext smReadContext;

private:
  // The scratch object of a kind reused for every skipped mesh: back to a fresh state without
  // touching vertexCount.
  void resetScratch(U32 kind);
  template <class Kind> static TSMesh* assembleKind(bool skip);
};

// Billboards: the modelview's rotation replaced by the identity (full), or by a frame around its
// Z column (Z axis); then scaled by the render data's objectScale when set.
void forceFaceCamera();
void forceFaceCameraZAxis();
// Projects vertices [first, end) to gShadowVerts: x by row 0, y by row 2 of mat, truncated and
// clamped to 1 .. max - 1.
void shadowTransform(const MatrixF& mat, const TSVert* first, const TSVert* end, S32 max);
extern Vector<Point2I> gShadowVerts;

// Appends the triangles of one strip to out (degenerate triangles dropped).
void unwindStrip(const S16* indices, S32 numElements, Vector<S16>& out);
// fn(a, b, c) for every triangle of a strip of count indices, unwound as (s0, s1, s2),
// (s2, s1, s3), (s2, s3, s4), ...; with skipDegenerate, triangles with a repeated index are
// left out.
template <class Index, class Fn>
void forEachStripTriangle(const Index* indices, S32 count, bool skipDegenerate, Fn&& fn) {
  for (S32 k = 2; k < count; k++) {
    const Index a = (k & 1) ? indices[k - 1] : indices[k - 2];
    const Index b = (k & 1) ? indices[k - 2] : indices[k - 1];
    const Index c = indices[k];
    if (skipDegenerate && (a == b || b == c || a == c))
      continue;
    fn(a, b, c);
  }
}

#endif
