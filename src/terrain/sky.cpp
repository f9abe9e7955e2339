// The sky: fields, adding, the material list, script commands, visibility, storm and real fog,
// and the ghost update. Drawing is in skyRender.cpp.
//
// The visible distance is capped at 2000 when the server sends it: the scene graph's fog
// texture and the culling of terrain, shapes and interiors are tuned for that range, and a
// longer one draws far past what the console can fill at frame rate.
#include "terrain/sky.h"

#include <math.h>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/objects/effectData.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneHooks.h"
#include "terrain/envStream_local.h"

IMPLEMENT_CO_NETOBJECT_V1(Sky);

bool Sky::smCloudsOn = true;
S32 Sky::smNumCloudsOn = 3;
bool Sky::smSkyOn = true;

namespace {

constexpr U32 kSkyObjectType = 0x2;
constexpr U32 kSkyTextureKind = 6;

// Lets code that knows only the hook table ask whether a scene object is a sky; installHooks
// registers it.
bool skyIsSky(SceneObject* obj) { return dynamic_cast<Sky*>(obj) != nullptr; }
const SkyHooks::Table kSkyHooks = {skyIsSky, nullptr};

// ceil(255 c) kept in a byte (the low 8 bits of the whole number).
U8 colorByte(F32 c) { return U8(S32(mCeil(255.0f * c)) & 0xFF); }
// Keeps the upper four bits and repeats them in the lower four, so 0xAB becomes 0xAA while 0x00
// and 0xFF stay as they are.
U8 bits16(U8 c) { return U8((c & 0xF0) | (c >> 4)); }

// A ghost whose add fails is tried again once the connection has asked for the missing files:
// a refused material list is reported on its first refusal only.
void refuseMaterialList(const char* what, const char* name) {
  // The table gives equal names one address, so comparing pointers is enough. Just the latest
  // refused name is remembered.
  static StringTableEntry lastRefused = nullptr;
  const StringTableEntry entry = StringTable->insert(name);
  if (entry == lastRefused)
    return;
  lastRefused = entry;
  Con::errorf("Sky: %s %s", what, name);
}

bool force16Bit() { return Con::getBoolVariable("$pref::OpenGL::force16BitTexture"); }
bool forcePaletted() { return Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture"); }

}  // namespace

Sky::Sky() {
  mTypeMask |= kSkyObjectType;
  // The sky has no place a client could be near to or far from, so it is ghosted to clients
  // whatever their scope.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mMaterialListName = StringTable->insert("");
  for (StringTableEntry& t : mCloudText)
    t = StringTable->insert("");
  // The distance of -1 is the end mark countFogVolumes looks for, so a sky whose volumes were
  // never set has none. The upper height of 1 and the grey colour are only starting values.
  for (FogVolume& v : mFogVolumes)
    v = FogVolume{-1.0f, 0.0f, 0.0f, 1.0f, {128.0f, 128.0f, 128.0f, 0.0f}};
  mFogColorBytes = ColorI{0, 0, 0, 255};
}

void Sky::installHooks() { SkyHooks::install(&kSkyHooks); }

void Sky::consoleInit() {
  Con::addVariable("pref::CloudsOn", TypeBool, &smCloudsOn);
  Con::addVariable("pref::NumCloudLayers", TypeS32, &smNumCloudsOn);
  Con::addVariable("pref::SkyOn", TypeBool, &smSkyOn);
}

void Sky::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Media");
  addField("materialList", TypeFilename, Offset(mMaterialListName, Sky));
  endGroup("Media");
  addGroup("Clouds");
  addField("cloudText", TypeString, Offset(mCloudText, Sky), NumCloudLayers, nullptr);
  addField("cloudHeightPer", TypeF32, Offset(mCloudHeight, Sky), NumCloudLayers, nullptr);
  // The three speeds are separate script fields over one array, unlike the texture names and
  // heights, which are array fields.
  addField("cloudSpeed1", TypeF32, Offset(mCloudSpeed[0], Sky));
  addField("cloudSpeed2", TypeF32, Offset(mCloudSpeed[1], Sky));
  addField("cloudSpeed3", TypeF32, Offset(mCloudSpeed[2], Sky));
  endGroup("Clouds");
  addGroup("Visibility");
  addField("visibleDistance", TypeF32, Offset(mVisibleDistance, Sky));
  endGroup("Visibility");
  addGroup("Fog");
  addField("fogDistance", TypeF32, Offset(mFogDistance, Sky));
  addField("fogColor", TypeColorF, Offset(mFogColor, Sky));
  addField("fogStorm1", TypeBool, Offset(mStormData[0].active, Sky));
  addField("fogStorm2", TypeBool, Offset(mStormData[1].active, Sky));
  addField("fogStorm3", TypeBool, Offset(mStormData[2].active, Sky));
  // A volume's visible distance, minimum and maximum height: the record's first three members.
  addField("fogVolume1", TypePoint3F, Offset(mFogVolumes[0], Sky));
  addField("fogVolume2", TypePoint3F, Offset(mFogVolumes[1], Sky));
  addField("fogVolume3", TypePoint3F, Offset(mFogVolumes[2], Sky));
  addField("fogVolumeColor1", TypeColorF, Offset(mFogVolumes[0].color, Sky));
  addField("fogVolumeColor2", TypeColorF, Offset(mFogVolumes[1].color, Sky));
  addField("fogVolumeColor3", TypeColorF, Offset(mFogVolumes[2].color, Sky));
  endGroup("Fog");
  addGroup("Wind");
  addField("windVelocity", TypePoint3F, Offset(mWindVelocity, Sky));
  addField("windEffectPrecipitation", TypeBool, Offset(mWindEffectPrecipitation, Sky));
  endGroup("Wind");
  addGroup("Misc");
  addField("SkySolidColor", TypeColorF, Offset(mSolidFillColor, Sky));
  addField("useSkyTextures", TypeBool, Offset(mSkyTexturesOn, Sky));
  addField("renderBottomTexture", TypeBool, Offset(mRenderBoxBottom, Sky));
  addField("noRenderBans", TypeBool, Offset(mNoRenderBans, Sky));
  endGroup("Misc");
}

