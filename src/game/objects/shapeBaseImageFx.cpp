// ShapeBase image transforms, muzzle and aim, per-frame image animation, particle emitters,
// shell casings and image lights (shapeBase.h). Transforms are object-to-world matrices; the
// render forms use the interpolated render transform.
#include <math.h>

#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"
#include "scene/sceneContainer.h"
#include "scene/sceneHooks.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

namespace {

typedef ShapeBaseImageData::StateData StateData;

// Length of the eye ray in getCorrectedAim, and so also the distance of the aim point when the ray
// hits nothing.
constexpr F32 kAimDistance = 500.0f;
constexpr F32 kAimNearSquared = 0.04f;  // 0.2 units
// The square of kAimCloseDistance (6 * 6 = 36), compared with squared lengths; change the two
// together.
constexpr F32 kAimCloseSquared = 36.0f;
constexpr F32 kAimCloseDistance = 6.0f;

// The node's current transform in the instance, or null when the instance lacks it.
const MatrixF* nodeTransform(const TSShapeInstance* si, S32 node) {
  // The sign test comes before the cast, and an index past the end also yields null, so callers
  // may pass -1 or a null instance. The returned pointer refers to the instance's own array, so it
  // must not be kept across a change to that array.
  if (!si || node < 0 || U32(node) >= si->mNodeTransforms.size())
    return nullptr;
  return &si->mNodeTransforms[U32(node)];
}

}  // namespace

// ---- per-frame animation and emitters ----------------------------------------------------------

void ShapeBase::updateImageAnimation(U32 slot, F32 dt) {
  // The slot indexes the list unchecked here, so the caller must pass a number below
  // MaxMountedImages.
  MountedImage& mi = mMountedImageList[slot];
  if (!mi.dataBlock)
    return;
  if (mi.shapeInstance) {
    TSThread* threads[4] = {mi.ambientThread, mi.animThread, mi.spinThread, mi.flashThread};
    for (TSThread* t : threads)
      if (t)
        mi.shapeInstance->advanceTime(dt, t);
  }
  // The sound follows the carrier's render transform, not the image's own.
  if (mi.animSound)
    alxSourceMatrixF(mi.animSound, &getRenderTransform());
  for (MountedImage::ImageEmitter& e : mi.emitter) {
    if (!e.emitter)
      continue;
    // Checked before any other use, because the emitter can end while this entry still holds its
    // pointer.
    if (!EffectHooks::emitterAlive(e.emitter)) {
      e.emitter = nullptr;
      continue;
    }
    // Remaining time is in seconds and is tested before the subtraction. With 0.05 left and frames
    // of 0.03, it emits on two frames (0.05, then 0.02), drops to -0.01, and the third frame
    // releases the emitter.
    if (e.time > 0) {
      e.time -= dt;
      MatrixF mat;
      getRenderImageTransform(slot, e.node, &mat);
      Point3F point, axis;
      mat.getColumn(3, &point);
      mat.getColumn(1, &axis);
      // Column 3 is the node's position and column 1 its forward axis. The frame time is passed in
      // whole milliseconds, so 0.25 becomes 250 and a frame below one millisecond becomes 0.
      EffectHooks::emitParticles(e.emitter, point, axis, getVelocity(), U32(dt * 1000));
    } else {
      // Clearing the pointer after the hand-over frees the entry for startImageEmitter and keeps
      // the next frame from handing over the same emitter again.
      EffectHooks::deleteWhenEmpty(e.emitter);
      e.emitter = nullptr;
    }
  }
}

// Looks for an entry in three steps: a live emitter with the same data and node is prolonged,
// otherwise a free entry is filled, otherwise the entry with the least time left is replaced.
// updateImageAnimation then runs the chosen entry down.
void ShapeBase::startImageEmitter(MountedImage& image, const StateData& state) {
  if (!EffectHooks::makesEmitters())
    return;
  const auto alive = [](void* e) { return e && EffectHooks::emitterAlive(e); };
  // The same emitter already on the same node only emits longer.
  for (MountedImage::ImageEmitter& e : image.emitter)
    if (alive(e.emitter) && e.data == state.emitter && e.node == state.emitterNode) {
      // The longer time wins and the two are not added: 0.3 left and a state time of 0.5 gives
      // 0.5, not 0.8.
      if (state.emitterTime > e.time)
        e.time = state.emitterTime;
      return;
    }
  MountedImage::ImageEmitter* chosen = nullptr;
  // The loop has no break, so the last free entry is the one taken.
  for (MountedImage::ImageEmitter& e : image.emitter)
    if (!alive(e.emitter))
      chosen = &e;
  if (!chosen) {
    // All entries are busy here. The strict comparison keeps the earliest entry when several have
    // equal time left.
    chosen = &image.emitter[0];
    for (MountedImage::ImageEmitter& e : image.emitter)
      if (e.time < chosen->time)
        chosen = &e;
  }
  if (chosen->emitter)
    EffectHooks::deleteWhenEmpty(chosen->emitter);
  chosen->emitter = nullptr;
  chosen->time = state.emitterTime;
  chosen->node = state.emitterNode;
  chosen->data = state.emitter;
  // If this yields null, the entry still counts as free, because the alive test rejects null.
  chosen->emitter = EffectHooks::createEmitter(this, state.emitter);
}

