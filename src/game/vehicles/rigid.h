// Rigid: the state and integrator of one rigid body, embedded by value in every physically
// simulated shape object (vehicles and the shapes built on them).
//
// Momenta are the primary state, velocities are derived: after every operation that changes a
// momentum, linearVelocity = linearMomentum * inverseMass and angularVelocity = invWorldInertia *
// angularMomentum; after every operation that moves the body or its centre of mass,
// worldCenterOfMass = orientation.mulP(centerOfMass) + position. An owner that writes state fields
// directly (a network update) calls updateInertialTensor, updateVelocity and updateCenterOfMass to
// restore them. Units: world units, seconds, radians; vectors in world axes unless named object.
//
// Tensors are MatrixF values of which only the upper-left 3x3 block means anything; everything
// per step works on that block. The only full inversion is invertObjectInertia, called when the
// mass properties change. Nothing here allocates.
//
// Rest: the body has no sleep test of its own. The owner calls setAtRest when it decides the body
// sleeps; every impulse wakes it again.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_RIGID_H
#define KALVO_GAME_VEHICLES_RIGID_H

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class Rigid {
public:
  Rigid();

  void clearForces();
  // Advances the body by dt seconds from the accumulated force and torque: rotation about the
  // centre of mass (skipped when |angularVelocity| is exactly zero), then the move with the
  // velocity from before the force, then momenta, world inertia, velocities, centre of mass.
  void integrate(F32 dt);

  void updateInertialTensor();
  void updateVelocity();
  void updateCenterOfMass();

  // r is the arm from the world centre of mass. Wakes the body.
  void applyImpulse(const Point3F& r, const Point3F& impulse);
  // Impact at world point p against the static world, n pointing out of the surface into the
  // body: restitution along n, friction capped by friction x the normal impulse and by the
  // impulse that stops the sliding. A separating point (or a NaN approach speed) gets nothing,
  // but the body wakes in any case. Always true.
  bool resolveCollision(const Point3F& p, const Point3F& n);
  // Impact between this body and rigid at p (restitutions multiplied); false when they separate.
  bool resolveCollision(const Point3F& p, const Point3F& n, Rigid* rigid);

  // The impulse magnitude that changes the velocity of the point at arm r along unit d by one.
  F32 getZeroImpulse(const Point3F& r, const Point3F& d) const;
  F32 getKineticEnergy() const;
  Point3F getOriginVector(const Point3F& p) const { return p - worldCenterOfMass; }
  void getVelocity(const Point3F& r, Point3F* v) const;

  void setCenterOfMass(const Point3F& c);
  // Shifts objectInertia from the old to the new object-space centre (parallel-axis form); does
  // not invert it again.
  void translateCenterOfMass(const Point3F& oldPos, const Point3F& newPos);
  void getTransform(MatrixF* mat) const;
  void setTransform(const MatrixF& mat);

  // A solid box of full edge lengths `box`.
  void setObjectInertia(const Point3F& box);
  // A solid sphere of radius 1, whatever the body's size.
  void setObjectInertia();
  void invertObjectInertia();

  // The drag coefficient that explicit damping may use over a step of dt seconds. A force of
  // -linearVelocity x drag takes drag x dt / mass of the linear momentum in one step, a torque of
  // -angularMomentum x drag takes drag x dt of the angular momentum; past the whole of it the step
  // reverses the motion, past twice it the motion grows every step until it is NaN. So the drag
  // is held at the value that stops the motion in one step; below that it is the drag itself.
  F32 linearDrag(F32 drag, F32 dt) const { return drag * dt > mass ? mass / dt : drag; }
  static F32 angularDrag(F32 drag, F32 dt) { return drag * dt > 1.0f ? 1.0f / dt : drag; }

  bool checkRestCondition() const { return atRest; }
  void setAtRest();

  Point3F force;
  Point3F torque;
  Point3F linearVelocity;
  Point3F position;  // the world position of the body's origin (the owner's origin)
  Point3F linearMomentum;
  Point3F angularVelocity;
  QuatF orientation;
  Point3F angularMomentum;
  MatrixF objectInertia;  // object axes; not set until setObjectInertia
  MatrixF invObjectInertia;
  MatrixF invWorldInertia;  // R invObjectInertia R^T
  Point3F centerOfMass;     // object space
  Point3F worldCenterOfMass;
  F32 mass;
  F32 inverseMass;  // kept by whoever sets mass
  F32 restitution;
  F32 friction;
  bool atRest;
};

#endif
