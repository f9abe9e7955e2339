// The mirror's record, its clone per instance and its console class.
#include "interior/mirrorSubObject.h"

#include "core/stream.h"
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
