// Rigid bodies and resting vehicles against Bullet (Debian's libbullet-dev; the program never
// uses it).
//
// (a) One Rigid::integrate step of 10,000 spinning, moving cubes (edges 0.5 .. 3, masses 1 .. 50,
//     no force: both schemes then move a body by its velocity and turn it by its constant spin)
//     against btRigidBody's integrateVelocities, predictIntegratedTransform and
//     proceedToTransform on the same bodies. After 100 steps every position must agree within
//     1e-4. Prints `rigid integrate N=10000: ours <a> us, bullet <b> us, ratio <r>`.
// (b) A tick of 100 vehicles on the demo crate shape resting on the demo ground (hull collision
//     and resting contacts every tick; the rest test is held off so that each tick does the
//     contact work) against btDiscreteDynamicsWorld::stepSimulation of 100 boxes of the same size
//     on a static box ground (deactivation off). Prints `vehicle rest N=100: ours <a> us, bullet
//     <b> us, ratio <r>`.
// (c) 100 rigid shapes on the demo crate shape dropped from 1 .. 4 units with a spin onto the
//     demo ground, tumbling and settling over 300 ticks (their rest test on), against
//     btDiscreteDynamicsWorld::stepSimulation of 100 boxes dropped the same way on a static box
//     ground. The whole run is timed. Prints `rigidshape tick N=100: ours <a> us, bullet <b> us,
//     ratio <r>` per tick.
// Targets (ours / Bullet): integrate <= 1.5, rest <= 3, rigidshape tick <= 3. Best of five runs each. Exit status 1
// when the positions of (a) disagree or a vehicle of (b) or a shape of (c) sinks through the
// ground.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "game/objects/tsStatic.h"
#include "game/vehicles/rigid.h"
#include "game/vehicles/rigidShape.h"
#include "game/vehicles/vehicle.h"
#include "math/mRandom.h"
#include "scene/sceneGraph.h"

namespace {

constexpr U32 kBodies = 10000;
constexpr U32 kSteps = 100;
constexpr U32 kVehicles = 100;
constexpr U32 kRestTicks = 200;
constexpr F32 kDt = 0.008f;

// ---- (a) integration ---------------------------------------------------------------------------

struct Body {
  F32 edge, mass;
  Point3F pos, vel, spin;
};

std::vector<Body> makeBodies() {
  MRandomLCG rnd(146);
  std::vector<Body> bodies(kBodies);
  for (Body& b : bodies) {
    b.edge = rnd.randF(0.5f, 3.0f);
    b.mass = rnd.randF(1.0f, 50.0f);
    b.pos.set(rnd.randF(-100, 100), rnd.randF(-100, 100), rnd.randF(0, 50));
    b.vel.set(rnd.randF(-10, 10), rnd.randF(-10, 10), rnd.randF(-10, 10));
    b.spin.set(rnd.randF(-5, 5), rnd.randF(-5, 5), rnd.randF(-5, 5));
  }
  return bodies;
}

bool integrateBench(double* oursUs, double* bulletUs) {
  const std::vector<Body> bodies = makeBodies();
  std::vector<Rigid> ours(kBodies);
  std::vector<btBoxShape*> shapes;
  std::vector<btRigidBody*> theirs;
  for (U32 i = 0; i < kBodies; i++) {
    const Body& b = bodies[i];
    Rigid& r = ours[i];
    r.mass = b.mass;
    r.inverseMass = 1.0f / b.mass;
    r.setObjectInertia(Point3F(b.edge, b.edge, b.edge));
    r.position = b.pos;
    r.updateCenterOfMass();
    r.linearMomentum = b.vel * b.mass;
    // A cube's inertia is isotropic: this momentum spins it at b.spin.
    r.angularMomentum = b.spin * (b.mass * b.edge * b.edge / 6.0f);
    r.updateVelocity();

    btBoxShape* shape = new btBoxShape(btVector3(b.edge / 2, b.edge / 2, b.edge / 2));
    btVector3 inertia;
    shape->calculateLocalInertia(b.mass, inertia);
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(b.pos.x, b.pos.y, b.pos.z));
    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shape, inertia);
    info.m_startWorldTransform = start;
    btRigidBody* body = new btRigidBody(info);
    body->setLinearVelocity(btVector3(b.vel.x, b.vel.y, b.vel.z));
    body->setAngularVelocity(btVector3(r.angularVelocity.x, r.angularVelocity.y,
                                       r.angularVelocity.z));
    shapes.push_back(shape);
    theirs.push_back(body);
  }

  double best[2] = {1e30, 1e30};
  for (U32 s = 0; s < kSteps; s++) {
    double t0 = benchNow();
    for (Rigid& r : ours) {
      r.clearForces();
      r.integrate(kDt);
    }
    double t1 = benchNow();
    if (t1 - t0 < best[0])
      best[0] = t1 - t0;
    t0 = benchNow();
    for (btRigidBody* body : theirs) {
      body->integrateVelocities(kDt);
      btTransform predicted;
      body->predictIntegratedTransform(kDt, predicted);
      body->proceedToTransform(predicted);
    }
    t1 = benchNow();
    if (t1 - t0 < best[1])
      best[1] = t1 - t0;
  }
  bool agree = true;
  for (U32 i = 0; i < kBodies; i++) {
    const btVector3& p = theirs[i]->getWorldTransform().getOrigin();
    const Point3F& q = ours[i].position;
    if (fabs(p.x() - q.x) > 1e-4 * (1 + fabs(q.x)) || fabs(p.y() - q.y) > 1e-4 * (1 + fabs(q.y)) ||
        fabs(p.z() - q.z) > 1e-4 * (1 + fabs(q.z))) {
      if (agree)
        printf("body %u: ours %g %g %g, bullet %g %g %g\n", i, q.x, q.y, q.z, p.x(), p.y(), p.z());
      agree = false;
    }
  }
  for (btRigidBody* body : theirs)
    delete body;
  for (btBoxShape* shape : shapes)
    delete shape;
  *oursUs = best[0] * 1e6;
  *bulletUs = best[1] * 1e6;
  return agree;
}

