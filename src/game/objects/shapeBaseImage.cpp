// ShapeBase image slots: mounting, the state machine, the flags, readiness and mass
// (shapeBase.h). The server runs the machine authoritatively and counts firings; a client copy
// follows on its own flags and enters the fire state only when a new fire count arrives.
#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "net/netConnection.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/device/wiial.h"

namespace {

// Runs the weapon or item images mounted in a shape's slots. Mounting goes through setImage, which
// either defers the change or empties the slot, fills it and enters state 0. From then on
// updateImageState counts down the state's delay and setImageState performs each move, playing
// animation, sound and script. The server's changes mark the slot's mask bit, and the image record
// carries flags and fire count to the client, which feeds them into the same machine. In an
// occupied slot dataBlock and state are set together, so the code tests dataBlock before using
// state.
typedef ShapeBaseImageData::StateData StateData;

// Three bits hold 0 to 7, the range that the mask in setImageState leaves in fireCount. The two
// must change together.
constexpr S32 kFireCountBits = 3;

// The transitions tested, in this order, on entry and per tick: loaded, ammo, target, wet,
// trigger. -1 when none applies.
S32 conditionTransition(const StateData& s, const ShapeBase::MountedImage& image) {
  // Each flag picks one side of its pair: loaded[0] applies while unloaded, loaded[1] while
  // loaded. If an unloaded image has both loaded[0] and trigger[1] set and the trigger is down,
  // loaded[0] wins because it is tested first.
  const S32 order[5] = {s.transition.loaded[image.loaded], s.transition.ammo[image.ammo],
                        s.transition.target[image.target], s.transition.wet[image.wet],
                        s.transition.trigger[image.triggerDown]};
  for (S32 t : order)
    if (t != -1)
      return t;
  return -1;
}

// The thread's sequence index is checked against both ends of the list before use, and an index
// outside it counts as not cyclic.
bool isCyclicThread(TSShapeInstance* si, TSThread* thread) {
  const S32 seq = si->getSequence(thread);
  return seq >= 0 && U32(seq) < si->getShape()->sequences.size() &&
         si->getShape()->sequences[U32(seq)].isCyclic();
}

bool castsLight(const ShapeBaseImageData* image) {
  return image && image->lightType != ShapeBaseImageData::NoLight;
}

}  // namespace

// InvalidImagePtr is the mark for "no change pending"; getPendingImage turns it into null for
// callers.
ShapeBase::MountedImage::MountedImage() : nextImage(InvalidImagePtr) {}

// Stops only a looping sound, which would otherwise have nothing left to end it; a one-shot sound
// may finish. resetImageSlot differs in that it stops either kind.
ShapeBase::MountedImage::~MountedImage() {
  delete shapeInstance;
  if (animSound && animLoopingSound)
    alxStop(animSound);
  for (ImageEmitter& e : emitter)
    if (e.emitter)
      EffectHooks::deleteWhenEmpty(e.emitter);
}

// ---- mounting ----------------------------------------------------------------------------------

bool ShapeBase::mountImage(ShapeBaseImageData* image, U32 slot, bool loaded, StringHandle skinTag) {
  MountedImage& mi = mMountedImageList[slot];
  if (mi.dataBlock == image && mi.skinNameHandle == skinTag) {
    mi.nextImage = InvalidImagePtr;
    return true;
  }
  setImage(slot, image, skinTag, loaded, false, false, false);
  if (castsLight(image) && Sim::gLightSet)
    Sim::gLightSet->addObject(this);
  return true;
}

// Returns whether there was something to unmount. A null image is not deferred by setImage, so
// unmounting takes effect even in a state that disallows image changes.
bool ShapeBase::unmountImage(U32 slot) {
  bool result = false;
  if (mMountedImageList[slot].dataBlock) {
    setImage(slot, nullptr, StringHandle(), true, false, false, false);
    result = true;
  }
  // The object leaves the light set only when no slot holds a light-casting image, since one entry
  // serves every slot.
  if (!hasImageLight() && Sim::gLightSet)
    Sim::gLightSet->removeObject(this);
  return result;
}