// The casing starts at the image's eject node, but its direction is the data block's exit
// direction turned by the carrier's transform, so animation of the eject node moves the start
// point and not the direction.
void ShapeBase::ejectShellCasing(U32 slot) {
  MountedImage& mi = mMountedImageList[slot];
  ShapeBaseImageData* image = mi.dataBlock;
  if (!image || !image->casing || !DebrisHooks::ejectsCasings())
    return;
  MatrixF ejectTrans;
  getImageTransform(slot, image->ejectNode, &ejectTrans);
  Point3F ejectDir = image->shellExitDir;
  ejectDir.normalize();
  // The variance is in degrees: 90 gives about 1.571 radians, and each of the two angles is drawn
  // between minus and plus that value.
  const F32 spread = image->shellExitVariance * F32(M_PI) / 180.0f;
  MatrixF orient = MathUtils::createOrientFromDir(ejectDir);
  // Two separate statements fix the order of the draws from the shared generator; inside one
  // argument list the order would be unspecified.
  const F32 a = gRandGen.randF(-spread, spread);
  const F32 b = gRandGen.randF(-spread, spread);
  // The spread is built around the y axis, so two zero angles give (0, 1, 0), the undisturbed
  // direction. Two angles of 30 degrees give (0.5, 1, 0.5), about 1.22 long, and without the
  // normalize the casing's speed would grow with its spread.
  Point3F dir(sinf(a), 1.0f, sinf(b));
  if (dir.len() > 0.0001f)
    dir.normalize();
  orient.mulV(dir);
  // mulV rotates without translating, which is what a direction needs.
  getTransform().mulV(dir);
  const Point3F velocity = dir * image->shellVelocity;
  Point3F position;
  ejectTrans.getColumn(3, &position);
  DebrisHooks::ejectCasing(this, image->casing, getTransform(), position, velocity);
}

// ---- transforms --------------------------------------------------------------------------------

// The mount point's node in world space, its translation scaled by the carrier's scale (the
// render form also scales the node's axes); the carrier's transform without such a node.
void ShapeBase::mountPointTransform(U32 mountPoint, bool render, MatrixF* mat) {
  const MatrixF& base = render ? getRenderTransform() : getTransform();
  // The mount point is range-checked before it indexes the node table; nodeTransform then deals
  // with a missing instance or a negative node.
  const MatrixF* node = mShapeData && mountPoint < ShapeBaseData::NumMountPoints
                            ? nodeTransform(mShapeInstance, mShapeData->mountPointNode[mountPoint])
                            : nullptr;
  if (!node) {
    *mat = base;
    return;
  }
  // Works on a copy, since the node matrix belongs to the shape instance and scaling it in place
  // would add up from call to call.
  MatrixF local = *node;
  Point3F pos;
  local.getColumn(3, &pos);
  pos.convolve(getScale());
  local.setColumn(3, pos);
  if (render) {
    // Multiplying the scale in on the right stretches the axes and leaves the translation alone,
    // so the position scaled above is not scaled twice.
    MatrixF scale(true);
    scale.scale(getScale());
    local.mul(scale);
  }
  mat->mul(base, local);
}

// The image in world space (node -1), or times the image shape's node (a node the shape lacks:
// the image itself); an empty slot gives the carrier's transform.
void ShapeBase::imageTransform(U32 slot, S32 node, bool render, MatrixF* mat) {
  const MountedImage& mi = mMountedImageList[slot];
  ShapeBaseImageData* image = mi.dataBlock;
  if (!image) {
    *mat = render ? getRenderTransform() : getTransform();
    return;
  }
  MatrixF base;
  // The whole-image call below comes back with node -1 and takes the other branch, so the
  // recursion is one level deep.
  if (node != -1) {
    // Through the virtual whole-image form, so a subclass's placement carries its nodes.
    if (render)
      getRenderImageTransform(slot, &base);
    else
      getImageTransform(slot, &base);
    const MatrixF* local = nodeTransform(mi.shapeInstance, node);
    if (!local)
      *mat = base;
    else
      mat->mul(base, *local);
    return;
  }
  // In first person such an image hangs from the eye instead of the mount point, so it stays fixed
  // in the view.
  if (image->useEyeOffset && isFirstPerson()) {
    if (render)
      getRenderEyeTransform(&base);
    else
      getEyeTransform(&base);
    mat->mul(base, image->eyeOffset);
  } else {
    if (render)
      getRenderMountTransform(image->mountPoint, &base);
    else
      getMountTransform(image->mountPoint, &base);
    mat->mul(base, image->mountTransform);
  }
}

