// The textured lightning storm, its datablock and its strike event (weatherLightning.h).
//
// Datablock packet after SimDataBlock's: the 6 strike, 4 flash and 2 fuzzy texture names
// (bit-stream strings of at most 255 characters), the strike sound and the 4 thunder slots (a
// flag each, then the id - 3 in 10 bits). Update after GameBase's: a flag (mask bit 0x2 or 0x8),
// then position and scale as raw F32; neither strikesPerMinute nor boltDeathAge travels, so
// client copies use the default bolt life. Event: a flag for the storm's ghost on the
// connection (nothing more when 0), its index in 13 bits, startX and startY as 10-bit unit
// floats.
#include "fx/weatherLightning.h"

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"
#include "sound/device/wiial.h"

// Carries a storm from a clock on the server to bolts and thunder on the clients. The server's
// tick draws two unit random numbers and posts them as an event; the client maps them onto the
// box, finds the ground with a ray, and adds a bolt and a delayed thunder to two lists.
// advanceTime ages both lists and drops what has run out, and renderObject draws the bolts left.
// preload must come first, since it sorts the texture names and makes the counts that bound the
// random choices. The storm owns its bolts, which point into the datablock's texture arrays.
IMPLEMENT_CO_DATABLOCK_V1(WeatherLightningData);
IMPLEMENT_CO_NETOBJECT_V1(WeatherLightning);
IMPLEMENT_CO_CLIENTEVENT_V1(WeatherLightningStrikeEvent);

namespace {


// Every random choice of the weather storm; an explicit seed, as for the lightning storm's.
MRandomLCG qvRandomGen(1043618065);

// Non-empty names first, case-insensitively ascending; empty or missing names last.
void sortNames(StringTableEntry* names, U32 count) {
  auto before = [](StringTableEntry a, StringTableEntry b) {
    const bool aSet = a && a[0];
    const bool bSet = b && b[0];
    if (aSet != bSet)
      return aSet;
    // Both names are set or both unset here, so testing aSet alone keeps null away from dStricmp.
    // Two unset names compare false both ways and are not swapped.
    return aSet && dStricmp(a, b) < 0;
  };
  // Insertion sort: {"", "b", "A"} becomes {"b", "", "A"} after the first pass and {"A", "b", ""}
  // after the second.
  for (U32 i = 1; i < count; i++)
    for (U32 j = i; j > 0 && before(names[j], names[j - 1]); j--) {
      StringTableEntry t = names[j];
      names[j] = names[j - 1];
      names[j - 1] = t;
    }
}

// The leading non-empty names loaded in order; returns how many.
U32 loadTextures(const StringTableEntry* names, TextureHandle* handles, U32 count) {
  U32 loaded = 0;
  // Stops at the first gap, so the names must be sorted first or those behind an empty slot are
  // not loaded. A name counts whether or not its load succeeded.
  while (loaded < count && names[loaded] && names[loaded][0]) {
    handles[loaded] = TextureHandle(TextureManager::loadTexture(names[loaded], 4, false, false, 0));
    loaded++;
  }
  return loaded;
}

// ceil(count x r) - 1 with a fresh r, 0 when negative.
U32 randomIndex(U32 count) {
  // With count 4, r = 0.6 gives ceil(2.4) - 1 = 2, and r = 1 gives 3, still in range. A count of 0
  // also yields index 0, so callers must cope with an unfilled slot 0.
  const F32 r = qvRandomGen.randF();
  const S32 index = S32(mCeil(F32(count) * r)) - 1;
  return index < 0 ? 0 : U32(index);
}

void bindTexture(const TextureHandle* handle) {
  // A null handle binds name 0, so the texture of the previous quad does not stay in use.
  wiiglBindTexture(GL_TEXTURE_2D, handle ? handle->getGLName() : 0);
}

// The corners go round the quad in order. Callers pass the two top corners of a ribbon first, so s
// runs from 0 at the top to 1 at the ground and t runs across the width.
void fan(const Point3F (&corners)[4]) {
  static const F32 kTex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  wiiglBegin(GL_TRIANGLE_FAN);
  for (U32 i = 0; i < 4; i++) {
    wiiglTexCoord2f(kTex[i][0], kTex[i][1]);
    wiiglVertex3fv(&corners[i].x);
  }
  wiiglEnd();
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

WeatherLightningData::WeatherLightningData() {
  // The arrays have no initialisers in the class, and sortNames and loadTextures test each name
  // for null, so the slots must not start out indeterminate.
  for (StringTableEntry& n : strikeTextures)
    n = nullptr;
  for (StringTableEntry& n : flashTextures)
    n = nullptr;
  for (StringTableEntry& n : fuzzyTextures)
    n = nullptr;
  for (U32 i = 0; i < MaxThunders; i++) {
    thunderSounds[i] = nullptr;
    thunderSoundDbIds[i] = -1;
  }
}

void WeatherLightningData::initPersistFields() {
  Parent::initPersistFields();
  typedef WeatherLightningData D;
  addField("strikeTextures", TypeFilename, Offset(strikeTextures, D), MaxStrikeTextures, nullptr);
  addField("flashTextures", TypeFilename, Offset(flashTextures, D), MaxFlashTextures, nullptr);
  addField("fuzzyTextures", TypeFilename, Offset(fuzzyTextures, D), MaxFuzzyTextures, nullptr);
  addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, D));
  addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, D), MaxThunders, nullptr);
}

