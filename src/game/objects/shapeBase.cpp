// ShapeBase: life, tick and frame, energy, damage and damage states, destruction, container
// modifiers, flash and white-out, invincibility, cloak, fade, hiding, tint, names and skins
// (shapeBase.h).
#include "game/objects/shapeBase.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "game/moveManager.h"
#include "net/netStringTable.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

// Runs the life of a networked game object on both sides of the connection: the server decides
// energy, damage, fades and triggers in fixed ticks, and client copies smooth the visible effects
// per frame. A datablock change rebuilds the shape instance and the threads that point into it,
// then resets mass, energy and damage. Server setters follow one pattern: clamp, compare with the
// stored value, set a mask bit so ghosts hear of the change, and call a datablock method where
// scripts need to know. Damage level and damage state are separate values that meet in the poses
// of the damage and hulk threads. Water and physical zones are gathered by a container search
// whose result feeds drag, buoyancy, gravity and force.
IMPLEMENT_CO_NETOBJECT_V1(ShapeBase);

F32 ShapeBase::sDamageFlashDec = 0.007f;
F32 ShapeBase::sWhiteoutDec = 0.007f;
bool ShapeBase::gRenderEnvMaps = true;
U32 ShapeBase::sLastRenderFrame = 0;
F32 ShapeBase::sWaterCoverage = 0;
S32 ShapeBase::sWaterType = 0;
F32 ShapeBase::sWaterHeight = 0;
F32 ShapeBase::sWaterDensity = 1.0f;
F32 ShapeBase::sWaterViscosity = 15.0f;
const char* const ShapeBase::sDamageStateName[NumDamageStates] = {"Enabled", "Disabled",
                                                                   "Destroyed"};

// The bit is added to the mask the parent built, so container searches by the parent's types still
// find the object.
ShapeBase::ShapeBase() { mTypeMask |= ShapeBaseObjectType; }

ShapeBase::~ShapeBase() {
  releaseCollisionTimeouts();
  mConvexList.nukeList();
  // An instance with a debris count above zero is left alive here, because debris still uses it.
  if (mShapeInstance && mShapeInstance->getDebrisRefCount() == 0)
    delete mShapeInstance;
  // The string table may already be gone when late objects die. Each nonzero handle holds one
  // reference, given back here.
  if (gNetStringTable) {
    if (mShapeNameHandle)
      gNetStringTable->removeString(mShapeNameHandle);
    if (mSkinNameHandle)
      gNetStringTable->removeString(mSkinNameHandle);
  }
}

void ShapeBase::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Animation");
  addField("animateOnServer", TypeBool, Offset(animateOnServer, ShapeBase));
  endGroup("Animation");
}

void ShapeBase::consoleInit() {
  Con::addVariable("SB::DFDec", TypeF32, &sDamageFlashDec);
  Con::addVariable("SB::WODec", TypeF32, &sWhiteoutDec);
  Con::addVariable("pref::environmentMaps", TypeBool, &gRenderEnvMaps);
}

// ---- life --------------------------------------------------------------------------------------

bool ShapeBase::onAdd() {
  // A parent refusal must end the call before sounds, threads or the light set learn of the
  // object.
  if (!Parent::onAdd())
    return false;
  for (U32 i = 0; i < MaxSoundThreads; i++)
    updateAudioState(mSoundThread[i]);
  // A slot can already hold a thread at this point, because onNewDataBlock recreates the slot's
  // sequence on the new instance.
  for (U32 i = 0; i < MaxScriptThreads; i++)
    if (mScriptThread[i].thread)
      updateThread(mScriptThread[i]);
  if (isClientObject() && mShapeData && mShapeData->cloakTexName && mShapeData->cloakTexName[0])
    mCloakTexture = TextureHandle(mShapeData->cloakTexName, 4, false);
  // Only client objects with a light-casting image join the light set; the null test covers a
  // process that has no such set.
  if (isClientObject() && hasImageLight() && Sim::gLightSet)
    Sim::gLightSet->addObject(this);
  return true;
}

