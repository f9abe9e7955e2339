// Wheeled vehicles against Bullet's ray-cast vehicle (Debian's libbullet-dev; the program never
// uses it).
//
// One server tick of 100 four-wheeled buggies (the demo buggy and tire, springs of 0.5 travel,
// the rear wheels driving at full throttle) on the demo ground scaled to 200 x 200: per wheel a
// contact ray through the container, suspension, tire forces, and the body's integration and
// hull query; against btDiscreteDynamicsWorld::stepSimulation of 100 btRaycastVehicle chassis
// (box 1.6 x 3.4 x 0.6, mass 200, four wheels of radius 0.4 at the same hubs, the rear ones
// driven), whose actions run btRaycastVehicle::updateVehicle, on a static box ground. Both settle
// for 100 ticks, then 200 driving ticks are timed one by one and the best is kept. Prints
// `wheeled tick N=100: ours <a> us, bullet <b> us, ratio <r>`. Target (ours / Bullet): 3. Best of
// five runs. Exit status 1 when a buggy sinks through the ground or does not move forward.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "game/vehicles/wheeledVehicle.h"
#include "scene/sceneGraph.h"

namespace {

constexpr U32 kVehicles = 100;
constexpr U32 kSettleTicks = 100;
constexpr U32 kTimedTicks = 200;
constexpr F32 kDt = 0.008f;

Point3F startOf(U32 i) { return Point3F(F32(i % 10) * 6 - 27, F32(i / 10) * 8 - 60, 0.333f); }

bool oursBench(double* us) {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate(
      "datablock WheeledVehicleTire(BenchTire) { shapeFile = \"world/tire.dts\";"
      " lateralForce = 6000; lateralDamping = 800; longitudinalForce = 6000;"
      " longitudinalDamping = 800; kineticFriction = 0.8; };"
      "datablock WheeledVehicleSpring(BenchSpring) { length = 0.5; force = 3000;"
      " damping = 500; antiSwayForce = 100; };"
      "datablock WheeledVehicleData(BenchBuggy) { shapeFile = \"world/buggy.dts\"; mass = 200;"
      " engineTorque = 300; engineBrake = 100; brakeTorque = 2000; maxWheelSpeed = 30; };"
      "new TSStatic(BenchGround) { shapeName = \"world/ground.dts\"; scale = \"5 5 1\"; };",
      false, nullptr);
  WheeledVehicleData* data = nullptr;
  WheeledVehicleTire* tire = nullptr;
  WheeledVehicleSpring* spring = nullptr;
  Sim::findObject("BenchBuggy", data);
  Sim::findObject("BenchTire", tire);
  Sim::findObject("BenchSpring", spring);
  if (!data || !tire || !spring || data->wheelCount != 4) {
    printf("the buggy's datablocks are missing\n");
    exit(1);
  }
  std::vector<WheeledVehicle*> vehicles;
  for (U32 i = 0; i < kVehicles; i++) {
    WheeledVehicle* v = new WheeledVehicle;
    v->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, startOf(i));
    v->setTransform(mat);
    v->registerObject();
    for (S32 w = 0; w < 4; w++) {
      v->setWheelTire(w, tire);
      v->setWheelSpring(w, spring);
      v->setWheelPowered(w, w >= 2);
    }
    vehicles.push_back(v);
  }
  Move drive = NullMove;
  drive.y = 1;
  for (U32 t = 0; t < kSettleTicks; t++)
    for (WheeledVehicle* v : vehicles)
      v->processTick(&NullMove);
  double best = 1e30;
  for (U32 t = 0; t < kTimedTicks; t++) {
    const double t0 = benchNow();
    for (WheeledVehicle* v : vehicles)
      v->processTick(&drive);
    const double t1 = benchNow();
    best = t1 - t0 < best ? t1 - t0 : best;
  }
  bool ok = true;
  for (U32 i = 0; i < kVehicles; i++) {
    const Point3F p = vehicles[i]->getPosition();
    ok = ok && p.z > -0.2f && p.y > startOf(i).y + 0.5f;
  }
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  *us = best * 1e6;
  return ok;
}

bool bulletBench(double* us) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, 0, -20));
  btBoxShape groundShape(btVector3(100, 100, 1));
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
  btTransform groundAt;
  groundAt.setIdentity();
  groundAt.setOrigin(btVector3(0, 0, -1));
  ground.setWorldTransform(groundAt);
  world.addRigidBody(&ground);

  btBoxShape chassisShape(btVector3(0.8f, 1.7f, 0.3f));
  btVector3 inertia;
  chassisShape.calculateLocalInertia(200, inertia);
  btVehicleRaycaster* raycaster = new btDefaultVehicleRaycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  tuning.m_suspensionStiffness = 30;
  tuning.m_suspensionDamping = 4;
  tuning.m_suspensionCompression = 3;
  tuning.m_frictionSlip = 1;
  std::vector<btRigidBody*> bodies;
  std::vector<btRaycastVehicle*> vehicles;
  for (U32 i = 0; i < kVehicles; i++) {
    const Point3F s = startOf(i);
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(s.x, s.y, s.z + 0.9f));  // the box's centre over the body origin
    btRigidBody::btRigidBodyConstructionInfo info(200, nullptr, &chassisShape, inertia);
    info.m_startWorldTransform = at;
    btRigidBody* body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    btRaycastVehicle* v = new btRaycastVehicle(tuning, body, raycaster);
    v->setCoordinateSystem(0, 2, 1);
    for (S32 w = 0; w < 4; w++) {
      const btVector3 hub(w % 2 ? 1.0f : -1.0f, w < 2 ? 1.3f : -1.3f, -0.5f);
      v->addWheel(hub, btVector3(0, 0, -1), btVector3(-1, 0, 0), 0.5f, 0.4f, tuning, w < 2);
    }
    world.addVehicle(v);
    bodies.push_back(body);
    vehicles.push_back(v);
  }
  for (U32 t = 0; t < kSettleTicks; t++)
    world.stepSimulation(kDt, 0);
  for (btRaycastVehicle* v : vehicles) {
    v->applyEngineForce(300.0f / 0.4f, 2);
    v->applyEngineForce(300.0f / 0.4f, 3);
  }
  double best = 1e30;
  for (U32 t = 0; t < kTimedTicks; t++) {
    const double t0 = benchNow();
    world.stepSimulation(kDt, 0);
    const double t1 = benchNow();
    best = t1 - t0 < best ? t1 - t0 : best;
  }
  bool ok = true;
  for (btRigidBody* body : bodies)
    ok = ok && body->getWorldTransform().getOrigin().z() > 0.0f;
  for (U32 i = 0; i < kVehicles; i++) {
    world.removeVehicle(vehicles[i]);
    delete vehicles[i];
    world.removeRigidBody(bodies[i]);
    delete bodies[i];
  }
  delete raycaster;
  world.removeRigidBody(&ground);
  *us = best * 1e6;
  return ok;
}

}  // namespace

int main(int, char** argv) {
  startDemoDiscBench(argv);
  double ours = 1e30, bullet = 1e30;
  bool ok = true;
  for (U32 rep = 0; rep < 5; rep++) {
    double a, b;
    ok = oursBench(&a) && ok;
    ok = bulletBench(&b) && ok;
    ours = a < ours ? a : ours;
    bullet = b < bullet ? b : bullet;
  }
  printf("wheeled tick N=%u: ours %.1f us, bullet %.1f us, ratio %.2f (target 3)\n", kVehicles,
         ours, bullet, ours / bullet);
  if (!ok)
    printf("a buggy sank through the ground or did not drive forward\n");
  return ok ? 0 : 1;
}
