// ObjectDummy: a shape object placed in the world but never drawn. Its three-space shape is only a
// set of named nodes ("dummies") whose world positions, forward directions and rotations scripts
// ask for: where a camera stands, where a brush starts, which way a prop faces.
//
// It is a full ShapeBase with the ShapeBase ghost update, world box and ray cast; only drawing
// and shadows are switched off (it never enters the render list). Its datablock,
// ObjectDummyData, adds nothing to ShapeBaseData: the same fields (and an empty group "Data"),
// the same packet and preload.
//
// Node queries (names compared without regard to letter case):
//   position  = the object's world position + the node's object-space translation, component
//               by component: the object's rotation and scale are NOT applied to the offset;
//   forward   = the node's y axis rotated by the object's rotation (no translation);
//   rotation  = the node's own rotation as axis and angle, in object space.
// A server object brings its node transforms up to date first (animateNodeSubtrees); a client
// copy reads them as they stand. A missing node, or an object without a shape instance, answers
// empty text (false for existsDummy).
//
// Main thread only.
#ifndef KALVO_KALVO_OBJECTDUMMY_H
#define KALVO_KALVO_OBJECTDUMMY_H

#include "game/objects/shapeBase.h"

class ObjectDummyData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(ObjectDummyData);
  ~ObjectDummyData() override;
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
};

class ObjectDummy : public ShapeBase {
  typedef ShapeBase Parent;

public:
  // Size of the text results (the console's return buffer).
  enum : U32 { ResultSize = 256 };

  ObjectDummy();
  ~ObjectDummy() override;
  DECLARE_CONOBJECT(ObjectDummy);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  // The shape object's datablock change without the datablock's script callback.
  bool onNewDataBlock(GameBaseData* data) override;
  void renderShadow(F32 distance, F32 fogAmount) override;

  // "%g %g %g %g %g %g %g": position, then rotation axis x y z and angle (radians).
  const char* getDummyTransform(const char* name);
  // "%g %g %g" in world space.
  const char* getDummyForwardVector(const char* name);
  // "%g %g %g".
  const char* getDummyPosition(const char* name);
  bool existsDummy(const char* name) const;
  // The node's object-space transform (brought up to date on a server object); false when the
  // shape has no such node.
  bool dummyNodeTransform(const char* name, MatrixF* local);
};

#endif