void ShapeBase::onRemove() {
  // Leaves the carrier before the parent's removal, so the carrier's list of mounted objects does
  // not keep a pointer to an object that is going away.
  unmount();
  Parent::onRemove();
  if (isClientObject())
    for (U32 i = 0; i < MaxSoundThreads; i++)
      if (mSoundThread[i].play) {
        // The flag is lowered before the update so that updateAudioState sees a slot that should
        // be silent.
        mSoundThread[i].play = false;
        updateAudioState(mSoundThread[i]);
      }
}

// Drops the two links this object may hold to the dying one: its place in the processing order and
// its mount. The unmount goes through the carrier because the carrier owns the linked list this
// object sits in.
void ShapeBase::onDeleteNotify(SimObject* object) {
  if (object == getProcessAfter())
    clearProcessAfter();
  if (mMount.object && object == mMount.object)
    mMount.object->unmountObject(this);
  Parent::onDeleteNotify(object);
}

// Switches the object to another datablock. The order matters: the instance is replaced first,
// then the threads are made on it, then damage and state are reset, and last the two update calls
// pose the new threads. Returns false when the parent refuses or the datablock is of another
// class.
bool ShapeBase::onNewDataBlock(GameBaseData* data) {
  if (!Parent::onNewDataBlock(data))
    return false;
  mShapeData = dynamic_cast<ShapeBaseData*>(data);
  if (!mShapeData)
    return false;
  setMaskBits(DamageMask);
  // Both handles point into the instance that is about to be deleted. They stay null when the new
  // shape lacks the sequence, and updateDamageLevel and updateDamageState then return early.
  mDamageThread = nullptr;
  mHulkThread = nullptr;

  if (mShapeData->shape) {
    delete mShapeInstance;
    // No owner: a shape object is lit by the light manager's device lights when drawn, not by
    // colours baked for an owner (those are the static shapes').
    mShapeInstance = new TSShapeInstance(mShapeData->shape, isClientObject(), nullptr);
    // A client copy gets its own material list, so that reSkin below changes this object and not
    // every user of the shape.
    if (isClientObject())
      mShapeInstance->cloneMaterialList();
    mObjBox = mShapeData->shape->bounds;
    resetWorldBox();
    // A slot's sequence number outlives the instance, so each slot with a sequence is set up again
    // on the new one.
    for (U32 i = 0; i < MaxScriptThreads; i++) {
      Thread& st = mScriptThread[i];
      if (st.sequence != -1) {
        // The old shape thread went with the old instance.
        const bool reset = st.thread != nullptr;
        // Cleared before setThreadSequence so that nothing there touches a thread of the deleted
        // instance; whether there was one is kept in `reset`.
        st.thread = nullptr;
        setThreadSequence(i, st.sequence, reset);
      }
    }
    if (mShapeData->damageSequence != -1) {
      mDamageThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mDamageThread, mShapeData->damageSequence, 0);
    }
    if (mShapeData->hulkSequence != -1) {
      mHulkThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(mHulkThread, mShapeData->hulkSequence, 0);
    }
  }
  // The new instance starts with the shape's own materials, so a skin chosen earlier has to be
  // applied again, and its hash noted.
  if (isClientObject() && mSkinNameHandle && mShapeInstance) {
    StringHandle skin(mSkinNameHandle);
    mShapeInstance->reSkin(skin);
    mSkinHash = _StringTable::hashString(skin.getString() ? skin.getString() : "");
  }

  // Energy starts empty and fills through the recharge in processTick.
  mEnergy = 0;
  mDamage = 0;
  mRepairReserve = 0;
  mDamageState = Enabled;
  mMass = mShapeData->mass;
  // A mass of zero or less gives an inverse mass of 0 instead of a division by zero.
  mOneOverMass = mMass > 0 ? 1.0f / mMass : 0.0f;
  updateDamageLevel();
  updateDamageState();
  mDrag = mShapeData->drag;
  mCameraFov = mShapeData->cameraDefaultFov;
  return true;
}

TSShape* ShapeBase::getShape() const { return mShapeInstance ? mShapeInstance->getShape() : nullptr; }

