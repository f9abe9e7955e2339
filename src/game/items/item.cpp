// ItemData and Item: the datablock with its packet, the item's life cycle, tick, box move, ghost
// update, light and script methods (item.h).
#include "game/items/item.h"

#include <math.h>

#include "collision/abstractPolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "math/mQuat.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "scene/sceneHooks.h"

// Simulates pickup-style objects on server and client alike: gravity, drag, bouncing, sticking and
// coming to rest. Each processTick updates the velocity, refreshes a cached list of nearby
// convexes sized from that velocity, then lets updatePos sweep the box through it; this order
// matters because each step uses the result of the one before. The server sends corrections
// through packUpdate, and unpackUpdate either warps, blends or jumps the ghost onto them.
// mDeltaPos and mDeltaPosVec link the tick to drawing: interpolateTick reads them to place the
// render transform between ticks.
IMPLEMENT_CO_DATABLOCK_V1(ItemData);
IMPLEMENT_CO_NETOBJECT_V1(Item);

// Units per second squared along z; each datablock scales it by its gravityMod.
F32 Item::mGravity = -20.0f;
// Measured in ticks of travel: a ghost whose error is no larger than this is blended in drawing
// instead of warped.
F32 Item::sMinWarpTicks = 0.5f;
S32 Item::sMaxWarpTicks = 3;
U32 Item::sWorkingSetRebuilds = 0;

namespace {

constexpr F32 kTickSec = 0.008f;
constexpr F32 kUnsetBox = -1.0e9f;  // a working query box whose minimum x is this is invalid
// Extra speed along the contact normal, so that even a contact without any bounce leaves the
// surface slightly.
constexpr F32 kContactPush = 0.002f;
constexpr U32 kSweepSteps = 3;
constexpr F32 kRotatePeriod = 3.0f;  // seconds for one turn of a rotating item

const EnumTable::Enums kItemLightEnums[] = {
    {ItemData::NoLight, "NoLight"},
    {ItemData::ConstantLight, "ConstantLight"},
    {ItemData::PulsingLight, "PulsingLight"},
};

Box3F unsetBox() { return Box3F(kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox); }

// A value the packet cannot carry, clamped into [lo, hi] with one warning naming the datablock.
void clampField(ItemData* db, const char* field, F32* value, F32 lo, F32 hi) {
  // A NaN fails both comparisons and so falls through to the clamp, where it becomes the lower
  // limit. A gravityMod of 1.5 becomes 1.
  if (*value >= lo && *value <= hi)
    return;
  const F32 clamped = isnan(*value) ? lo : mClampF(*value, lo, hi);
  Con::warnf("ItemData(%s): %s %g is outside [%g, %g]; %g is used", db->getName() ? db->getName()
             : "", field, *value, lo, hi, clamped);
  *value = clamped;
}

// The move's shared collision scratch: made on first use, valid within one move only.
struct MoveScratch {
  Polyhedron box;
  ExtrudedPolyList extruded;
  EarlyOutPolyList earlyOut;
  CollisionList collisions;
  MoveScratch() {
    box.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
    // Six placeholder planes, because setClipBox assigns by index and needs the entries to exist.
    for (U32 i = 0; i < 6; i++)
      earlyOut.mPlaneList.push_back(PlaneF(0, 0, 0, 0));
  }
};

MoveScratch& moveScratch() {
  // One instance serves every item and is never deleted. It is not reentrant, so nothing may start
  // another item's move while updatePos is still sweeping.
  static MoveScratch* scratch = new MoveScratch;
  return *scratch;
}

// The six outward planes of the early-out volume on the faces of box.
void setClipBox(EarlyOutPolyList& list, const Box3F& box) {
  // Each plane measures positive outside the box. With min.x = 2, a point at x = 1 gives 2 - 1 = 1
  // (outside) and one at x = 3 gives -1 (inside).
  list.mPlaneList[0] = PlaneF(-1, 0, 0, box.min.x);
  list.mPlaneList[1] = PlaneF(0, -1, 0, box.min.y);
  list.mPlaneList[2] = PlaneF(0, 0, -1, box.min.z);
  list.mPlaneList[3] = PlaneF(1, 0, 0, -box.max.x);
  list.mPlaneList[4] = PlaneF(0, 1, 0, -box.max.y);
  list.mPlaneList[5] = PlaneF(0, 0, 1, -box.max.z);
}

Box3F translated(const Box3F& box, const Point3F& by) {
  return Box3F(box.min + by, box.max + by, true);
}

}  // namespace

EnumTable gItemLightTypeTable(ItemData::NumLightTypes, kItemLightEnums);

// ---- datablock ---------------------------------------------------------------------------------