bool ShapeBase::hasImageLight() const {
  for (const MountedImage& mi : mMountedImageList)
    if (castsLight(mi.dataBlock))
      return true;
  return false;
}

void ShapeBase::setImage(U32 slot, ShapeBaseImageData* image, StringHandle skinTag, bool loaded,
                         bool ammo, bool triggerDown, bool target) {
  MountedImage& mi = mMountedImageList[slot];
  // The image is already there, so its state keeps running. Any pending change is dropped, and a
  // new skin is either marked for sending by the server or applied directly by the client.
  if (mi.dataBlock == image) {
    mi.nextImage = InvalidImagePtr;
    if (mi.skinNameHandle != skinTag) {
      mi.skinNameHandle = skinTag;
      if (isServerObject())
        setMaskBits(ImageMaskN << slot);
      else if (mi.shapeInstance)
        mi.shapeInstance->reSkin(skinTag);
    }
    return;
  }
  // While the current state forbids a change, the server only records the request, and a later
  // request overwrites an earlier one. setImageState completes it on entering a state that allows
  // changes. The client does not defer, because its record already reflects the server's decision.
  if (isServerObject() && image && mi.dataBlock && !mi.state->allowImageChange) {
    mi.nextImage = image;
    mi.nextSkinNameHandle = skinTag;
    mi.nextLoaded = loaded;
    return;
  }
  setMaskBits(ImageMaskN << slot);
  // Called before the slot is reset, so the script still finds the outgoing image mounted.
  if (isServerObject() && mi.dataBlock) {
    char text[8];
    dSprintf(text, sizeof(text), "%d", S32(slot));
    Con::executef(mi.dataBlock, 3, "onUnmount", scriptThis(), text);
  }
  resetImageSlot(slot);
  if (!image)
    return;

  mi.dataBlock = image;
  // The state pointer must be valid before setImageState runs, yet it already equals the target
  // state. The forced call below is what makes that count as a real entry and not a repeat.
  mi.state = &image->state[0];
  mi.skinNameHandle = skinTag;
  if (image->shape) {
    // No owner: drawn with the light manager's device lights, as the shape object itself.
    mi.shapeInstance = new TSShapeInstance(image->shape, isClientObject(), nullptr);
    if (isClientObject()) {
      // The material list is cloned first so that the skin is applied to this instance's own copy
      // and not to the list shared through the shape.
      mi.shapeInstance->cloneMaterialList();
      mi.shapeInstance->reSkin(skinTag);
    }
  }
  // The flags are filled in before the state is entered, because entry tests them for immediate
  // transitions.
  mi.loaded = loaded;
  mi.ammo = ammo;
  mi.triggerDown = triggerDown;
  mi.target = target;
  mi.ambientThread = mi.animThread = mi.flashThread = mi.spinThread = nullptr;
  if (isClientObject() && mi.shapeInstance) {
    // The animation and flash threads start frozen at time scale 0 until a state gives them
    // something to play, while the ambient and spin threads start running at once.
    if (image->isAnimated) {
      mi.animThread = mi.shapeInstance->addThread();
      mi.shapeInstance->setTimeScale(mi.animThread, 0);
    }
    if (image->hasFlash) {
      mi.flashThread = mi.shapeInstance->addThread();
      mi.shapeInstance->setTimeScale(mi.flashThread, 0);
    }
    if (image->ambientSequence != -1) {
      mi.ambientThread = mi.shapeInstance->addThread();
      mi.shapeInstance->setTimeScale(mi.ambientThread, 1);
      mi.shapeInstance->setSequence(mi.ambientThread, image->ambientSequence, 0);
    }
    if (image->spinSequence != -1) {
      mi.spinThread = mi.shapeInstance->addThread();
      mi.shapeInstance->setTimeScale(mi.spinThread, 1);
      mi.shapeInstance->setSequence(mi.spinThread, image->spinSequence, 0);
    }
  }
  setImageState(slot, 0, true);
  updateMass();
  // The state scripts may have unmounted or replaced the image already.
  if (isServerObject() && mi.dataBlock == image) {
    char text[8];
    dSprintf(text, sizeof(text), "%d", S32(slot));
    Con::executef(image, 3, "onMount", scriptThis(), text);
  }
}

