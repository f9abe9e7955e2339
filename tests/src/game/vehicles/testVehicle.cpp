/*
 * Runs a test vehicle through its parent's tick, adding gravity and recording sub-step lengths
 * that the next tick overwrites.
 */
#include "testVehicle.h"

#include "console/consoleTypes.h"

IMPLEMENT_CO_DATABLOCK_V1(TestVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(TestVehicle);

TestVehicle::TestVehicle() = default;

void TestVehicle::initPersistFields() {
  Parent::initPersistFields();
  addField("collisionMask", TypeS32, Offset(mCollisionMask, TestVehicle));
}

bool TestVehicle::onAdd() {
  if (!Parent::onAdd())
    return false;
  addToScene();
  if (isServerObject())
    scriptOnAdd();
  return true;
}

void TestVehicle::onRemove() {
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  Parent::onRemove();
}

void TestVehicle::processTick(const Move* move) {
  // Must precede the parent's tick, so lengths recorded during it start at index 0.
  stepCount = 0;
  Parent::processTick(move);
}

void TestVehicle::updateForces(F32 dt) {
  // Keeps writes inside the array; later sub-steps go unrecorded but still get gravity.
  if (stepCount < 32)
    stepLengths[stepCount++] = dt;
  mRigid.force += Point3F(0, 0, sVehicleGravity * mRigid.mass);
}

bool TestVehicle::getAIMove(Move* move) {
  if (!aiDrives)
    return false;
  *move = aiMove;
  return true;
}