ItemData::ItemData() {
  pickUpName = StringTable->insert("an item");
  shadowEnable = true;
  shadowCanMove = true;
  shadowCanAnimate = true;
  drag = 0.5f;
  density = 2.0f;
  genericShadowLevel = 0.4f;
  noShadowLevel = 0.01f;
}

void ItemData::initPersistFields() {
  Parent::initPersistFields();
  typedef ItemData I;
  addField("pickUpName", TypeString, Offset(pickUpName, I));
  addField("friction", TypeF32, Offset(friction, I));
  addField("elasticity", TypeF32, Offset(elasticity, I));
  addField("sticky", TypeBool, Offset(sticky, I));
  addField("gravityMod", TypeF32, Offset(gravityMod, I));
  addField("maxVelocity", TypeF32, Offset(maxVelocity, I));
  addField("dynamicType", TypeS32, Offset(dynamicType, I));
  addField("lightType", TypeEnum, Offset(lightType, I), 1, &gItemLightTypeTable);
  addField("lightColor", TypeColorF, Offset(lightColor, I));
  addField("lightTime", TypeS32, Offset(lightTime, I));
  addField("lightRadius", TypeF32, Offset(lightRadius, I));
  addField("lightOnlyStatic", TypeBool, Offset(lightOnlyStatic, I));
}

bool ItemData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // The limits are the ranges packData can encode, so server and clients start from values that
  // survive the packet.
  clampField(this, "friction", &friction, 0.0f, 1.0f);
  clampField(this, "elasticity", &elasticity, 0.0f, 1.0f);
  clampField(this, "gravityMod", &gravityMod, -1.0f, 1.0f);
  return true;
}

void ItemData::packData(BitStream* stream) {
  Parent::packData(stream);
  // Clamped again here: a script may change a field after preload.
  stream->writeFloat(mClampF(friction, 0, 1), UnitBits);
  stream->writeFloat(mClampF(elasticity, 0, 1), UnitBits);
  stream->writeFlag(sticky);
  // The common default costs one flag bit; unpackData puts 1 back when the flag is clear.
  if (stream->writeFlag(gravityMod != 1.0f))
    stream->writeSignedFloat(mClampF(gravityMod, -1, 1), GravityModBits);
  // -1 means no speed limit. Any value of 0 or below also disables the cap in updateVelocity.
  if (stream->writeFlag(maxVelocity != -1.0f))
    stream->write(maxVelocity);
  // The light fields are sent together or not at all, and unpackData must read them in this same
  // order.
  if (stream->writeFlag(lightType != NoLight)) {
    stream->writeInt(lightType, LightTypeBits);
    stream->writeFloat(mClampF(lightColor.red, 0, 1), LightColorBits);
    stream->writeFloat(mClampF(lightColor.green, 0, 1), LightColorBits);
    stream->writeFloat(mClampF(lightColor.blue, 0, 1), LightColorBits);
    stream->writeFloat(mClampF(lightColor.alpha, 0, 1), LightColorBits);
    stream->write(lightTime);
    stream->write(lightRadius);
    stream->writeFlag(lightOnlyStatic);
  }
}

void ItemData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  friction = stream->readFloat(UnitBits);
  elasticity = stream->readFloat(UnitBits);
  sticky = stream->readFlag();
  gravityMod = stream->readFlag() ? stream->readSignedFloat(GravityModBits) : 1.0f;
  // Reset before reading, so a packet without the value yields no limit whatever the field held
  // before.
  maxVelocity = -1.0f;
  if (stream->readFlag())
    stream->read(&maxVelocity);
  if (stream->readFlag()) {
    lightType = stream->readInt(LightTypeBits);
    lightColor.red = stream->readFloat(LightColorBits);
    lightColor.green = stream->readFloat(LightColorBits);
    lightColor.blue = stream->readFloat(LightColorBits);
    lightColor.alpha = stream->readFloat(LightColorBits);
    stream->read(&lightTime);
    stream->read(&lightRadius);
    lightOnlyStatic = stream->readFlag();
  } else {
    // The other light fields keep their old values here; buildLight returns before it reads them.
    lightType = NoLight;
  }
}

// ---- object life cycle -------------------------------------------------------------------------

Item::Item() {
  mTypeMask |= ItemObjectType;
  mConvex.init(this);
  // An unset box makes the first moving tick build the working list.
  mWorkingQueryBox = unsetBox();
}

Item::~Item() = default;

void Item::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addDepricatedField("collideable");
  addField("collidable", TypeBool, Offset(mCollidable, Item));
  addField("static", TypeBool, Offset(mStatic, Item));
  addField("rotate", TypeBool, Offset(mRotate, Item));
  endGroup("Misc");
}