void ShapeBase::getMountTransform(U32 mountPoint, MatrixF* mat) {
  mountPointTransform(mountPoint, false, mat);
}

void ShapeBase::getRenderMountTransform(U32 mountPoint, MatrixF* mat) {
  mountPointTransform(mountPoint, true, mat);
}

void ShapeBase::getImageTransform(U32 slot, MatrixF* mat) { imageTransform(slot, -1, false, mat); }

void ShapeBase::getImageTransform(U32 slot, S32 node, MatrixF* mat) {
  imageTransform(slot, node, false, mat);
}

// A lookup that ends in -1 gives the whole image's transform, because -1 is also the number for
// "no node".
void ShapeBase::getImageTransform(U32 slot, const char* nodeName, MatrixF* mat) {
  getImageTransform(slot, getNodeIndex(slot, nodeName), mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, MatrixF* mat) {
  imageTransform(slot, -1, true, mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, S32 node, MatrixF* mat) {
  imageTransform(slot, node, true, mat);
}

void ShapeBase::getRenderImageTransform(U32 slot, const char* nodeName, MatrixF* mat) {
  getRenderImageTransform(slot, getNodeIndex(slot, nodeName), mat);
}

S32 ShapeBase::getNodeIndex(U32 slot, const char* nodeName) const {
  const ShapeBaseImageData* image = mMountedImageList[slot].dataBlock;
  return image && image->shape && nodeName ? image->shape->findNode(nodeName) : -1;
}

void ShapeBase::getMuzzleTransform(U32 slot, MatrixF* mat) {
  const ShapeBaseImageData* image = mMountedImageList[slot].dataBlock;
  if (!image)
    *mat = getTransform();
  else
    getImageTransform(slot, image->muzzleNode, mat);
}

void ShapeBase::getRenderMuzzleTransform(U32 slot, MatrixF* mat) {
  const ShapeBaseImageData* image = mMountedImageList[slot].dataBlock;
  if (!image)
    *mat = getRenderTransform();
  else
    getRenderImageTransform(slot, image->muzzleNode, mat);
}

// Uses the muzzle node when the image has no retraction node, so callers get a usable transform
// either way.
void ShapeBase::getRetractionTransform(U32 slot, MatrixF* mat) {
  const ShapeBaseImageData* image = mMountedImageList[slot].dataBlock;
  if (!image)
    *mat = getTransform();
  else
    getImageTransform(slot, image->retractNode != -1 ? image->retractNode : image->muzzleNode,
                      mat);
}

void ShapeBase::getRenderRetractionTransform(U32 slot, MatrixF* mat) {
  const ShapeBaseImageData* image = mMountedImageList[slot].dataBlock;
  if (!image)
    *mat = getRenderTransform();
  else
    getRenderImageTransform(
        slot, image->retractNode != -1 ? image->retractNode : image->muzzleNode, mat);
}

namespace {
// Correction applies only to a first-person client that is not AI controlled; otherwise the
// muzzle's own forward axis is used.
bool wantsCorrectedAim(ShapeBase* obj, const ShapeBaseImageData* image) {
  if (!image || !image->correctMuzzleVector)
    return false;
  GameConnection* client = obj->getControllingClient();
  return client && client->isFirstPerson() && !client->isAIControlled();
}
}  // namespace

// getCorrectedAim writes the vector only when it succeeds, so a refusal falls through to the
// muzzle's forward axis and the result is filled on both paths.
void ShapeBase::getMuzzleVector(U32 slot, Point3F* vec) {
  MatrixF mat;
  getMuzzleTransform(slot, &mat);
  if (wantsCorrectedAim(this, mMountedImageList[slot].dataBlock) && getCorrectedAim(mat, vec))
    return;
  mat.getColumn(1, vec);
}

void ShapeBase::getRenderMuzzleVector(U32 slot, Point3F* vec) {
  MatrixF mat;
  getRenderMuzzleTransform(slot, &mat);
  if (wantsCorrectedAim(this, mMountedImageList[slot].dataBlock) && getCorrectedAim(mat, vec))
    return;
  mat.getColumn(1, vec);
}

void ShapeBase::getMuzzlePoint(U32 slot, Point3F* point) {
  MatrixF mat;
  getMuzzleTransform(slot, &mat);
  mat.getColumn(3, point);
}

void ShapeBase::getRenderMuzzlePoint(U32 slot, Point3F* point) {
  MatrixF mat;
  getRenderMuzzleTransform(slot, &mat);
  mat.getColumn(3, point);
}

// Finds the point the eye looks at and returns the unit direction from the muzzle to it, so shots
// land where the view is centred although the muzzle sits beside the eye. On false the result is
// untouched.
bool ShapeBase::getCorrectedAim(const MatrixF& muzzleMat, Point3F* result) {
  MatrixF eyeMat;
  getEyeTransform(&eyeMat);
  Point3F eyePos;
  eyeMat.getColumn(3, &eyePos);
  Point3F ahead(0, kAimDistance, 0);
  eyeMat.mulV(ahead);
  const Point3F aheadPoint = eyePos + ahead;
  Point3F muzzlePos;
  muzzleMat.getColumn(3, &muzzlePos);

  Point3F collidePoint = aheadPoint;
  // Without a container no ray is cast and the far point ahead of the eye is used.
  if (Container* container = sideContainer()) {
    // The ray starts at this object's own eye and could otherwise hit the object itself. Keep
    // returns out of this stretch, or collision stays disabled.
    disableCollision();
    RayInfo info;
    if (container->castRay(eyePos, aheadPoint, 0xFFFFFFFFu, &info))
      collidePoint = info.point;
    enableCollision();
  }
  Point3F collideVector = collidePoint - eyePos;
  const F32 lenSq = collideVector.lenSquared();
  // A hit between 0.2 and 6 units away is moved out to 6 along the same line. With the muzzle 1
  // ahead and 0.5 right of the eye, a hit 1 ahead would turn the shot fully sideways; moved to 6,
  // it turns by only about 6 degrees.
  if (lenSq > kAimNearSquared && lenSq < kAimCloseSquared) {
    collideVector.normalize(kAimCloseDistance);
    collidePoint = eyePos + collideVector;
  }
  Point3F muzzleToCollide = collidePoint - muzzlePos;
  // An aim point within 0.2 units of the muzzle gives no reliable direction, so the caller falls
  // back to the muzzle axis.
  if (muzzleToCollide.lenSquared() <= kAimNearSquared)
    return false;
  muzzleToCollide.normalize();
  *result = muzzleToCollide;
  return true;
}

// ---- lights ------------------------------------------------------------------------------------

void ShapeBase::registerLights(LightManager* manager, bool lightingScene) {
  for (U32 i = 0; i < MaxMountedImages; i++) {
    const ShapeBaseImageData* image = mMountedImageList[i].dataBlock;
    if (!image || image->lightType == ShapeBaseImageData::NoLight)
      continue;
    MatrixF mat;
    getRenderMountTransform(image->mountPoint, &mat);
    Point3F pos;
    mat.getColumn(3, &pos);
    // One start time serves all slots, so pulsing and firing lights on the same object run from
    // the same moment.
    registerImageLights(i, manager, lightingScene, pos, mLightTime);
  }
}

void ShapeBase::registerImageLights(U32 slot, LightManager* manager, bool lightingScene,
                                    const Point3F& position, U32 startTime) {
  MountedImage& mi = mMountedImageList[slot];
  const ShapeBaseImageData* image = mi.dataBlock;
  if (lightingScene || !image)
    return;
  const F32 elapsed = F32(Sim::getCurrentTime() - startTime);
  // Keeps the divisions below from dividing by zero when no light time is set.
  const F32 period = image->lightTime != 0 ? F32(image->lightTime) : 1.0f;
  F32 intensity;
  switch (image->lightType) {
    case ShapeBaseImageData::ConstantLight:
      intensity = 1.0f;
      break;
    case ShapeBaseImageData::PulsingLight:
      // Swings between 0.15 and 1 and never goes dark. It starts at 0.575, reaches 1 at half a
      // period and 0.15 at one and a half, so a full cycle takes two periods.
      intensity = 0.15f + 0.85f * (0.5f + 0.5f * sinf(F32(M_PI) * elapsed / period));
      break;
    case ShapeBaseImageData::WeaponFireLight:
      // Fades in a straight line and then stops registering: with a light time of 200, an elapsed
      // 50 gives 0.75, 200 gives 0 and 201 adds no light.
      if (elapsed > F32(image->lightTime))
        return;
      intensity = 1.0f - elapsed / period;
      break;
    default:
      return;
  }
  const ColorF& c = image->lightColor;
  mi.light.mColor = ColorF{mClampF(c.red * intensity, 0, 1), mClampF(c.green * intensity, 0, 1),
                           mClampF(c.blue * intensity, 0, 1), mClampF(c.alpha * intensity, 0, 1)};
  // The light is a member of the mounted image, not a local, because its address is handed to the
  // light manager.
  mi.light.mType = LightInfo::Point;
  mi.light.mRadius = image->lightRadius;
  Point3F offset;
  image->mountTransform.getColumn(3, &offset);
  mi.light.mPos = position + offset;
  LightingHooks::registerGlobalLight(manager, &mi.light);
}