// Returns the slot to empty. The thread pointers are cleared along with the shape instance that
// owned them. fireCount is left alone, so the count that the client compares runs on across a
// change of image.
void ShapeBase::resetImageSlot(U32 slot) {
  MountedImage& mi = mMountedImageList[slot];
  delete mi.shapeInstance;
  mi.shapeInstance = nullptr;
  mi.ambientThread = mi.visThread = mi.animThread = mi.flashThread = mi.spinThread = nullptr;
  if (mi.animSound) {
    alxStop(mi.animSound);
    mi.animSound = 0;
  }
  for (MountedImage::ImageEmitter& e : mi.emitter) {
    if (e.emitter)
      EffectHooks::deleteWhenEmpty(e.emitter);
    e.emitter = nullptr;
  }
  mi.dataBlock = nullptr;
  mi.nextImage = InvalidImagePtr;
  mi.skinNameHandle = StringHandle();
  mi.nextSkinNameHandle = StringHandle();
  mi.state = nullptr;
  mi.delayTime = 0;
  mi.ammo = false;
  mi.triggerDown = false;
  mi.loaded = false;
  mi.lightStart = 0;
  updateMass();
}

// ---- queries -----------------------------------------------------------------------------------

ShapeBaseImageData* ShapeBase::getPendingImage(U32 slot) const {
  ShapeBaseImageData* next = mMountedImageList[slot].nextImage;
  return next == InvalidImagePtr ? nullptr : next;
}

bool ShapeBase::isImageFiring(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock && mi.state->fire;
}

// Looks ahead through the state graph to see whether a fire state can be reached if the trigger is
// pulled. State -1 means the current one. Timeouts are assumed to expire and trigger[1] is
// followed whatever the real trigger, while the other flags keep their present values, apart from
// loaded when the state says to ignore it. The depth limit ends the search in graphs with cycles.
bool ShapeBase::isImageReady(U32 slot, S32 state, U32 depth) const {
  const MountedImage& mi = mMountedImageList[slot];
  if (depth > MaxImageReadyDepth || !mi.dataBlock)
    return false;
  if (state >= S32(ShapeBaseImageData::MaxStates))
    return false;
  const StateData& s = state == -1 ? *mi.state : mi.dataBlock->state[state];
  if (s.fire)
    return true;
  const S32 order[6] = {s.ignoreLoadedForReady ? s.transition.loaded[1]
                                               : s.transition.loaded[mi.loaded],
                        s.transition.ammo[mi.ammo], s.transition.target[mi.target],
                        s.transition.wet[mi.wet], s.transition.trigger[1], s.transition.timeout};
  for (S32 t : order)
    if (t != -1 && isImageReady(slot, t, depth + 1))
      return true;
  return false;
}

bool ShapeBase::isImageMounted(const ShapeBaseImageData* image) const {
  return getMountSlot(image) != -1;
}

// A null image gives -1 instead of matching an empty slot. If the image is mounted twice, the
// lowest slot is returned.
S32 ShapeBase::getMountSlot(const ShapeBaseImageData* image) const {
  for (U32 i = 0; i < MaxMountedImages; i++)
    if (image && mMountedImageList[i].dataBlock == image)
      return S32(i);
  return -1;
}

StringHandle ShapeBase::getImageSkinTag(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock ? mi.skinNameHandle : StringHandle();
}

const char* ShapeBase::getImageState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock ? mi.state->name : nullptr;
}

// Gives 0 both for an empty slot and for an image without a fire state. As 0 is also the index of
// the initial state, the result alone does not tell these apart.
U32 ShapeBase::getImageFireState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock && mi.dataBlock->fireState != -1 ? U32(mi.dataBlock->fireState) : 0;
}

// ---- flags -------------------------------------------------------------------------------------