// ---- tick and frame ----------------------------------------------------------------------------

void ShapeBase::processTick(const Move* move) {
  Parent::processTick(move);
  if (!mShapeData)
    return;
  // Only an enabled object recharges, and one that inherits its energy has no store of its own to
  // fill. The changed value also goes through the virtual setEnergyLevel, so an override sees each
  // change.
  if (mDamageState == Enabled && !mShapeData->inheritEnergyFromMount) {
    const F32 store = mEnergy;
    mEnergy = mClampF(mEnergy + mRechargeRate, 0, mShapeData->maxEnergy);
    if (mEnergy != store)
      setEnergyLevel(mEnergy);
  }

  // Two repairs run per tick: mRepairRate without limit, then the reserve from applyRepair at the
  // datablock's repairRate. With damage 10, mRepairRate 0, reserve 1 and repairRate 0.4, three
  // ticks take off 0.4, 0.4 and 0.2, leaving 9.
  if (!isInvincible()) {
    const F32 store = mDamage;
    mDamage = mClampF(mDamage - mRepairRate, 0, mShapeData->maxDamage);
    // Capping the reserve at the remaining damage keeps the step below from taking damage under
    // zero.
    if (mRepairReserve > mDamage)
      mRepairReserve = mDamage;
    if (mRepairReserve > 0) {
      const F32 step = getMin(mShapeData->repairRate, mRepairReserve);
      mDamage -= step;
      mRepairReserve -= step;
    }
    if (store != mDamage) {
      updateDamageLevel();
      if (isServerObject()) {
        setMaskBits(DamageMask);
        // The delta is negative here, since this path only repairs; scripts tell repair from harm
        // by the sign.
        scriptDamageCallback("onDamage", mDamage - store);
      }
    }
  }

  if (isServerObject()) {
    // 0.008 is the tick length in seconds. Client copies advance their threads in advanceTime with
    // the frame time instead.
    advanceThreads(0.008f);
    updateServerAudio();
    if (animateOnServer && mShapeInstance)
      mShapeInstance->animate();
    // Only image slot 0 is told it is wet, and only above 40 % coverage as last found by
    // updateContainer.
    setImageWetState(0, mWaterCoverage > 0.4f);
    if (mFading) {
      // The mask bit is set once, in the tick that crosses the delay: with a delay of 0.02 s that
      // is the third tick, from 0.016 to 0.024. With no delay the test never holds, and the bit
      // set by startFade serves alone. On the server mFadeVal stays at its starting value until
      // the fade ends.
      const F32 elapsed = mFadeElapsedTime + 0.008f;
      if (mFadeElapsedTime < mFadeDelay && elapsed >= mFadeDelay)
        setMaskBits(CloakMask);
      mFadeElapsedTime = elapsed;
      if (elapsed > mFadeTime + mFadeDelay) {
        mFadeVal = mFadeOut ? 0.0f : 1.0f;
        mFading = false;
      }
    }
  }

  // Triggers are compared with the last move's, so the script hears each press and each release
  // once, with the trigger's index and its new value 1 or 0. A tick without a move leaves them as
  // they were.
  if (move && isServerObject() && mDataBlock)
    for (U32 i = 0; i < NumMoveTriggers; i++)
      if (move->trigger[i] != mTrigger[i]) {
        mTrigger[i] = move->trigger[i];
        char index[8], value[8];
        dSprintf(index, sizeof(index), "%d", S32(i));
        dSprintf(value, sizeof(value), "%d", S32(mTrigger[i]));
        Con::executef(mDataBlock, 4, "onTrigger", scriptThis(), index, value);
        // The callback may take the shape's datablock away.
        if (!mDataBlock)
          break;
      }

  // Runs after the trigger callbacks, so each slot is tested as those scripts left it.
  for (U32 i = 0; i < MaxMountedImages; i++)
    if (mMountedImageList[i].dataBlock)
      updateImageState(i, 0.008f);

  // The decay is per tick: at the default 0.007 a full flash of 1 is gone after 143 ticks, about
  // 1.14 seconds. The overshoot is cut to 0.
  if (mDamageFlash > 0) {
    mDamageFlash -= sDamageFlashDec;
    if (mDamageFlash <= 0)
      mDamageFlash = 0;
  }
  if (mWhiteOut > 0) {
    mWhiteOut -= sWhiteoutDec;
    if (mWhiteOut <= 0)
      mWhiteOut = 0;
  }
}