// ---- Adding ------------------------------------------------------------------------------------

void Sky::countFogVolumes() {
  // Counts the leading volumes up to the first one with a distance of -1 or 0. Distances of 100, 0
  // and 50 give one volume: the third is not used, although it is set.
  mNumFogVolumes = 0;
  while (mNumFogVolumes < MaxFogVolumes) {
    const F32 d = mFogVolumes[mNumFogVolumes].visibleDistance;
    if (d == -1.0f || d == 0.0f)
      break;
    mNumFogVolumes++;
  }
}

void Sky::setupClouds() {
  Point2F dir(mWindVelocity.x, mWindVelocity.y);
  // Only the horizontal part of the wind moves the clouds, and only its direction counts: a wind
  // of (3, 4, 0) gives (0.6, 0.8), and a layer speed of 2 then moves that layer by (1.2, 1.6).
  // Without horizontal wind the direction is zero, which avoids dividing by zero. The results are
  // stored in the layers, so this has to run again after a change of wind, height or speed.
  const F32 len = mSqrt(dir.x * dir.x + dir.y * dir.y);
  mWindDirection = len > 0.0f ? Point2F(dir.x / len, dir.y / len) : Point2F(0.0f, 0.0f);
  for (U32 i = 0; i < NumCloudLayers; i++) {
    mCloudLayer[i].setHeights(mCloudHeight[i], mCloudHeight[i] - 0.05f, 0.05f);
    mCloudLayer[i].setSpeed(mWindDirection * mCloudSpeed[i]);
    mCloudLayer[i].setPoints();
  }
}

bool Sky::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The box is made so large that it spans any world in use; resetWorldBox must follow, as it
  // derives the world box from this one.
  mObjBox.min.set(-1e9f, -1e9f, -1e9f);
  mObjBox.max.set(1e9f, 1e9f, 1e9f);
  resetWorldBox();
  countFogVolumes();
  // Volumes that belong to a storm start without fog and wait for a storm to raise them; the
  // others start at full strength. The count must be known first.
  for (U32 i = 0; i < mNumFogVolumes; i++)
    mFogVolumes[i].percentage = mStormData[i].active ? 0.0f : 1.0f;
  // A client needs the textures before the sky can be drawn, so a failed material list refuses the
  // whole add. The server loads none; it sets the wind and its name, and marks the wind for
  // sending.
  if (isClientObject()) {
    if (!loadDml())
      return false;
    calcPoints();
    setupClouds();
    setVisibility();
  } else {
    WindHooks::setWindVelocity(mWindVelocity);
    setMaskBits(WindMask);
    assignName("Sky");
  }
  addToScene();
  // Called again once the sky is in the scene, because setVisibility returns without doing
  // anything while there is no scene graph.
  setVisibility();
  return true;
}

void Sky::onRemove() {
  removeFromScene();
  Parent::onRemove();
}

void Sky::inspectPostApply() {
  // An edit may have added or ended a volume. The count is renewed before the masks are set, since
  // packUpdate writes exactly that many records.
  countFogVolumes();
  setMaskBits(InitMask | VisibilityMask);
}