void ShapeBase::setImageAmmoState(U32 slot, bool ammo) {
  MountedImage& mi = mMountedImageList[slot];
  // Images that use energy are excluded because updateImageState works out their ammo flag from
  // the energy level.
  if (mi.dataBlock && !mi.dataBlock->usesEnergy && mi.ammo != ammo) {
    setMaskBits(ImageMaskN << slot);
    mi.ammo = ammo;
  }
}

bool ShapeBase::getImageAmmoState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock && mi.ammo;
}

void ShapeBase::setImageWetState(U32 slot, bool wet) {
  MountedImage& mi = mMountedImageList[slot];
  if (mi.dataBlock && mi.wet != wet) {
    setMaskBits(ImageMaskN << slot);
    mi.wet = wet;
  }
}

bool ShapeBase::getImageWetState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock && mi.wet;
}

void ShapeBase::setImageLoadedState(U32 slot, bool loaded) {
  MountedImage& mi = mMountedImageList[slot];
  if (mi.dataBlock && mi.loaded != loaded) {
    setMaskBits(ImageMaskN << slot);
    mi.loaded = loaded;
  }
}

bool ShapeBase::getImageLoadedState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return mi.dataBlock && mi.loaded;
}

void ShapeBase::setImageTriggerState(U32 slot, bool down) {
  if (isClientObject())
    return;
  MountedImage& mi = mMountedImageList[slot];
  if (!mi.dataBlock || mi.triggerDown == down)
    return;
  mi.triggerDown = down;
  setMaskBits(ImageMaskN << slot);
  // A step of zero time lets the machine react to the trigger in this very call. If the state
  // waits for its timeout and time remains, the flag simply stays set for a later tick.
  updateImageState(slot, 0);
}

bool ShapeBase::getImageTriggerState(U32 slot) const {
  const MountedImage& mi = mMountedImageList[slot];
  return !isClientObject() && mi.dataBlock && mi.triggerDown;
}

// ---- the state machine -------------------------------------------------------------------------

void ShapeBase::scriptCallback(U32 slot, const char* method) {
  MountedImage& mi = mMountedImageList[slot];
  char text[8];
  dSprintf(text, sizeof(text), "%d", S32(slot));
  Con::executef(mi.dataBlock, 3, method, scriptThis(), text);
}

