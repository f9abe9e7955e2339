// Rigid: integration, impulses and mass properties (rigid.h).
#include "game/vehicles/rigid.h"

#include <math.h>

namespace {

// out = M v over the upper-left 3x3 block.
inline Point3F mul3(const MatrixF& m, const Point3F& v) {
  return Point3F(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                 m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                 m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

inline Point3F cross(const Point3F& a, const Point3F& b) {
  return Point3F(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline F32 dot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline F32 length(const Point3F& a) { return sqrtf(dot(a, a)); }

}  // namespace

// Starts as a unit-mass body with identity inertia, at the origin and motionless. mass and
// inverseMass are separate fields and neither is derived from the other here, so code that changes
// one must set the other too.
Rigid::Rigid() {
  force.set(0, 0, 0);
  torque.set(0, 0, 0);
  linearVelocity.set(0, 0, 0);
  position.set(0, 0, 0);
  linearMomentum.set(0, 0, 0);
  angularVelocity.set(0, 0, 0);
  orientation.identity();
  angularMomentum.set(0, 0, 0);
  objectInertia.identity();
  invObjectInertia.identity();
  invWorldInertia.identity();
  centerOfMass.set(0, 0, 0);
  worldCenterOfMass = position;
  mass = 1.0f;
  inverseMass = 1.0f;
  restitution = 0.3f;
  friction = 0.5f;
  atRest = false;
}

void Rigid::clearForces() {
  force.set(0, 0, 0);
  torque.set(0, 0, 0);
}

// One explicit step: rotate, move, then advance the momenta. Position uses the linear velocity
// from before this step's force. Force and torque are left in place, so they act again next step
// unless clearForces runs.
void Rigid::integrate(F32 dt) {
  const F32 theta = length(angularVelocity);
  if (theta != 0.0f) {
    const F32 half = -0.5f * theta * dt;
    // Dividing by theta turns the angular velocity into a unit axis, hence the zero check above.
    // With theta 2 and dt 0.1, half is -0.1 and s about -0.05.
    const F32 s = sinf(half) / theta;
    const QuatF dq(angularVelocity.x * s, angularVelocity.y * s, angularVelocity.z * s,
                   cosf(half));
    QuatF q;
    q.mul(orientation, dq);
    orientation = q;
    orientation.normalize();
    // About the centre of mass from before the step.
    Point3F arm;
    dq.mulP(position - worldCenterOfMass, &arm);
    position = arm + worldCenterOfMass;
  }
  angularMomentum += torque * dt;
  position += linearVelocity * dt;
  linearMomentum += force * dt;
  linearVelocity = linearMomentum * inverseMass;
  // Order matters: the tensor needs the new orientation, the angular velocity needs the new
  // tensor, and the centre of mass needs the final orientation and position.
  updateInertialTensor();
  updateVelocity();
  updateCenterOfMass();
}

void Rigid::updateInertialTensor() {
  MatrixF r;
  orientation.setMatrix(&r);
  // R I^-1 R^T on the 3x3 blocks.
  F32 ri[3][3];
  for (S32 i = 0; i < 3; i++)
    for (S32 j = 0; j < 3; j++)
      ri[i][j] = r(i, 0) * invObjectInertia(0, j) + r(i, 1) * invObjectInertia(1, j) +
                 r(i, 2) * invObjectInertia(2, j);
  invWorldInertia.identity();
  for (S32 i = 0; i < 3; i++)
    for (S32 j = 0; j < 3; j++)
      invWorldInertia(i, j) = ri[i][0] * r(j, 0) + ri[i][1] * r(j, 1) + ri[i][2] * r(j, 2);
}

// Momenta are the primary state and velocities are derived from them, so a velocity written
// directly is lost at the next call.
void Rigid::updateVelocity() {
  linearVelocity = linearMomentum * inverseMass;
  angularVelocity = mul3(invWorldInertia, angularMomentum);
}

void Rigid::updateCenterOfMass() {
  Point3F c;
  orientation.mulP(centerOfMass, &c);
  worldCenterOfMass = c + position;
}

// r runs from the world centre of mass to the point of contact. Velocities are refreshed at once,
// so a further contact in the same step sees the result of this one.
void Rigid::applyImpulse(const Point3F& r, const Point3F& impulse) {
  atRest = false;
  linearMomentum += impulse;
  linearVelocity = linearMomentum * inverseMass;
  angularMomentum += cross(r, impulse);
  angularVelocity = mul3(invWorldInertia, angularMomentum);
}

// Contact with something immovable; n is a unit normal pointing towards this body. Returns true
// even when the body is separating and no impulse is applied.
bool Rigid::resolveCollision(const Point3F& p, const Point3F& n) {
  atRest = false;
  const Point3F r = p - worldCenterOfMass;
  Point3F v;
  getVelocity(r, &v);
  const F32 a = -dot(v, n);
  if (a >= 0.0f) {  // false for a NaN: taken as separating
    // For a unit mass hit in line with its centre at closing speed 2 and restitution 0.3, j is
    // 2.6: 2 stops the approach and 0.6 remains as rebound.
    const F32 j = a * (1.0f + restitution) * getZeroImpulse(r, n);
    Point3F impulse = n * j;
    // Removing the normal part of v leaves the sliding velocity; u below points against it.
    const Point3F t = v + n * a;
    const F32 l = length(t);
    if (l != 0.0f) {
      const Point3F u = t * (1.0f / -l);
      F32 s = l * getZeroImpulse(r, u);
      // Friction stops the slide outright if it can, but never exceeds friction times the normal
      // impulse: with j 2.6 and friction 0.5, at most 1.3.
      const F32 cap = friction * j;
      if (s > cap)
        s = cap;
      impulse += u * s;
    }
    applyImpulse(r, impulse);
  }
  return true;
}

// Frictionless contact between two bodies, with n pointing from the other body to this one.
// Returns false if they are already separating. Equal and opposite impulses conserve total
// momentum.
bool Rigid::resolveCollision(const Point3F& p, const Point3F& n, Rigid* rigid) {
  atRest = false;
  const Point3F r1 = p - worldCenterOfMass;
  const Point3F r2 = p - rigid->worldCenterOfMass;
  Point3F v1, v2;
  getVelocity(r1, &v1);
  rigid->getVelocity(r2, &v2);
  const F32 s = dot(v1, n) - dot(v2, n);
  if (s > 0.0f)
    return false;
  // The restitutions multiply: 0.3 and 0.3 give a factor of 1.09.
  const F32 num = -s * (1.0f + restitution * rigid->restitution);
  const Point3F c1 = cross(mul3(invWorldInertia, cross(r1, n)), r1);
  const Point3F c2 = cross(mul3(rigid->invWorldInertia, cross(r2, n)), r2);
  const F32 den = inverseMass + rigid->inverseMass + dot(c1 + c2, n);
  const Point3F impulse = n * (num / den);
  applyImpulse(r1, impulse);
  rigid->applyImpulse(r2, -impulse);
  return true;
}

// Impulse along unit vector d that changes the velocity of the point at r by one unit along d. It
// equals the mass when r is parallel to d, and less when the push also spins the body.
F32 Rigid::getZeroImpulse(const Point3F& r, const Point3F& d) const {
  const Point3F a = cross(mul3(invWorldInertia, cross(r, d)), r);
  return 1.0f / (inverseMass + dot(a, d));
}

// Spin is taken into body axes, where the inertia is constant. Only the diagonal is read, so the
// result holds for a diagonal object inertia.
F32 Rigid::getKineticEnergy() const {
  QuatF inv = orientation;
  inv.inverse();
  Point3F w;
  inv.mulP(angularVelocity, &w);
  return 0.5f * (mass * dot(linearVelocity, linearVelocity) + w.x * w.x / invObjectInertia(0, 0) +
                 w.y * w.y / invObjectInertia(1, 1) + w.z * w.z / invObjectInertia(2, 2));
}

void Rigid::getVelocity(const Point3F& r, Point3F* v) const {
  *v = cross(angularVelocity, r) + linearVelocity;
}

// c is in body space, relative to position. The inertia is not adjusted for it.
void Rigid::setCenterOfMass(const Point3F& c) {
  centerOfMass = c;
  updateCenterOfMass();
}

void Rigid::translateCenterOfMass(const Point3F& oldPos, const Point3F& newPos) {
  MatrixF o, n;
  o.setCrossProduct(oldPos);
  n.setCrossProduct(newPos);
  for (S32 row = 0; row < 3; row++)
    for (S32 col = 0; col < 3; col++)
      objectInertia(row, col) += mass * (o(row, col) * o(row, col) - n(row, col) * n(row, col));
  objectInertia(1, 0) = objectInertia(0, 1);
  objectInertia(2, 0) = objectInertia(0, 2);
  objectInertia(2, 1) = objectInertia(1, 2);
}

void Rigid::getTransform(MatrixF* mat) const {
  orientation.setMatrix(mat);
  mat->setColumn(3, position);
}

void Rigid::setTransform(const MatrixF& mat) {
  orientation.set(mat);
  mat.getColumn(3, &position);
  updateCenterOfMass();
}

// Solid box with full edge lengths, using the current mass, so set mass first. Mass 12 and box (1,
// 2, 3) give a diagonal of 13, 10, 5.
void Rigid::setObjectInertia(const Point3F& box) {
  const F32 k = mass / 12.0f;
  objectInertia.identity();
  objectInertia(0, 0) = k * (box.y * box.y + box.z * box.z);
  objectInertia(1, 1) = k * (box.z * box.z + box.x * box.x);
  objectInertia(2, 2) = k * (box.x * box.x + box.y * box.y);
  invertObjectInertia();
  updateInertialTensor();
}

// Inertia of a solid sphere of radius 1, for use without box dimensions.
void Rigid::setObjectInertia() {
  const F32 radius = 1.0f;
  objectInertia.identity();
  objectInertia(0, 0) = objectInertia(1, 1) = objectInertia(2, 2) = 0.4f * mass * radius * radius;
  invertObjectInertia();
  updateInertialTensor();
}

void Rigid::invertObjectInertia() {
  invObjectInertia = objectInertia;
  invObjectInertia.inverse();
}

// The momenta must be cleared with the velocities, or updateVelocity would bring the motion back.
// Force and torque are kept, and an impulse or resolveCollision call clears the flag.
void Rigid::setAtRest() {
  atRest = true;
  linearVelocity.set(0, 0, 0);
  linearMomentum.set(0, 0, 0);
  angularVelocity.set(0, 0, 0);
  angularMomentum.set(0, 0, 0);
}