bool Sky::loadDml() {
  // Reset first, so that a list that fails to load leaves no cloud layers counted from an earlier
  // one.
  mNumCloudLayers = 0;
  const char* name = mMaterialListName ? mMaterialListName : "";
  char path[1024];
  dStrncpy(path, name, sizeof(path) - 1);
  path[sizeof(path) - 1] = 0;
  // Cuts the name down to its folder, which is where the list's textures are loaded from:
  // "a/b/list.dml" becomes "a/b". A name without a slash stays whole.
  if (char* slash = strrchr(path, '/'))
    *slash = 0;
  Stream* stream = name[0] ? ResourceManager->openStream(name) : nullptr;
  if (!stream) {
    refuseMaterialList("unable to open the material list", name[0] ? name : "(none)");
    return false;
  }
  // unpackUpdate can load a second list into a sky that is already added, so the old materials are
  // dropped first.
  mMaterialList.free();
  const bool read = mMaterialList.read(*stream);
  // Closed before the result is looked at, so that success and failure both give the stream back.
  ResourceManager->closeStream(stream);
  if (!read) {
    refuseMaterialList("unable to read the material list", name);
    return false;
  }
  mMaterialList.setTextureType(TextureHandleType(kSkyTextureKind));
  mMaterialList.setClamp(false);
  if (!mMaterialList.load(path)) {
    refuseMaterialList("a texture is missing from the material list", name);
    return false;
  }
  // Materials 0 to 5 are the faces of the sky box. They are clamped, unlike the rest of the list,
  // because filtering that wraps round to the opposite edge would show as seams between the faces.
  // A short list fills just the faces it has.
  for (U32 i = 0; i < 6 && i < mMaterialList.size(); i++) {
    mSkyBoxTextures[i] = mMaterialList.getMaterial(i);
    if (mSkyBoxTextures[i].isValid())
      mSkyBoxTextures[i].setClamp(true);
  }
  // Materials 7 to 9 are the cloud layers, and the count follows what the list holds: a list of 9
  // materials gives two layers.
  for (U32 i = 7; i < 10 && i < mMaterialList.size(); i++) {
    mCloudLayer[i - 7].setTexture(mMaterialList.getMaterial(i));
    mNumCloudLayers++;
  }
  return true;
}

// ---- Visibility --------------------------------------------------------------------------------

F32 Sky::effectiveVisibleDistance() const {
  // With a client scene graph the distance is the graph's own, scaled by the global modifier;
  // otherwise it is the plain field, unscaled.
  return gClientSceneGraph
             ? gClientSceneGraph->getVisibleDistance() * SceneGraph::smVisibleDistanceMod
             : mVisibleDistance;
}

void Sky::handToSceneGraph() {
  // The fog steps change only the volumes' percentages, so this passes on the volumes alone and
  // leaves colour and distances to setVisibility.
  if (SceneGraph* graph = getSceneGraph())
    graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
}

void Sky::setVisibility() {
  SceneGraph* graph = getSceneGraph();
  if (!graph)
    return;
  mFogColorBytes = ColorI{colorByte(mFogColor.red), colorByte(mFogColor.green),
                          colorByte(mFogColor.blue), 255};
  // The colour is coarsened for 16-bit textures, and the graph gets the coarsened value, so that
  // the bytes kept here and the graph's fog agree. A red of 0.5 becomes byte 128, then 136, and
  // reaches the graph as about 0.533.
  if (force16Bit()) {
    mFogColorBytes.red = bits16(mFogColorBytes.red);
    mFogColorBytes.green = bits16(mFogColorBytes.green);
    mFogColorBytes.blue = bits16(mFogColorBytes.blue);
    graph->setFogColor(ColorF{mFogColorBytes.red / 255.0f, mFogColorBytes.green / 255.0f,
                              mFogColorBytes.blue / 255.0f, 1.0f});
  } else {
    graph->setFogColor(mFogColor);
  }
  // These bytes are cut off, not rounded up as the fog colour's are: 0.5 gives 127 here and 128
  // there.
  mSolidColorBytes[0] = U8(255.0f * mSolidFillColor.red);
  mSolidColorBytes[1] = U8(255.0f * mSolidFillColor.green);
  mSolidColorBytes[2] = U8(255.0f * mSolidFillColor.blue);
  graph->setFogDistance(mFogDistance);
  graph->setVisibleDistance(mVisibleDistance);
  graph->setFogVolumes(mNumFogVolumes, mFogVolumes);
  // Records the texture preferences in force when these values were made.
  mLastForce16Bit = force16Bit();
  mLastForcePaletted = forcePaletted();
}