void ShapeBase::setImageState(U32 slot, U32 newState, bool force) {
  MountedImage& mi = mMountedImageList[slot];
  if (!mi.dataBlock || newState >= ShapeBaseImageData::MaxStates)
    return;
  // States of time 0 timing out into each other, or immediate transitions in a loop, would
  // otherwise recurse without end.
  if (mImageStateDepth >= MaxImageStateDepth) {
    Con::errorf(ConsoleLogEntry::General, "ShapeBaseImageData: state loop in image %s",
                mi.dataBlock->getName() ? mi.dataBlock->getName() : "");
    return;
  }
  // The guard lowers the depth on every return path. The counter belongs to the object, so nested
  // calls through setImage or another slot add to the same limit.
  struct DepthGuard {
    U32& depth;
    explicit DepthGuard(U32& d) : depth(d) { depth++; }
    ~DepthGuard() { depth--; }
  } guard(mImageStateDepth);

  ShapeBaseImageData* image = mi.dataBlock;
  StateData& stateData = image->state[newState];
  const bool isFireState = S32(newState) == image->fireState;

  // A client does not move into the fire state by its own reckoning; it waits for
  // unpackImageRecord to force the move when the fire count changes.
  if (isClientObject() && !force && isFireState && mi.state != &stateData)
    return;
  if (isClientObject() && stateData.ejectShell)
    ejectShellCasing(slot);
  if (isServerObject() && isFireState && mShapeInstance)
    mShapeInstance->animate();

  // An unforced repeat of the current state, such as a timeout leading back to itself, restarts
  // the delay and runs the script again, but skips the entry steps below.
  if (!force && mi.state == &stateData) {
    mi.delayTime = stateData.timeoutValue;
    if (isServerObject() && stateData.script && stateData.script[0])
      scriptCallback(slot, stateData.script);
    if (mi.animThread && stateData.sequence != -1 && stateData.flashSequence) {
      mi.shapeInstance->setPos(mi.animThread, Platform::getRandom());
      mi.shapeInstance->setTimeScale(mi.animThread, 0);
      if (mi.flashThread)
        mi.shapeInstance->setPos(mi.flashThread, 0);
    }
    return;
  }

  // The old delay and state are saved before being overwritten, because the spin code further down
  // needs both.
  const F32 lastDelay = mi.delayTime;
  const StateData* lastState = mi.state;
  mi.state = &stateData;

  if (mi.animLoopingSound && mi.animSound) {
    alxStop(mi.animSound);
    mi.animSound = 0;
  }

  // The new state is already stored at this point, so setImage sees one that allows changes and
  // does not defer again. The method must then return, since the slot has been handed to another
  // image and stateData describes the old one.
  if (mi.nextImage != InvalidImagePtr && stateData.allowImageChange) {
    ShapeBaseImageData* next = mi.nextImage;
    const StringHandle skin = mi.nextSkinNameHandle;
    setImage(slot, next, skin, mi.nextLoaded, false, false, false);
    return;
  }

  if (mi.animThread && isCyclicThread(mi.shapeInstance, mi.animThread)) {
    mi.shapeInstance->setPos(mi.animThread, 0);
    mi.shapeInstance->setTimeScale(mi.animThread, 0);
  }
  if (mi.flashThread) {
    mi.shapeInstance->setPos(mi.flashThread, 0);
    mi.shapeInstance->setTimeScale(mi.flashThread, 0);
  }

  // An immediate transition leaves before the delay, sound, recoil and script of this state are
  // applied, so the state is only passed through.
  const S32 immediate = conditionTransition(stateData, mi);
  if (immediate != -1) {
    setImageState(slot, U32(immediate), false);
    return;
  }

  mi.delayTime = stateData.timeoutValue;
  // Set after the transition test, so a state that marks the image loaded does not leave through
  // its own loaded transition during entry; the next update tests it.
  if (stateData.loaded != StateData::IgnoreLoaded)
    mi.loaded = stateData.loaded == StateData::Loaded;
  if (isServerObject() && isFireState) {
    setMaskBits(ImageMaskN << slot);
    // The count wraps from 7 to 0. The client looks for a difference rather than a larger number,
    // so the wrap still reads as a new firing.
    mi.fireCount = (mi.fireCount + 1) & 7;
  }
  if (stateData.recoil != StateData::NoRecoil)
    onImageRecoil(slot, stateData.recoil);

  if (isClientObject() && stateData.sound) {
    const Point3F velocity = getVelocity();
    mi.animSound = alxPlay(stateData.sound, &getRenderTransform(), &velocity);
    // Whether the sound loops is asked of the playing source, and the answer decides if leaving
    // the state must stop it.
    S32 looping = 0;
    if (mi.animSound)
      alxGetSourcei(mi.animSound, AL_LOOPING, &looping);
    mi.animLoopingSound = looping == 1;
  }

  if (mi.animThread && stateData.sequence != -1) {
    TSShapeInstance* si = mi.shapeInstance;
    // A forward sequence starts at 0 and a reversed one at 1 with a negative time scale. When
    // scaled to the timeout, a sequence of 1 second in a state of 0.5 seconds plays at scale 2.
    si->setSequence(mi.animThread, stateData.sequence, stateData.direction ? 0.0f : 1.0f);
    const bool scaled = stateData.scaleAnimation && stateData.timeoutValue != 0;
    if (!stateData.flashSequence) {
      F32 timeScale = scaled ? si->getDuration(mi.animThread) / stateData.timeoutValue : 1.0f;
      si->setTimeScale(mi.animThread, stateData.direction ? timeScale : -timeScale);
    } else {
      // For a flash sequence the animation thread is held still at a random position, which varies
      // the look of each shot, while the flash thread plays the visibility sequence.
      si->setPos(mi.animThread, Platform::getRandom());
      si->setTimeScale(mi.animThread, 0);
      if (mi.flashThread) {
        si->setSequence(mi.flashThread, stateData.sequenceVis, 0);
        const F32 timeScale =
            scaled ? si->getDuration(mi.animThread) / stateData.timeoutValue : 1.0f;
        si->setTimeScale(mi.flashThread, timeScale);
      }
    }
  }

  if (isClientObject() && stateData.emitter)
    startImageEmitter(mi, stateData);

  if (mi.spinThread) {
    const S32 lastSpin = lastState ? lastState->spin : StateData::IgnoreSpin;
    switch (stateData.spin) {
      case StateData::NoSpin:
        mi.shapeInstance->setTimeScale(mi.spinThread, 0);
        break;
      case StateData::SpinUp:
      case StateData::SpinDown: {
        const S32 opposite =
            stateData.spin == StateData::SpinUp ? StateData::SpinDown : StateData::SpinUp;
        // Reversing a spin midway continues from the current speed. With both timeouts at 2
        // seconds, a spin-down with 0.5 left turns at 0.25; the spin-up delay becomes 2 * (1 -
        // 0.25) = 1.5, and updateImageState then computes 1 - 1.5 / 2 = 0.25 as well.
        if (lastSpin == opposite && stateData.timeoutValue != 0)
          mi.delayTime *= 1.0f - lastDelay / stateData.timeoutValue;
        break;
      }
      case StateData::FullSpin:
        mi.shapeInstance->setTimeScale(mi.spinThread, 1);
        break;
      default:
        break;
    }
  }

  // The script comes last because it may replace the image, and the steps above rely on the slot
  // still holding this one.
  if (isServerObject() && stateData.script && stateData.script[0])
    scriptCallback(slot, stateData.script);

  // The script may have changed the slot.
  if (mi.state == &stateData && mi.delayTime == 0 && stateData.transition.timeout != -1)
    setImageState(slot, U32(stateData.transition.timeout), false);
}