void Item::consoleInit() {
  // Scripts can set both limits to anything, so unpackUpdate guards against a maximum of 0 or
  // less.
  Con::addVariable("Item::minWarpTicks", TypeF32, &sMinWarpTicks);
  Con::addVariable("Item::maxWarpTicks", TypeS32, &sMaxWarpTicks);
}

bool Item::onAdd() {
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  // Only the damagable bit is taken from the datablock; any other bits in dynamicType are dropped,
  // so a script cannot give an item another object type through this field.
  mTypeMask |= U32(mDataBlock->dynamicType) & DamagableItemObjectType;
  if (mStatic)
    mAtRest = true;
  // The convex is stored as centre and half extents: a box from (0, 0, 0) to (1, 1, 2) gives
  // centre (0.5, 0.5, 1) and size (0.5, 0.5, 1).
  mObjBox.getCenter(&mConvex.mCenter);
  mConvex.mSize = (mObjBox.max - mObjBox.min) * 0.5f;
  // Interpolation starts from the current position, so an item that has not moved yet is drawn
  // where it stands.
  mDeltaPos = getPosition();
  mWorkingQueryBox = unsetBox();
  addToScene();
  if (isServerObject()) {
    scriptOnAdd();
  } else if (mDataBlock->lightType != ItemData::NoLight) {
    if (Sim::gLightSet)
      Sim::gLightSet->addObject(this);
    // The zero point of the pulse in buildLight.
    mDropTime = Sim::getCurrentTime();
  }
  return true;
}

void Item::onRemove() {
  mWorkingQueryBox = unsetBox();
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  Parent::onRemove();
}

void Item::onDeleteNotify(SimObject* object) {
  // Drops the pointer before the object goes away. When the timeout has already expired the
  // pointer is null, and a late notification changes nothing.
  if (object == mCollisionObject) {
    mCollisionObject = nullptr;
    mCollisionTimeout = 0;
  }
  Parent::onDeleteNotify(object);
}

bool Item::onNewDataBlock(GameBaseData* data) {
  mDataBlock = dynamic_cast<ItemData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data))
    return false;
  if (isServerObject())
    scriptOnNewDataBlock();
  return true;
}

// ---- placement and motion from outside ---------------------------------------------------------

void Item::placeAt(const Point3F& pos) {
  // Calls the base class directly and keeps the rotation. Going through Item::setTransform would
  // wake the item and flag a jump to the clients on every tick.
  MatrixF mat = getTransform();
  mat.setColumn(3, pos);
  SceneObject::setTransform(mat);
}

void Item::setTransform(const MatrixF& mat) {
  Point3F pos;
  mat.getColumn(3, &pos);
  MatrixF tmat(true);
  // A rotating item keeps the identity rotation, since renderImage supplies its spin.
  if (!mRotate) {
    // Only the heading of the forward axis: no pitch or roll.
    Point3F forward;
    mat.getColumn(1, &forward);
    tmat.set(Point3F(0, 0, -mAtan(-forward.x, forward.y)));
  }
  tmat.setColumn(3, pos);
  SceneObject::setTransform(tmat);
  if (!mStatic) {
    mAtRest = false;
    mAtRestCounter = 0;
  }
  // NoWarpMask makes the ghosts jump to the new place instead of gliding there.
  setMaskBits(RotationMask | PositionMask | NoWarpMask);
}

void Item::setVelocity(const Point3F& vel) {
  mVelocity = vel;
  // Without NoWarpMask, so ghosts may warp towards the position sent along with the new velocity.
  setMaskBits(PositionMask);
  mAtRest = false;
  mAtRestCounter = 0;
}

// The point of application is ignored: an off-centre push gives no spin. An impulse of 10 on a
// mass of 2 sets a speed of 5.
void Item::applyImpulse(const Point3F&, const Point3F& vec) {
  // The impulse replaces the velocity; it is not added to it.
  setVelocity(vec / mDataBlock->mass);
}

void Item::setCollisionTimeout(ShapeBase* obj) {
  // Releases the notification of the previous object before taking a new one, so only the object
  // being ignored reports its deletion. The new object must not be null; both callers in this file
  // check that.
  if (mCollisionObject)
    clearNotify(mCollisionObject);
  deleteNotify(obj);
  mCollisionObject = obj;
  mCollisionTimeout = sCollisionTimeoutTicks;
  setMaskBits(CollisionTimeoutMask);
}

// ---- collision queries -------------------------------------------------------------------------

bool Item::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) {
  // Only the position goes into the matrix, so others collide with an axis-aligned box whatever
  // the item's heading.
  MatrixF mat(true);
  mat.setColumn(3, getPosition());
  list->setTransform(&mat, getScale());
  list->setObject(this);
  list->addBox(mObjBox);
  return true;
}