// Per-frame part, with dt in seconds: smooths what processTick does in steps, and moves sounds
// with the object.
void ShapeBase::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  advanceThreads(dt);
  for (U32 i = 0; i < MaxMountedImages; i++)
    if (mMountedImageList[i].dataBlock)
      updateImageAnimation(i, dt);
  updateAudioPos();
  // The level moves 2 per second towards the cloak flag, so a full change takes half a second, and
  // a change of mind midway turns back from the level reached.
  if (mCloaked && mCloakLevel < 1.0f) {
    mCloakLevel = getMin(mCloakLevel + 2.0f * dt, 1.0f);
  } else if (!mCloaked && mCloakLevel > 0.0f) {
    mCloakLevel = getMax(mCloakLevel - 2.0f * dt, 0.0f);
  }
  if (mInvincibleOn)
    updateInvincibleEffect(dt);
  // Linear fade: 0.5 s into a fade of 2 s gives 0.25 when fading in and 0.75 when fading out. The
  // end test comes first, so with a fade time of 0 any frame of positive length finishes the fade
  // without dividing by it.
  if (mFading) {
    mFadeElapsedTime += dt;
    if (mFadeElapsedTime > mFadeTime) {
      mFadeVal = mFadeOut ? 0.0f : 1.0f;
      mFading = false;
    } else {
      mFadeVal = mFadeElapsedTime / mFadeTime;
      if (mFadeOut)
        mFadeVal = 1.0f - mFadeVal;
    }
  }
}

// ---- energy ------------------------------------------------------------------------------------

F32 ShapeBase::getEnergyLevel() const {
  if (!mShapeData || !mShapeData->inheritEnergyFromMount)
    return mEnergy;
  for (const ShapeBase* walk = mMount.object; walk; walk = walk->mMount.object)
    if (!walk->mShapeData || !walk->mShapeData->inheritEnergyFromMount)
      return walk->mEnergy;
  return 0;
}

F32 ShapeBase::getEnergyValue() const {
  if (!mShapeData)
    return 0;
  if (!mShapeData->inheritEnergyFromMount)
    return mShapeData->maxEnergy > 0 ? mEnergy / mShapeData->maxEnergy : 0.0f;
  if (!mMount.object || !mMount.object->mShapeData || mMount.object->mShapeData->maxEnergy <= 0)
    return 0;
  return getEnergyLevel() / mMount.object->mShapeData->maxEnergy;
}

// An inheriting object hands the value to its carrier, which may hand it on in turn, so the clamp
// is against the maximum of the object that finally stores it. A disabled or destroyed object
// ignores it, and an inheriting one without a carrier drops it.
void ShapeBase::setEnergyLevel(F32 energy) {
  if (!mShapeData)
    return;
  if (!mShapeData->inheritEnergyFromMount) {
    if (mDamageState == Enabled)
      mEnergy = mClampF(energy, 0, mShapeData->maxEnergy);
  } else if (mMount.object) {
    mMount.object->setEnergyLevel(energy);
  }
}

// ---- damage ------------------------------------------------------------------------------------

bool ShapeBase::isInvincible() const { return mShapeData && mShapeData->isInvincible; }

// Damage as a fraction of the maximum, 0 when there is no datablock or no positive maximum.
F32 ShapeBase::getDamageValue() const {
  return mShapeData && mShapeData->maxDamage > 0 ? mDamage / mShapeData->maxDamage : 0.0f;
}

void ShapeBase::scriptDamageCallback(const char* name, F32 delta) {
  // Damage changes every tick on many objects while few datablocks define the method: without
  // one the call is still made (it only looks the name up), but nothing is formatted for it.
  if (!mDataBlock || !mDataBlock->isMethod(name)) {
    Con::executef(mDataBlock, 3, name, "", "");
    return;
  }
  char text[32];
  dSprintf(text, sizeof(text), "%g", delta);
  Con::executef(mDataBlock, 3, name, scriptThis(), text);
}

