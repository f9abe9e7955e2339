// StaticShape: a shape object that stands where it is placed (props, machines, markers with a
// shape), with a powered flag for scripts, the scene object's lighting settings as fields and a
// ghost update of its transform, scale, powered flag and lighting. ScopeAlwaysShape is a static
// shape that every ghosting connection receives wherever its camera is.
//
// Datablock packet after ShapeBaseData's: flag isMovable, flag noIndividualDamage, dynamicType as
// a U32 (four bytes, least significant first). Ghost update after ShapeBase's: flag position bit
// [affine transform, scale x y z as F32]; flag powered; flag lighting bit [five lighting flags
// (sun, shadows, adaptive, custom ambient, custom self-illumination), ColorF custom ambient, flag
// light-map lighting, 3-bit count n <= 7, n 12-bit light ghost ids].
#ifndef KALVO_GAME_OBJECTS_STATICSHAPE_H
#define KALVO_GAME_OBJECTS_STATICSHAPE_H

#include "game/objects/shapeBase.h"

class StaticShapeData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  StaticShapeData();
  DECLARE_CONOBJECT(StaticShapeData);
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  bool isMovable = false;
  bool noIndividualDamage = false;  // stored and sent; nothing reads it
  S32 dynamicType = 0;              // low 24 bits join the object's type mask at onAdd
};

class StaticShape : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum StaticShapeMasks : U32 {
    PositionMask = 1u << 26,
    LightingMask = 1u << 27,
  };

  StaticShape();
  DECLARE_CONOBJECT(StaticShape);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void onUnmount(ShapeBase* obj, S32 node) override;
  // The shadow with the static shape's levels, moving and animating choices.
  void renderShadow(F32 distance, F32 fogAmount) override;

  void setPowered(bool powered) { mPowered = powered; }
  bool isPowered() const { return mPowered; }
  StaticShapeData* getStaticData() const { return mStaticData; }

  // The shadow's moving and animating choices from the datablock (handed to the object-shadow
  // record).
  bool shadowIsMoving() const;
  bool shadowIsAnimating() const;

protected:
  StaticShapeData* mStaticData = nullptr;
  bool mPowered = false;
};

class ScopeAlwaysShapeData : public StaticShapeData {
  typedef StaticShapeData Parent;

public:
  DECLARE_CONOBJECT(ScopeAlwaysShapeData);
};

class ScopeAlwaysShape : public StaticShape {
  typedef StaticShape Parent;

public:
  // Type bit without a script name, shared with interiors, terrains and static 3-space objects.
  static constexpr U32 StaticGeometryBit = 1u << 28;
  ScopeAlwaysShape();
  DECLARE_CONOBJECT(ScopeAlwaysShape);
};

#endif
