// The ambient audio manager (ambientAudioManager.h) and its script function.
#include "sound/world/ambientAudioManager.h"

#include "console/console.h"
#include "game/gameConnection.h"
#include "platform/consoleLink.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "sound/audio.h"
#include "sound/device/wiial.h"
#include "sound/world/audioEmitter.h"

// Turns the camera's place in the world into sound changes. On each hook call update asks
// getOutsideScale for a scale and an interior, starts, stops or fades that interior's sounds, lets
// updateEnvironment choose the environment, and regains the registered emitters if the scale
// moved. World questions go through the table behind sWorld, so a replacement table changes the
// answers without touching this logic. mInterior together with the two handles is the state
// carried from one update to the next.
AmbientAudioManager gAmbientAudioManager;

namespace {

// ---- The engine's own world answers ----------------------------------------------------------

bool clientCameraTransform(F32 dt, MatrixF* transform) {
  // Not a game connection, or no camera: no camera (nothing is read from a failed query).
  GameConnection* connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlCameraTransform(dt, transform);
}

bool clientCastRay(const Point3F& start, const Point3F& end, U32 typeMask, SceneObject** object,
                   S32* surface) {
  RayInfo info;
  // A hit without an object counts as no hit, and the outputs are then left as the caller set
  // them.
  if (!gClientContainer.castRay(start, end, typeMask, &info) || !info.object)
    return false;
  *object = info.object;
  *surface = info.face;
  return true;
}

// Until the interior instances' answers are installed (the shell's sound hooks step), nothing is
// an interior, so none of the rest is ever asked.
bool noInterior(SceneObject*) { return false; }
AudioProfile* noProfile(SceneObject*) { return nullptr; }
bool noAlarm(SceneObject*) { return false; }
AudioEnvironment* noEnvironment(SceneObject*) { return nullptr; }
U32 noSurfaceFlags(SceneObject*, S32) { return 0; }
// Returns without writing the scale, so the caller's preset of 1.0, fully inside, stands.
bool noInsideScale(SceneObject*, const Point3F&, F32*) { return false; }

void clientWaterObjects(Vector<SceneObject*>* list) {
  list->clear();
  if (!gClientSceneGraph)
    return;
  SimpleQueryList found;
  gClientSceneGraph->getWaterObjectList(found);
  for (SceneObject* obj : found.mList)
    list->push_back(obj);
}
// No water-block class exists yet.
bool noWaterBlock(SceneObject*) { return false; }
bool notSubmerged(SceneObject*, const Point3F&) { return false; }

// The entries are positional and must follow the order of the struct's members. Several share a
// signature, such as isInterior, interiorInAlarm and isWaterBlock, so swapping those would still
// compile.
const AmbientAudioWorld kDefaultWorld = {
    clientCameraTransform, clientCastRay, noInterior,   noProfile,         noAlarm,
    noEnvironment,         noSurfaceFlags, noInsideScale, clientWaterObjects, noWaterBlock,
    notSubmerged,          noEnvironment,
};

const AmbientAudioWorld* sWorld = &kDefaultWorld;

void ambientUpdate() { gAmbientAudioManager.update(); }

}  // namespace

const AmbientAudioWorld& AmbientAudioManager::world() { return *sWorld; }
const AmbientAudioWorld& AmbientAudioManager::defaultWorld() { return kDefaultWorld; }
void AmbientAudioManager::setWorld(const AmbientAudioWorld* world) {
  // The table is kept by pointer, not copied, so it must outlive its use here.
  sWorld = world ? world : &kDefaultWorld;
}
void AmbientAudioManager::installUpdateHook() { alxSetAmbientUpdateHook(ambientUpdate); }

AmbientAudioManager::AmbientAudioManager() = default;
AmbientAudioManager::~AmbientAudioManager() = default;

void AmbientAudioManager::setPowerProfiles(AudioProfile* alarmEnd, AudioProfile* alarmStart) {
  mAlarmEndProfile = alarmEnd;
  mAlarmStartProfile = alarmStart;
}

