// Player view, rendering, sounds and water (player.h): the eye and muzzle transforms, the
// camera distances, the first-person rules of drawing the body and its images, footstep and
// landing sounds, and the splash, froth, bubbles and underwater loops of a client copy. Sounds
// play once at the player's transform unless named a loop.
#include "fx/splash.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "graphics/dgl.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "scene/sceneState.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "terrain/terrainBlock.h"
#include "terrain/waterBlock.h"

namespace {

constexpr U32 kImpactTerrainType = 0x4;
// The surfaces a landing sound probe can hit. An interior sets no kind of its own in
// playImpactSound, so it ends up with the hard sound.
constexpr U32 kProbeMask = kImpactTerrainType | InteriorObjectType | VehicleObjectType;

// Surface kinds of the material property map's "sound:" entries.
enum SoundKind : S32 { KindSoft, KindHard, KindMetal, KindSnow };

// The sound slot of a kind: first of the four kinds starting at `soft`, hard for any other.
U32 kindSound(S32 kind, U32 soft) {
  // Relies on the four slots from `soft` lying in the order of SoundKind: KindMetal (2) gives soft
  // + 2, while -1 or 7 falls back to soft + 1, the hard slot.
  return kind >= KindSoft && kind <= KindSnow ? soft + U32(kind) : soft + KindHard;
}

}  // namespace

// Coverage picks the sound in bands: exactly 0 is dry and uses the surface kind, and the two wet
// bands below 1 ignore it. With footstepSplashHeight at 0.3, coverage 0.2 splashes and 0.5 wades.
// Fully under water only the left foot sounds, so a pair of steps gives one sound and its bubbles.
void Player::playFootstepSound(bool leftFoot, S32 kind) {
  if (!mDataBlock)
    return;
  const MatrixF& at = getTransform();
  AudioProfile* const* sound = mDataBlock->sound;
  const F32 coverage = mWaterCoverage;
  if (coverage == 0.0f) {
    alxPlay(sound[kindSound(kind, PlayerData::FootSoft)], &at);
  } else if (coverage < mDataBlock->footstepSplashHeight) {
    alxPlay(sound[PlayerData::FootShallowSplash], &at);
  } else if (coverage < 1.0f) {
    alxPlay(sound[PlayerData::FootWading], &at);
  } else if (leftFoot) {
    alxPlay(sound[PlayerData::FootUnderWater], &at);
    alxPlay(sound[PlayerData::FootBubbles], &at);
  }
}

void Player::playImpactSound() {
  // Cleared before the early returns, so a landing in water or with no ground below is dropped
  // instead of being tried again later.
  mImpactSoundPending = 0;
  if (!mDataBlock || mWaterCoverage != 0.0f)
    return;
  Point3F probe;
  // The probe point is shifted along the player's own x axis, then turned and placed by the
  // transform.
  getTransform().mulP(Point3F(mDataBlock->decalOffset, 0, 0), &probe);
  RayInfo ray;
  // The ray starts slightly above the feet so that ground level with them is still crossed. Ground
  // more than 2 units below gives no sound.
  if (!gClientContainer.castRay(probe + Point3F(0, 0, 0.01f), probe - Point3F(0, 0, 2.0f),
                                kProbeMask, &ray))
    return;
  // -1 lies outside SoundKind and so means hard. It stays for interiors and for terrain with no
  // map entry.
  S32 kind = -1;
  const U32 type = ray.object ? ray.object->getTypeMask() : 0;
  if (type & kImpactTerrainType) {
    MaterialPropertyMap* map = nullptr;
    Sim::findObject("MaterialPropertyMap", map);
    TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(ray.object);
    const MaterialPropertyMap::MapEntry* entry =
        map && terrain ? map->getMapEntryFromIndex(terrain->getMaterialPropertyIndex(0))
                       : nullptr;
    if (entry)
      kind = entry->sound;
  } else if (type & VehicleObjectType) {
    kind = KindMetal;
  }
  alxPlay(mDataBlock->sound[kindSound(kind, PlayerData::ImpactSoft)], &getTransform());
}

// ---- view --------------------------------------------------------------------------------------

void Player::eyeTransform(const MatrixF& objToWorld, MatrixF* mat) {
  // Pitch first, then the free-look turn about z.
  MatrixF pitch(Point3F(mHeadRot.x, 0, 0));
  MatrixF p(Point3F(0, 0, mHeadRot.z));
  // The product is written into p itself, so the left operand is a copy; otherwise mul could read
  // elements it had already overwritten.
  p.mul(MatrixF(p), pitch);
  Point3F eye;
  const S32 node = mShapeData ? mShapeData->eyeNode : -1;
  // The bounds check covers a shape without an eye node. The eye then sits at the centre of the
  // object box.
  if (mShapeInstance && node >= 0 && node < S32(mShapeInstance->mNodeTransforms.size()))
    mShapeInstance->mNodeTransforms[node].getColumn(3, &eye);
  else
    mObjBox.getCenter(&eye);
  // The eye point is still in object space here, so the scale has to be applied before objToWorld
  // places it.
  eye.convolve(getScale());
  p.setColumn(3, eye);
  mat->mul(objToWorld, p);
}

