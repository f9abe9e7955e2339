// ShadowVolumeBSP: how much of a polygon one directional light reaches past a set of occluders.
//
// Every occluding polygon gets a shadow volume: the infinite prism swept from the polygon along
// the light, bounded by one plane per edge (through the edge and the edge swept by the light
// direction x 10) and by the polygon's own plane. The volumes are merged into one BSP whose
// nodes' front sides are the insides of their volumes; a query polygon clipped through the tree
// keeps the pieces that end outside every volume, and their area is the lit area.
//
// Orientation is the callers' contract: an occluder's winding and plane must face so that the
// front of the plane is the side away from the light (its front is "inside the volume").
//
// Side tests use a tolerance of 0.005: a point is in front at a signed distance >= 0.005, behind
// at <= -0.005, on the plane otherwise. A polygon on a plane counts as in front when inserted and
// as behind when clipped.
//
// Storage: nodes and polygons are cut from 16,376-byte chunkers and released all at once with
// the tree; polygons are recycled through a free list, so the many splits of a terrain pass do
// not touch the general heap. A polygon holds at most MaxPolyPoints points; producers check the
// count with acceptPointCount (one warning per relight), and a split never writes past the
// limit. Planes are stored once in `planes` and shared by index. Main thread only.
#ifndef KALVO_LIGHTING_SHADOWVOLUMEBSP_H
#define KALVO_LIGHTING_SHADOWVOLUMEBSP_H

#include "core/dataChunker.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

struct LightInfo;

class ShadowVolumeBSP {
public:
  enum : U32 { MaxPolyPoints = 32 };
  enum PolySide : U32 { Front = 0, Back = 1, On = 2, Split = 3 };

  // Surface records of the interior bookkeeping; this system never creates one.
  struct SurfaceInfo;

  struct SVNode {
    SVNode* mFront;
    SVNode* mBack;
    U32 mPlaneIndex;    // into planes
    U32 mShadowVolume;  // into shadowVolumes
    SurfaceInfo* mSurfaceInfo;
  };

  struct SVPoly {
    U32 mWindingCount;
    Point3F mWinding[MaxPolyPoints];
    PlaneF mPlane;
    SVNode* mTarget;
    U32 mShadowVolume;
    SVPoly* mNext;  // result list or free list
    SurfaceInfo* mSurfaceInfo;
  };

  ShadowVolumeBSP();
  ~ShadowVolumeBSP();
  ShadowVolumeBSP(const ShadowVolumeBSP&) = delete;
  ShadowVolumeBSP& operator=(const ShadowVolumeBSP&) = delete;

  // A polygon with no points, cleared target, volume (kNoVolume), next and surface record.
  SVPoly* createPoly();
  // All fields copied, then target and next cleared.
  SVPoly* copyPoly(SVPoly* src);
  // The polygon and the list on its next pointer back to the free list; null is ignored.
  void recyclePoly(SVPoly* poly);

  // Builds the polygon's volume and gives the polygon its index; only vector lights cast one.
  void buildPolyVolume(SVPoly* poly, const LightInfo* light);
  // Merges the polygon's volume into the tree at *root (callers pass &root); consumes it. A
  // polygon without a built volume is recycled.
  void insertPoly(SVNode** root, SVPoly* poly);

  PlaneF& getPlane(U32 index) { return planes[index]; }
  SVNode* getShadowVolume(U32 index) { return shadowVolumes[index]; }

  PolySide whichSide(const SVPoly* poly, const PlaneF& plane) const;
  // Front and back pieces (new polygons, the source is left as it is).
  void splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** front, SVPoly** back);
  // The lit pieces of poly are appended to *lit; consumes poly.
  void clipPoly(SVNode* node, SVPoly** lit, SVPoly* poly);
  // Area of the polygon and of every polygon on its next list.
  F32 getPolySurfaceArea(const SVPoly* poly) const;
  // Lit area of the polygon against the tree (0 for an empty tree); consumes it.
  F32 getClippedSurfaceArea(SVNode* root, SVPoly* poly);

  // Whether a polygon of `count` points fits; the first refusal after resetPointCountWarning
  // warns once.
  static bool acceptPointCount(U32 count);
  // Called by the relight at its start.
  static void resetPointCountWarning();

  static constexpr U32 kNoVolume = 0xFFFFFFFFu;

  SVNode* root = nullptr;
  Vector<SVNode*> shadowVolumes;  // first node of each volume's chain
  Vector<PlaneF> planes;

private:
  SVNode* createNode();
  U32 addPlane(const PlaneF& plane);
  // poly on the plane's front or back (a polygon on the plane goes to the front when onIsFront),
  // or its two pieces when the plane splits it (the original is recycled).
  void sortPoly(SVPoly* poly, const PlaneF& plane, bool onIsFront, SVPoly** front,
                SVPoly** back);
  // A copy of the volume's chain (front-linked nodes).
  SVNode* copyVolume(U32 volume);

  DataChunker mNodeChunker;
  DataChunker mPolyChunker;
  SVPoly* mFreePolys = nullptr;
};

#endif