bool WeatherLightningData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // After unpackData the sounds are known only by id. Pointer and id are paired slot by slot, so
  // this must run before preload hands thunderSounds alone to sortSounds, after which the slots
  // need not match.
  LightningShared::resolveSound(&strikeSound, strikeSoundDbId,
               "WeatherLightningData::onAdd: Invalid packet, bad datablockId(sound: %d");
  // The misspelt class name is the message as scripts and logs know it.
  for (U32 i = 0; i < MaxThunders; i++)
    LightningShared::resolveSound(&thunderSounds[i], thunderSoundDbIds[i],
                 "WeahterLightningData::onAdd: Invalid packet, bad datablockId(sound: %d");
  return true;
}

bool WeatherLightningData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Sorting comes before loading because loadTextures stops at the first empty name. A server
  // sorts too but loads nothing, so its texture counts stay 0.
  sortNames(strikeTextures, MaxStrikeTextures);
  sortNames(flashTextures, MaxFlashTextures);
  sortNames(fuzzyTextures, MaxFuzzyTextures);
  if (!server) {
    strikeTextureCount = loadTextures(strikeTextures, strikeTextureObjects, MaxStrikeTextures);
    flashTextureCount = loadTextures(flashTextures, flashTextureObjects, MaxFlashTextures);
    fuzzyTextureCount = loadTextures(fuzzyTextures, fuzzyTextureObjects, MaxFuzzyTextures);
  }
  thunderCount = LightningShared::sortSounds(thunderSounds, MaxThunders);
  return true;
}

void WeatherLightningData::packData(BitStream* stream) {
  Parent::packData(stream);
  // Every slot is written, empty ones included, because the reader takes a fixed number of strings
  // and gets no count.
  for (StringTableEntry n : strikeTextures)
    stream->writeString(n, 255);
  for (StringTableEntry n : flashTextures)
    stream->writeString(n, 255);
  for (StringTableEntry n : fuzzyTextures)
    stream->writeString(n, 255);
  LightningShared::writeSoundRef(stream, strikeSound);
  for (const AudioProfile* p : thunderSounds)
    LightningShared::writeSoundRef(stream, p);
}

// The reads must keep packData's exact order, as nothing in the stream marks the fields. Sounds
// stay ids until onAdd resolves them.
void WeatherLightningData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  for (StringTableEntry& n : strikeTextures)
    n = stream->readSTString();
  for (StringTableEntry& n : flashTextures)
    n = stream->readSTString();
  for (StringTableEntry& n : fuzzyTextures)
    n = stream->readSTString();
  strikeSoundDbId = LightningShared::readSoundRef(stream);
  for (S32& id : thunderSoundDbIds)
    id = LightningShared::readSoundRef(stream);
}

// ---- bolts -------------------------------------------------------------------------------------

F32 WeatherLightningBolt::strikeAlpha() const {
  // Cube-root rise, full hold and linear fall, a third of the flash each. With 0.35 s a third is
  // about 0.117 s, and an eighth of the way up the rise alpha is already 0.5. Past the flash the
  // value turns negative (about -5.6 at age 1), and it is the device's clamp that hides the bolt
  // until it dies.
  const F32 third = flashDuration / 3.0f;
  if (age < third)
    return mPow(age / third, 1.0f / 3.0f);
  if (age < 2.0f * third)
    return 1.0f;
  return 1.0f - (age - 2.0f * third) / third;
}