// Sets the damage clamped to 0 .. maxDamage. Nothing is sent or called when the clamped value
// equals the old one, for example on further hits at the maximum. The damage state is not changed
// here; that takes a call to setDamageState.
void ShapeBase::setDamageLevel(F32 damage) {
  if (isInvincible() || !mShapeData)
    return;
  const F32 store = mDamage;
  mDamage = mClampF(damage, 0, mShapeData->maxDamage);
  if (store != mDamage) {
    updateDamageLevel();
    if (isServerObject()) {
      setMaskBits(DamageMask);
      scriptDamageCallback("onDamage", mDamage - store);
    }
  }
}

// Goes through setDamageLevel, so clamping and invincibility apply; zero and negative amounts do
// nothing.
void ShapeBase::applyDamage(F32 amount) {
  if (amount > 0 && mShapeData)
    setDamageLevel(mDamage + amount);
}

// Only fills the reserve, never beyond the present damage; processTick turns it into repair bit by
// bit.
void ShapeBase::applyRepair(F32 amount) {
  if (amount > 0) {
    mRepairReserve += amount;
    if (mRepairReserve > mDamage)
      mRepairReserve = mDamage;
  }
}

// Changes the state, calls the script and poses the threads. Mask bits and callbacks belong to the
// server; a client copy only takes the state and its effects. Setting the present state again does
// nothing.
void ShapeBase::setDamageState(DamageState state) {
  if (mDamageState == state)
    return;
  // Kept because the nested call below changes mDamageState. Going from Enabled straight to
  // Destroyed calls onDisabled and then onDestroyed, and both receive "Enabled" as the state
  // before.
  const DamageState began = mDamageState;
  const char* script = nullptr;
  if (isServerObject()) {
    setMaskBits(DamageMask);
    switch (state) {
      case Destroyed:
        if (mDamageState == Enabled)
          setDamageState(Disabled);  // "onDisabled" first
        script = "onDestroyed";
        break;
      case Disabled:
        if (mDamageState == Enabled)
          script = "onDisabled";
        break;
      case Enabled:
        script = "onEnabled";
        break;
      default:
        break;
    }
  }
  // Stored before the callback, so a script that asks for the state gets the new one.
  mDamageState = state;
  // A disabled or destroyed object loses its stored energy and pending repair. Setting Enabled
  // again gives neither back.
  if (mDamageState != Enabled) {
    mRepairReserve = 0;
    mEnergy = 0;
  }
  if (script && mDataBlock)
    Con::executef(mDataBlock, 3, script, scriptThis(), sDamageStateName[began]);
  updateDamageState();
  updateDamageLevel();
}

// Matches the name without regard to case; false for null or an unknown name, leaving the state
// alone.
bool ShapeBase::setDamageState(const char* name) {
  for (U32 i = 0; i < NumDamageStates; i++)
    if (name && dStricmp(name, sDamageStateName[i]) == 0) {
      setDamageState(DamageState(i));
      return true;
    }
  return false;
}

const char* ShapeBase::getDamageStateName() const { return sDamageStateName[mDamageState]; }

// Poses the damage thread. Below destroyedLevel the position is the fraction reached: damage 30 of
// 120 gives 0.25. From that level on it is 1, except for a destroyed object, which returns to 0.
// It depends on mDamageState, so it has to run after a state change too.
void ShapeBase::updateDamageLevel() {
  if (!mDamageThread || !mShapeInstance || !mShapeData)
    return;
  F32 pos;
  if (mDamage < mShapeData->destroyedLevel && mShapeData->destroyedLevel > 0)
    pos = mDamage / mShapeData->destroyedLevel;
  else
    pos = mDamageState == Destroyed ? 0.0f : 1.0f;
  mDamageThread->setPos(pos);  // a live thread of the instance (ShapeBase::Thread)
}