void Item::buildConvex(const Box3F& box, Convex* convex) {
  if (!mShapeInstance)
    return;
  // Clears out convexes no longer in use before a new one may be added.
  mConvexList.collectGarbage();
  if (!box.isOverlapped(getWorldBox()))
    return;
  CollisionWorkingList& wl = convex->getWorkingList();
  // A box of this item already in the caller's working list is enough; a second one would report
  // the same contacts twice.
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == this)
      return;
  BoxConvex* cp = new BoxConvex;
  mConvexList.registerObject(cp);
  convex->addToWorkingList(cp);
  cp->init(this);
  mObjBox.getCenter(&cp->mCenter);
  cp->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
}

// ---- the tick ----------------------------------------------------------------------------------

void Item::processTick(const Move* move) {
  Parent::processTick(move);

  if (mCollisionObject && --mCollisionTimeout == 0)
    mCollisionObject = nullptr;  // the delete notification stays; onDeleteNotify finds nothing

  // A warping ghost only glides: each tick adds one share of the offset and skips the physics. The
  // vector points back to the previous position, so drawing runs smoothly from there to the new
  // one.
  if (mWarpTicks > 0) {
    mWarpTicks--;
    mDeltaPos = getPosition() + mWarpOffset;
    placeAt(mDeltaPos);
    mDeltaPosVec = -mWarpOffset;
    return;
  }

  // A resting item is woken now and then to test its support again; if that has gone, it falls.
  // Sticky items are left out, so they stay where they stuck. The counter advances only when all
  // the earlier conditions hold.
  if (isServerObject() && mAtRest && !mStatic && !mDataBlock->sticky &&
      ++mAtRestCounter > sRestWakeTicks) {
    mAtRest = false;
    mAtRestCounter = 0;
    setMaskBits(PositionMask);
  }

  if (!mStatic && !mAtRest && !isHidden()) {
    updateVelocity(kTickSec);
    updateWorkingCollisionSet(sCollisionMask, kTickSec);
    updatePos(sCollisionMask, kTickSec);
  } else {
    // Without movement the vector must be zero, or interpolation would replay the last step.
    mDeltaPosVec.set(0, 0, 0);
  }
}

void Item::updateVelocity(F32 dt) {
  const F32 gravity = mGravity * mDataBlock->gravityMod;
  // With gravityMod 1 this adds -0.16 to the vertical speed each tick (-20 * 0.008).
  mVelocity.z += gravity * dt;
  const F32 cap = mDataBlock->maxVelocity;
  if (cap > 0) {
    const F32 speed = mVelocity.len();
    // The 5 % margin leaves speeds just above the cap alone. With a cap of 10, a speed of 20 is
    // multiplied by 1 - 0.5 * 0.1 = 0.95 and becomes 19, so the item eases down instead of
    // stopping short.
    if (speed > 1.05f * cap)
      mVelocity -= mVelocity * (1.0f - cap / speed) * 0.1f;  // a tenth of the excess a tick
  }
  // Gravity is normally negative, so subtracting its share pushes the item upwards.
  mVelocity.z -= mBuoyancy * (gravity * mGravityMod) * dt;
  // Proportional to speed: a drag of 0.5 takes 0.4 % off each tick.
  mVelocity -= mVelocity * mDrag * dt;
}

void Item::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  MatrixF mat = getTransform();
  // delta runs from 1 at the start of the tick to 0 at its end. Moving from x = 4 to x = 5 stores
  // position 5 and vector -1, so a delta of 0.25 draws at 4.75.
  mat.setColumn(3, mDeltaPos + mDeltaPosVec * delta);
  setRenderTransform(mat);
  // Kept so that unpackUpdate can work out where the ghost is being drawn at that moment.
  mDeltaDt = delta;
}

void Item::updateWorkingCollisionSet(U32 mask, F32 dt) {
  const F32 len = (mVelocity * dt).len();
  // At a speed of 10 the item covers 0.08 in a tick, which gives (0.08 + 0.08) * 1.1 + 0.1 =
  // 0.276. The constant parts keep a margin around an item that barely moves.
  const F32 reach = (len + 10.0f * dt) * 1.1f + 0.1f;
  Box3F box = mConvex.getBoundingBox(getTransform(), getScale());
  box.min -= Point3F(reach, reach, reach);
  box.max += Point3F(reach, reach, reach);
  // The cached list still covers this tick's needs, so the container query is skipped.
  if (mWorkingQueryBox.min.x != kUnsetBox && mWorkingQueryBox.isContained(box))
    return;
  sWorkingSetRebuilds++;
  // Twice the reach beyond the needed box, so most ticks reuse the list.
  mWorkingQueryBox = box;
  mWorkingQueryBox.min -= Point3F(2 * reach, 2 * reach, 2 * reach);
  mWorkingQueryBox.max += Point3F(2 * reach, 2 * reach, 2 * reach);
  // The item must not find its own box, nor the object it is told to ignore. Both are switched
  // back on right after the query, since other code relies on their collision being enabled.
  disableCollision();
  if (mCollisionObject)
    mCollisionObject->disableCollision();
  mConvex.updateWorkingList(mWorkingQueryBox, mask);
  if (mCollisionObject)
    mCollisionObject->enableCollision();
  enableCollision();
}