F32 WeatherLightningBolt::glowAlpha() const {
  // Linear rise over the first half, then a fall over the next sixth, which is exactly twoThirds -
  // half. With 0.35 s the peak is at 0.175 s and zero at about 0.233 s. The exact 0 after that
  // lets render skip the glow.
  const F32 half = flashDuration / 2.0f;
  const F32 twoThirds = 2.0f * flashDuration / 3.0f;
  if (age < half)
    return age / half;
  if (age < twoThirds)
    return 1.0f - (age - half) / (flashDuration / 6.0f);
  return 0.0f;
}

void WeatherLightningBolt::render(const Point3F& cameraPosition) const {
  const Point3F b = startPoint - endPoint;
  const Point3F v = cameraPosition - endPoint;
  // right is perpendicular to both the bolt and the line to the camera, so the ribbon turns about
  // its own axis to face the viewer. fwd is perpendicular to right and the bolt, so for a vertical
  // bolt the flash square lies level.
  const Point3F right = LightningBolt::normalized(mCross(v, b));
  const Point3F fwd = LightningBolt::normalized(mCross(right, b));

  wiiglEnable(GL_DEPTH_TEST);
  // The ribbon is still hidden by nearer geometry but writes no depth, so the glow drawn in the
  // same plane is not affected by it.
  wiiglDepthMask(0);
  wiiglDepthFunc(GL_LEQUAL);

  const F32 strike = strikeAlpha();
  const F32 glow = glowAlpha();
  // Half widths scale with the height: a bolt 80 high has w = 10 and W = 40, so a ribbon 20 wide
  // and a glow and flash square 80 wide.
  const F32 w = 0.125f * (startPoint.z - endPoint.z);
  const F32 W = 4.0f * w;

  wiiglColor4f(1.0f, 1.0f, 1.0f, strike);
  bindTexture(strikeTexture);
  fan({startPoint - right * w, startPoint + right * w, endPoint + right * w, endPoint - right * w});

  wiiglColor4f(1.0f, 1.0f, 1.0f, glow);
  if (glow != 0.0f) {
    bindTexture(fuzzyTexture);
    fan({startPoint - right * W, startPoint + right * W, endPoint + right * W,
         endPoint - right * W});
    wiiglDepthMask(1);
  }

  // The flash follows the ribbon's envelope, so the colour has to be set back from the glow's
  // alpha.
  wiiglColor4f(1.0f, 1.0f, 1.0f, strike);
  bindTexture(flashTexture);
  fan({startPoint - right * W + fwd * W, startPoint - right * W - fwd * W,
       startPoint + right * W - fwd * W, startPoint + right * W + fwd * W});
  wiiglDepthMask(1);
}

// ---- the storm ---------------------------------------------------------------------------------

WeatherLightning::WeatherLightning() {
  // ScopeAlwaysFlag keeps the storm ghosted however far away the client's camera is; a strike
  // event can name its storm only through that ghost.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= LightningShared::kStaticObjectType | LightningShared::kEnvironmentObjectType;
}

// Covers a storm destroyed with bolts still listed. After onRemove the list is empty, so nothing
// is deleted twice.
WeatherLightning::~WeatherLightning() {
  for (WeatherLightningBolt* bolt : mBolts)
    delete bolt;
}

void WeatherLightning::initPersistFields() {
  Parent::initPersistFields();
  addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, WeatherLightning));
  addField("boltDeathAge", TypeF32, Offset(boltDeathAge, WeatherLightning));
}

bool WeatherLightning::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A unit box centred on the position makes the scale the size in world units, which
  // processEvent's (start - 0.5) x scale relies on.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  addToScene();
  return true;
}

void WeatherLightning::onRemove() {
  for (WeatherLightningBolt* bolt : mBolts)
    delete bolt;
  // The pointers are dead after the loop, so the list must be emptied before the destructor walks
  // it again.
  mBolts.clear();
  mSoundEvents.clear();
  removeFromScene();
  Parent::onRemove();
}

bool WeatherLightning::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

