// The poly-list interface's shared state and box producer (abstractPolyList.h).
#include "collision/abstractPolyList.h"

// Holds the transform and interest state that derived lists share, and turns a box into points and
// faces through the list's own virtual calls. setTransform refreshes the combined matrix and the
// plane transformer together, so points and planes added afterwards land in the same space. The
// interest queries and addBox work with whatever was set last, so the transform has to come first.
const U32 AbstractPolyList::PolyFace[6][4] = {
    {3, 2, 1, 0},  // minimum z
    {7, 4, 5, 6},  // maximum z
    {0, 5, 4, 3},  // minimum y
    {6, 5, 0, 1},  // minimum x
    {7, 6, 1, 2},  // maximum y
    {4, 7, 2, 3},  // maximum x
};

AbstractPolyList::AbstractPolyList()
    : mBaseMatrix(true), mTransformMatrix(true), mMatrix(true), mScale(1.0f, 1.0f, 1.0f),
      mInterestNormal(0.0f, 0.0f, 0.0f) {
  mPlaneTransformer.setIdentity();
}

AbstractPolyList::~AbstractPolyList() { mInterestNormalRegistered = false; }

void AbstractPolyList::setTransform(const MatrixF* mat, const Point3F& scale) {
  mTransformMatrix = *mat;
  mMatrix.mul(mBaseMatrix, *mat);
  mScale = scale;
  mPlaneTransformer.set(mMatrix, scale);
}

bool AbstractPolyList::getMapping(MatrixF*, Box3F*) { return false; }

bool AbstractPolyList::isInterestedInPlane(const PlaneF& plane) {
  if (!mInterestNormalRegistered)
    return true;
  PlaneF listPlane;
  mPlaneTransformer.transform(plane, listPlane);
  return interestTest(listPlane);
}

bool AbstractPolyList::isInterestedInPlane(U32 planeIndex) {
  if (!mInterestNormalRegistered)
    return true;
  return interestTest(getIndexedPlane(planeIndex));
}

void AbstractPolyList::addBox(const Box3F& box) {
  // Each corner is the previous one moved along one extent component.
  Point3F p = box.min;
  const Point3F e = box.max - box.min;
  // Only the first index is kept: the faces below come out right only if the seven further
  // addPoint calls return the indices that follow it. For a box from (0, 0, 0) to (1, 2, 3),
  // corner 4 is (1, 0, 3).
  const U32 base = addPoint(p);
  p.y += e.y;
  addPoint(p);
  p.x += e.x;
  addPoint(p);
  p.y -= e.y;
  addPoint(p);
  p.z += e.z;
  addPoint(p);
  p.x -= e.x;
  addPoint(p);
  p.y += e.y;
  addPoint(p);
  p.x += e.x;
  addPoint(p);
  for (U32 f = 0; f < 6; f++) {
    begin(0, f);
    const U32* c = PolyFace[f];
    vertex(base + c[0]);
    vertex(base + c[1]);
    vertex(base + c[2]);
    vertex(base + c[3]);
    plane(base + c[0], base + c[1], base + c[2]);
    end();
  }
}