void Sky::updateVisibility() {
  // Applies the values to this object's own scene graph at once; the mask then sends the distances
  // to the ghosts.
  setVisibility();
  setMaskBits(VisibilityMask);
}

// ---- Script commands ---------------------------------------------------------------------------

void Sky::setWindVelocity(const Point3F& velocity) {
  mWindVelocity = velocity;
  WindHooks::setWindVelocity(velocity);
  // Only the server's object has ghosts to inform; on a client the change stays local.
  if (isServerObject())
    setMaskBits(WindMask);
}

void Sky::stormFogOn(F32 percentage, F32 time) {
  mStormFogTime = time;
  // A target of 0 or more means an earlier storm fog was ordered, and the new one starts from
  // where that one was to end. Direction 1 rises and 2 falls: after a target of 0.8, a call with
  // 0.3 stores start 0.8, direction 2 and target 0.3. The target is overwritten last because both
  // lines here still need the old one.
  if (mStormFogTarget >= 0.0f) {
    mStormFogDirection = mStormFogTarget > percentage ? 2 : 1;
    mStormFogStart = mStormFogTarget;
  } else {
    mStormFogDirection = mStormFogStart > percentage ? 2 : 1;
  }
  mStormFogTarget = percentage;
  setMaskBits(StormFogMask);
}

void Sky::stormCloudsOn(S32 show, F32 time) {
  // State 1 brings the clouds in and 2 takes them away. The server only stores the order; the
  // ghost acts on it in startStormClouds.
  mStormCloudState = show ? 1 : 2;
  mStormCloudTime = time;
  setMaskBits(StormCloudMask);
}

void Sky::stormRealFog(S32 on, F32 max, F32 min, F32 speed) {
  // Stored for sending only: the swing between the two limits is set up when a ghost unpacks it,
  // and updateRealFog then carries it on.
  mRealFogOn = on;
  mRealFogMax = max;
  mRealFogMin = min;
  mRealFogSpeed = speed;
  setMaskBits(StormRealFogMask);
}

void Sky::stormCloudsShow(bool show) {
  // Sends just the flag, without the timed change that stormCloudsOn orders.
  mStormCloudsShow = show;
  setMaskBits(StormCloudsOnMask);
}

void Sky::stormFogShow(bool show) {
  // Sending false also clears the fog of the storm's volumes on the ghost, see unpackUpdate.
  mStormFogShow = show;
  setMaskBits(StormFogOnMask);
}

ConsoleMethod(Sky, stormClouds, void, 4, 4, "(show, time)") {
  object->stormCloudsOn(dAtoi(argv[2]), F32(dAtof(argv[3])));
}
ConsoleMethod(Sky, stormFog, void, 4, 4, "(percentage, time)") {
  object->stormFogOn(F32(dAtof(argv[2])), F32(dAtof(argv[3])));
}
ConsoleMethod(Sky, realFog, void, 6, 6, "(on, max, min, speed)") {
  object->stormRealFog(dAtoi(argv[2]), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                       F32(dAtof(argv[5])));
}
ConsoleMethod(Sky, getWindVelocity, const char*, 2, 2, "()") {
  char* buffer = Con::getReturnBuffer(128);
  const Point3F& v = object->getWindVelocity();
  dSprintf(buffer, 128, "%g %g %g", v.x, v.y, v.z);
  return buffer;
}
ConsoleMethod(Sky, applySkyChanges, void, 2, 2, "()") { object->inspectPostApply(); }
ConsoleMethod(Sky, setWindVelocity, void, 5, 5, "(x, y, z)") {
  // A call on a client's ghost is ignored, since its wind comes from the server.
  if (object->isServerObject())
    object->setWindVelocity(
        Point3F(F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4]))));
}
ConsoleMethod(Sky, stormCloudsShow, void, 3, 3, "(show)") {
  object->stormCloudsShow(dAtob(argv[2]));
}
ConsoleMethod(Sky, stormFogShow, void, 3, 3, "(show)") { object->stormFogShow(dAtob(argv[2])); }

// ---- Storm fog and real fog --------------------------------------------------------------------

