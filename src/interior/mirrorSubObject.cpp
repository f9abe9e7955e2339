// The mirror's record, its clone per instance and its console class.
#include "interior/mirrorSubObject.h"

#include "core/stream.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "math/mPlaneTransformer.h"
#include "game/objects/shapeBase.h"

IMPLEMENT_CONOBJECT(MirrorSubObject);

MirrorSubObject::MirrorSubObject() : reflectMatrix(true) { mTypeMask = StaticObjectType; }

void MirrorSubObject::initPersistFields() { Parent::initPersistFields(); }

bool MirrorSubObject::_readISO(Stream& stream) {
  if (!Parent::_readISO(stream))
    return false;
  return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&alphaLevel) &&
         stream.read(&surfaceCount) && stream.read(&surfaceStart) && stream.read(&centroid.x) &&
         stream.read(&centroid.y) && stream.read(&centroid.z);
}

bool MirrorSubObject::_writeISO(Stream& stream) const {
  if (!Parent::_writeISO(stream))
    return false;
  return stream.write(detailLevel) && stream.write(zone) && stream.write(alphaLevel) &&
         stream.write(surfaceCount) && stream.write(surfaceStart) && stream.write(centroid.x) &&
         stream.write(centroid.y) && stream.write(centroid.z);
}

InteriorSubObject* MirrorSubObject::clone(SceneObject* instance) const {
  MirrorSubObject* copy = new MirrorSubObject;
  copy->detailLevel = detailLevel;
  copy->zone = zone;
  copy->alphaLevel = alphaLevel;
  copy->centroid = centroid;
  copy->surfaceCount = surfaceCount;
  copy->surfaceStart = surfaceStart;
  copy->mInteriorInstance = instance;
  return copy;
}

bool MirrorSubObject::interiorPlane(PlaneF* plane) const {
  const InteriorInstance* inst = dynamic_cast<const InteriorInstance*>(getInstance());
  const Interior* it = inst ? inst->getDetailLevel(detailLevel) : nullptr;
  if (!it || surfaceStart >= it->surfaces.size())
    return false;
  *plane = it->getFlippedPlane(it->getSurface(surfaceStart).planeIndex);
  return true;
}

void MirrorSubObject::setupTransforms() {
  initialized = true;
  reflectMatrix.identity();
  PlaneF plane;
  if (!interiorPlane(&plane))
    return;
  // One placement for everything: the plane carried by the instance transform x scale, as the
  // portal plane is, so that the normal stays a unit vector on a scaled instance.
  PlaneF world;
  mTransformPlane(getSOTransform(), getSOScale(), plane, &world);
  const Point3F n(world.x, world.y, world.z);
  const F32 k = -world.d;
  for (S32 r = 0; r < 3; r++) {
    for (S32 c = 0; c < 3; c++)
      reflectMatrix(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
    reflectMatrix(r, 3) = 2.0f * k * n[r];
  }
}

void MirrorSubObject::transformModelview(U32, const MatrixF& oldMV, MatrixF* newMV) {
  if (!initialized)
    setupTransforms();
  newMV->mul(oldMV, reflectMatrix);
}

void MirrorSubObject::transformPosition(U32, Point3F& point) {
  if (!initialized)
    setupTransforms();
  reflectMatrix.mulP(point);
}

void MirrorSubObject::getWSPortalPlane(U32, PlaneF* plane) {
  PlaneF local(0, 0, 1, 0);
  interiorPlane(&local);
  mTransformPlane(getSOTransform(), getSOScale(), local, plane);
}