void Item::contactResponse(const Point3F& n, F32 b, SceneObject* hit, bool* contact,
                           bool* nonStatic) {
  // n is the surface normal and b the speed into the surface, so this leaves the part of the
  // velocity along the surface.
  Point3F slide = mVelocity + n * b;
  const F32 slideLen = slide.len();
  const F32 grip = b * mDataBlock->friction;
  // Friction removes at most b * friction of the sliding speed. When that is at least the whole
  // slide, slide stays unscaled and the sideways motion stops entirely.
  if (slideLen != 0.0f && grip < slideLen)
    slide *= grip / slideLen;
  const F32 bounce = b * (1.0f + mDataBlock->elasticity);
  // Worked through: velocity (3, 0, -4) on a floor gives b = 4 and a slide of (3, 0, 0). Friction
  // 0.5 limits the slide to (2, 0, 0), and elasticity 0.25 gives a bounce of 5. The result is (1,
  // 0, 1.002).
  mVelocity += n * (bounce + kContactPush);
  mVelocity -= slide;
  *contact = true;
  if (!(hit->getTypeMask() & StaticObjectType))
    *nonStatic = true;
  if (isServerObject() && (hit->getTypeMask() & ShapeBaseObjectType)) {
    ShapeBase* shape = static_cast<ShapeBase*>(hit);
    // Only queued here, with the relative speed after the bounce; updatePos raises the callbacks
    // once the move is complete.
    queueCollision(shape, mVelocity - shape->getVelocity());
  }
}

