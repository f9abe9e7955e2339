// Keyed sub-object records and the placement of a sub-object through its owning instance.
#include "interior/interiorSubObject.h"

#include "core/stream.h"
#include "interior/mirrorSubObject.h"
#include "platform/consoleLink.h"

// Reads a type key, creates the matching sub-object and lets its _readISO fill it, writes the same
// pair back, and takes a sub-object's transform and scale from the instance that owns it.
InteriorSubObject* InteriorSubObject::readISO(Stream& stream) {
  U32 key = 0;
  if (!stream.read(&key))
    return nullptr;
  InteriorSubObject* object = nullptr;
  switch (key) {
    case MirrorSubObjectKey: object = new MirrorSubObject; break;
    default: Con::errorf("Bad key in subObject stream!"); return nullptr;
  }
  // A half-read object is deleted here, so the caller only ever receives, and then owns, a
  // complete one.
  if (!object->_readISO(stream)) {
    delete object;
    return nullptr;
  }
  return object;
}

bool InteriorSubObject::writeISO(Stream& stream) const {
  // A failed key write stops before the data.
  return stream.write(U32(getSubObjectKey())) && _writeISO(stream);
}

bool InteriorSubObject::_readISO(Stream& stream) { return stream.getStatus() == Stream::Ok; }

bool InteriorSubObject::_writeISO(Stream& stream) const { return stream.getStatus() == Stream::Ok; }

const MatrixF& InteriorSubObject::getSOTransform() const {
  // Static because a reference is returned, which must outlive the call.
  static const MatrixF identity(true);
  return mInteriorInstance ? mInteriorInstance->getTransform() : identity;
}

Point3F InteriorSubObject::getSOScale() const {
  return mInteriorInstance ? mInteriorInstance->getScale() : Point3F(1, 1, 1);
}