// Returns a pointer into the datablock, which must therefore be set and outlive the bolt. With
// nothing loaded the result is slot 0's unfilled handle, not null.
const TextureHandle* WeatherLightning::getRandomStrike() {
  return &mDataBlock->strikeTextureObjects[randomIndex(mDataBlock->strikeTextureCount)];
}
const TextureHandle* WeatherLightning::getRandomFlash() {
  return &mDataBlock->flashTextureObjects[randomIndex(mDataBlock->flashTextureCount)];
}
const TextureHandle* WeatherLightning::getRandomFuzzy() {
  return &mDataBlock->fuzzyTextureObjects[randomIndex(mDataBlock->fuzzyTextureCount)];
}

// With no thunder the index is 0 and its slot is null, which gives -1, an entry that stays silent.
// The range test comes first so the slot is read only inside the array.
S32 WeatherLightning::getRandomSound() {
  const U32 index = randomIndex(mDataBlock->thunderCount);
  const bool known = index < WeatherLightningData::MaxThunders && mDataBlock->thunderSounds[index];
  return known ? S32(index) : -1;
}

void WeatherLightning::processTick(const Move* move) {
  Parent::processTick(move);
  // Only the server runs the clock; client copies tick as well but learn of strikes through
  // events, or they would strike on their own.
  if (isServerObject() && LightningShared::tickStrikeClock(&mStrikeClock, strikesPerMinute))
    strikeRandomPoint();
}

void WeatherLightning::strikeRandomPoint() {
  if (!isServerObject())
    return;
  // Drawn once, outside the loop, so that all clients get the same point; each connection still
  // gets an event object of its own.
  const F32 fx = qvRandomGen.randF();
  const F32 fy = qvRandomGen.randF();
  LightningShared::forEachClient([&](NetConnection* connection) {
    WeatherLightningStrikeEvent* event = new WeatherLightningStrikeEvent;
    event->lightning = this;
    event->startX = fx;
    event->startY = fy;
    connection->postNetEvent(event);
  });
}

Point3F WeatherLightning::nearestPoint(const Point3F& start, const Point3F& end,
                                       const Point3F& listener) {
  const Point3F seg = end - start;
  // For a bolt from z 100 down to 0, a listener at z 25 gives t = 7500 / 10000 = 0.75, hence z 25;
  // one at z 130 gives -0.3, clamped to the top. A segment of zero length keeps t = 0 and avoids
  // the division.
  const F32 lenSq = mDot(seg, seg);
  F32 t = lenSq > 0.0f ? mDot(listener - start, seg) / lenSq : 0.0f;
  if (t < 0.0f)
    t = 0.0f;
  if (t > 1.0f)
    t = 1.0f;
  return start + seg * t;
}

void WeatherLightning::processEvent(WeatherLightningStrikeEvent* event) {
  // The random getters below dereference the datablock without a check of their own.
  if (!mDataBlock)
    return;
  WeatherLightningBolt* bolt = new WeatherLightningBolt;
  mBolts.push_back(bolt);
  const Point3F pos = getPosition();
  const Point3F& scale = getScale();
  // With the centre at x 100, a scale of 40 and startX 0.75 the bolt stands at x = 110.
  const F32 x = pos.x + (event->startX - 0.5f) * scale.x;
  const F32 y = pos.y + (event->startY - 0.5f) * scale.y;
  const F32 top = pos.z + scale.z * 0.5f;
  const F32 bottom = pos.z - scale.z * 0.5f;
  RayInfo hit;
  // Each client casts in its own container, which is why the ground height does not travel in the
  // event.
  const F32 ground = gClientContainer.castRay(Point3F(x, y, top), Point3F(x, y, bottom),
                                              LightningShared::kGroundMask, &hit)
                         ? hit.point.z
                         : bottom;
  bolt->startPoint = Point3F(x, y, top);
  bolt->endPoint = Point3F(x, y, ground);
  bolt->age = 0.0f;
  bolt->deathAge = boltDeathAge;
  bolt->flashDuration = 0.35f;
  bolt->strikeTexture = getRandomStrike();
  bolt->flashTexture = getRandomFlash();
  bolt->fuzzyTexture = getRandomFuzzy();

  Point3F listener(0, 0, 0);
  alGetListener3f(AL_POSITION, &listener.x, &listener.y, &listener.z);
  const Point3F near = nearestPoint(bolt->startPoint, bolt->endPoint, listener);
  SoundEvent sound;
  sound.soundIndex = getRandomSound();
  sound.transform.identity();
  sound.transform.setPosition(near);
  // The delay grows with the distance: a listener 660 units from the nearest point hears the
  // thunder after 2 s.
  sound.delay = (listener - near).len() / 330.0f;
  mSoundEvents.push_back(sound);

  if (mDataBlock->strikeSound) {
    MatrixF at(true);
    at.setPosition(bolt->endPoint);
    alxPlay(mDataBlock->strikeSound, &at);
  }
}