void Item::updatePos(U32 mask, F32 dt) {
  const Point3F start = getPosition();
  Point3F pos = start;
  mDeltaPosVec = pos;
  F32 time = dt;
  bool contact = false, nonStatic = false, stuck = false;
  MoveScratch& scratch = moveScratch();
  Point3F boxCenter;
  mObjBox.getCenter(&boxCenter);

  // 1. The ray from the top centre of the box here to the bottom centre of the box at the end.
  {
    // The ray runs downwards through the box as well as along the motion, so it also meets a floor
    // under an item that is not moving sideways.
    const Point3F end = pos + mVelocity * time;
    const Point3F top(pos.x + boxCenter.x, pos.y + boxCenter.y, pos.z + mObjBox.max.z);
    const Point3F bottom(end.x + boxCenter.x, end.y + boxCenter.y, end.z + mObjBox.min.z);
    if (mCollisionObject)
      mCollisionObject->disableCollision();
    RayInfo ray;
    const bool hit = sideContainer()->castRay(top, bottom, mask, &ray);
    if (mCollisionObject)
      mCollisionObject->enableCollision();
    if (hit && ray.object) {
      const F32 b = -mDot(mVelocity, ray.normal);
      if (b >= 0) {
        // A stick found by the ray ends the move at the starting position, since the sweep below
        // is skipped.
        if (mDataBlock->sticky && (ray.object->getTypeMask() & sStickyMask)) {
          mVelocity.set(0, 0, 0);
          mAtRest = true;
          mAtRestCounter = 0;
          mStickyCollisionPos = ray.point;
          mStickyCollisionNormal = ray.normal;
          stuck = true;
        } else {
          // Changes the velocity but not the position or the time left, so the sweep starts from
          // the same place in the new direction.
          contactResponse(ray.normal, b, ray.object, &contact, &nonStatic);
        }
      }
    }
  }

  // 2. Up to three swept steps of the box.
  if (!stuck) {
    U32 step = 0;
    for (; step < kSweepSteps; step++) {
      const Point3F disp = mVelocity * time;
      const Point3F end = pos + disp;
      const Box3F endBox = translated(mObjBox, end);
      Box3F testBox = endBox;
      testBox.min.setMin(endBox.min + disp);
      testBox.max.setMax(endBox.max + disp);

      // Anything near the end box at all? Most free flight ends here.
      EarlyOutPolyList& early = scratch.earlyOut;
      early.clear();
      setClipBox(early, endBox);
      CollisionWorkingList& wl = mConvex.getWorkingList();
      // Stops at the first polygon found, as only the question whether there is any matters here.
      for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl && early.isEmpty();
           itr = itr->wLink.mNext) {
        Convex* c = itr->mConvex;
        if ((c->getObject()->getTypeMask() & mask) && c->getBoundingBox().isOverlapped(testBox))
          c->getPolyList(&early);
      }
      if (early.isEmpty()) {
        pos = end;
        break;
      }

      scratch.box.moveBox(translated(mObjBox, pos));
      ExtrudedPolyList& swept = scratch.extruded;
      CollisionList& list = scratch.collisions;
      list.count = 0;
      // The hit time is a fraction of the sweep; starting above 1 means no hit until a polygon
      // lowers it.
      list.t = 2.0f;
      list.maxHeight = 0.0f;
      swept.extrude(scratch.box, end - pos);
      swept.setVelocity(mVelocity);
      swept.setCollisionList(&list);
      for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
        Convex* c = itr->mConvex;
        if ((c->getObject()->getTypeMask() & mask) && c->getBoundingBox().isOverlapped(testBox))
          c->getPolyList(&swept);
      }
      swept.adjustCollisionTime();
      // Nothing is met before the end of the sweep, so the full displacement stands.
      if (list.t >= 1.0f) {
        pos = end;
        break;
      }

      // Advances to the contact and keeps the rest of the tick for the next step: with 0.008 s
      // left and t = 0.25, the item moves for 0.002 s and 0.006 s remain.
      pos += mVelocity * (time * list.t);
      time -= time * list.t;
      const Collision* best = nullptr;
      F32 bestB = 0.0f;
      for (S32 i = 0; i < list.count; i++) {
        // Picks the surface met most directly. The strict comparison with 0 passes over surfaces
        // the item slides along or leaves, and if none remains the velocity stays unchanged for
        // the next step.
        const F32 b = -mDot(mVelocity, list.collision[i].normal);
        if (b > bestB) {
          bestB = b;
          best = &list.collision[i];
        }
      }
      // Unlike a stick found by the ray, the position has already advanced to the contact.
      if (best && mDataBlock->sticky && (best->object->getTypeMask() & sStickyMask)) {
        mVelocity.set(0, 0, 0);
        mAtRest = true;
        mAtRestCounter = 0;
        mStickyCollisionPos = best->point;
        mStickyCollisionNormal = best->normal;
        stuck = true;
        break;
      }
      if (best)
        contactResponse(best->normal, bestB, best->object, &contact, &nonStatic);
    }
    // Reached only when all three steps hit something; each exit through break leaves step below
    // the limit. Stopping keeps an item wedged in a corner from rattling.
    if (step == kSweepSteps)
      mVelocity.set(0, 0, 0);  // no free path in three steps
  }

  // 3. The client interpolates from here back to where the tick began.
  if (isGhost()) {
    mDeltaPos = pos;
    mDeltaPosVec = start - pos;
    mDeltaDt = 1.0f;
  }

  // 4.
  placeAt(pos);
  // Runs after the move, so it works from the new position.
  updateContainer();

  // 5. Rest only against static objects; a stick alone marks nothing (clients stick the same).
  if (contact) {
    // Slow contact with static surfaces alone puts the item to sleep. Something movable may go
    // away, so touching it keeps the item awake.
    if (!nonStatic && mVelocity.len() < sAtRestVelocity) {
      mVelocity.set(0, 0, 0);
      mAtRest = true;
      mAtRestCounter = 0;
    }
    // An ordinary bounce off static geometry is not sent, because the ghosts run the same move
    // themselves.
    if (nonStatic || mAtRest)
      setMaskBits(PositionMask);
  }

  // 6. The server's callbacks; any of them may delete the item.
  if (!isServerObject())
    return;
  // The pointer turns null when a callback deletes the item, so it has to be tested after each
  // call and before any member is touched again.
  SimObjectPtr<Item> self = this;
  notifyCollision();
  if (self.isNull() || isDeletedDuringTick())
    return;
  if (stuck) {
    Con::executef(mDataBlock, 2, "onStickyCollision", scriptThis());
    if (self.isNull() || isDeletedDuringTick())
      return;
  }
  liquidCallbacks(&mInLiquid);
}

// ---- drawing and light -------------------------------------------------------------------------

bool Item::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                           bool modifyBaseState) {
  if (mDamageState == Destroyed)
    return false;
  return Parent::prepRenderImage(state, stateKey, startZone, modifyBaseState);
}

void Item::renderImage(SceneState* state, SceneRenderImage* image) {
  if (mRotate) {
    // The same phase for every rotating item: one turn every kRotatePeriod seconds of sim time.
    const F32 t = F32(Sim::getCurrentTime()) / 1000.0f;
    // At 1500 ms t is 1.5, half of the period, and the item has turned by pi. Only the render
    // transform changes, not the one used for collision.
    MatrixF mat(Point3F(0, 0, M_2PI_F * (t / kRotatePeriod)));
    mat.setColumn(3, getRenderPosition());
    setRenderTransform(mat);
  }
  Parent::renderImage(state, image);
}

