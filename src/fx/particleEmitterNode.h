// Particle emitter nodes: a placed mission object whose client copy owns one ParticleEmitter and
// feeds it every frame from the node's position along the node's z axis, spread over an
// optional source shape. The datablock only scales the node's time (`timeMultiple`, 0.01 to
// 100, sent as a raw F32).
//
// Ghost update after GameBase's: a state flag (the update mask has bit 32, StateMask, or bit 2,
// EmitterMask), then the 16 floats of the transform row by row, the scale, `velocity` (raw F32
// each), `sourceType` in 3 bits and the three source parameters (raw F32); an emitter flag (mask
// bit 2), then a flag for a datablock and its id - 3 in 10 bits. The client turns the id into an
// emitter datablock only in onAdd, so later id changes leave a copy's emitter as it is. Main
// thread only.
#ifndef KALVO_FX_PARTICLEEMITTERNODE_H
#define KALVO_FX_PARTICLEEMITTERNODE_H

#include "fx/particleEmitter.h"

class ParticleEmitterNodeData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ParticleEmitterNodeData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  F32 timeMultiple = 1.0f;
};

class ParticleEmitterNode : public GameBase {
  typedef GameBase Parent;

public:
  // The node's own bits: its state, and its emitter (bit 2, which is GameBase's initial-update
  // bit, not its datablock bit).
  enum NodeMasks : U32 { EmitterMask = 0x2, StateMask = 0x20 };

  ParticleEmitterNode();
  DECLARE_CONOBJECT(ParticleEmitterNode);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onGroupAdd() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void setScale(const Point3F& scale) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void advanceTime(F32 dt) override;

  // Replaces a client copy's emitter (the old one's particles die out); nothing on the server.
  void setEmitterDataBlock(ParticleEmitterData* data);

  ParticleEmitterData* getEmitterDataBlock() const { return mEmitterDatablock; }
  U32 getEmitterDatablockId() const { return mEmitterDatablockId; }
  ParticleEmitter* getEmitter() const { return mEmitter; }

  F32 mVelocity = 1.0f;
  S32 mSourceType = 0;
  F32 mSourceParam1 = 0.0f;
  F32 mSourceParam2 = 0.0f;
  F32 mSourceParam3 = 0.0f;

private:
  // A registered emitter on `data` owned by this node, or null (with the warning).
  ParticleEmitter* makeEmitter(ParticleEmitterData* data);

  ParticleEmitterNodeData* mDataBlock = nullptr;
  ParticleEmitterData* mEmitterDatablock = nullptr;
  U32 mEmitterDatablockId = 0;
  // Null once the emitter is gone (deleted with its group before the node, at shut-down).
  SimObjectPtr<ParticleEmitter> mEmitter;
};

#endif