// Advances the slot by dt seconds. Calling it with 0 re-tests the transitions without using up any
// delay, as the trigger setter and the image record do.
void ShapeBase::updateImageState(U32 slot, F32 dt) {
  MountedImage& mi = mMountedImageList[slot];
  if (!mi.dataBlock)
    return;
  ShapeBaseImageData* image = mi.dataBlock;
  StateData& stateData = *mi.state;
  mi.delayTime -= dt;

  if (image->usesEnergy) {
    // Energy drains by rate times time and stops at zero: 10 units at 20 per second over 0.1
    // seconds leave 8. Client and server both drain, but only the server derives ammo from the
    // result; the client receives that flag in the record.
    const F32 energy = getMax(getEnergyLevel() - stateData.energyDrain * dt, 0.0f);
    setEnergyLevel(energy);
    if (isServerObject()) {
      const bool ammo = getEnergyLevel() > image->minEnergy;
      if (ammo != mi.ammo) {
        setMaskBits(ImageMaskN << slot);
        mi.ammo = ammo;
      }
    }
  }

  // With waitForTimeout set, conditions are ignored until the delay has run out. Conditions are
  // tested before the timeout transition, so a matching flag takes precedence when both apply.
  if (mi.delayTime <= 0 || !stateData.waitForTimeout) {
    const S32 next = conditionTransition(stateData, mi);
    if (next != -1) {
      setImageState(slot, U32(next), false);
      return;
    }
    if (mi.delayTime <= 0 && stateData.transition.timeout != -1) {
      setImageState(slot, U32(stateData.transition.timeout), false);
      return;
    }
  }
  // The spin speed follows the share of the timeout that has passed. In a spin-up of 2 seconds
  // with 0.5 left the scale is 0.75, and in a spin-down at the same point it is 0.25.
  if (mi.spinThread && stateData.timeoutValue != 0) {
    if (stateData.spin == StateData::SpinUp)
      mi.shapeInstance->setTimeScale(mi.spinThread,
                                     1.0f - mi.delayTime / stateData.timeoutValue);
    else if (stateData.spin == StateData::SpinDown)
      mi.shapeInstance->setTimeScale(mi.spinThread, mi.delayTime / stateData.timeoutValue);
  }
}