void Sky::startStormFog() {
  // If a storm fog is still running, its volumes jump to the ends they were heading for, so that
  // the new storm starts from settled values.
  if (mStormFogShow)
    for (U32 i = 0; i < mNumFogVolumes; i++)
      mFogVolumes[i].percentage = mStormData[i].endPercentage;
  mStormFogShow = true;
  mLogStormOffset = true;
  // A storm fog without volumes or without time starts nothing (the speed would divide by 0).
  if (mNumFogVolumes == 0 || mStormFogTime <= 0.0f)
    return;
  // The volumes take turns, so each gets an equal share of the time, counted at 32 steps a second:
  // 10 seconds over 2 volumes is 160 steps each. Here mStormFogStart holds the percentage to
  // reach, so a volume going from 0 to 1 gets a speed of 0.00625 a step.
  const F32 stepsPerVolume = 32.0f * mStormFogTime / F32(mNumFogVolumes);
  if (mStormFogOnlyVolume < 0) {
    for (U32 i = 0; i < mNumFogVolumes; i++) {
      StormVolume& s = mStormData[i];
      s.speed = (mStormFogStart - mFogVolumes[i].percentage) / stepsPerVolume;
      // Must come before the next line, which overwrites the old end this compares with. State 1
      // rises, 2 falls, and 0 is set by updateFog when the volume is done.
      s.state = s.endPercentage > mStormFogStart ? 2 : 1;
      // A volume outside the storm ends where it already is, so updateFog puts it back there and
      // passes the movement on to the next.
      s.endPercentage = s.active ? mStormFogStart : mFogVolumes[i].percentage;
      // Rising fog begins with the first volume and works up; falling fog begins with the last and
      // works down.
      mStormFogCurrent = s.state == 1 ? 0 : S32(mNumFogVolumes) - 1;
    }
  } else if (mStormFogOnlyVolume < S32(mNumFogVolumes)) {
    // A single chosen volume gets the same speed as in a storm over all of them. An index past the
    // count starts nothing.
    StormVolume& s = mStormData[mStormFogOnlyVolume];
    const FogVolume& v = mFogVolumes[mStormFogOnlyVolume];
    s.speed = (mStormFogStart - v.percentage) / stepsPerVolume;
    s.state = v.percentage > mStormFogStart ? 2 : 1;
    s.endPercentage = mStormFogStart;
    mStormFogCurrent = mStormFogOnlyVolume;
  }
}

void Sky::updateFog() {
  const U32 now = Sim::getCurrentTime();
  // Time is counted in steps of 32 ms, so 48 ms is 1.5 steps. A last update of 0 means there is no
  // earlier time to measure from, and counts as one step.
  const F32 steps =
      mStormFogLastUpdate == 0 ? 1.0f : F32(now - mStormFogLastUpdate) / 32.0f;
  mStormFogLastUpdate = now;
  if (mLogStormOffset) {
    Con::printf("OFFSET: %g", steps);
    mLogStormOffset = false;
  }
  // Also covers a sky without volumes, where no index is valid.
  if (mStormFogCurrent < 0 || mStormFogCurrent >= S32(mNumFogVolumes))
    return;
  mFogVolumes[mStormFogCurrent].percentage += steps * mStormData[mStormFogCurrent].speed;
  F32 excess = 0.0f;
  // One long step can finish several volumes. A volume that passes its end is pinned there and its
  // surplus moves to the next: with an end of 1 and a value of 1.02, the next volume in a rising
  // storm gets 0.02 more. The loop stops at a volume that has not reached its end, at one that is
  // not in motion, or when nothing is left over.
  do {
    StormVolume& s = mStormData[mStormFogCurrent];
    F32& pct = mFogVolumes[mStormFogCurrent].percentage;
    const bool rising = s.state == 1;
    if (s.state == 0 || (rising ? pct < s.endPercentage : pct > s.endPercentage))
      break;
    excess = rising ? pct - s.endPercentage : s.endPercentage - pct;
    pct = s.endPercentage;
    s.state = 0;
    const S32 next = mStormFogCurrent + (rising ? 1 : -1);
    // The last volume in the storm's direction is done, so the storm ends. Clearing the flag also
    // tells startStormFog that there is nothing left to settle.
    if (next < 0 || next >= S32(mNumFogVolumes)) {
      mStormFogLastUpdate = 0;
      mStormFogShow = false;
      Con::printf("FOG IS DONE");
      break;
    }
    mStormFogCurrent = next;
    mFogVolumes[next].percentage += rising ? excess : -excess;
  } while (excess > 0.0f && mStormFogShow);
  handToSceneGraph();
}