void Player::getEyeTransform(MatrixF* mat) { eyeTransform(getTransform(), mat); }

void Player::getRenderEyeTransform(MatrixF* mat) { eyeTransform(getRenderTransform(), mat); }

// Casts from the image's mount point to the retraction point. A hit on a living player pulls the
// muzzle back to the obstacle, so shots do not start behind a wall: with the points 2 units apart
// and ray.t 0.25, it lies 0.5 from the mount point. Without a hit the parent's muzzle is used.
void Player::muzzleTransform(U32 slot, bool render, MatrixF* mat) {
  MatrixF n, s;
  if (render) {
    getRenderRetractionTransform(slot, &n);
    getRenderImageTransform(slot, &s);
  } else {
    getRetractionTransform(slot, &n);
    getImageTransform(slot, &s);
  }
  // Keeps the ray from hitting the player's own body. It must be paired with enableCollision
  // below, so no return may come between them.
  disableCollision();
  RayInfo ray;
  const Point3F start = s.getPosition();
  const Point3F end = n.getPosition();
  if (mDamageState == Enabled && sideContainer()->castRay(start, end, 0xFFFFFFFF, &ray))
    n.setColumn(3, start + (end - start) * ray.t);
  else if (render)
    Parent::getRenderMuzzleTransform(slot, &n);
  else
    Parent::getMuzzleTransform(slot, &n);
  enableCollision();
  // Table animations keep only the muzzle's position and take the direction from the body and head
  // pitch. Any other action keeps the rotation found above.
  if (mActionAnim.action < PlayerData::NumTableActionAnims) {
    // The muzzle points where the player looks.
    mat->mul(render ? getRenderTransform() : getTransform(), MatrixF(Point3F(mHeadRot.x, 0, 0)));
    mat->setColumn(3, n.getPosition());
  } else {
    *mat = n;
  }
}

void Player::getMuzzleTransform(U32 slot, MatrixF* mat) { muzzleTransform(slot, false, mat); }

void Player::getRenderMuzzleTransform(U32 slot, MatrixF* mat) { muzzleTransform(slot, true, mat); }

// Asks the parent directly, so the point is neither pulled back by a wall nor affected by the head
// pitch.
void Player::getMuzzlePointAI(U32 slot, Point3F* point) {
  MatrixF mat;
  Parent::getMuzzleTransform(slot, &mat);
  mat.getColumn(3, point);
}

void Player::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) {
  ShapeBase* control = mControlObject;
  // Only a controlled object that is also the mount supplies the camera; controlling something
  // else keeps the player's own distances.
  if (control && control == mMount.object) {
    control->getCameraParameters(min, max, offset, rot);
    return;
  }
  const F32 sy = getScale().y;
  *min = (mShapeData ? mShapeData->cameraMinDist : 0.0f) * sy;
  *max = (mShapeData ? mShapeData->cameraMaxDist : 0.0f) * sy;
  offset->set(0, 0, 0);
  rot->identity();
}

void Player::calcClassRenderData() {
  Parent::calcClassRenderData();
  disableCollision();
  MatrixF image, retraction;
  getRenderImageTransform(0, &image);
  getRenderRetractionTransform(0, &retraction);
  RayInfo ray;
  // Reset first, so a clear path leaves no push. A hit at t 0.75 leaves 0.25, the blocked share of
  // the barrel, which renderMountedImage reads later.
  mImagePushBack = 0;
  if (sideContainer()->castRay(image.getPosition(), retraction.getPosition(),
                               ~U32(WaterObjectType), &ray) &&
      ray.t < 1.0f)
    mImagePushBack = 1.0f - ray.t;
  enableCollision();
}

// ---- drawing -----------------------------------------------------------------------------------

bool Player::viewedInFirstPerson() {
  const GameConnection* connection = GameConnection::getConnectionToServer();
  // The ghost test comes first, so a server copy in the same process never counts as viewed.
  return isGhost() && connection && connection->getControlObject() == this &&
         connection->isFirstPerson();
}

bool Player::drawsBody() {
  return !viewedInFirstPerson() ||
         (mDataBlock && mDataBlock->renderFirstPerson && sRenderMyPlayer);
}