void WeatherLightning::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  for (U32 i = 0; i < mBolts.size();) {
    mBolts[i]->age += dt;
    // The vector holds plain pointers, so the bolt is deleted before its slot is overwritten. At
    // exactly deathAge it still lives.
    if (mBolts[i]->age > mBolts[i]->deathAge) {
      delete mBolts[i];
      mBolts.erase_fast(i);  // the last bolt moves here and is examined next
    } else {
      i++;
    }
  }
  for (U32 i = 0; i < mSoundEvents.size();) {
    SoundEvent& sound = mSoundEvents[i];
    sound.delay -= dt;
    // The sound plays before erase_fast, which reuses the slot that the reference names. Entries
    // with index -1 wait out their delay and go without a sound. The index is looked up in the
    // datablock current at that moment.
    if (sound.delay <= 0.0f) {
      if (sound.soundIndex != -1 && mDataBlock)
        alxPlay(mDataBlock->thunderSounds[sound.soundIndex], &sound.transform);
      mSoundEvents.erase_fast(i);
    } else {
      i++;
    }
  }
}

// ---- drawing -----------------------------------------------------------------------------------

bool WeatherLightning::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  LightningShared::prepStormImage(this, state, stateKey);
  return false;
}

void WeatherLightning::renderObject(SceneState* state, SceneRenderImage*) {
  // Returns before any state is touched, so an idle storm needs no restoring.
  if (mBolts.empty())
    return;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  dglGetViewport(&viewport);
  // The far plane is raised to the squared distance to the storm's centre (the square, as the
  // storm has always done: generous, never short).
  const F64 farPlane = state->getFarPlane();
  const Point3F& camera = state->getCameraPosition();
  const F64 reach = F64((getPosition() - camera).lenSquared());
  // The far plane only ever grows here, and it is set before setupObjectProjection so that the
  // projection can take it in. The old value is put back at the end.
  if (reach > farPlane)
    state->setFarPlane(reach);
  state->setupObjectProjection(this);

  // The quads may be seen from either side, the flash square from below above all.
  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_BLEND);
  // Additive blending: black texels add nothing, and overlapping bolts need no sorting by depth.
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  for (const WeatherLightningBolt* bolt : mBolts)
    bolt->render(camera);

  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
  // The mode is chosen again so that the pop meets the stack pushed above, whatever mode the calls
  // between left.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  state->setFarPlane(farPlane);
  dglSetViewport(viewport);
}

// ---- updates -----------------------------------------------------------------------------------

U32 WeatherLightning::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // writeFlag also returns the flag, so the placement follows only when the reader will see a 1;
  // unpackUpdate otherwise keeps the position and scale it has.
  if (stream->writeFlag(mask & (InitialUpdateMask | ExtendedInfoMask)))
    LightningShared::writePlacement(stream, this);
  return retMask;
}

void WeatherLightning::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  Point3F pos, scale;
  LightningShared::readPlacement(stream, &pos, &scale);
  setPosition(pos);
  // The boxes follow the new scale, so a copy is culled by its real size.
  mObjScale = scale;
  resetWorldBox();
}

// ---- the event ---------------------------------------------------------------------------------

void WeatherLightningStrikeEvent::write(NetConnection*, BitStream*) {}

void WeatherLightningStrikeEvent::pack(NetConnection* connection, BitStream* stream) {
  LightningShared::packStrikePoint(connection, stream, lightning, startX, startY);
}

void WeatherLightningStrikeEvent::unpack(NetConnection* connection, BitStream* stream) {
  NetObject* storm = nullptr;
  LightningShared::unpackStrikePoint(connection, stream, &storm, &startX, &startY);
  // The cast gives null when no ghost was found or the object is of another class, and process
  // then drops the strike.
  lightning = dynamic_cast<WeatherLightning*>(storm);
}

void WeatherLightningStrikeEvent::process(NetConnection*) {
  // The storm may be deleted between unpack and process; the SimObjectPtr is then null.
  if (lightning)
    lightning->processEvent(this);
}