void Sky::updateRealFog() {
  for (U32 i = 0; i < mNumFogVolumes; i++) {
    StormVolume& s = mStormData[i];
    F32& pct = mFogVolumes[i].percentage;
    // The speed is added once per call, whatever time has passed, so the pace follows how often
    // this is called.
    pct += s.speed;
    const bool falling = s.speed < 0.0f;
    // At a limit the volume is pinned, the two limits change places and the speed turns round, so
    // the fog swings for as long as this is called. With limits 0.2 and 1 it falls to 0.2, then
    // heads for 1, then for 0.2 again.
    if ((falling && pct <= s.endPercentage) || (!falling && pct >= s.endPercentage)) {
      pct = s.endPercentage;
      const F32 t = s.endPercentage;
      s.endPercentage = s.bound;
      s.bound = t;
      s.speed = -s.speed;
    }
  }
  handToSceneGraph();
}

void Sky::startStormClouds() {
  // A storm-clouds time of 0 or less starts nothing.
  if (mStormCloudTime <= 0.0f)
    return;
  const F32 n = F32(mNumCloudLayers);
  const F32 r = Cloud::mRadius;
  // Both speeds are per step, at 32 steps a second. Three layers over 10 seconds give a movement
  // of 1/40 of the cloud radius and a fade of 0.0375 a step.
  mStormCloudSpeed = 2.0f * r * (n + 1.0f) / (32.0f * mStormCloudTime);
  if (mNumCloudLayers != 0)
    mStormCloudFadeSpeed = n * (n + 1.0f) / (32.0f * mStormCloudTime);
  mStormCloudsShow = true;
  // The storm state is static in Cloud, so all layers share it and it must be set before they work
  // out their part below.
  Cloud::StormData& storm = Cloud::mGStormData;
  storm.stormOn = true;
  storm.state = mStormCloudState;
  // Leaving clouds begin with the last layer and fade at once; arriving ones begin with the first,
  // with neither fade set yet.
  if (mStormCloudState == 2) {
    storm.fadeOut = true;
    storm.fadeIn = false;
    storm.currentCloud = storm.numLayers - 1;
  } else {
    storm.fadeIn = storm.fadeOut = false;
    storm.currentCloud = 0;
  }
  for (U32 i = 0; i < mNumCloudLayers; i++)
    mCloudLayer[i].calcStorm(mStormCloudSpeed, mStormCloudFadeSpeed);
}

// ---- The ghost update --------------------------------------------------------------------------

U32 Sky::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  const U32 now = Sim::getCurrentTime();
  // Each block follows a flag that says whether it is there. unpackUpdate reads the same blocks
  // with the same types in the same order, so a change here needs its twin there.
  if (stream->writeFlag(mask & InitMask)) {
    stream->writeString(mMaterialListName ? mMaterialListName : "");
    envStream::writeColor(stream, mFogColor, 3);
    stream->write(mNumFogVolumes);
    stream->write(U8(mSkyTexturesOn));
    stream->write(U8(mRenderBoxBottom));
    envStream::writeColor(stream, mSolidFillColor, 3);
    stream->write(U8(mWindEffectPrecipitation));
    stream->writeFlag(mNoRenderBans);
    // A record is three floats, three colour floats and a byte, 200 bits in all; the reader checks
    // the count against that size, so the two must change together.
    for (U32 i = 0; i < mNumFogVolumes; i++) {
      stream->write(mFogVolumes[i].visibleDistance);
      stream->write(mFogVolumes[i].minHeight);
      stream->write(mFogVolumes[i].maxHeight);
      envStream::writeColor(stream, mFogVolumes[i].color, 3);
      stream->write(U8(mStormData[i].active));
    }
    for (U32 i = 0; i < NumCloudLayers; i++) {
      stream->writeString(mCloudText[i] ? mCloudText[i] : "");
      stream->write(mCloudHeight[i]);
      stream->write(mCloudSpeed[i]);
    }
    envStream::writePoint(stream, mWindVelocity);
    // Sent unsigned and cast back by the reader, so a negative value, meaning all volumes,
    // survives the trip.
    stream->write(U32(mStormFogOnlyVolume));
    // A client that joins during a storm fog gets its start, target, direction and the time
    // already run, and can take it up midway. Once the time is over the flag is false and nothing
    // more is sent.
    const U32 elapsed = now - mStormFogStartTime;
    if (stream->writeFlag(F32(elapsed) / 1000.0f < mStormFogTime)) {
      stream->write(mStormFogStart);
      stream->write(mStormFogTime);
      stream->write(U32(mStormFogDirection));
      stream->write(elapsed);
      stream->write(mStormFogTarget);
      // Keeps the message to one for each storm start, however many clients join while it runs.
      if (mLoggedWriteOffset != mStormFogStartTime) {
        Con::printf("WRITE OFFSET: %g", F32(elapsed) / 32.0f);
        mLoggedWriteOffset = mStormFogStartTime;
      }
    }
  }
  if (stream->writeFlag(mask & StormCloudsOnMask))
    stream->write(U8(mStormCloudsShow));
  // Left out of an initial update: a false flag here would clear the volumes the initial block has
  // just set up.
  if (stream->writeFlag(!(mask & InitMask) && (mask & StormFogOnMask)))
    stream->write(U8(mStormFogShow));
  if (stream->writeFlag(mask & VisibilityMask)) {
    if (mVisibleDistance > kMaxVisibleDistance) {
      // The cap is written back to the field, so the messages below are not repeated with each
      // later update.
      mVisibleDistance = kMaxVisibleDistance;
      Con::errorf("Error: visibleDistance is capped at %g.", kMaxVisibleDistance);
      Con::errorf("Raising the limit needs a change of the program.");
      Con::errorf("See the comment at the top of the sky's source file (terrain/sky.cpp).");
    }
    stream->write(mVisibleDistance);
    stream->write(mFogDistance);
  }
  if (stream->writeFlag(mask & StormCloudMask)) {
    stream->write(U32(mStormCloudState));
    stream->write(mStormCloudTime);
  }
  // Left out of an initial update, which carries a running storm fog in its own block together
  // with the elapsed time.
  if (stream->writeFlag(!(mask & InitMask) && (mask & StormFogMask))) {
    stream->write(mStormFogTarget);
    stream->write(mStormFogTime);
    stream->write(U32(mStormFogOnlyVolume));
    // The storm's clock starts when the order is packed, not when the script gives it; the elapsed
    // time in an initial update is counted from here.
    mStormFogStartTime = now;
  }
  if (stream->writeFlag(mask & StormRealFogMask)) {
    stream->write(U32(mRealFogOn));
    stream->write(mRealFogMax);
    stream->write(mRealFogMin);
    stream->write(mRealFogSpeed);
  }
  if (stream->writeFlag(mask & WindMask))
    envStream::writePoint(stream, mWindVelocity);
  return retMask;
}