void Player::renderImage(SceneState* state, SceneRenderImage* image) {
  if (drawsBody()) {
    // No fog on the player's own body seen from its eyes.
    const F32 fog = mRenderFogAmount;
    // The fog amount is a member the parent's drawing reads, so it is changed only for this call
    // and put back afterwards.
    if (viewedInFirstPerson())
      mRenderFogAmount = 0;
    Parent::renderImage(state, image);
    mRenderFogAmount = fog;
  }
  // The boxes also stand in for a player without a shape, and are drawn even when the body is
  // hidden. Yellow is the working query box, white the convex bounds.
  if (!mShapeInstance || GameBase::gShowBoundingBox) {
    Box3F boxes[2];
    debugBoxes(&boxes[0], &boxes[1]);
    wiiglDisable(GL_DEPTH_TEST);
    for (U32 i = 0; i < 2; i++) {
      Point3F centre;
      boxes[i].getCenter(&centre);
      wiiglColor3f(1, 1, i == 0 ? 0.0f : 1.0f);
      dglWireCube((boxes[i].max - boxes[i].min) * 0.5f, centre);
    }
    wiiglEnable(GL_DEPTH_TEST);
  }
}

void Player::debugBoxes(Box3F* query, Box3F* body) const {
  *query = mWorkingQueryBox;
  *body = mConvex.getBoundingBox(getRenderTransform(), getScale());
}

void Player::renderMountedImage(SceneState* state, SceneRenderImage* image) {
  const bool firstPerson = viewedInFirstPerson();
  if (firstPerson && !sRenderMyItems)
    return;
  const F32 fog = mRenderFogAmount;
  if (firstPerson)
    mRenderFogAmount = 0;
  const ShapeImageRenderImage* mounted = static_cast<const ShapeImageRenderImage*>(image);
  // The push was measured for image 0 alone, so other slots are never shifted. The result is kept
  // in a local so that the matrix push and pop below always match.
  const bool pushed = mounted->index == 0 && mImagePushBack != 0.0f && mDamageState == Enabled;
  if (pushed) {
    // A weapon pushed into a wall slides back toward the player by the share it is blocked.
    MatrixF imageMat, muzzle;
    getRenderImageTransform(0, &imageMat);
    getRenderMuzzleTransform(0, &muzzle);
    const Point3F back = (imageMat.getPosition() - muzzle.getPosition()) * mImagePushBack;
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglPushMatrix();
    wiiglTranslatef(back.x, back.y, back.z);
  }
  Parent::renderMountedImage(state, image);
  if (pushed) {
    // The mode is set again so that the pop takes from the modelview stack, whatever mode the
    // parent's drawing left current.
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglPopMatrix();
  }
  mRenderFogAmount = fog;
}

// ---- water -------------------------------------------------------------------------------------

namespace {

struct WaterPoint {
  Point3F point;
  bool inWater;
};

// Called for each water object found. The flag is only ever raised, so one block of real water
// containing the point is enough, and other liquids do not count.
void waterPointCallback(SceneObject* found, void* key) {
  WaterPoint* q = static_cast<WaterPoint*>(key);
  const WaterBlock* water = dynamic_cast<WaterBlock*>(found);
  if (water && WaterBlock::isWater(water->getLiquidType()) &&
      water->isPointSubmergedSimple(q->point, true))
    q->inWater = true;
}

}  // namespace

bool Player::pointInWater(const Point3F& point) {
  WaterPoint q{point, false};
  sideContainer()->findObjects(Box3F(point, point, true), WaterObjectType, waterPointCallback, &q);
  return q.inWater;
}

// Looks for the surface between the top of the body and the feet by casting downward. *out is
// written only on success.
bool Player::collidingWithWater(Point3F* out) {
  const Point3F pos = getPosition();
  RayInfo ray;
  if (!sideContainer()->castRay(pos + Point3F(0, 0, mObjBox.len_z()), pos, WaterObjectType, &ray))
    return false;
  const WaterBlock* water = dynamic_cast<WaterBlock*>(ray.object);
  if (!water || !WaterBlock::isWater(water->getLiquidType()))
    return false;
  *out = ray.point;
  return true;
}

