// The integration scheme that vehicles and rigid shapes share: one tick's working collision set,
// a sub-step's hull query, impact passes, resting contacts and rest test, the trigger search, and
// the client's interpolation and warp record (`VehicleDelta`) with the body state of the ghost
// update and the control-object packet. Each owner supplies its own forces and tolerances.
//
// Units: seconds, world units, world units per second; a tick is kTickSec (8 ms).
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_RIGIDSIM_H
#define KALVO_GAME_VEHICLES_RIGIDSIM_H

#include "collision/collision.h"
#include "game/moveManager.h"
#include "game/objects/shapeBase.h"
#include "game/vehicles/rigid.h"

class BitStream;
class ParticleEmitter;
class ParticleEmitterData;

// The client's interpolation and warp record of a simulated body.
struct VehicleDelta {
  Move move = NullMove;  // the last move applied
  F32 dt = 1.0f;         // backward fraction of the current tick: 0 its end, 1 its start
  Point3F pos = Point3F(0, 0, 0);     // position at the end of the tick
  Point3F posVec = Point3F(0, 0, 0);  // start-of-tick position minus end-of-tick position
  QuatF oldRot = QuatF(0, 0, 0, 1);
  QuatF newRot = QuatF(0, 0, 0, 1);
  S32 warpTicks = 0;
  S32 warpCount = 0;
  Point3F warpOffset = Point3F(0, 0, 0);  // position step per warp tick
  QuatF warpRot[2] = {QuatF(0, 0, 0, 1), QuatF(0, 0, 0, 1)};
};