// The gain is set on joining because update touches emitters just when the scale changes. With
// volume 0.8 and outside scale 0.25 the emitter starts at 0.2.
void AmbientAudioManager::addEmitter(AudioEmitter* emitter) {
  mEmitters.push_back(emitter);
  if (emitter->isOutsideAmbient() && emitter->getHandle())
    alxSourcef(emitter->getHandle(), AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
}

// The last entry fills the gap, so list order is not kept. The list holds plain pointers, so an
// emitter has to be taken out before it is destroyed; one that is not listed is ignored.
void AmbientAudioManager::removeEmitter(AudioEmitter* emitter) {
  for (U32 i = 0; i < mEmitters.size(); i++) {
    if (mEmitters[i] == emitter) {
      mEmitters[i] = mEmitters.last();
      mEmitters.pop_back();
      return;
    }
  }
}

void AmbientAudioManager::stopInteriorAudio() {
  if (mInteriorHandle)
    alxStop(mInteriorHandle);
  if (mPowerHandle)
    alxStop(mPowerHandle);
  mInterior = nullptr;
  mInteriorHandle = 0;
  mPowerHandle = 0;
}

// False means no camera or a hit that is no interior, and leaves both outputs untouched. True with
// a null interior means outside.
bool AmbientAudioManager::getOutsideScale(F32* scale, SceneObject** interior) {
  const AmbientAudioWorld& w = world();
  MatrixF camera(true);
  if (!w.cameraTransform(CameraDt, &camera))
    return false;
  const Point3F p = camera.getPosition();
  SceneObject* hit = nullptr;
  S32 surface = -1;
  if (!w.castRay(p, p - Point3F(0.0f, 0.0f, RayLength), InteriorTypeMask, &hit, &surface)) {
    *scale = 1.0f;
    *interior = nullptr;
    return true;
  }
  if (surface == -1) {
    // The hit says nothing about its surface: the previous answer stands.
    *scale = mOutsideScale;
    *interior = mInterior;
    return true;
  }
  if (!hit || !w.isInterior(hit)) {
    Con::errorf("AmbientAudioManager::getOutsideScale: invalid interior on collision");
    return false;
  }
  if (w.interiorSurfaceFlags(hit, surface) & OutsideSurfaceFlag) {
    *scale = 1.0f;
    *interior = nullptr;
  } else {
    // Preset to fully inside, so a query that cannot tell gives scale 0. An answer of 0.25 gives
    // 0.75.
    F32 inside = 1.0f;
    w.pointInsideScale(hit, p, &inside);
    *scale = 1.0f - inside;
    *interior = hit;
  }
  return true;
}

void AmbientAudioManager::update() {
  const AmbientAudioWorld& w = world();
  // The interior was deleted while its sound played.
  if (mInterior.isNull() && mInteriorHandle)
    stopInteriorAudio();

  F32 scale = mOutsideScale;
  SceneObject* found = nullptr;
  // On failure scale keeps the old value and found stays null, so the interior falls silent while
  // the emitters keep their gains.
  if (!getOutsideScale(&scale, &found))
    stopInteriorAudio();

  if (found) {
    // Moving straight from one interior to another clears mInterior here, so the entry branch
    // below runs in this same pass.
    if (!mInterior.isNull() && mInterior != found)
      stopInteriorAudio();
    if (!mInterior.isNull()) {
      // Still in the same interior.
      AudioProfile* profile = w.interiorProfile(found);
      if (profile) {
        const bool alarm = w.interiorInAlarm(found);
        const MatrixF& at = mInterior->getTransform();
        if (alarm != mInteriorAlarm) {
          if (mInteriorAlarm) {
            mInteriorAlarm = false;
            if (!mAlarmEndProfile.isNull())
              mPowerHandle = alxPlay(mAlarmEndProfile, &at, nullptr);
          } else {
            // The ambient sound gives way to the alarm. Its handle must become 0, since the
            // restart test below reads it.
            alxStop(mInteriorHandle);
            mInteriorHandle = 0;
            mInteriorAlarm = true;
            if (!mAlarmStartProfile.isNull())
              mPowerHandle = alxPlay(mAlarmStartProfile, &at, nullptr);
          }
        }
        // After an alarm the ambient sound waits for the power sound: the block below drops the
        // finished handle, and the next update restarts the ambient sound here.
        if (!mInteriorHandle && !mPowerHandle && !mInteriorAlarm)
          mInteriorHandle = alxPlay(profile, &at, nullptr);
        if (mInteriorHandle)
          alxSourcef(mInteriorHandle, AL_GAIN_LINEAR, 1.0f - scale);
        if (mPowerHandle) {
          if (alxIsPlaying(mPowerHandle))
            alxSourcef(mPowerHandle, AL_GAIN_LINEAR, 1.0f - scale);
          else
            mPowerHandle = 0;
        }
      }
    } else {
      // Just entered.
      mInterior = found;
      // Entering while the alarm is already on plays no start sound, because update sees no change
      // of state.
      mInteriorAlarm = w.interiorInAlarm(found);
      AudioProfile* profile = w.interiorProfile(found);
      if (!mInteriorAlarm && profile)
        mInteriorHandle = alxPlay(profile, &found->getTransform(), nullptr);
      else if (mInteriorAlarm)
        mInteriorHandle = 0;
    }
  } else {
    stopInteriorAudio();
  }

  updateEnvironment();

  if (scale != mOutsideScale) {
    mOutsideScale = scale;
    for (AudioEmitter* emitter : mEmitters)
      if (emitter->isOutsideAmbient() && emitter->getHandle())
        alxSourcef(emitter->getHandle(), AL_GAIN_LINEAR, emitter->getVolume() * mOutsideScale);
  }
}

// Water is looked at just when there is no interior, and the first block holding the listener ends
// the search.
void AmbientAudioManager::updateEnvironment() {
  const AmbientAudioWorld& w = world();
  F32 level = 0.0f;
  if (!mInterior.isNull()) {
    mEnvironment = w.interiorEnvironment(mInterior);
    level = 1.0f - mOutsideScale;
  } else {
    mEnvironment = nullptr;
    Point3F listener(0.0f, 0.0f, 0.0f);
    alxGetListenerPoint3F(AL_POSITION, &listener);
    Vector<SceneObject*> waters;
    w.waterObjects(&waters);
    for (SceneObject* water : waters) {
      if (w.isWaterBlock(water) && w.isPointSubmerged(water, listener)) {
        mEnvironment = w.waterEnvironment(water);
        level = 1.0f;
        break;
      }
    }
  }
  // Comparing with the environment in force avoids setting the same one again on every update.
  if (mEnvironment.getObject() != alxGetEnvironment())
    alxSetEnvironment(mEnvironment);
  if (mEnvironmentLevel != level)
    mEnvironmentLevel = level;
}

// The alarm-end profile comes first, then the alarm-start one. A name that is not found or is no
// AudioProfile becomes null, and update then plays no sound for that change.
ConsoleFunction(setPowerAudioProfiles, void, 3, 3, "") {
  AudioProfile* end = dynamic_cast<AudioProfile*>(Sim::findObject(argv[1]));
  AudioProfile* start = dynamic_cast<AudioProfile*>(Sim::findObject(argv[2]));
  gAmbientAudioManager.setPowerProfiles(end, start);
}