// The thresholds are tested from the highest down, so hardSplashSoundVelocity must not be below
// the medium one, or medium is never chosen. The caller must have checked the datablock.
void Player::createSplash(const Point3F& pos, F32 speed) {
  const PlayerData* db = mDataBlock;
  const U32 slot = speed >= db->hardSplashSoundVelocity     ? PlayerData::ImpactWaterHard
                   : speed >= db->mediumSplashSoundVelocity ? PlayerData::ImpactWaterMedium
                                                            : PlayerData::ImpactWaterEasy;
  alxPlay(db->sound[slot], &getTransform());
  if (!db->splash)
    return;
  Splash* splash = new Splash;
  splash->onNewDataBlock(db->splash);
  MatrixF at = getTransform();
  at.setColumn(3, pos);
  splash->setTransform(at);
  splash->setInitialState(pos, Point3F(0, 0, 1), 1.0f);
  // A splash that fails to register is still owned here and must be deleted; a registered one is
  // left to the simulation.
  if (!splash->registerObject())
    delete splash;
}

// The share of the direction along -z against splashAngle / 360 (the angle in degrees taken as a
// fraction of a turn, compared with a cosine).
bool Player::splashesAt(const Point3F& direction, F32 splashAngle) {
  // An angle of 45 gives a limit of 0.125, so a direction with z -0.2 splashes and one with z -0.1
  // does not.
  return mDot(direction, Point3F(0, 0, -1)) >= splashAngle / 360.0f;
}

void Player::updateSplash() {
  const F32 speed = mVelocity.len();
  if (!mDataBlock || speed < mDataBlock->splashVelocity || mMount.object)
    return;
  const Point3F pos = getPosition();
  if ((pos - mLastPos).isZero())
    return;
  // Only the move from dry to wet counts: leaving the water or swimming on makes no splash.
  if (!pointInWater(pos) || pointInWater(mLastPos))
    return;
  if (!splashesAt(mVelocity / speed, mDataBlock->splashAngle))
    return;
  RayInfo ray;
  // The cast along the path from the last position finds where the surface was crossed, which is
  // where the splash belongs.
  if (sideContainer()->castRay(mLastPos, pos, WaterObjectType, &ray)) {
    createSplash(ray.point, speed);
    // Restarts the time that updateFroth compares with bubbleEmitTime, so bubbles follow each
    // entry for that long.
    mBubbleTimeLeft = 0;
  }
}

void Player::updateFroth(F32 dt) {
  if (!mDataBlock)
    return;
  mBubbleTimeLeft += dt;
  void* bubbles = mFrothEmitters[2];
  if (mBubbleTimeLeft < mDataBlock->bubbleEmitTime && bubbles)
    EffectHooks::emitParticles(bubbles, getRenderPosition(), Point3F(0, 0, 1), mVelocity,
                             U32(dt * 1000.0f));
  Point3F surface;
  // Bubbles come before this test because they need no surface nearby; the two froth emitters do.
  if (!collidingWithWater(&surface)) {
    mLastFrothPos = mLastPos;
    return;
  }
  F32 speed = mVelocity.len();
  if (speed < mDataBlock->splashVelEpsilon)
    speed = 0;
  // The emission time grows with speed: dt 0.25, speed 4 and splashFreqMod 100 give 100. Below
  // splashVelEpsilon it is 0.
  const U32 slice = U32(dt * speed * mDataBlock->splashFreqMod);
  for (U32 i = 0; i < 2; i++)
    if (mFrothEmitters[i])
      EffectHooks::emitParticles(mFrothEmitters[i], surface, Point3F(0, 0, 1),
                               mVelocity, slice);
  mLastFrothPos = surface;
}

namespace {
// Starts the loop when its handle is 0 and moves it to the transform.
void keepLoop(U32& handle, AudioProfile* profile, const MatrixF& at) {
  if (!handle)
    handle = alxPlay(profile, &at);
  // Tested again because alxPlay may give no handle; the next call then tries to start the loop
  // once more.
  if (handle)
    alxSourceMatrixF(handle, &at);
}
void stopLoop(U32& handle) {
  if (handle)
    alxStop(handle);
  // Zero marks the loop as stopped, so repeated stops do nothing and keepLoop can start it afresh.
  handle = 0;
}
}  // namespace

// Needs calling regularly, since each call both moves the loops with the player and ends them.
// Surfacing even partly, or no longer being Enabled, stops both; slowing to 1 unit per second or
// less stops only the movement bubbles.
void Player::updateWaterSounds(F32) {
  if (!mDataBlock || mWaterCoverage < 1.0f || mDamageState != Enabled) {
    stopLoop(mMovingBubblesHandle);
    stopLoop(mWaterBreathHandle);
    return;
  }
  const MatrixF& at = getTransform();
  if (mVelocity.len() > 1.0f)
    keepLoop(mMovingBubblesHandle, mDataBlock->sound[PlayerData::MoveBubbles], at);
  else
    stopLoop(mMovingBubblesHandle);
  keepLoop(mWaterBreathHandle, mDataBlock->sound[PlayerData::WaterBreath], at);
}
