// Rigid: the step's order and its exact cases, impacts against the world and between bodies, and
// the mass properties against Bullet's box inertia and Eigen's matrix algebra on random bodies.
#include <math.h>
#include <string.h>

#include <random>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "game/vehicles/rigid.h"

namespace {

Eigen::Matrix3d block(const MatrixF& m) {
  Eigen::Matrix3d out;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      out(r, c) = m(r, c);
  return out;
}

Eigen::Matrix3d rotation(const QuatF& q) {
  MatrixF m;
  q.setMatrix(&m);
  return block(m);
}

void expectClose(const Eigen::Matrix3d& want, const Eigen::Matrix3d& got, double rel,
                 const char* what, int body) {
  const double scale = want.cwiseAbs().maxCoeff() + 1e-12;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      ASSERT_NEAR(got(r, c), want(r, c), rel * scale)
          << what << " (" << r << ", " << c << ") of body " << body;
}

bool sameBits(const QuatF& a, const QuatF& b) { return memcmp(&a, &b, sizeof(QuatF)) == 0; }

// A body of mass m with a box inertia and its centre of mass moved off the origin.
Rigid boxBody(F32 m, const Point3F& box, const Point3F& com) {
  Rigid r;
  r.mass = m;
  r.inverseMass = 1.0f / m;
  r.setCenterOfMass(com);
  r.setObjectInertia(box);
  return r;
}

TEST(RigidTest, FreshBodyDefaults) {
  const Rigid r;
  EXPECT_EQ(r.mass, 1.0f);
  EXPECT_EQ(r.inverseMass, 1.0f);
  EXPECT_EQ(r.restitution, 0.3f);
  EXPECT_EQ(r.friction, 0.5f);
  EXPECT_FALSE(r.atRest);
  EXPECT_TRUE(block(r.invObjectInertia).isIdentity());
  EXPECT_TRUE(block(r.invWorldInertia).isIdentity());
  EXPECT_TRUE(sameBits(r.orientation, QuatF(0, 0, 0, 1)));
  EXPECT_EQ(r.worldCenterOfMass, r.position);
}

TEST(RigidTest, ZeroSpinKeepsTheOrientationBitForBitAndMovesByTheOldVelocity) {
  Rigid r = boxBody(2.0f, Point3F(1, 2, 3), Point3F(0.5f, 0, 0));
  r.orientation.set(0.1f, 0.2f, 0.3f, 0.9f);
  r.orientation.normalize();
  r.updateInertialTensor();
  r.position.set(1, 2, 3);
  r.linearMomentum.set(4, 0, -2);
  r.updateVelocity();
  r.updateCenterOfMass();
  const QuatF before = r.orientation;

  // Zero force: a plain move, momenta unchanged.
  r.clearForces();
  r.integrate(0.5f);
  EXPECT_TRUE(sameBits(r.orientation, before));
  EXPECT_EQ(r.position, Point3F(1 + 2 * 0.5f, 2, 3 - 1 * 0.5f));
  EXPECT_EQ(r.linearMomentum, Point3F(4, 0, -2));

  // A force changes the velocity only after the move.
  r.force.set(0, 0, 8);
  const Point3F p0 = r.position;
  r.integrate(0.25f);
  EXPECT_EQ(r.position, p0 + Point3F(2, 0, -1) * 0.25f);
  EXPECT_EQ(r.linearVelocity, Point3F(2, 0, -1 + 8 * 0.25f / 2));
  EXPECT_TRUE(sameBits(r.orientation, before));
}

TEST(RigidTest, SpinStepIsTheWorldAxisRotationAboutTheCentreOfMass) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 200; i++) {
    Rigid r = boxBody(1.0f + 0.5f * (u(rng) + 1), Point3F(1 + u(rng) * 0.5f, 1, 2),
                      Point3F(u(rng), u(rng), u(rng)));
    r.orientation.set(u(rng), u(rng), u(rng), u(rng) + 2);
    r.orientation.normalize();
    r.updateInertialTensor();
    r.position.set(u(rng) * 10, u(rng) * 10, u(rng) * 10);
    r.updateCenterOfMass();
    r.angularMomentum.set(u(rng), u(rng), u(rng));
    r.updateVelocity();
    const Point3F w = r.angularVelocity;
    const Eigen::Vector3d wd(w.x, w.y, w.z);
    const double dt = 0.008 * (1 + u(rng));
    const Eigen::Matrix3d before = rotation(r.orientation);
    const Eigen::Vector3d com(r.worldCenterOfMass.x, r.worldCenterOfMass.y,
                              r.worldCenterOfMass.z);
    const Eigen::Vector3d pos(r.position.x, r.position.y, r.position.z);
    r.clearForces();
    r.integrate(F32(dt));
    const Eigen::AngleAxisd step(wd.norm() * dt, wd.normalized());
    expectClose(step.toRotationMatrix() * before, rotation(r.orientation), 1e-5, "orientation",
                i);
    const Eigen::Vector3d want = step * (pos - com) + com;
    EXPECT_NEAR(r.position.x, want.x(), 1e-4) << "body " << i;
    EXPECT_NEAR(r.position.y, want.y(), 1e-4) << "body " << i;
    EXPECT_NEAR(r.position.z, want.z(), 1e-4) << "body " << i;
  }
}

