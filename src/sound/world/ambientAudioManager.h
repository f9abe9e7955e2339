// The ambient audio manager: the client's place-dependent background sound.
//
// A few times a second (right after each cadenced sound update) it casts a ray 2,000 units down
// from the control camera against interiors, and from the hit decides how much the camera is
// still outside (`outsideScale`, 1.0 fully outside, 0.0 fully inside). Inside an interior it plays
// the interior's ambient sound at gain 1 - outsideScale, follows the interior's alarm state with
// the two power sounds, turns the outside-ambience emitters down to volume x outsideScale, and
// picks the audio environment (the interior's, or that of the first water block the listener is
// submerged in). States: outside (no interior), inside normal, inside alarm; leaving an interior
// always stops both of its sounds.
//
// Its questions about the world go through one table, AmbientAudioWorld: the camera and the ray
// are answered by the client's game connection and container; the interior and water answers are
// "not an interior" and "no water" until those subsystems fill them in (tests install doubles).
// Main thread only.
#ifndef KALVO_SOUND_WORLD_AMBIENTAUDIOMANAGER_H
#define KALVO_SOUND_WORLD_AMBIENTAUDIOMANAGER_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "scene/sceneObject.h"
#include "sound/audioDataBlock.h"

class AudioEmitter;

// The world queries of the manager. Interiors and water blocks are handed around as their
// scene objects; every function must answer for any object.
struct AmbientAudioWorld {
  // The control camera's transform with `dt` seconds of view blending; false without a camera.
  bool (*cameraTransform)(F32 dt, MatrixF* transform);
  // The first object of `typeMask` the segment hits: false when none; else the object and the
  // index of the hit surface (-1 when the hit carries none).
  bool (*castRay)(const Point3F& start, const Point3F& end, U32 typeMask, SceneObject** object,
                  S32* surface);

  // ---- Interiors ----
  bool (*isInterior)(SceneObject* object);
  AudioProfile* (*interiorProfile)(SceneObject* interior);
  bool (*interiorInAlarm)(SceneObject* interior);
  AudioEnvironment* (*interiorEnvironment)(SceneObject* interior);
  // The flags byte of a surface of detail level 0 (0 for an index it does not have).
  U32 (*interiorSurfaceFlags)(SceneObject* interior, S32 surface);
  // How far inside the interior the world point lies (0.0 in its outside zone, 1.0 in no zone
  // or one without a portal to outside); false when it cannot tell.
  bool (*pointInsideScale)(SceneObject* interior, const Point3F& point, F32* scale);

  // ---- Water ----
  // The water objects of the client scene graph, in its order.
  void (*waterObjects)(Vector<SceneObject*>* list);
  bool (*isWaterBlock)(SceneObject* object);
  bool (*isPointSubmerged)(SceneObject* water, const Point3F& worldPoint);
  AudioEnvironment* (*waterEnvironment)(SceneObject* water);
};

class AmbientAudioManager {
public:
  // The surface flag of an interior surface that counts as outside (a hole in the roof).
  static constexpr U32 OutsideSurfaceFlag = 0x10;
  static constexpr U32 InteriorTypeMask = 0x8;
  static constexpr F32 RayLength = 2000.0f;
  static constexpr F32 CameraDt = 0.032f;  // seconds

  AmbientAudioManager();
  ~AmbientAudioManager();

  void addEmitter(AudioEmitter* emitter);
  void removeEmitter(AudioEmitter* emitter);
  void update();
  bool getOutsideScale(F32* scale, SceneObject** interior);
  void updateEnvironment();
  void stopInteriorAudio();

  F32 getOutsideScaleValue() const { return mOutsideScale; }
  SceneObject* getInterior() const { return mInterior; }
  U32 getInteriorHandle() const { return mInteriorHandle; }
  U32 getPowerHandle() const { return mPowerHandle; }
  bool getInteriorAlarm() const { return mInteriorAlarm; }
  AudioEnvironment* getEnvironment() const { return mEnvironment; }
  F32 getEnvironmentLevel() const { return mEnvironmentLevel; }
  U32 getEmitterCount() const { return U32(mEmitters.size()); }
  void setPowerProfiles(AudioProfile* alarmEnd, AudioProfile* alarmStart);
  AudioProfile* getAlarmEndProfile() const { return mAlarmEndProfile; }
  AudioProfile* getAlarmStartProfile() const { return mAlarmStartProfile; }

  // The world table in use; `set` with null puts back the engine's own.
  static const AmbientAudioWorld& world();
  static void setWorld(const AmbientAudioWorld* world);
  // The engine's own answers (camera and ray of the client; no interiors, no water yet).
  static const AmbientAudioWorld& defaultWorld();
  // Makes the manager's update the sound layer's ambient hook (run after each cadenced update).
  static void installUpdateHook();

private:
  F32 mOutsideScale = 1.0f;
  Vector<AudioEmitter*> mEmitters;
  SimObjectPtr<SceneObject> mInterior;
  SimObjectPtr<AudioEnvironment> mEnvironment;
  F32 mEnvironmentLevel = 0.0f;
  U32 mInteriorHandle = 0;
  U32 mPowerHandle = 0;
  bool mInteriorAlarm = false;
  SimObjectPtr<AudioProfile> mAlarmEndProfile;
  SimObjectPtr<AudioProfile> mAlarmStartProfile;
};

extern AmbientAudioManager gAmbientAudioManager;

#endif