// ---- Bullet's side of (b) and (c) ---------------------------------------------------------------

// A world of 2 x 2 x 2 boxes of mass 20 (the demo crate's size) under gravity -20 on a static box
// ground whose top is z = 0.
struct BulletBoxes {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(20, 20, 1)};
  btRigidBody ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape)};
  btBoxShape boxShape{btVector3(1, 1, 1)};
  std::vector<btRigidBody*> boxes;

  BulletBoxes() {
    world.setGravity(btVector3(0, 0, -20));
    btTransform groundAt;
    groundAt.setIdentity();
    groundAt.setOrigin(btVector3(0, 0, -1));
    ground.setWorldTransform(groundAt);
    world.addRigidBody(&ground);
  }
  // A box with its centre at centre and the angular velocity spin; `sleeps` lets it deactivate.
  void add(const btVector3& centre, const btVector3& spin, bool sleeps) {
    btVector3 inertia;
    boxShape.calculateLocalInertia(20, inertia);
    btTransform at;
    at.setIdentity();
    at.setOrigin(centre);
    btRigidBody::btRigidBodyConstructionInfo info(20, nullptr, &boxShape, inertia);
    info.m_startWorldTransform = at;
    btRigidBody* body = new btRigidBody(info);
    body->setAngularVelocity(spin);
    if (!sleeps)
      body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    boxes.push_back(body);
  }
  ~BulletBoxes() {
    for (btRigidBody* body : boxes) {
      world.removeRigidBody(body);
      delete body;
    }
    world.removeRigidBody(&ground);
  }
};

// ---- (b) resting vehicles ----------------------------------------------------------------------

// A vehicle kind of gravity alone over static three-space objects, held awake.
class BenchVehicle : public Vehicle {
  typedef Vehicle Parent;

public:
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  void updateForces(F32) override {
    mRigid.force += Point3F(0, 0, sVehicleGravity * mRigid.mass);
  }
  U32 getCollisionMask() override { return 0x1000000; }  // static three-space objects
  void keepAwake() {
    mRigid.atRest = false;
    mRestCount = 0;
  }
};

bool restBench(double* oursUs, double* bulletUs) {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock VehicleData(BenchVehicleData) { shapeFile = \"world/crate.dts\";"
                " mass = 20; bodyRestitution = 0.2; bodyFriction = 0.5; };"
                "new TSStatic(BenchGround) { shapeName = \"world/ground.dts\"; };",
                false, nullptr);
  VehicleData* data = nullptr;
  Sim::findObject("BenchVehicleData", data);
  if (!data) {
    printf("the vehicle datablock is missing\n");
    exit(1);
  }
  std::vector<BenchVehicle*> vehicles;
  for (U32 i = 0; i < kVehicles; i++) {
    BenchVehicle* v = new BenchVehicle;
    v->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, Point3F(F32(i % 10) * 3 - 13.5f, F32(i / 10) * 3 - 13.5f, 0.05f));
    v->setTransform(mat);
    v->registerObject();
    vehicles.push_back(v);
  }

  BulletBoxes bullet;
  for (U32 i = 0; i < kVehicles; i++)
    bullet.add(btVector3(F32(i % 10) * 3 - 13.5f, F32(i / 10) * 3 - 13.5f, 1.05f),
               btVector3(0, 0, 0), false);
  btDiscreteDynamicsWorld& world = bullet.world;

  // Settle both, then time the resting ticks.
  for (U32 t = 0; t < kRestTicks; t++) {
    for (BenchVehicle* v : vehicles) {
      v->keepAwake();
      v->processTick(nullptr);
    }
    world.stepSimulation(kDt, 0);
  }
  double best[2] = {1e30, 1e30};
  for (U32 t = 0; t < kRestTicks; t++) {
    for (BenchVehicle* v : vehicles)
      v->keepAwake();
    double t0 = benchNow();
    for (BenchVehicle* v : vehicles)
      v->processTick(nullptr);
    double t1 = benchNow();
    if (t1 - t0 < best[0])
      best[0] = t1 - t0;
    t0 = benchNow();
    world.stepSimulation(kDt, 0);
    t1 = benchNow();
    if (t1 - t0 < best[1])
      best[1] = t1 - t0;
  }
  bool above = true;
  for (BenchVehicle* v : vehicles)
    above = above && v->getPosition().z > -0.2f;
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  *oursUs = best[0] * 1e6;
  *bulletUs = best[1] * 1e6;
  return above;
}