void ShapeBase::updateDamageState() {
  if (!mHulkThread || !mShapeInstance)
    return;
  const F32 pos = mDamageState == Destroyed ? 1.0f : 0.0f;
  // Acts only on a real change, which spares client copies a needless animate.
  if (mHulkThread->getPos() != pos) {
    mHulkThread->setPos(pos);
    if (isClientObject())
      mShapeInstance->animate();
  }
}

// Sets off the explosion and debris round the centre of the object's box rather than at its
// origin, which for many shapes lies elsewhere.
void ShapeBase::blowUp() {
  if (!mShapeData)
    return;
  Point3F centre;
  mObjBox.getCenter(&centre);
  centre += getPosition();
  MatrixF transform = getTransform();
  transform.setColumn(3, centre);

  ExplosionData* data = nullptr;
  // The underwater effect needs both water at the centre and a datablock for it; otherwise the
  // ordinary explosion serves, even in water.
  if (pointInWater(centre) && mShapeData->underwaterExplosion)
    data = mShapeData->underwaterExplosion;
  else if (mShapeData->explosion)
    data = mShapeData->explosion;
  if (data && !EffectHooks::explode(this, data, transform, centre, mDamageDir))
    Con::errorf(ConsoleLogEntry::General, "ShapeBase(%s)::explode: couldn't register explosion",
                mShapeData->getName() ? mShapeData->getName() : "");
  if (mShapeData->debrisShape)
    DebrisHooks::makeDebris(this, mShapeData, transform, centre, mDamageDir);
  // Back to straight up, so an old hit direction does not steer a later explosion.
  mDamageDir.set(0, 0, 1);
}

// Reports an impact to the datablock's script as text: own id, the other's id (0 for none), the
// vector and its length. Ghosts stay silent.
void ShapeBase::onImpact(SceneObject* obj, const Point3F& vec) {
  if (isGhost() || !mDataBlock)
    return;
  char self[16], other[16], vecText[96], lenText[32];
  dSprintf(self, sizeof(self), "%u", getId());
  dSprintf(other, sizeof(other), "%u", obj ? obj->getId() : 0u);
  dSprintf(vecText, sizeof(vecText), "%g %g %g", vec.x, vec.y, vec.z);
  dSprintf(lenText, sizeof(lenText), "%g", vec.len());
  Con::executef(mDataBlock, 5, "onImpact", self, other, vecText, lenText);
}

void ShapeBase::onImpact(const Point3F& vec) { onImpact(nullptr, vec); }

// ---- container modifiers -----------------------------------------------------------------------

namespace {

// Collects what the search finds. The starting values describe dry, normal surroundings and are
// what updateContainer copies when nothing is found; `object` has none and must be set before the
// search.
struct ContainerQuery {
  ShapeBase* object;
  F32 coverage = 0;
  S32 liquidType = 0;
  F32 liquidHeight = 0;
  F32 density = 1.0f;
  F32 viscosity = 15.0f;
  F32 gravity = 1;
  Point3F force = Point3F(0, 0, 0);
};

// Called for each water block or zone found. Water values overwrite, so the last block reported
// wins, while zones add up: gravity factors multiply and forces are summed.
void containerCallback(SceneObject* found, void* key) {
  ContainerQuery* q = static_cast<ContainerQuery*>(key);
  const Box3F& box = q->object->getWorldBox();
  if (found->getTypeMask() & WaterObjectType) {
    ShapeWaterBlockInfo info;
    if (WaterHooks::waterBlock(found, q->object, &info)) {
      q->liquidType = info.liquidType;
      q->liquidHeight = info.liquidHeight;
      q->density = info.density;
      q->viscosity = info.viscosity;
      const F32 height = box.max.z - box.min.z;
      // Coverage is the share of the box's height below the surface: a box from z 10 to 12 with
      // the surface at 10.5 gives 0.25. A surface under the box gives a negative value, which
      // updateContainer clamps to 0.
      if (box.max.z <= info.surfaceZ)
        q->coverage = 1.0f;
      else
        q->coverage = height > 0 ? (info.surfaceZ - box.min.z) / height : 0.0f;
    }
  }
  if (found->getTypeMask() & PhysicalZoneObjectType) {
    F32 gravity = 1;
    Point3F force(0, 0, 0);
    if (PhysicalZoneHooks::physicalZone(found, q->object, &gravity, &force)) {
      q->gravity *= gravity;
      q->force += force;
    }
  }
}

}  // namespace

