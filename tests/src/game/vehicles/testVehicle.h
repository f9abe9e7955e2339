// A vehicle kind for tests and the ghost fuzz target: gravity (-20 along z, scaled by the mass)
// as its only force, and a collision mask set by the script field "collisionMask" (default: the
// static geometry, static shapes and vehicle blockers). Adds and removes itself in the scene as
// every kind does. Both classes are network classes, so datablock and ghost reach a client.
#ifndef KALVO_TESTS_GAME_VEHICLES_TESTVEHICLE_H
#define KALVO_TESTS_GAME_VEHICLES_TESTVEHICLE_H

#include "game/vehicles/vehicle.h"

class TestVehicleData : public VehicleData {
  typedef VehicleData Parent;

public:
  DECLARE_CONOBJECT(TestVehicleData);
};

class TestVehicle : public Vehicle {
  typedef Vehicle Parent;

public:
  static constexpr U32 kDefaultMask = 0x1000000 | 0x2000 | VehicleBlockerObjectType | 0x8 | 0x4;

  TestVehicle();
  DECLARE_CONOBJECT(TestVehicle);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void processTick(const Move* move) override;
  void updateForces(F32 dt) override;
  U32 getCollisionMask() override { return U32(mCollisionMask); }
  bool getAIMove(Move* move) override;

  // The impact passes and then the resting contacts over a hand-made list, as a sub-step runs
  // them; true when an impact impulse was applied.
  bool respond(CollisionList& list, F32 dt) {
    const bool collided = resolveCollision(mRigid, list);
    resolveContacts(mRigid, list, dt);
    return collided;
  }
  // Makes the object a client copy before it is registered.
  void makeClientObject() { mNetworkFlags = GhostFlag; }
  // Whether the server's AI supplies the moves, and the move it gives.
  bool aiDrives = false;
  Move aiMove;
  // Sub-step lengths of the last tick, in order (at most 32).
  F32 stepLengths[32] = {};
  U32 stepCount = 0;

private:
  S32 mCollisionMask = S32(kDefaultMask);
};

#endif