// ---- (c) tumbling rigid shapes -----------------------------------------------------------------

constexpr U32 kShapes = 100;
constexpr U32 kTumbleTicks = 300;

bool tumbleBench(double* oursUs, double* bulletUs) {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock RigidShapeData(BenchShapeData) { shapeFile = \"world/crate.dts\";"
                " mass = 20; bodyRestitution = 0.3; bodyFriction = 0.5; dragForce = 0.01;"
                " minImpactSpeed = 1000; };"
                "new TSStatic(BenchGround) { shapeName = \"world/ground.dts\"; };",
                false, nullptr);
  RigidShapeData* data = nullptr;
  Sim::findObject("BenchShapeData", data);
  if (!data) {
    printf("the rigid shape datablock is missing\n");
    exit(1);
  }
  MRandomLCG rnd(148);
  BulletBoxes bullet;
  std::vector<RigidShape*> shapes;
  for (U32 i = 0; i < kShapes; i++) {
    const Point3F at(F32(i % 10) * 3 - 13.5f, F32(i / 10) * 3 - 13.5f, rnd.randF(1, 4));
    const Point3F spin(rnd.randF(-3, 3), rnd.randF(-3, 3), rnd.randF(-3, 3));
    RigidShape* s = new RigidShape;
    s->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, at);
    s->setTransform(mat);
    s->registerObject();
    // The sphere inertia of radius 1: this momentum spins it at `spin`.
    s->getRigid().angularMomentum = spin * (0.4f * 20.0f);
    s->getRigid().updateVelocity();
    shapes.push_back(s);
    bullet.add(btVector3(at.x, at.y, at.z + 1), btVector3(spin.x, spin.y, spin.z), true);
  }
  double t0 = benchNow();
  for (U32 t = 0; t < kTumbleTicks; t++)
    for (RigidShape* s : shapes)
      s->processTick(nullptr);
  double t1 = benchNow();
  *oursUs = (t1 - t0) * 1e6 / kTumbleTicks;
  t0 = benchNow();
  for (U32 t = 0; t < kTumbleTicks; t++)
    bullet.world.stepSimulation(kDt, 0);
  t1 = benchNow();
  *bulletUs = (t1 - t0) * 1e6 / kTumbleTicks;
  bool above = true;
  for (RigidShape* s : shapes)
    above = above && s->getPosition().z > -0.5f;
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return above;
}

// The best of five runs of one comparison; false when any run failed its check.
bool bestOfFive(bool (*run)(double*, double*), double* ours, double* bullet) {
  bool ok = true;
  *ours = *bullet = 1e30;
  for (U32 rep = 0; rep < 5; rep++) {
    double a, b;
    ok = run(&a, &b) && ok;
    *ours = a < *ours ? a : *ours;
    *bullet = b < *bullet ? b : *bullet;
  }
  return ok;
}

}  // namespace

int main(int, char** argv) {
  startDemoDiscBench(argv);
  double ours, bullet;
  const bool agree = bestOfFive(integrateBench, &ours, &bullet);
  printf("rigid integrate N=%u: ours %.1f us, bullet %.1f us, ratio %.2f (target 1.5)\n", kBodies,
         ours, bullet, ours / bullet);
  if (!agree)
    printf("positions disagree after %u steps\n", kSteps);
  const bool above = bestOfFive(restBench, &ours, &bullet);
  printf("vehicle rest N=%u: ours %.1f us, bullet %.1f us, ratio %.2f (target 3)\n", kVehicles,
         ours, bullet, ours / bullet);
  if (!above)
    printf("a vehicle sank through the ground\n");
  const bool shapesAbove = bestOfFive(tumbleBench, &ours, &bullet);
  printf("rigidshape tick N=%u: ours %.1f us, bullet %.1f us, ratio %.2f (target 3)\n", kShapes,
         ours, bullet, ours / bullet);
  if (!shapesAbove)
    printf("a rigid shape sank through the ground\n");
  return agree && above && shapesAbove ? 0 : 1;
}
