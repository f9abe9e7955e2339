// InteriorSubObject: an object embedded in an interior detail level (a mirror) and instantiated
// per interior instance by clone(). Stored in the detail-level block as a keyed record: a U32
// type key, then the sub-object's own data (_writeISO). The record carries no length, so the
// data of an unknown key cannot be skipped: readISO refuses it and the block read fails.
//
// Type keys: 1 MirrorSubObject.
#ifndef KALVO_INTERIOR_INTERIORSUBOBJECT_H
#define KALVO_INTERIOR_INTERIORSUBOBJECT_H

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "scene/sceneObject.h"
#include "scene/sceneState.h"

class Stream;

// The render image a sub-object offers for one view; detailLevel is the instance's level it was
// offered for (0 for the sub-objects that draw the same at every level).
class SubObjectRenderImage : public SceneRenderImage {
public:
  U32 detailLevel = 0;
};

class InteriorSubObject : public SceneObject {
  typedef SceneObject Parent;

public:
  enum Key : U32 { MirrorSubObjectKey = 1 };

  InteriorSubObject() {}
  ~InteriorSubObject() override { mInteriorInstance = nullptr; }

  // A new sub-object read from its keyed record, or null (with "Bad key in subObject stream!"
  // for an unknown key, or when the sub-object's own data cannot be read).
  static InteriorSubObject* readISO(Stream& stream);
  // The keyed record: the key as a U32, then _writeISO. The stream's good state.
  bool writeISO(Stream& stream) const;

  virtual U32 getSubObjectKey() const = 0;
  // The base versions only report whether the stream is in its good state.
  virtual bool _readISO(Stream& stream);
  virtual bool _writeISO(Stream& stream) const;
  virtual SubObjectRenderImage* getRenderImage(SceneState* state, const Point3F& osPoint) = 0;
  virtual bool renderDetailDependant() const = 0;
  virtual U32 getZone() const = 0;
  virtual void noteTransformChange() {}
  virtual InteriorSubObject* clone(SceneObject* instance) const = 0;

  // The owning interior instance (null until a clone is made for one). Its placement: the
  // instance's object-to-world transform, or one shared identity matrix without an instance; its
  // scale, or (1, 1, 1) without an instance.
  SceneObject* getInstance() const { return mInteriorInstance; }
  const MatrixF& getSOTransform() const;
  Point3F getSOScale() const;

protected:
  SceneObject* mInteriorInstance = nullptr;
};

#endif
