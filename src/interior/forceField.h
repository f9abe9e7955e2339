// ForceField: a named volume that an interior resource carries, with its own small BSP (16-bit
// child references), solid leaves, surfaces, planes, colour and the names of the triggers that
// switch it. Read and written with the resource; ray cast and poly list over its BSP. Drawing
// comes with the interior render path.
//
// Child references: bit 0x8000 a leaf, 0x4000 a solid leaf (else empty), the low 14 bits a
// bspSolidLeaves entry. Plane indices: the low 15 bits select a plane, bit 0x8000 flips it. A
// record accepted by read() is consistent: every index inside its table, the BSP from node 0 a
// tree, windings at most 32 points.
#ifndef KALVO_INTERIOR_FORCEFIELD_H
#define KALVO_INTERIOR_FORCEFIELD_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"
#include "core/stream.h"

class AbstractPolyList;
class TextureHandle;
struct RayInfo;

class ForceField {
public:
  enum { kMaxWindingPoints = 32, kMaxBSPDepth = 4096 };

  struct IBSPNode {
    U16 planeIndex;
    U16 frontIndex;
    U16 backIndex;
  };
  struct IBSPLeafSolid {
    U32 surfaceStart;
    U16 surfaceCount;
  };
  struct Surface {
    U32 windingStart;
    U32 fanMask;
    U16 planeIndex;
    U8 windingCount;
    U8 surfaceFlags;
  };

  ForceField() {}
  ~ForceField();
  ForceField(const ForceField&) = delete;
  ForceField& operator=(const ForceField&) = delete;

  // One record (version 0); false with "ForceField::read: incompatible file version found." for
  // another version, or with a message for a count beyond the bytes left or an index outside
  // its table.
  bool read(Stream& stream);
  bool write(Stream& stream) const;
  bool readPlaneVector(Stream& stream);
  bool writePlaneVector(Stream& stream) const;

  bool prepForRendering() { return preppedForRender = true; }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);
  // The surfaces of the solid leaves near the sphere whose plane a node on the way split.
  bool buildPolyList(AbstractPolyList* list, const SphereF& sphere);
  void collisionFanFromSurface(const Surface& surface, U32* out, U32* count) const;

  static bool isLeaf(U16 ref) { return (ref & 0x8000) != 0; }
  static bool isSolidLeaf(U16 ref) { return (ref & 0x4000) != 0; }
  static U16 leafIndex(U16 ref) { return U16(ref & 0x3FFF); }

  const char* name = "";
  ColorF color = {0, 0, 0, 0};
  Vector<const char*> triggers;
  Box3F boundingBox;
  SphereF boundingSphere;
  Vector<PlaneF> planes;
  Vector<Point3F> points;
  Vector<IBSPNode> bspNodes;
  Vector<IBSPLeafSolid> bspSolidLeaves;
  Vector<U32> solidLeafSurfaces;
  bool preppedForRender = false;
  TextureHandle* texture = nullptr;
  Vector<U32> windings;
  Vector<Surface> surfaces;

private:
  bool validate() const;
  // The node's plane with its flip bit applied, as every BSP walker of interiors takes it.
  PlaneF nodePlane(U16 planeIndex) const {
    const PlaneF& p = planes[planeIndex & 0x7FFF];
    return (planeIndex & 0x8000) ? PlaneF(-p.x, -p.y, -p.z, -p.d) : p;
  }
};

#endif