// Fires only on a change between dry and wet; the caller keeps the flag between calls. It reads
// the coverage that updateContainer stored, so that has to run first.
void ShapeBase::liquidCallbacks(bool* inLiquid) {
  if (!*inLiquid && mWaterCoverage != 0.0f) {
    char coverage[32], type[16];
    dSprintf(coverage, sizeof(coverage), "%g", mWaterCoverage);
    dSprintf(type, sizeof(type), "%d", mLiquidType);
    *inLiquid = true;
    Con::executef(getDataBlock(), 4, "onEnterLiquid", scriptThis(), coverage, type);
  } else if (*inLiquid && mWaterCoverage == 0.0f) {
    char type[16];
    dSprintf(type, sizeof(type), "%d", mLiquidType);
    *inLiquid = false;
    Con::executef(getDataBlock(), 3, "onLeaveLiquid", scriptThis(), type);
  }
}

// Resets the modifiers to their dry values, then searches the object's world box for water and
// zones. The water statics are shared by all shape objects and hold the values of the latest call,
// with coverage not yet clamped.
void ShapeBase::updateContainer() {
  if (!mShapeData)
    return;
  mDrag = mShapeData->drag;
  mBuoyancy = 0;
  mWaterCoverage = 0;
  mGravityMod = 1;
  mAppliedForce.set(0, 0, 0);
  {
    Container* container = sideContainer();
    ContainerQuery q;
    q.object = this;
    container->findObjects(getWorldBox(), WaterObjectType | PhysicalZoneObjectType,
                           containerCallback, &q);
    sWaterCoverage = q.coverage;
    sWaterType = q.liquidType;
    sWaterHeight = q.liquidHeight;
    sWaterDensity = q.density;
    sWaterViscosity = q.viscosity;
    mWaterCoverage = q.coverage;
    mLiquidType = q.liquidType;
    mLiquidHeight = q.liquidHeight;
    mGravityMod = q.gravity;
    mAppliedForce = q.force;
  }
  mWaterCoverage = mClampF(mWaterCoverage, 0, 1);
  // Under 10 % coverage counts as dry for drag and buoyancy. At coverage 0.5, drag 0.2 and
  // viscosity 15 the drag becomes 1.5; with water density 1 and object density 2 the buoyancy is
  // 0.25. A density of zero or less gives no buoyancy.
  if (mWaterCoverage >= 0.1f) {
    mDrag = mWaterCoverage * mShapeData->drag * sWaterViscosity;
    mBuoyancy = mShapeData->density > 0
                    ? mWaterCoverage * sWaterDensity / mShapeData->density
                    : 0.0f;
  }
}

Container* ShapeBase::sideContainer() const {
  // An object that is not in a scene (a plain shape object never is until it is hidden and
  // shown) searches the container of its side.
  if (Container* container = getContainer())
    return container;
  return isServerObject() ? &gServerContainer : &gClientContainer;
}

bool ShapeBase::pointInWater(const Point3F& point) const {
  return WaterHooks::pointInWater(this, point);
}

// ---- flash, white-out, invincibility -----------------------------------------------------------

void ShapeBase::setDamageFlash(F32 amount) { mDamageFlash = mClampF(amount, 0, 1); }
void ShapeBase::setWhiteOut(F32 amount) { mWhiteOut = mClampF(amount, 0, 1.5f); }

// A client starts the effect at once; the server only stores the values and marks them for
// sending.
void ShapeBase::setupInvincibleEffect(F32 time, F32 speed) {
  if (isClientObject()) {
    mInvincibleCount = mInvincibleTime = time;
    mInvincibleSpeed = mInvincibleDelta = speed;
    mInvincibleEffect = 0;
    mInvincibleFade = 1;
    mInvincibleOn = true;
  } else {
    mInvincibleTime = time;
    mInvincibleSpeed = speed;
    setMaskBits(InvincibleMask);
  }
}