TEST(RigidTest, ImpactsAgainstTheWorld) {
  // Head-on, no spin: the arm is parallel to the normal.
  struct Case {
    F32 restitution;
    F32 vz;        // the point's velocity along z before
    F32 wantVz;    // after
  } const cases[] = {{0.3f, -10.0f, 3.0f}, {0.0f, -10.0f, 0.0f}, {1.0f, -4.0f, 4.0f}};
  for (const Case& c : cases) {
    Rigid r;
    r.restitution = c.restitution;
    r.linearMomentum.set(0, 0, c.vz);
    r.updateVelocity();
    EXPECT_TRUE(r.resolveCollision(Point3F(0, 0, -1), Point3F(0, 0, 1)));
    EXPECT_NEAR(r.linearVelocity.z, c.wantVz, 1e-5) << "restitution " << c.restitution;
    EXPECT_EQ(r.angularVelocity, Point3F(0, 0, 0));
  }

  // A point moving away is left alone but the body wakes.
  Rigid away;
  away.setAtRest();
  away.linearMomentum.set(1, 0, 2);
  away.updateVelocity();
  EXPECT_TRUE(away.resolveCollision(Point3F(0, 0, -1), Point3F(0, 0, 1)));
  EXPECT_FALSE(away.atRest);
  EXPECT_EQ(away.linearMomentum, Point3F(1, 0, 2));

  // A NaN approach speed counts as separating.
  Rigid nan;
  nan.linearMomentum.set(0, 0, NAN);
  nan.updateVelocity();
  nan.resolveCollision(Point3F(0, 0, -1), Point3F(0, 0, 1));
  EXPECT_EQ(nan.linearMomentum.x, 0.0f);
}

TEST(RigidTest, FrictionIsCappedByTheNormalImpulseAndByTheStoppingImpulse) {
  // Sliding along x while hitting the floor, the contact under the centre of mass.
  struct Case {
    F32 friction;
    F32 vx, vz;
  } const cases[] = {{0.1f, 5.0f, -2.0f}, {0.5f, 5.0f, -2.0f}, {10.0f, 0.5f, -2.0f},
                     {10.0f, 3.0f, -0.5f}};
  for (const Case& c : cases) {
    Rigid r;
    r.friction = c.friction;
    r.restitution = 0.3f;
    r.linearMomentum.set(c.vx, 0, c.vz);
    r.updateVelocity();
    const Point3F p(0, 0, -1);
    const Point3F n(0, 0, 1);
    const Point3F arm = p - r.worldCenterOfMass;
    const F32 j = -c.vz * 1.3f * r.getZeroImpulse(arm, n);
    const Point3F before = r.linearMomentum;
    r.resolveCollision(p, n);
    const Point3F impulse = r.linearMomentum - before;
    const F32 tangential = -impulse.x;
    EXPECT_LE(tangential, c.friction * j * (1 + 1e-6f)) << "friction " << c.friction;
    // Never reverses the sliding at the contact point.
    Point3F v;
    r.getVelocity(arm, &v);
    EXPECT_GE(v.x, -1e-5f) << "friction " << c.friction << " vx " << c.vx;
    EXPECT_NEAR(v.z, -0.3f * c.vz, 1e-4f);
  }
}

TEST(RigidTest, TwoBodiesMultiplyRestitutionsAndSeparateWithoutImpulse) {
  Rigid a, b;
  a.restitution = 0.5f;
  b.restitution = 0.5f;
  b.position.set(0, 0, 2);
  b.updateCenterOfMass();
  b.linearMomentum.set(0, 0, -4);
  b.updateVelocity();
  // Normal from a's surface into b: a's point sees b approach.
  EXPECT_TRUE(b.resolveCollision(Point3F(0, 0, 1), Point3F(0, 0, 1), &a));
  // Equal masses, e = 0.25: relative speed 4 becomes 1, momentum kept.
  EXPECT_NEAR(b.linearVelocity.z - a.linearVelocity.z, 1.0f, 1e-5);
  EXPECT_NEAR(b.linearMomentum.z + a.linearMomentum.z, -4.0f, 1e-5);
  const Point3F after = b.linearMomentum;
  EXPECT_FALSE(b.resolveCollision(Point3F(0, 0, 1), Point3F(0, 0, 1), &a));
  EXPECT_EQ(b.linearMomentum, after);
}

