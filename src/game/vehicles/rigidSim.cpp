// The shared integration scheme of vehicles and rigid shapes (rigidSim.h).
#include "game/vehicles/rigidSim.h"

#include <math.h>

#include <initializer_list>

#include "console/console.h"
#include "collision/clippedPolyList.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "platform/platform.h"
#include "game/items/item.h"
#include "game/mission/trigger.h"
#include "game/player/player.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

namespace rigidSim {

// Advances a rigid body through the sub-steps of a tick and keeps the client's view of it smooth.
// The owner builds a working set once per tick; each sub-step then queries the hull into a
// CollisionList, applies impulses to approaching contacts, adds spring forces for resting ones and
// tests for rest. The functions keep no state of their own: everything lives in the caller's
// Rigid, VehicleDelta and lists. beginTick and endTick record a tick for interpolate, while
// correct turns a received state into steps that warpStep consumes. Each stream reader must take
// its fields in the order its writer put them.
void initBody(Rigid* rigid, CollisionList* a, CollisionList* b) {
  rigid->position.set(0, 0, 0);
  rigid->linearVelocity.set(0, 0, 0);
  rigid->linearMomentum.set(0, 0, 0);
  rigid->angularVelocity.set(0, 0, 0);
  rigid->angularMomentum.set(0, 0, 0);
  rigid->orientation.identity();
  // Clears every entry of the fixed array, not only those below count, so no stale material is
  // left in an entry that a later query brings into use.
  for (CollisionList* list : {a, b})
    for (Collision& c : list->collision)
      c.material = 0;
}

void startBody(Rigid* rigid, VehicleDelta* delta, const MatrixF& objToWorld) {
  rigid->setTransform(objToWorld);
  // Equal rotations and a zero posVec make interpolate return this same pose for every dt until
  // the first tick is recorded.
  delta->oldRot = delta->newRot = rigid->orientation;
  delta->pos = rigid->position;
  delta->posVec.set(0, 0, 0);
}

void initConvex(ShapeBaseConvex* convex, ShapeBase* owner, const Box3F& objBox,
                const Point3F& scale) {
  // Works on a copy because objBox belongs to the caller. The scaling is per axis: a max of (1, 2,
  // 1) with scale (2, 1, 1) becomes (2, 2, 1).
  Box3F box = objBox;
  box.min.convolve(scale);
  box.max.convolve(scale);
  convex->box = box;
  convex->mObject = owner;
  convex->shapeBase = owner;
  convex->hull = 0;
  // Stays null between queries; queryHull points it at a matrix only while it runs.
  convex->transform = nullptr;
}

void createEmitter(U32 ownerId, ParticleEmitterData* data, ParticleEmitter** slot,
                   const char* message, const char* blockName) {
  // A datablock may leave an emitter out, so a null here is normal and gives no warning.
  if (!data)
    return;
  if (ParticleEmitter* e = ParticleEmitter::create(ownerId, data))
    *slot = e;
  else
    Con::warnf(ConsoleLogEntry::General, message, blockName);
}

void releaseEffects(ParticleEmitter** const* slots, U32 count, U32* waterWakeHandle) {
  // The slots are pointers to the owner's own pointers, so clearing one here clears the owner's
  // member, and a second call finds nothing left to release.
  for (U32 i = 0; i < count; i++)
    if (*slots[i]) {
      (*slots[i])->deleteWhenEmpty();
      *slots[i] = nullptr;
    }
  // Handle 0 means no loop is playing.
  if (*waterWakeHandle) {
    alxStop(*waterWakeHandle);
    *waterWakeHandle = 0;
  }
}

void setupBody(Rigid* rigid, F32 mass, F32 friction, F32 restitution, const Point3F& massCenter) {
  rigid->mass = mass;
  // Divides without a test, so the mass must have passed checkBody first. A mass of 4 gives 0.25.
  rigid->inverseMass = 1.0f / mass;
  rigid->friction = friction;
  rigid->restitution = restitution;
  rigid->setCenterOfMass(massCenter);
  rigid->setObjectInertia();
}

// The mass test is negated so that NaN, which fails every ordered comparison, is refused too;
// isfinite then catches infinity. A bad step count is repaired rather than refused: with maxSteps
// 10, -2 becomes 0 and 15 becomes 10.
bool checkBody(const char* cls, const char* name, F32 mass, S32* integration, S32 maxSteps,
               char* errorBuffer, U32 errorSize) {
  // The body's inverse mass is 1 / mass: zero, negative or non-finite masses would make it
  // infinite or inverted.
  if (!(mass > 0.0f) || !isfinite(mass)) {
    dSprintf(errorBuffer, errorSize, "%s(%s)::preload: mass must be a positive number, got %g",
             cls, name, F64(mass));
    return false;
  }
  // A sub-step count: a negative value would be taken as a huge unsigned count.
  if (*integration < 0 || *integration > maxSteps) {
    const S32 clamped = *integration < 0 ? 0 : maxSteps;
    // Warns before the assignment, since the message prints the old count.
    Con::warnf("%s(%s)::preload: integration %d out of range 0..%d, set to %d", cls, name,
               *integration, maxSteps, clamped);
    *integration = clamped;
  }
  return true;
}

MatrixF poseMatrix(const Point3F& pos, const QuatF& rot) {
  MatrixF mat;
  rot.setMatrix(&mat);
  // Column 3 is the translation. It is set after the rotation has been written, so that setMatrix
  // cannot overwrite it.
  mat.setColumn(3, pos);
  return mat;
}

void buildWorkingSet(ShapeBase& owner, ShapeBaseConvex& convex, const Rigid& rigid, U32 mask) {
  Box3F box = convex.getBoundingBox(owner.getTransform(), owner.getScale());
  // One list serves all sub-steps of the tick, so the margin must cover the whole way the body can
  // go. The extra 50 leaves room for speed gained during the tick: at speed 20 the box grows by 70
  // * 0.008 * 1.1 + 0.1 = 0.716 on each side, and at rest still by 0.54.
  const F32 len = (rigid.linearVelocity.len() + 50.0f) * kTickSec * 1.1f + 0.1f;
  box.min -= Point3F(len, len, len);
  box.max += Point3F(len, len, len);
  // Keeps the owner out of its own working list. The enable call below must stay paired with this
  // one.
  owner.disableCollision();
  convex.updateWorkingList(box, mask);
  owner.enableCollision();
}

void queryHull(ShapeBaseConvex& convex, const Rigid& rigid, const Point3F& scale, F32 collisionTol,
               CollisionList* list, MatrixF* hull) {
  rigid.getTransform(hull);
  // The convex only borrows the caller's matrix; the pointer is taken back at the end so that it
  // cannot outlive this query.
  convex.transform = hull;
  // Cleared before the distance test, so a body out of reach leaves an empty list, which restTest
  // reads as no contact.
  list->count = 0;
  // The closest distance decides first whether contacts are gathered at all.
  CollisionState* state = convex.findClosestState(*hull, scale, collisionTol);
  if (state && state->mDist <= collisionTol)
    convex.getCollisionInfo(*hull, scale, list, collisionTol);
  convex.transform = nullptr;
}

bool resolveCollision(ShapeBase& owner, Rigid& rigid, CollisionList& list, const Tolerances& tol) {
  bool collided = false;
  // An impulse at one contact can drive the body into another, so the list is walked again until a
  // pass applies no impulse or the pass limit is reached.
  for (U32 pass = 0; pass < kMaxImpactPasses; pass++) {
    bool resolved = false;
    for (S32 i = 0; i < list.count; i++) {
      Collision& c = list.collision[i];
      // The negated form also skips a contact whose distance is NaN.
      if (!(c.distance < tol.collisionTol))
        continue;
      const Point3F r = rigid.getOriginVector(c.point);
      Point3F v;
      // Read afresh for each contact, because earlier impulses in the same pass have already
      // changed the motion.
      rigid.getVelocity(r, &v);
      const F32 vn = mDot(v, c.normal);
      // A negative vn means the body approaches the surface. With contactTol 0.1, a vn of -2 gets
      // an impulse, while -0.05 is left to resolveContacts.
      if (vn < -tol.contactTol) {
        rigid.resolveCollision(c.point, c.normal);
        resolved = collided = true;
        if (owner.isServerObject() && c.object &&
            (c.object->getTypeMask() & ShapeBaseObjectType)) {
          ShapeBase* other = static_cast<ShapeBase*>(c.object);
          // v was taken before the impulse, so the queued value is the approach velocity of the
          // contact point, spin included, relative to the other object.
          owner.queueCollision(other, v - other->getVelocity());
        }
      }
    }
    if (!resolved)
      break;
  }
  return collided;
}

void resolveContacts(Rigid& rigid, CollisionList& list, const Tolerances& tol, F32 dt) {
  // Forces are summed first and applied once after the loop, so no contact sees the effect of
  // another one in the same sub-step.
  Point3F force(0, 0, 0), torque(0, 0, 0);
  for (S32 i = 0; i < list.count; i++) {
    const Collision& c = list.collision[i];
    if (!(c.distance < tol.collisionTol))
      continue;
    const Point3F r = rigid.getOriginVector(c.point);
    Point3F v;
    rigid.getVelocity(r, &v);
    const F32 vn = mDot(v, c.normal);
    // With a contactTol of zero this test rejects every contact, so the division by contactTol
    // below is not reached.
    if (!(fabsf(vn) < tol.contactTol))
      continue;
    // A spring out of the surface, damped by the normal speed.
    const F32 zi = 2.0f * fabsf(rigid.getZeroImpulse(r, c.normal));
    // The first term grows with closeness, the second opposes the normal speed. With zi 100, both
    // tolerances 0.1 and distance 0.04, a vn of -0.05 gives 6 + 50 = 56. A vn of 0.05 gives 6 - 50
    // = -44, which draws the body back to the surface, and friction is then skipped.
    const F32 s = zi * (tol.collisionTol - c.distance) - zi * (vn / tol.contactTol);
    Point3F f = c.normal * s;
    // Friction, capped by the spring force.
    const Point3F t = v - c.normal * vn;
    const F32 l = t.len();
    if (s > 0.0f && l != 0.0f) {
      // The unit vector against the sliding direction; l was tested above, so the division is
      // defined.
      const Point3F u = t * (1.0f / -l);
      F32 w = l * rigid.getZeroImpulse(r, u);
      // With a spring force of 56 and friction 0.5 the cap is 28, so a w of 40 is cut to 28 and
      // the body keeps sliding.
      const F32 cap = s * rigid.friction;
      if (w > cap)
        w = cap;
      f += u * w;
    }
    force += f;
    torque += mCross(r, f);
  }
  rigid.linearMomentum += force * dt;
  rigid.angularMomentum += torque * dt;
  // The velocities derive from the momenta just changed and would be stale for the code that
  // follows.
  rigid.updateVelocity();
}

void restTest(Rigid& rigid, const CollisionList& list, S32* restCount, F32 gravity, F32 dt) {
  if (!list.count) {
    *restCount = 0;
    return;
  }
  const F32 k = rigid.getKineticEnergy();
  const F32 g = gravity * dt;
  // The kinetic energy gravity gives the body from standstill in one sub-step. For mass 100,
  // gravity -20 and dt 0.008, g is -0.16 and kg is 1.28, so the body counts as slow below 0.64.
  const F32 kg = 0.5f * rigid.mass * g * g;
  // The count rises only when the energy test passes, so a faster sub-step with contact leaves it
  // unchanged. The eleventh slow one puts the body to rest.
  if (k < kRestTol * kg && ++*restCount > kRestCount)
    rigid.setAtRest();
}

namespace {

// Adapts the container's untyped callback. The key must be a ShapeBase pointer, as findTriggers
// passes it, or the cast back is invalid.
void findCallbackThunk(SceneObject* obj, void* key) {
  findCallback(*static_cast<ShapeBase*>(key), obj);
}

}  // namespace

void findTriggers(ShapeBase& owner, ShapeBaseConvex& convex) {
  // The box follows the owner's transform, not the rigid body, so the owner decides when a new
  // pose takes part in the search.
  const Box3F box = convex.getBoundingBox(owner.getTransform(), owner.getScale());
  const U32 mask = U32(TriggerObjectType) | U32(ItemObjectType) | U32(CorpseObjectType);
  gServerContainer.findObjects(box, mask, findCallbackThunk, &owner);
}

void findCallback(ShapeBase& owner, SceneObject* obj) {
  // The container may still hand over objects after a callback has deleted the owner, so the test
  // comes before anything else is touched.
  if (owner.isDeletedDuringTick())
    return;
  const U32 type = obj->getTypeMask();
  // The first matching type wins, so an object is handled once even if its mask carries several of
  // these bits.
  if (type & TriggerObjectType) {
    static_cast<Trigger*>(obj)->potentialEnterObject(&owner);
  } else if (type & CorpseObjectType) {
    ShapeBase* corpse = static_cast<ShapeBase*>(obj);
    owner.queueCollision(corpse, owner.getVelocity() - corpse->getVelocity());
  } else if (type & ItemObjectType) {
    Item* item = static_cast<Item*>(obj);
    if (item->getCollisionObject() != &owner)
      owner.queueCollision(item, owner.getVelocity() - item->getVelocity());
  }
}

// ---- the chase camera ---------------------------------------------------------------------------

void chaseCamera(ShapeBase& owner, bool cameraRoll, const Point3F& lagOffset, F32* pos,
                 MatrixF* mat) {
  TSShapeInstance* shape = owner.getShapeInstance();
  const ShapeBaseData* data = static_cast<const ShapeBaseData*>(owner.getDataBlock());
  // The server's node transforms are animated here because the camera node is read from them
  // further down.
  if (owner.isServerObject() && shape)
    shape->animateNodeSubtrees(true);
  if (*pos == 0.0f) {
    owner.getRenderEyeTransform(mat);
    return;
  }

  F32 min, max;
  Point3F offset;
  MatrixF rot, eye;
  owner.getCameraParameters(&min, &max, &offset, &rot);
  owner.getRenderEyeTransform(&eye);

  if (cameraRoll) {
    mat->mul(eye, rot);
  } else {
    // A level frame round the eye's forward axis.
    Point3F x, y, z;
    eye.getColumn(1, &y);
    // Forward crossed with world up gives a horizontal right axis, and right crossed with forward
    // gives up. For a forward of (0, 1, 0) these are (1, 0, 0) and (0, 0, 1).
    x = mCross(y, Point3F(0, 0, 1));
    x.normalize();
    z = mCross(x, y);
    z.normalize();
    MatrixF level(true);
    level.setColumn(0, x);
    level.setColumn(1, y);
    level.setColumn(2, z);
    mat->mul(level, rot);
  }

  Point3F vec;
  // Backward along the eye's forward axis; mulV rotates without translating. With min 2, max 10
  // and position 0.5 the camera goes 4 units back.
  eye.mulV(Point3F(0, -(max - min) * *pos, 0), &vec);

  Point3F start;
  // The index is tested against the shape's actual node count as well as -1, since the datablock
  // and the shape instance are separate objects.
  if (shape && data->cameraNode != -1 &&
      U32(data->cameraNode) < shape->mNodeTransforms.size()) {
    const Point3F local = shape->mNodeTransforms[U32(data->cameraNode)].getPosition();
    owner.getRenderTransform().mulP(local, &start);
  } else {
    start = eye.getPosition();
  }

  // The ray starts at the owner, so neither it nor its mount may block the view. Both are enabled
  // again after the ray, and a return added in between would leave them off.
  owner.disableCollision();
  if (ShapeBase* mount = owner.getObjectMount())
    mount->disableCollision();

  Point3F end = start + vec + offset + lagOffset;
  RayInfo hit;
  if (owner.getContainer() &&
      owner.getContainer()->castRay(start, end, ~(U32(WaterObjectType) | U32(GameBaseObjectType)),
                              &hit)) {
    // Stops short of the surface by a tenth of the ray, scaled by how squarely it is met. Head on,
    // a t of 0.6 becomes 0.5; at a grazing angle almost nothing is taken off.
    const F32 len = vec.len();
    F32 t = hit.t;
    if (len != 0.0f)
      t -= 0.1f * (-mDot(vec, hit.normal) / len);
    // Only the pull-back is shortened, while both offsets stay whole. When no room is left, the
    // camera falls back to the eye.
    end = t > 0.0f ? start + offset + lagOffset + vec * t : eye.getPosition();
  }
  mat->setColumn(3, end);

  if (ShapeBase* mount = owner.getObjectMount())
    mount->enableCollision();
  owner.enableCollision();
}

// ---- debug drawing ------------------------------------------------------------------------------

void drawDebug(ShapeBase& owner, const Point3F& massCenter, const CollisionList& collisions) {
  wiiglDisable(GL_LIGHTING);
  wiiglDisable(GL_DEPTH_TEST);
  wiiglPushMatrix();
  dglMultMatrix(&owner.getRenderTransform());
  const ColorF white{1, 1, 1, 1};
  const ColorF blue{0, 0, 1, 1};
  ShapeBase::wireCube(Point3F(0.1f, 0.1f, 0.1f), massCenter, &white);
  // The mass centre is in object space and needed the matrix; the contact points below are already
  // in world space, so the matrix must be gone before they are drawn.
  wiiglPopMatrix();

  for (S32 i = 0; i < collisions.count; i++) {
    const Collision& c = collisions.collision[i];
    ShapeBase::wireCube(Point3F(0.05f, 0.05f, 0.05f), c.point, &blue);
    wiiglColor3f(1, 1, 1);
    wiiglBegin(GL_LINES);
    wiiglVertex3fv(&c.point.x);
    const Point3F tip = c.point + c.normal * 0.05f;
    wiiglVertex3fv(&tip.x);
    wiiglEnd();
  }

  // The world-box clipped polygons of the owner's own collision geometry.
  ClippedPolyList list;
  const Box3F& box = owner.getWorldBox();
  // Each plane goes through a corner of the box with its normal outward. The min corner lies on
  // three faces and the max corner on the other three, so two points define all six planes.
  list.mPlaneList.setSize(6);
  list.mPlaneList[0].set(box.min, Point3F(-1, 0, 0));
  list.mPlaneList[1].set(box.max, Point3F(1, 0, 0));
  list.mPlaneList[2].set(box.min, Point3F(0, -1, 0));
  list.mPlaneList[3].set(box.max, Point3F(0, 1, 0));
  list.mPlaneList[4].set(box.min, Point3F(0, 0, -1));
  list.mPlaneList[5].set(box.max, Point3F(0, 0, 1));
  owner.buildPolyList(&list, box, SphereF(Point3F(0, 0, 0), 0));
  list.render();

  wiiglEnable(GL_DEPTH_TEST);
  wiiglEnable(GL_LIGHTING);
}

// ---- datablocks --------------------------------------------------------------------------------

void packRef(BitStream* stream, const SimObject* block, U32 id) {
  PACK_DB_ID(stream, block ? block->getId() : id);
}

void resolveEmitter(ParticleEmitterData*& block, U32 id, const char* owner, const char* slot) {
  // Id 0 stands for no emitter and is no error; a block already set is kept.
  if (block || id == 0)
    return;
  // The cast gives null both for an unknown id and for an object of another type, so either case
  // is reported below.
  block = dynamic_cast<ParticleEmitterData*>(Sim::findObject(id));
  if (!block)
    Con::errorf(ConsoleLogEntry::General, "%s::preload Invalid packet, bad datablockId(%s): 0x%x",
                owner, slot, id);
}

AudioProfile* waterSound(bool* inLiquid, F32 coverage, F32 speed, const F32 speeds[4],
                         AudioProfile* const sounds[4]) {
  // The flag changes even when the speed reaches no sound, so an entry that was too slow stays
  // silent if the body speeds up under water.
  if (!*inLiquid && coverage >= 0.8f) {
    *inLiquid = true;
    // Walks from the hardest entry down, which relies on rising speeds. With 5, 10 and 20 for
    // entries 1 to 3, a speed of 12 plays sound 2.
    for (S32 i = 3; i >= 1; i--)
      if (speed >= speeds[i])
        return sounds[i];
  } else if (*inLiquid && coverage < 0.8f) {
    *inLiquid = false;
    if (speed >= speeds[0])
      return sounds[0];
  }
  return nullptr;
}

// ---- the client's record -----------------------------------------------------------------------

void beginTick(VehicleDelta& delta, const Rigid& rigid, const Move& move) {
  delta.move = move;
  // Holds the start position itself until endTick turns it into a difference, so posVec must not
  // be used for blending in between.
  delta.posVec = rigid.position;
  delta.oldRot = rigid.orientation;
}

void endTick(VehicleDelta& delta, const Rigid& rigid) {
  delta.pos = rigid.position;
  // Reads the start position out of posVec after pos is set. From x 10 to x 12 it becomes -2, and
  // interpolate at dt 0.5 then gives 11.
  delta.posVec = delta.posVec - delta.pos;
  delta.newRot = rigid.orientation;
}

void warpStep(VehicleDelta& delta, const Point3F& position) {
  // Counted before use, so with three ticks the fractions are 1/3, 2/3 and 1, and the last step
  // lands on the target rotation. The caller must check that warpCount is below warpTicks first.
  delta.warpCount++;
  delta.pos = position + delta.warpOffset;
  delta.oldRot = delta.newRot;
  delta.newRot.interpolate(delta.warpRot[0], delta.warpRot[1],
                           F32(delta.warpCount) / F32(delta.warpTicks));
  // Makes the backward fraction 1 give the position the step started from.
  delta.posVec = -delta.warpOffset;
}

void interpolate(VehicleDelta& delta, F32 dt, Point3F* pos, QuatF* rot) {
  if (dt == 0.0f) {
    *pos = delta.pos;
    *rot = delta.newRot;
  } else {
    // Runs from the new rotation to the old one because dt counts backward.
    rot->interpolate(delta.newRot, delta.oldRot, dt);
    *pos = delta.pos + delta.posVec * dt;
  }
  delta.dt = dt;
}

void correct(VehicleDelta& delta, const Rigid& rigid, F32 oldSpeed) {
  // The position last handed out for drawing, rebuilt from the dt that interpolate recorded.
  const Point3F cp = delta.pos + delta.posVec * delta.dt;
  delta.warpOffset = rigid.position - cp;

  // Distance covered per tick at the average of the old and the new speed.
  const F32 dt = delta.dt;
  const F32 perTick = (oldSpeed + rigid.linearVelocity.len()) * 0.5f * kTickSec;
  const F32 offset = delta.warpOffset.len();
  // Ticks of travel the correction stands for; a non-finite one (a damaged packet) warps for the
  // longest time, so the tick count below stays a small integer.
  const F32 d = perTick != 0.0f ? offset / perTick : INFINITY;
  // Whole ticks plus the rest of the current one. With dt 0.25 and d 1.5, ticks is 0.25 + 2 =
  // 2.25; with d 0.2 it is just 0.25 and the current tick absorbs everything.
  F32 ticks;
  if (!(d <= kMaxWarpTicks))
    ticks = dt + kMaxWarpTicks;
  else
    ticks = d <= dt ? dt : dt + mCeil(d - dt);

  if (dt != 0.0f) {
    // Mid-tick: end the current tick part of the way to the correction.
    delta.pos = cp + delta.warpOffset * (dt / ticks);
    // Chosen so that pos + posVec * dt still equals cp, which keeps the drawn body from jumping.
    // In the 2.25 case pos has taken 1/9 of the correction.
    delta.posVec = (cp - delta.pos) / dt;
    QuatF cr;
    cr.interpolate(delta.newRot, delta.oldRot, dt);
    delta.newRot.interpolate(cr, rigid.orientation, dt / ticks);
    // Extends the line from cr through the new rotation backward, so that blending at dt shows cr
    // again.
    delta.oldRot.extrapolate(delta.newRot, cr, dt);
  }

  delta.warpCount = 0;
  // Drops the fraction already spent above: 2.25 leaves two warp ticks.
  delta.warpTicks = S32(mFloor(ticks));
  if (delta.warpTicks) {
    // Measured again from the adjusted pos, so the part done in this tick is not applied twice.
    delta.warpOffset = (rigid.position - delta.pos) / F32(delta.warpTicks);
    delta.warpRot[0] = delta.newRot;
    delta.warpRot[1] = rigid.orientation;
  }
}

void resetTo(VehicleDelta& delta, const Rigid& rigid) {
  delta.dt = 0.0f;
  delta.pos = rigid.position;
  delta.posVec.set(0, 0, 0);
  delta.oldRot = delta.newRot = rigid.orientation;
  delta.warpTicks = delta.warpCount = 0;
}

void receiveBody(BitStream* stream, Rigid* rigid, VehicleDelta* delta, S32* predictionCount,
                 bool added) {
  *predictionCount = kMaxPredictionTicks;
  // Must be read before unpackBody replaces the velocity.
  const F32 speed = rigid->linearVelocity.len();
  unpackBody(stream, rigid);
  if (added)
    correct(*delta, *rigid, speed);
  else
    resetTo(*delta, *rigid);
  // Done here because unpackBody leaves the centre of mass at the old pose.
  rigid->updateCenterOfMass();
}

void packBody(BitStream* stream, const Rigid& rigid) {
  // Only the position is compressed; the rest goes as full floats, in the order unpackBody lists
  // its pointers.
  stream->writeCompressedPoint(rigid.position);
  const F32 state[] = {rigid.orientation.x,     rigid.orientation.y,     rigid.orientation.z,
                       rigid.orientation.w,     rigid.linearMomentum.x,  rigid.linearMomentum.y,
                       rigid.linearMomentum.z,  rigid.angularMomentum.x, rigid.angularMomentum.y,
                       rigid.angularMomentum.z};
  for (F32 v : state)
    stream->write(v);
  stream->writeFlag(rigid.atRest);
}

void unpackBody(BitStream* stream, Rigid* rigid) {
  stream->readCompressedPoint(&rigid->position);
  F32* const state[] = {&rigid->orientation.x,     &rigid->orientation.y,
                        &rigid->orientation.z,     &rigid->orientation.w,
                        &rigid->linearMomentum.x,  &rigid->linearMomentum.y,
                        &rigid->linearMomentum.z,  &rigid->angularMomentum.x,
                        &rigid->angularMomentum.y, &rigid->angularMomentum.z};
  for (F32* v : state)
    stream->read(v);
  rigid->atRest = stream->readFlag();
  // The received orientation changes the world inertia that the angular velocity comes from.
  rigid->updateInertialTensor();
  // Needs the inertia tensor computed just before, so the two calls cannot be swapped.
  rigid->updateVelocity();
}

void writeState(BitStream* stream, const Rigid& rigid) {
  // Unlike packBody, this sends the position as full floats. The order must match readState.
  const F32 state[] = {rigid.position.x,        rigid.position.y,        rigid.position.z,
                       rigid.orientation.x,     rigid.orientation.y,     rigid.orientation.z,
                       rigid.orientation.w,     rigid.linearMomentum.x,  rigid.linearMomentum.y,
                       rigid.linearMomentum.z,  rigid.angularMomentum.x, rigid.angularMomentum.y,
                       rigid.angularMomentum.z};
  for (F32 v : state)
    stream->write(v);
  stream->writeFlag(rigid.atRest);
}

void readState(BitStream* stream, Rigid* rigid) {
  F32* const state[] = {&rigid->position.x,        &rigid->position.y,
                        &rigid->position.z,        &rigid->orientation.x,
                        &rigid->orientation.y,     &rigid->orientation.z,
                        &rigid->orientation.w,     &rigid->linearMomentum.x,
                        &rigid->linearMomentum.y,  &rigid->linearMomentum.z,
                        &rigid->angularMomentum.x, &rigid->angularMomentum.y,
                        &rigid->angularMomentum.z};
  for (F32* v : state)
    stream->read(v);
  // The velocities and inertia still belong to the previous state when this returns.
  rigid->atRest = stream->readFlag();
}

}  // namespace rigidSim