bool Item::buildLight(U32 simTime, LightInfo* light) const {
  if (!mDataBlock || mDataBlock->lightType == ItemData::NoLight)
    return false;
  if (mDataBlock->lightOnlyStatic && !mStatic)
    return false;
  F32 k = mFadeVal;
  // A pulsing light without a period has no pulse: it shines at the constant intensity.
  if (mDataBlock->lightType == ItemData::PulsingLight && mDataBlock->lightTime > 0) {
    // Unsigned subtraction stays correct when the clock wraps.
    const U32 elapsed = simTime - mDropTime;
    // The phase advances by pi per lightTime, so a full cycle lasts twice that. With a lightTime
    // of 1000, the light peaks at 1 after 500 ms and sinks to 0.15 after 1500 ms, before the
    // item's fade is applied.
    const F32 phase = M_PI_F * F32(elapsed) / F32(mDataBlock->lightTime);
    k = (0.15f + 0.85f * (0.5f + 0.5f * mSin(phase))) * mFadeVal;
  }
  const ColorF& c = mDataBlock->lightColor;
  light->mColor = ColorF{mClampF(c.red * k, 0, 1), mClampF(c.green * k, 0, 1),
                         mClampF(c.blue * k, 0, 1), mClampF(c.alpha * k, 0, 1)};
  light->mType = LightInfo::Point;
  light->mRadius = mDataBlock->lightRadius;
  getWorldBox().getCenter(&light->mPos);
  return true;
}

void Item::registerLights(LightManager* manager, bool lightingScene) {
  if (lightingScene)
    return;
  // The manager is given the address of the member, so mLight must be filled in first and belongs
  // to the item.
  if (buildLight(Sim::getCurrentTime(), &mLight))
    LightingHooks::registerGlobalLight(manager, &mLight);
}

// ---- ghost update ------------------------------------------------------------------------------

U32 Item::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->writeFlag(mRotate);
    stream->writeFlag(mStatic);
    stream->writeFlag(mCollidable);
    const Point3F& scale = getScale();
    if (stream->writeFlag(scale != Point3F(1, 1, 1))) {
      stream->write(scale.x);
      stream->write(scale.y);
      stream->write(scale.z);
    }
  }
  // -1 covers three cases: no change, nobody to ignore, or an object this connection has no ghost
  // of. The client is then told nothing about it.
  const S32 timeoutGhost = (mask & CollisionTimeoutMask) && mCollisionObject
                               ? connection->getGhostIndex(mCollisionObject)
                               : -1;
  if (stream->writeFlag(timeoutGhost != -1))
    stream->writeInt(timeoutGhost, NetConnection::GhostIdBitSize);
  if (stream->writeFlag((mask & RotationMask) && !mRotate)) {
    // setTransform leaves only a heading, so the axis is straight up or down; its sign and the
    // angle are enough to rebuild the rotation.
    const AngAxisF aa(getTransform());
    stream->writeFlag(aa.axis.z < 0);
    stream->write(aa.angle);
  }
  if (stream->writeFlag(mask & PositionMask)) {
    const Point3F pos = getPosition();
    stream->write(pos.x);
    stream->write(pos.y);
    stream->write(pos.z);
    // An item at rest sends no velocity, and the reader takes it as zero.
    if (!stream->writeFlag(mAtRest)) {
      stream->write(mVelocity.x);
      stream->write(mVelocity.y);
      stream->write(mVelocity.z);
    }
    stream->writeFlag(!(mask & NoWarpMask));
  }
  return retMask;
}