TEST(RigidTest, RestZeroesMotionUntilTheNextImpulse) {
  Rigid r;
  r.linearMomentum.set(1, 2, 3);
  r.angularMomentum.set(1, 0, 0);
  r.updateVelocity();
  r.setAtRest();
  EXPECT_TRUE(r.checkRestCondition());
  EXPECT_EQ(r.linearVelocity, Point3F(0, 0, 0));
  EXPECT_EQ(r.linearMomentum, Point3F(0, 0, 0));
  EXPECT_EQ(r.angularVelocity, Point3F(0, 0, 0));
  EXPECT_EQ(r.angularMomentum, Point3F(0, 0, 0));
  r.applyImpulse(Point3F(0, 0, 0), Point3F(0, 0, 1));
  EXPECT_FALSE(r.checkRestCondition());
}

// 10^4 random bodies: the box inertia against Bullet's, the world inertia, its inverse and the
// centre-of-mass shift against Eigen, and the sphere's fixed radius.
TEST(RigidTest, MassPropertiesOfRandomBodiesAgreeWithBulletAndEigen) {
  std::mt19937 rng(146);
  std::uniform_real_distribution<float> size(0.1f, 10.0f), mass(0.1f, 100.0f), u(-1, 1);
  for (int i = 0; i < 10000; i++) {
    const Point3F box(size(rng), size(rng), size(rng));
    const F32 m = mass(rng);
    Rigid r;
    r.mass = m;
    r.inverseMass = 1 / m;
    r.orientation.set(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    r.orientation.normalize();
    r.setObjectInertia(box);

    btBoxShape shape(btVector3(box.x / 2, box.y / 2, box.z / 2));
    btVector3 inertia;
    shape.calculateLocalInertia(m, inertia);
    const Eigen::Matrix3d want = Eigen::Vector3d(inertia.x(), inertia.y(), inertia.z()).asDiagonal();
    expectClose(want, block(r.objectInertia), 1e-5, "box inertia", i);
    expectClose(want.inverse(), block(r.invObjectInertia), 1e-5, "inverse inertia", i);
    const Eigen::Matrix3d rot = rotation(r.orientation);
    expectClose(rot * want.inverse() * rot.transpose(), block(r.invWorldInertia), 1e-5,
                "world inverse inertia", i);

    // The shift: element-wise squares of the two skew matrices.
    const Point3F from(u(rng), u(rng), u(rng)), to(u(rng), u(rng), u(rng));
    auto skew = [](const Point3F& v) {
      Eigen::Matrix3d s;
      s << 0, -v.z, v.y, v.z, 0, -v.x, -v.y, v.x, 0;
      return s;
    };
    Eigen::Matrix3d shifted = block(r.objectInertia) +
                              m * (skew(from).cwiseAbs2() - skew(to).cwiseAbs2());
    shifted(1, 0) = shifted(0, 1);
    shifted(2, 0) = shifted(0, 2);
    shifted(2, 1) = shifted(1, 2);
    r.translateCenterOfMass(from, to);
    expectClose(shifted, block(r.objectInertia), 1e-5, "shifted inertia", i);
  }
  Rigid sphere;
  sphere.mass = 5;
  sphere.setObjectInertia();
  expectClose(Eigen::Matrix3d::Identity() * 2.0, block(sphere.objectInertia), 1e-6, "sphere", 0);
}

// Free spin without torque keeps its energy where the rotation step is exact: the sphere inertia
// every vehicle uses, and boxes spinning about a stable principal axis in any orientation. (A box
// tumbling about no principal axis drifts: the step turns by the start-of-step angular velocity.)
TEST(RigidTest, FreeSpinKeepsItsEnergy) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 40; i++) {
    const bool sphere = i % 2 == 0;
    Rigid r = boxBody(3.0f, Point3F(1 + u(rng) * 0.5f, 2 + u(rng), 3 + u(rng)), Point3F(0, 0, 0));
    if (sphere)
      r.setObjectInertia();
    r.orientation.set(u(rng), u(rng), u(rng), u(rng) + 2);
    r.orientation.normalize();
    r.updateInertialTensor();
    Point3F spin(0, 0, 0);
    if (sphere) {
      spin.set(u(rng) * 5, u(rng) * 5, u(rng) * 5);
    } else {
      Point3F axis(0, 0, 0);
      // The largest or the smallest axis: spin about the middle one is unstable and tumbles.
      (&axis.x)[(i / 2) % 2 ? 2 : 0] = 5.0f * u(rng);
      r.orientation.mulP(axis, &spin);  // the principal axis in world axes
    }
    r.angularMomentum = spin;
    r.linearMomentum.set(u(rng), u(rng), u(rng));
    r.updateVelocity();
    const F32 e0 = r.getKineticEnergy();
    for (int s = 0; s < 1000; s++) {
      r.clearForces();
      r.integrate(0.008f);
    }
    EXPECT_NEAR(r.getKineticEnergy(), e0, 1e-4 * e0) << (sphere ? "sphere " : "box ") << i;
  }
}

}  // namespace