// Swings the effect between 0.05 and a peak of 0.3 x fade + 0.05. The first peak is 0.35; at each
// low point the fade becomes the share of time left, so with 4 of 10 seconds to go the next peak
// is 0.17. When the time is used up the effect goes to 0 and switches itself off.
void ShapeBase::updateInvincibleEffect(F32 dt) {
  if (mInvincibleCount > 0) {
    if (mInvincibleEffect >= 0.3f * mInvincibleFade + 0.05f && mInvincibleDelta > 0) {
      mInvincibleDelta = -mInvincibleSpeed;
    } else if (mInvincibleEffect <= 0.05f && mInvincibleDelta < 0) {
      mInvincibleDelta = mInvincibleSpeed;
      mInvincibleFade = mInvincibleTime > 0 ? mInvincibleCount / mInvincibleTime : 0.0f;
    }
    mInvincibleCount -= dt;
    mInvincibleEffect += mInvincibleDelta;  // per frame, not scaled by dt
  } else {
    mInvincibleEffect = 0;
    mInvincibleOn = false;
  }
}

// ---- cloak, fade, hidden, tint -----------------------------------------------------------------

void ShapeBase::setCloakedState(bool cloaked) {
  if (cloaked == mCloaked)
    return;
  if (isServerObject())
    setMaskBits(CloakMask);
  // Before the object is added there is nothing to animate, so the level jumps to its end value;
  // later changes are eased by advanceTime.
  if (!isProperlyAdded())
    mCloakLevel = cloaked ? 1.0f : 0.0f;
  mCloaked = cloaked;
}

// Starts the fade from its first value, replacing one already running. Negative times count as 0.
void ShapeBase::startFade(F32 time, F32 delay, bool fadeOut) {
  setMaskBits(CloakMask);
  mFadeElapsedTime = 0;
  mFading = true;
  mFadeDelay = delay < 0 ? 0 : delay;
  mFadeTime = time < 0 ? 0 : time;
  mFadeOut = fadeOut;
  mFadeVal = fadeOut ? 1.0f : 0.0f;
}

// Hides by taking the object out of the scene, not just by skipping its drawing. Asking for the
// present state returns early, so the scene calls stay paired.
void ShapeBase::setHidden(bool hidden) {
  if (hidden == mHidden)
    return;
  setMaskBits(CloakMask);
  if (hidden)
    removeFromScene();
  else
    addToScene();
  mHidden = hidden;
}

void ShapeBase::setTintColor(const ColorF& color) {
  if (color.red == mTintColor.red && color.green == mTintColor.green &&
      color.blue == mTintColor.blue && color.alpha == mTintColor.alpha)
    return;
  if (isServerObject())
    setMaskBits(TintMask);
  mTintColor = color;
}

// ---- names and skins ---------------------------------------------------------------------------

void ShapeBase::setNameHandle(U32* handle, const char* text, U32 mask) {
  if (isGhost() || !gNetStringTable)
    return;
  U32 id = 0;
  if (text && text[0] == 1) {
    // A tagged string: its id follows; only a live entry of the table is taken.
    const U32 tagged = U32(dAtoi(text + 1));
    if (tagged && gNetStringTable->lookupString(tagged)) {
      id = tagged;
      gNetStringTable->incStringRef(id);
    }
  } else if (text && text[0]) {
    id = gNetStringTable->addString(text);
  }
  // The old reference goes only after the new one is taken. If both are the same string, its count
  // never reaches zero in between and the entry survives.
  if (*handle)
    gNetStringTable->removeString(*handle);
  *handle = id;
  setMaskBits(mask);
}

void ShapeBase::setShapeName(const char* text) { setNameHandle(&mShapeNameHandle, text, NameMask); }
void ShapeBase::setSkinName(const char* text) { setNameHandle(&mSkinNameHandle, text, SkinMask); }