namespace rigidSim {

constexpr F32 kTickSec = 0.008f;
constexpr F32 kRestTol = 0.5f;
constexpr S32 kRestCount = 10;
constexpr S32 kMaxPredictionTicks = 30;
constexpr F32 kMaxWarpTicks = 3.0f;
// Impact passes of one sub-step: the first pass always runs, so a single approaching contact is
// always resolved; opposing contacts or a zero contactTol cannot loop for ever.
constexpr U32 kMaxImpactPasses = 10;

// The contact tolerances of a body: collisionTol is the distance within which a surface counts as
// touched, contactTol the normal speed below which a touch is a resting contact.
struct Tolerances {
  F32 collisionTol;
  F32 contactTol;
};

// Sub-step count of a tick: a negative count (refused by preload, or received) is none.
inline S32 subSteps(S32 integration) { return integration > 0 ? integration : 0; }

// A body at the origin, still and upright, and the contact lists' materials cleared.
void initBody(Rigid* rigid, CollisionList* a, CollisionList* b);
// The datablock's body settings: mass (and its inverse), friction, restitution, the centre of
// mass and the unit sphere's inertia.
void setupBody(Rigid* rigid, F32 mass, F32 friction, F32 restitution, const Point3F& massCenter);
// Preload's body checks of a datablock of class cls named name: false with a message for a mass
// that is not a positive finite number; an integration count outside 0..maxSteps is clamped with
// a warning.
bool checkBody(const char* cls, const char* name, F32 mass, S32* integration, S32 maxSteps,
               char* errorBuffer, U32 errorSize);
// A transform from a rotation and a position.
MatrixF poseMatrix(const Point3F& pos, const QuatF& rot);

// onAdd's start of an added body: rigid takes the object's transform, and the client's record
// starts there, at rest.
void startBody(Rigid* rigid, VehicleDelta* delta, const MatrixF& objToWorld);
// onAdd's collision hull of owner: the object box scaled by scale, no hull index, no transform.
void initConvex(ShapeBaseConvex* convex, ShapeBase* owner, const Box3F& objBox,
                const Point3F& scale);

// Rebuilds the convex's working list for the box the body can reach in one tick (grown by
// 1.1 (kTickSec (|v| + 50)) + 0.1), the owner's own collision disabled meanwhile.
void buildWorkingSet(ShapeBase& owner, ShapeBaseConvex& convex, const Rigid& rigid, U32 mask);

// Fills list with the hull's contacts at the body's transform within collisionTol; hull keeps the
// transform while the convex is queried.
void queryHull(ShapeBaseConvex& convex, const Rigid& rigid, const Point3F& scale, F32 collisionTol,
               CollisionList* list, MatrixF* hull);

// Impact passes over list (at most kMaxImpactPasses); on the server each impulse against a shape
// object queues a collision for owner. True when an impulse was applied.
bool resolveCollision(ShapeBase& owner, Rigid& rigid, CollisionList& list, const Tolerances& tol);

// Resting contacts as a damped spring out of each surface with friction capped by the spring;
// the summed force and torque act on rigid for dt.
void resolveContacts(Rigid& rigid, CollisionList& list, const Tolerances& tol, F32 dt);

// Rest test after a sub-step's collision: counts low-energy contact sub-steps (kinetic energy
// below kRestTol (0.5 m (g dt)^2)) and puts the body to rest after more than kRestCount of them;
// a sub-step without contact resets the count.
void restTest(Rigid& rigid, const CollisionList& list, S32* restCount, F32 gravity, F32 dt);

// Server: triggers, corpses and items overlapping the convex's box at the owner's transform, each
// met by findCallback. Stops meeting objects once a callback deleted the owner.
void findTriggers(ShapeBase& owner, ShapeBaseConvex& convex);
// One found object: a trigger is told the owner may enter it; a corpse, or an item the owner did
// not throw, gets a queued collision with the relative velocity.
void findCallback(ShapeBase& owner, SceneObject* obj);

// The sound of an impact of speed change s, or null: hard at or above hardSpeed, else soft at or
// above softSpeed.
inline AudioProfile* impactSound(F32 s, F32 softSpeed, F32 hardSpeed, AudioProfile* soft,
                                 AudioProfile* hard) {
  return s >= hardSpeed ? hard : (s >= softSpeed ? soft : nullptr);
}

// The chase camera: at position 0 the render eye; otherwise pulled back from the camera node (or
// the eye) by position (max - min) of the owner's camera parameters, plus their offset and the
// lag offset, and stopped short of the surface a ray finds (the owner's and its mount's
// collision disabled). Without cameraRoll the frame stays level round the eye's forward axis.
void chaseCamera(ShapeBase& owner, bool cameraRoll, const Point3F& lagOffset, F32* pos,
                 MatrixF* mat);

// The debug drawing, lighting and depth test off: a white 0.1 cube at massCenter in the render
// transform, a blue 0.05 cube and a 0.05 white normal at each collision, and the owner's own
// polygons clipped to its world box.
void drawDebug(ShapeBase& owner, const Point3F& massCenter, const CollisionList& collisions);

// ---- datablocks --------------------------------------------------------------------------------

// A datablock reference: the block's id, or the id still waiting for the client's preload.
void packRef(BitStream* stream, const SimObject* block, U32 id);
// An emitter id received in the packet, looked up once; a bad id leaves the slot empty with
// "<owner>::preload Invalid packet, bad datablockId(<slot>): 0x<id>".
void resolveEmitter(ParticleEmitterData*& block, U32 id, const char* owner, const char* slot);

// The client's water sounds (0 exit, 1..3 easy, medium and hard entries): entering at coverage
// 0.8 plays the strongest entry whose speed (soft, medium, hard) speed reaches, leaving below it
// the exit sound at exitSpeed or more. Updates inLiquid; the sound to play, or null.
AudioProfile* waterSound(bool* inLiquid, F32 coverage, F32 speed, const F32 speeds[4],
                         AudioProfile* const sounds[4]);

// ---- client effects ----------------------------------------------------------------------------

// An emitter on data (nothing without data) owned by ownerId, registered into *slot; a refused one
// is freed, *slot left as it was, with the warning message (one %s: blockName).
void createEmitter(U32 ownerId, ParticleEmitterData* data, ParticleEmitter** slot,
                   const char* message, const char* blockName);
// onRemove's client effects: each emitter of slots is handed to deleteWhenEmpty and its slot
// cleared; the water wake loop stops if one plays and its handle is cleared.
void releaseEffects(ParticleEmitter** const* slots, U32 count, U32* waterWakeHandle);

// ---- the client's record ---------------------------------------------------------------------

// Start of a simulated tick: the move and the starting pose.
void beginTick(VehicleDelta& delta, const Rigid& rigid, const Move& move);
// End of a simulated tick: the end pose and the way back to the start.
void endTick(VehicleDelta& delta, const Rigid& rigid);
// One tick of a warp from the current position; the new pose is in delta.pos and delta.newRot.
void warpStep(VehicleDelta& delta, const Point3F& position);
// The render pose at backward fraction dt of the tick (0 its end); records dt.
void interpolate(VehicleDelta& delta, F32 dt, Point3F* pos, QuatF* rot);
// A received body state: spreads the correction from the current render pose over at most
// kMaxWarpTicks whole ticks (none when it fits within delta.dt). oldSpeed is the speed before the
// update.
void correct(VehicleDelta& delta, const Rigid& rigid, F32 oldSpeed);
// The first received state: no history to blend from.
void resetTo(VehicleDelta& delta, const Rigid& rigid);
// Reads a ghost update's body block into rigid and blends delta toward it (correct once the
// ghost is added, else resetTo); prediction restarts at kMaxPredictionTicks.
void receiveBody(BitStream* stream, Rigid* rigid, VehicleDelta* delta, S32* predictionCount,
                 bool added);

// Ghost update body block: compressed position (0.01), 4 F32 orientation, 3 + 3 F32 momenta,
// flag atRest. The reader updates inertia, velocities (not the centre of mass).
void packBody(BitStream* stream, const Rigid& rigid);
void unpackBody(BitStream* stream, Rigid* rigid);
// Control-object state: 3 F32 position, 4 F32 orientation, 3 + 3 F32 momenta, flag atRest. The
// reader only reads; the owner updates the derived state once its own flags are read.
void writeState(BitStream* stream, const Rigid& rigid);
void readState(BitStream* stream, Rigid* rigid);

}  // namespace rigidSim

#endif
