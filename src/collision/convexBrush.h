// ConvexBrush: one convex solid of a brush map, given as bounding planes (normals pointing out:
// a point is in front of a plane when n . p + d >= 0.005, behind at <= -0.005, on it between).
// processBrush finds the corners where three planes meet, orders each face's corners clockwise
// as seen from the side its normal points to, derives the edges and checks that the volume is
// closed and convex; the finished brush answers ray casts, poly-list queries, splits and
// containment tests.
//
// The faces live in an OptimizedPolyList: shared corner points, one plane and one polygon per
// face (in the order added), the edge list and the lighting records of the owner.
#ifndef KALVO_COLLISION_CONVEXBRUSH_H
#define KALVO_COLLISION_CONVEXBRUSH_H

#include "collision/optimizedPolyList.h"
#include "core/stringTable.h"
#include "math/mQuat.h"

struct ColorF;
struct RayInfo;

class ConvexBrush {
public:
  enum Status {
    Unprocessed = 0,
    Good = 1,
    BadWindings = 2,
    ShortPlanes = 3,
    BadFaces = 4,
    Malformed = 6,  // an edge is missing a face or is concave
    Deleted = 7,    // set by the owner: ignored by castRay and isInsideBox
  };
  enum Side { Front = 0, Back = 1, On = 2, Split = 3, Unknown = 4 };
  // The corner search is cubic in the planes; a map's brush has a few dozen.
  enum { MaxFaces = 256 };

  struct TexInfo {
    StringTableEntry texture = nullptr;
    PlaneF texGens[2];
    F32 scale[2] = {1.0f, 1.0f};
    F32 rot = 0.0f;
    F32 texDiv[2] = {1.0f, 1.0f};
  };

  U32 mID = 0;
  Box3F mBounds;
  Point3F mCentroid;
  MatrixF mTransform;
  Point3F mScale;
  QuatF mRotation;
  MatrixF mLMapTransform;
  F32 mUnitScale = 1.0f;
  U32 mType = 0;
  U32 mStatus = Unprocessed;
  StringTableEntry mDebugInfo = nullptr;
  OptimizedPolyList mFaces;
  Vector<TexInfo> mTexInfos;
  // Kept for the owner; not read here.
  S32 mOwnerId = -1;
  bool mOwnerFlag = false;
  MatrixF mOwnerTransform;
  Point3F mOwnerPoint;
  F32 mOwnerFactor = 1.0f;

  ConvexBrush();
  ~ConvexBrush();
  ConvexBrush(const ConvexBrush&) = delete;
  ConvexBrush& operator=(const ConvexBrush&) = delete;

  void resetBrush();

  bool addPlane(const PlaneF& plane);
  bool addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2], U32 material);
  bool addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2],
               const char* texture);
  bool addFace(const PlaneF& plane, const PlaneF texGens[2], const F32 scale[2],
               const char* texture, U32 material);

  // True when the status ends as Good; on failure the status and mDebugInfo say why.
  bool processBrush();
  bool selfClip();
  static bool intersectPlanes(const PlaneF& a, const PlaneF& b, const PlaneF& c, Point3D* out);
  bool createWinding(const Vector<U32>& corners, const Point3F& normal, Vector<U32>& out);
  void addEdge(U16 a, U16 b, U32 face);
  void generateEdgelist();
  bool validateEdges();
  void validateWindings();
  static void addIndex(Vector<U32>& list, U32 index);
  void calcBounds();
  void calcCentroid();
  void setupTransform();

  // Divides corner points and plane distances by s (map units into world units).
  void setScale(F32 s);
  bool getPolyList(AbstractPolyList* list);
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);

  U32 whichSide(const PlaneF& plane);
  U32 whichSide(const PlaneF& plane, U32 face);
  static U32 getPolySide(S32 side);
  bool isInsideBox(const PlaneF& a, const PlaneF& b, const PlaneF& c, const PlaneF& d);
  bool splitBrush(const PlaneF& plane, ConvexBrush* front, ConvexBrush* back);
  bool isPolyInside(OptimizedPolyList* list, U32 poly);
  // New lists owned by the caller.
  OptimizedPolyList* getIntersectingPolys(OptimizedPolyList* list);
  OptimizedPolyList* getNonIntersectingPolys(OptimizedPolyList* list);

  // Debug drawing through the GL-like device (collisionDebugDraw.cpp).
  bool renderFace(U32 face, bool lightmap);
  void render(bool faceColours);
  void renderEdges(const ColorF& colour);

  const PlaneF& facePlane(U32 face) const { return mFaces.mPlaneList[mFaces.mPolyList[face].plane]; }

private:
  void setDebugInfo(const char* text);
};

#endif