void Sky::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  const U32 now = Sim::getCurrentTime();
  const bool initial = stream->readFlag();
  if (initial) {
    char buffer[BitStream::StringBufferSize];
    stream->readString(buffer);
    mMaterialListName = StringTable->insert(buffer);
    // Before the add there is nothing to load yet, as onAdd does it; an added sky must replace its
    // textures now.
    if (isProperlyAdded())
      loadDml();
    envStream::readColor(stream, &mFogColor, 3);
    U32 count = 0;
    stream->read(&count);
    U8 byte = 0;
    stream->read(&byte);
    mSkyTexturesOn = byte != 0;
    stream->read(&byte);
    mRenderBoxBottom = byte != 0;
    envStream::readColor(stream, &mSolidFillColor, 3);
    stream->read(&byte);
    mWindEffectPrecipitation = byte != 0;
    mNoRenderBans = stream->readFlag();
    // The array holds three: further records are read and dropped. A count the packet cannot
    // hold ends the reading there (each record is 200 bits).
    const U64 bitsLeft = (U64(getMax(stream->getReadByteSize(), 0)) + 1) * 8;
    // Multiplied in 64 bits, so that a huge count cannot wrap round to a small product and pass.
    if (U64(count) * 200 > bitsLeft) {
      NetConnection::setLastError("Sky::unpackUpdate: invalid fog volume count %u", count);
      return;
    }
    mNumFogVolumes = getMin(count, U32(MaxFogVolumes));
    // Runs over the count that was sent, not the capped one, so that the reading position is right
    // for the cloud layers that follow.
    for (U32 i = 0; i < count; i++) {
      FogVolume dropped;
      StormVolume droppedStorm;
      FogVolume& v = i < MaxFogVolumes ? mFogVolumes[i] : dropped;
      StormVolume& s = i < MaxFogVolumes ? mStormData[i] : droppedStorm;
      stream->read(&v.visibleDistance);
      stream->read(&v.minHeight);
      stream->read(&v.maxHeight);
      envStream::readColor(stream, &v.color, 3);
      stream->read(&byte);
      s.active = byte != 0;
    }
    for (U32 i = 0; i < NumCloudLayers; i++) {
      stream->readString(buffer);
      mCloudText[i] = StringTable->insert(buffer);
      stream->read(&mCloudHeight[i]);
      stream->read(&mCloudSpeed[i]);
    }
    calcPoints();
    setupClouds();
    setVisibility();
    envStream::readPoint(stream, &mWindVelocity);
    WindHooks::setWindVelocity(mWindVelocity);
    U32 only = 0;
    stream->read(&only);
    mStormFogOnlyVolume = S32(only);
    if (stream->readFlag()) {
      U32 direction = 0;
      U32 elapsed = 0;
      stream->read(&mStormFogStart);
      stream->read(&mStormFogTime);
      stream->read(&direction);
      stream->read(&elapsed);
      stream->read(&mStormFogTarget);
      mStormFogDirection = S32(direction);
      // Both are divisors or lead to one below; without time or volumes there is no storm to take
      // up.
      if (mStormFogTime != 0.0f && mNumFogVolumes != 0) {
        Con::printf("Server Storm Time: %u", elapsed);
        Con::printf("Get Current Time: %u", now);
        mStormFogShow = true;
        mLogStormOffset = true;
        // Dated back by the time already run, so the first updateFog makes up for it in one go:
        // 3200 ms are 100 steps, spread over as many volumes as they finish.
        mStormFogLastUpdate = now - elapsed;
        Con::printf("READ OFFSET: %g", F32(elapsed) / 32.0f);
        const F32 stepsPerVolume = 32.0f * mStormFogTime / F32(mNumFogVolumes);
        for (U32 i = 0; i < mNumFogVolumes; i++) {
          StormVolume& s = mStormData[i];
          // Volumes in the storm restart from its start value and the catch-up moves them on; the
          // others get their present value as their end and so keep it.
          if (s.active) {
            mFogVolumes[i].percentage = mStormFogStart;
            s.endPercentage = mStormFogTarget;
          } else {
            s.endPercentage = mFogVolumes[i].percentage;
          }
          s.speed = (mStormFogTarget - mFogVolumes[i].percentage) / stepsPerVolume;
          s.state = mStormFogDirection;
        }
        // The same order of turns as in startStormFog, taken here from the direction that was
        // sent.
        mStormFogCurrent = mStormFogDirection == 1 ? 0 : S32(mNumFogVolumes) - 1;
      }
    }
  }
  if (stream->readFlag()) {
    U8 byte = 0;
    stream->read(&byte);
    mStormCloudsShow = byte != 0;
  }
  if (stream->readFlag()) {
    U8 byte = 0;
    stream->read(&byte);
    mStormFogShow = byte != 0;
    if (!mStormFogShow) {
      // Hiding the storm fog clears only the volumes that belong to storms; permanent ones keep
      // their fog.
      for (U32 i = 0; i < mNumFogVolumes; i++)
        if (mStormData[i].active)
          mFogVolumes[i].percentage = 0.0f;
      // This branch does not hand the volumes to the scene graph itself; the flag marks that they
      // have changed.
      mFogVolumesDirty = true;
    }
  }
  if (stream->readFlag()) {
    stream->read(&mVisibleDistance);
    stream->read(&mFogDistance);
    calcPoints();
    setupClouds();
    setVisibility();
  }
  if (stream->readFlag()) {
    U32 state = 0;
    stream->read(&state);
    mStormCloudState = S32(state);
    stream->read(&mStormCloudTime);
    startStormClouds();
  }
  if (stream->readFlag()) {
    U32 only = 0;
    // The value sent is the server's target, but it is stored as the start, because startStormFog
    // reads mStormFogStart as the percentage to reach.
    stream->read(&mStormFogStart);
    stream->read(&mStormFogTime);
    stream->read(&only);
    mStormFogOnlyVolume = S32(only);
    if (mStormFogTime != 0.0f) {
      // Set before the start so that the first step counts from the arrival of this order, not
      // from the end of an earlier storm.
      mStormFogLastUpdate = now;
      startStormFog();
    }
  }
  if (stream->readFlag()) {
    U32 on = 0;
    stream->read(&on);
    mRealFogOn = S32(on);
    stream->read(&mRealFogMax);
    stream->read(&mRealFogMin);
    stream->read(&mRealFogSpeed);
    if (mRealFogOn) {
      for (U32 i = 0; i < mNumFogVolumes; i++) {
        // The speed grows with the square of the volume's place from the end: of three volumes the
        // first gets 9 times the base speed, the second 4 and the third 1, before the exchange
        // below. The minus sign makes them fall towards the minimum first.
        const F32 k = F32(mNumFogVolumes - i);
        mStormData[i].bound = mRealFogMax;
        mStormData[i].endPercentage = mRealFogMin;
        mStormData[i].speed = -(mRealFogSpeed * k * k);
      }
      const F32 t = mStormData[0].speed;
      mStormData[0].speed = mStormData[1].speed;
      mStormData[1].speed = t;
    }
  }
  // Wind alone can change often, so it has a block of its own and needs no full update.
  if (stream->readFlag()) {
    envStream::readPoint(stream, &mWindVelocity);
    WindHooks::setWindVelocity(mWindVelocity);
  }
}
