// StrukonSimpleMesh: a static triangle-strip mesh embedded in a detail level (version 10 and
// later): decorative geometry outside the BSP with its own shape material list, textures and
// light-map coordinates. Drawing comes with the interior render path; reading, writing, the ray
// test and the plane test are here.
//
// A primitive is a strip over entries start .. start + count - 1 (count - 2 triangles). Drawing
// takes the vertex of entry e from indices[e], the ray and plane tests from verts[e]; read()
// accepts only blocks whose index array is the identity over the strip entries, so both see the
// same triangles. Block layout: docs/interior-files.md.
#ifndef KALVO_INTERIOR_STRUKONSIMPLEMESH_H
#define KALVO_INTERIOR_STRUKONSIMPLEMESH_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Stream;
class TSMaterialList;
struct RayInfo;

class StrukonSimpleMesh {
public:
  struct primitive {
    bool alpha;  // translucent: drawn in the translucent pass only, casts no shadow
    U32 texS, texT;  // wrap modes, passed to the device unchanged
    U32 diffuseIndex;
    U32 lightMapIndex;
    U32 start;
    U32 count;
    PlaneF lmTexGenX, lmTexGenY;
    Point2I lightMapOffset, lightMapSize;
  };

  StrukonSimpleMesh();
  ~StrukonSimpleMesh();
  StrukonSimpleMesh(const StrukonSimpleMesh&) = delete;
  StrukonSimpleMesh& operator=(const StrukonSimpleMesh&) = delete;

  // One static-mesh block; the stream's good state. Refused (with a message): a count beyond the
  // bytes left, a primitive outside the index array, an index array that is not the identity
  // over the strip entries, a vertex array shorter than the strips, a texture count above the
  // material count, an unreadable material list or PNG. Bounds are recomputed from the vertices.
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  // The nearest strip triangle hit by start -> end: fraction t, normal of the hit triangle's
  // third entry, material 0.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
  // True when some triangle lies in front (by 0.005 or more) of none of the four planes.
  bool castPlanes(PlaneF left, PlaneF right, PlaneF top, PlaneF bottom);
  // The box of the vertices; the inverted (empty) box without vertices.
  void calculateBounds();
  void clear(bool wipeMaterials);
  // Draws the primitives of one pass (alpha == translucentPass) as 16-bit indexed strips: base
  // textures and light maps bound when asked, the base on unit 0 and the light map on unit 1, or
  // the other way round with swapUnits. Nothing without a material list (interiorRender.cpp).
  void render(bool translucentPass, bool bindTextures, bool bindLightMaps, bool swapUnits,
              U32 interiorLMHandle, U32 instanceLMHandle);
  // Whether a primitive of the pass (alpha == translucent) exists.
  bool containsPrimitiveType(bool translucent) const;

  bool meshFlag1 = false;
  bool meshFlag2 = false;
  Box3F bounds;
  MatrixF transform;
  Point3F scale;
  Vector<primitive> primitives;
  Vector<U16> indices;
  Vector<Point3F> verts;
  Vector<Point3F> norms;
  Vector<Point2F> diffuseUVs;
  Vector<Point2F> lightmapUVs;
  TSMaterialList* materialList = nullptr;

private:
  // -1 behind, 0 on, 1 in front, 2 both sides (points within 0.005 count as on the plane).
  static S32 whichSide(const PlaneF& plane, const Point3F& a, const Point3F& b, const Point3F& c);
};

#endif