void Item::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // Rotation and position are collected in this copy and applied once at the end, through the base
  // class, so that an update does not wake a ghost the server has put to rest.
  MatrixF mat = getTransform();

  if (stream->readFlag()) {
    mRotate = stream->readFlag();
    mStatic = stream->readFlag();
    mCollidable = stream->readFlag();
    Point3F scale(1, 1, 1);
    if (stream->readFlag()) {
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
    }
    mObjScale = scale;
  }

  if (stream->readFlag()) {
    const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
    ShapeBase* obj = dynamic_cast<ShapeBase*>(connection->resolveGhost(index));
    if (obj && obj != this) {
      // Starts the full timeout again on the client, as the remaining ticks are not sent.
      setCollisionTimeout(obj);
    } else {
      // No shape behind that index: nothing to ignore rather than a stale pointer.
      if (mCollisionObject)
        clearNotify(mCollisionObject);
      mCollisionObject = nullptr;
      mCollisionTimeout = 0;
    }
  }

  if (stream->readFlag()) {
    const bool negative = stream->readFlag();
    F32 angle = 0;
    stream->read(&angle);
    MatrixF rot;
    AngAxisF(Point3F(0, 0, negative ? -1.0f : 1.0f), angle).setMatrix(&rot);
    rot.setColumn(3, mat.getPosition());
    mat = rot;
  }

  if (stream->readFlag()) {
    Point3F pos, vel(0, 0, 0);
    stream->read(&pos.x);
    stream->read(&pos.y);
    stream->read(&pos.z);
    // Taken before the velocity is overwritten; the warp length uses the mean of the old and new
    // speed.
    const F32 oldSpeed = mVelocity.len();
    mAtRest = stream->readFlag();
    if (!mAtRest) {
      stream->read(&vel.x);
      stream->read(&vel.y);
      stream->read(&vel.z);
    }
    mVelocity = vel;
    const bool warp = stream->readFlag();

    // An update that arrives before the ghost is registered has nothing to glide from and takes
    // the jump below.
    if (warp && isProperlyAdded()) {
      // Pull the ghost onto the server's path over a few ticks when it has drifted far enough.
      mWarpOffset = pos - mDeltaPos;
      // The distance covered in one tick at the mean speed. At 10 that is 0.08, so an error of
      // 0.16 warps over 2 ticks, an error of 0.5 comes to 6.25 and is limited to 3, and an error
      // of 0.03 is 0.375 ticks, below the default minimum of 0.5.
      const F32 avg = (oldSpeed + vel.len()) * 0.5f * kTickSec;
      // At least one tick: a limit of 0 or less set by script still ends the warp.
      const S32 maxTicks = getMax(sMaxWarpTicks, 1);
      // A nearly motionless ghost would divide by almost zero, so it gets the longest warp.
      const F32 ticks = avg > 0.00001f ? mWarpOffset.len() / avg : F32(maxTicks);
      mWarpTicks = 0;
      if (ticks > sMinWarpTicks)  // false for NaN; no conversion of a count past the limit
        mWarpTicks = ticks >= F32(maxTicks) ? maxTicks : getMax(S32(mFloor(ticks + 0.5f)), 1);
      if (mWarpTicks > 0) {
        if (mWarpTicks > maxTicks)
          mWarpTicks = maxTicks;
        // Now the share for one tick. The matrix keeps the old position, since processTick adds
        // the shares one by one.
        mWarpOffset /= F32(mWarpTicks);
      } else {
        // Close enough: keep drawing where it is and blend from there.
        const Point3F drawn = mDeltaPos + mDeltaPosVec * mDeltaDt;
        // The length of the vector over this drift equals 1 / mDeltaDt, which makes the new vector
        // pass through the drawn point at the current delta. Drawn at 4.8 with delta 0.5 and a new
        // position of 5, it becomes -0.4, and 5 - 0.4 * 0.5 is 4.8 again.
        const F32 drift = (mDeltaPos - drawn).len();
        if (drift != 0.0f)
          mDeltaPosVec = (drawn - pos) * (mDeltaPosVec.len() / drift);
        mDeltaPos = pos;
        mat.setColumn(3, pos);
      }
    } else {
      // A jump also cancels a warp in progress, whose remaining shares would carry the ghost past
      // the new position.
      mWarpTicks = 0;
      mDeltaPosVec.set(0, 0, 0);
      mDeltaPos = pos;
      mDeltaDt = 0;
      mat.setColumn(3, pos);
    }
  }
  SceneObject::setTransform(mat);
}

// ---- script methods ----------------------------------------------------------------------------

namespace {

const char* pointText(const Point3F& p) {
  // Three %g numbers with their separators fit well within 96 characters.
  char* ret = Con::getReturnBuffer(96);
  dSprintf(ret, 96, "%g %g %g", p.x, p.y, p.z);
  return ret;
}

}  // namespace

ConsoleMethod(Item, isStatic, bool, 2, 2, "") { return object->isStatic(); }

ConsoleMethod(Item, isRotating, bool, 2, 2, "") { return object->isRotating(); }

ConsoleMethod(Item, setCollisionTimeout, bool, 3, 3, "") {
  ShapeBase* source = nullptr;
  // Takes a numeric id; text that is not a number converts to 0. The call returns false when no
  // shape object has that id.
  if (!Sim::findObject(U32(dAtoi(argv[2])), source) || !source)
    return false;
  object->setCollisionTimeout(source);
  return true;
}

ConsoleMethod(Item, getLastStickyPos, const char*, 2, 2, "") {
  // Ghosts record their own sticking point in updatePos too, but scripts can read only the
  // server's.
  return object->isServerObject() ? pointText(object->getStickyCollisionPos()) : "0 0 0";
}

ConsoleMethod(Item, getLastStickyNormal, const char*, 2, 2, "") {
  return object->isServerObject() ? pointText(object->getStickyCollisionNormal()) : "0 0 0";
}