// Rebuilds the total from the datablock and every occupied slot, so it can be called repeatedly
// without drift. A total of 100 gives an inverse of 0.01, and a mass of zero gives an inverse of
// zero instead of a division by zero.
void ShapeBase::updateMass() {
  if (!mShapeData)
    return;
  F32 mass = mShapeData->mass;
  for (const MountedImage& mi : mMountedImageList)
    if (mi.dataBlock)
      mass += mi.dataBlock->mass;
  mMass = mass;
  mOneOverMass = mass != 0 ? 1.0f / mass : 0.0f;
}

// ---- the image record of the ghost update ------------------------------------------------------

void ShapeBase::packImageRecord(NetConnection* connection, U32 slot, bool initial,
                                BitStream* stream) {
  MountedImage& mi = mMountedImageList[slot];
  if (stream->writeFlag(mi.dataBlock != nullptr))
    stream->writeInt(S32(mi.dataBlock->getId() - FirstDataBlockId), DataBlockIdBits);
  StringHandle skin = mi.skinNameHandle;
  connection->packStringHandleU(stream, skin);
  stream->writeFlag(mi.wet);
  stream->writeFlag(mi.ammo);
  stream->writeFlag(mi.loaded);
  stream->writeFlag(mi.target);
  stream->writeFlag(mi.triggerDown);
  stream->writeInt(S32(mi.fireCount), kFireCountBits);
  // This extra bit exists only in the initial record. The reader expects it exactly when the
  // object is not yet properly added, so the two conditions have to agree or the rest of the
  // stream is misread.
  if (initial)
    stream->writeFlag(isImageFiring(slot));
}

bool ShapeBase::unpackImageRecord(NetConnection* connection, U32 slot, BitStream* stream) {
  MountedImage& mi = mMountedImageList[slot];
  ShapeBaseImageData* image = nullptr;
  if (stream->readFlag()) {
    const U32 id = U32(stream->readInt(DataBlockIdBits)) + FirstDataBlockId;
    image = dynamic_cast<ShapeBaseImageData*>(Sim::findObject(id));
    if (!image) {
      // An id that does not resolve to an image ends the read here with an error set, before the
      // slot has been touched.
      NetConnection::setLastError("Invalid packet (mounted images).");
      return false;
    }
  }
  const StringHandle skin = connection->unpackStringHandleU(stream);
  mi.wet = stream->readFlag();
  mi.ammo = stream->readFlag();
  bool loaded = stream->readFlag();
  mi.loaded = loaded;
  mi.target = stream->readFlag();
  mi.triggerDown = stream->readFlag();
  const U32 fireCount = U32(stream->readInt(kFireCountBits));

  // The flags go to setImage by value, so they survive the reset of the slot they were read from.
  // An unchanged image and skin skip the call, and a null image empties the slot.
  if (image != mi.dataBlock || skin != mi.skinNameHandle)
    setImage(slot, image, skin, mi.loaded, mi.ammo, mi.triggerDown, false);

  if (isProperlyAdded()) {
    if (fireCount != mi.fireCount) {
      mi.fireCount = fireCount;
      // The move is forced because the client's machine refuses to enter the fire state otherwise.
      // The new count is stored first, so the same firing is not played twice.
      setImageState(slot, getImageFireState(slot), true);
      if (mi.dataBlock && mi.dataBlock->lightType == ShapeBaseImageData::WeaponFireLight)
        mLightTime = Sim::getCurrentTime();
    }
    updateImageState(slot, 0);
  } else {
    // The bit is read even when the slot is empty, to keep the stream aligned. The count is
    // adopted without comparison, so firings from before the object appeared are not replayed; the
    // fire state is entered only if the image is firing now.
    const bool firing = stream->readFlag();
    if (mi.dataBlock) {
      mi.fireCount = fireCount;
      if (firing)
        setImageState(slot, getImageFireState(slot), true);
    }
  }
  return true;
}
