// The lightning storm, its datablock and its strike event (lightning.h).
//
// Datablock packet after SimDataBlock's: for each of the 8 thunder slots a flag and, when set,
// the sound's id - 3 in 10 bits; the 8 texture names (bit-stream strings of at most 255
// characters); a flag and the strike sound's id - 3 in 10 bits. Received ids are resolved in
// onAdd.
//
// Update after GameBase's: a flag (mask bit 0x2, the first update, or 0x8, an inspector apply),
// then position and scale (3 raw F32 each), strikeWidth, chanceToHitTarget, strikeRadius,
// boltStartRadius, color (4 raw F32), fadeColor red, green, blue, useFog as a byte and
// strikesPerMinute (32 bits).
//
// Event: a flag for the lightning's ghost on the connection (nothing more when 0), its index in
// 13 bits, startX and startY as 10-bit unit floats, a flag for a ghosted target and its index in
// 13 bits.
#include "fx/lightning.h"

#include <cmath>
#include <functional>

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "platform/consoleLink.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// A strike starts on the server, where processTick runs a clock and strikeRandomPoint picks a
// place and perhaps a target, damages the target through script and posts one LightningStrikeEvent
// to each client. There the event hands itself to the ghosted storm, whose processEvent builds the
// bolts and schedules the thunder; advanceTime ages both and renderObject draws what is still
// alive. Bolts and sounds exist on the client only, so the event and the storm's own update must
// between them carry all that the drawing needs.
IMPLEMENT_CO_DATABLOCK_V1(LightningData);
IMPLEMENT_CO_NETOBJECT_V1(Lightning);
IMPLEMENT_CO_CLIENTEVENT_V1(LightningStrikeEvent);

namespace {


// Either bit sends the whole block of settings; there is no finer mask for a single field.
constexpr U32 kUpdateMask = GameBase::InitialUpdateMask | GameBase::ExtendedInfoMask;

// The fog-coordinate source of the device's fog (GL_FOG_COORDINATE_SOURCE_EXT and its value).
constexpr GLenum kFogCoordinateSource = GLenum(0x8450);
constexpr GLint kFogCoordinate = 0x8451;

// The thunder slot's generator; everything else draws from gRandGen. An explicit seed: a
// default-constructed generator at static initialisation would shift gRandGen's own seed.
MRandomLCG qvLightningRand(1376312589);

// Whether the object is a player (a class named "Player" or derived from one).
bool isPlayer(const SimObject* object) {
  // Walks from the object's own class up through its parents, so a class derived from the player
  // class matches too.
  for (const AbstractClassRep* rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (!dStrcmp(rep->getClassName(), "Player"))
      return true;
  return false;
}

}  // namespace

namespace LightningShared {

// Does nothing when the slot already holds a profile or no id was received (-1), so it can run on
// both sides. The message is a format string and must take exactly one integer, the id that was
// not found.
void resolveSound(AudioProfile** slot, S32 id, const char* message) {
  if (*slot || id == -1)
    return;
  if (!Sim::findObject(U32(id), *slot)) {
    *slot = nullptr;
    Con::errorf(ConsoleLogEntry::General, message, id);
  }
}

// Sends the id relative to the first datablock id: with a first id of 3, profile 10 goes out as 7.
// A null profile costs one clear flag and no id.
void writeSoundRef(BitStream* stream, const AudioProfile* profile) {
  if (stream->writeFlag(profile != nullptr))
    stream->writeInt(S32(profile->getId() - FirstDataBlockId), kDataBlockIdBits);
}

// Mirror of writeSoundRef. A clear flag gives -1, which resolveSound takes as nothing to look up.
S32 readSoundRef(BitStream* stream) {
  return stream->readFlag() ? stream->readInt(kDataBlockIdBits) + S32(FirstDataBlockId) : -1;
}

// Insertion sort by descending address, which moves the null slots to the end, then a count of the
// set ones in front. With slots {null, A, null, B} the result is A and B in some order, two nulls
// and a count of 2. playThunder depends on this packing, as it indexes below the count without
// testing for null.
U32 sortSounds(AudioProfile** slots, U32 count) {
  for (U32 i = 1; i < count; i++)
    for (U32 j = i; j > 0 && std::less<AudioProfile*>()(slots[j - 1], slots[j]); j--) {
      AudioProfile* t = slots[j];
      slots[j] = slots[j - 1];
      slots[j - 1] = t;
    }
  U32 set = 0;
  while (set < count && slots[set])
    set++;
  return set;
}

// Adds 8 to the clock per call and reports at most one strike, however far the clock has run. The
// comparison is strict: at 12 strikes a minute the interval is 5000, so a clock from 0 reaches
// 5000 without a strike and fires at 5008. The remainder of 8 is carried over, which keeps the
// average rate exact.
bool tickStrikeClock(U32* clock, S32 strikesPerMinute) {
  *clock += 8;
  const U32 interval = lightningStrikeInterval(strikesPerMinute);
  if (*clock <= interval)
    return false;
  *clock -= interval;
  return true;
}

// The state and key are remembered before the visibility test, so a storm reached several times in
// one traversal is handled once and queues at most one image.
void prepStormImage(SceneObject* storm, SceneState* state, U32 stateKey) {
  if (storm->isLastState(state, stateKey))
    return;
  storm->setLastState(state, stateKey);
  if (!state->isObjectRendered(storm))
    return;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = storm;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::EndSort;
  state->insertRenderImage(image);
}

// Keep the order and types in step with readPlacement; the stream carries no field names to catch
// a mismatch.
void writePlacement(BitStream* stream, const SceneObject* storm) {
  const Point3F pos = storm->getPosition();
  const Point3F& scale = storm->getScale();
  stream->write(pos.x);
  stream->write(pos.y);
  stream->write(pos.z);
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
}

void readPlacement(BitStream* stream, Point3F* position, Point3F* scale) {
  stream->read(&position->x);
  stream->read(&position->y);
  stream->read(&position->z);
  stream->read(&scale->x);
  stream->read(&scale->y);
  stream->read(&scale->z);
}

// Returns whether anything follows the flag. A storm without a ghost on this connection writes
// just the clear flag, and the caller must then write nothing more either.
bool packStrikePoint(NetConnection* connection, BitStream* stream, NetObject* storm, F32 x, F32 y) {
  const S32 index = storm ? connection->getGhostIndex(storm) : -1;
  if (!stream->writeFlag(index != -1))
    return false;
  stream->writeInt(index, kGhostIndexBits);
  // Ten bits divide the box into roughly a thousand steps, about half a unit across the default
  // width of 512. The client's point can therefore differ slightly from the one the server drew.
  stream->writeFloat(x, kFractionBits);
  stream->writeFloat(y, kFractionBits);
  return true;
}

// True means that the fields were on the stream, not that the ghost was resolved: *storm can still
// be null. On false, *x and *y are left untouched.
bool unpackStrikePoint(NetConnection* connection, BitStream* stream, NetObject** storm, F32* x,
                       F32* y) {
  *storm = nullptr;
  if (!stream->readFlag())
    return false;
  *storm = connection->resolveGhost(stream->readInt(kGhostIndexBits));
  *x = stream->readFloat(kFractionBits);
  *y = stream->readFloat(kFractionBits);
  return true;
}

}  // namespace LightningShared

U32 lightningStrikeInterval(S32 strikesPerMinute) {
  constexpr F64 kNever = 2147483647.0;
  // The count is taken unsigned, so a negative setting becomes a huge one: -1 turns into
  // 4294967295 and the interval truncates to 0.
  const U32 count = U32(strikesPerMinute);
  if (count == 0)
    return U32(kNever);
  // Milliseconds between strikes: 7 a minute gives 8571.43, which is cut to 8571 on return.
  const F64 ms = 1000.0 * (60.0 / F64(count));
  // Saturating and NaN-safe: only a value in range is converted.
  if (!(ms >= 0.0))
    return 0;
  if (ms >= kNever)
    return U32(kNever);
  return U32(ms);
}

// ---- datablock ---------------------------------------------------------------------------------

LightningData::LightningData() {
  for (U32 i = 0; i < MaxThunders; i++) {
    thunderSounds[i] = nullptr;
    // -1 marks a slot for which no id has been received, so onAdd leaves its sound as the fields
    // set it.
    thunderSoundDbIds[i] = -1;
  }
  for (U32 i = 0; i < MaxTextures; i++)
    strikeTextures[i] = nullptr;
}

void LightningData::initPersistFields() {
  Parent::initPersistFields();
  addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, LightningData));
  addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, LightningData),
           MaxThunders, nullptr);
  addField("strikeTextures", TypeString, Offset(strikeTextures, LightningData), MaxTextures,
           nullptr);
}

bool LightningData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Turns the ids stored by unpackData into profiles. An id that cannot be found is logged and
  // leaves its slot null, but the datablock is still added.
  for (U32 i = 0; i < MaxThunders; i++)
    LightningShared::resolveSound(&thunderSounds[i], thunderSoundDbIds[i],
                 "LightningData::onAdd: Invalid packet, bad datablockId(sound: %d");
  LightningShared::resolveSound(&strikeSound, strikeSoundDbId,
               "LightningData::onAdd: Invalid packet, bad datablockId(sound: %d");
  return true;
}

bool LightningData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Runs on both sides and sets the count that scheduleThunder and playThunder use. It reorders
  // thunderSounds but not thunderSoundDbIds, so after this the two arrays no longer match index by
  // index.
  thunderCount = LightningShared::sortSounds(thunderSounds, MaxThunders);
  if (!server)
    for (U32 i = 0; i < MaxTextures; i++) {
      // An empty name loads nothing: its handle stays empty and binds no texture.
      if (!strikeTextures[i] || !strikeTextures[i][0])
        continue;
      strikeTextureObjects[i] = TextureHandle(
          TextureManager::loadTexture(strikeTextures[i], 4, false, false, 0));
      strikeTextureObjects[i].setClamp(false);
    }
  return true;
}

// unpackData must read in exactly this order: the thunder sounds, the textures, then the strike
// sound.
void LightningData::packData(BitStream* stream) {
  Parent::packData(stream);
  for (U32 i = 0; i < MaxThunders; i++)
    LightningShared::writeSoundRef(stream, thunderSounds[i]);
  for (U32 i = 0; i < MaxTextures; i++)
    stream->writeString(strikeTextures[i], 255);
  LightningShared::writeSoundRef(stream, strikeSound);
}

// Only ids are stored for the sounds here; the profile pointers stay as they are until onAdd
// resolves them.
void LightningData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  for (U32 i = 0; i < MaxThunders; i++)
    thunderSoundDbIds[i] = LightningShared::readSoundRef(stream);
  for (U32 i = 0; i < MaxTextures; i++)
    strikeTextures[i] = stream->readSTString();
  strikeSoundDbId = LightningShared::readSoundRef(stream);
}

// ---- the storm ---------------------------------------------------------------------------------

Lightning::Lightning() {
  // Being always in scope, the storm is ghosted to clients wherever they are. Strike events need
  // that, as they name the storm by its ghost index.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= LightningShared::kStaticObjectType | LightningShared::kEnvironmentObjectType;
  // Together with the unit box set in onAdd, the scale is the storm's size in world units: 512 by
  // 512 and 300 high, centred on its position.
  setScale(Point3F(512.0f, 512.0f, 300.0f));
}

Lightning::~Lightning() {
  // The storm owns both lists. Each head is moved on before its node is deleted, so no freed node
  // is read.
  while (Strike* s = mActiveStrikes) {
    mActiveStrikes = s->next;
    delete s;
  }
  while (PendingThunder* t = mPendingThunders) {
    mPendingThunders = t->next;
    delete t;
  }
}

void Lightning::initPersistFields() {
  Parent::initPersistFields();
  typedef Lightning L;
  addGroup("Strikes");
  addField("strikesPerMinute", TypeS32, Offset(strikesPerMinute, L));
  addField("strikeWidth", TypeF32, Offset(strikeWidth, L));
  addField("strikeRadius", TypeF32, Offset(strikeRadius, L));
  endGroup("Strikes");
  addGroup("Colors");
  addField("color", TypeColorF, Offset(color, L));
  addField("fadeColor", TypeColorF, Offset(fadeColor, L));
  endGroup("Colors");
  addGroup("Bolts");
  addField("chanceToHitTarget", TypeF32, Offset(chanceToHitTarget, L));
  addField("boltStartRadius", TypeF32, Offset(boltStartRadius, L));
  addField("useFog", TypeBool, Offset(useFog, L));
  endGroup("Bolts");
}

bool Lightning::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A unit box centred on the origin lets the scale serve directly as the box size. The strike
  // code relies on this when it maps fractions 0..1 to -0.5..0.5 of the scale.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  addToScene();
  return true;
}

void Lightning::onRemove() {
  removeFromScene();
  Parent::onRemove();
}

bool Lightning::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

void Lightning::processTick(const Move* move) {
  Parent::processTick(move);
  // The clock only runs on the server object; client copies strike solely when an event arrives.
  if (isServerObject() && LightningShared::tickStrikeClock(&mStrikeClock, strikesPerMinute))
    strikeRandomPoint();
}

void Lightning::interpolateTick(F32 delta) { Parent::interpolateTick(delta); }

// The centre is scaled in object space before the transform is applied, as the transform carries
// only rotation and position. An unrotated object at height 10, with a box from 0 to 2 in z and a
// scale of 3, has its centre at 1, then 3, then 13.
Point3F Lightning::worldBoxCentre(const SceneObject* object) {
  Point3F centre;
  object->getObjBox().getCenter(&centre);
  centre.convolve(object->getScale());
  object->getTransform().mulP(centre);
  return centre;
}

// Draws a point of the box, looks for the highest exposed object near it and, by chance, makes
// that the target. The strike is posted in either case, so a failed search or chance still shows a
// bolt at the drawn point.
void Lightning::strikeRandomPoint() {
  if (!isServerObject())
    return;
  const F32 fx = gRandGen.randF(0.0f, 1.0f);
  const F32 fy = gRandGen.randF(0.0f, 1.0f);
  const Point3F pos = getPosition();
  const Point3F& scale = getScale();
  // A fraction of 0.5 is the storm's centre; 0.75 on a width of 512 lies 128 units beyond it.
  const Point3F p(pos.x + (fx - 0.5f) * scale.x, pos.y + (fy - 0.5f) * scale.y, pos.z);
  // The search box spans strikeRadius to each side but the storm's full height, so candidates are
  // found at whatever height they stand within it.
  const Point3F reach(strikeRadius, strikeRadius, scale.z * 0.5f);

  SimpleQueryList found;
  if (Container* container = getContainer())
    container->findObjects(Box3F(p - reach, p + reach, true), LightningShared::kTargetMask,
                           SimpleQueryList::insertionCallback, &found);
  SceneObject* best = nullptr;
  Point3F bestCentre(0, 0, 0);
  const F32 top = pos.z + scale.z * 0.5f;
  const F32 bottom = pos.z - scale.z * 0.5f;
  for (SceneObject* object : found.mList) {
    const Point3F centre = worldBoxCentre(object);
    RayInfo hit;
    // Casts straight down through the candidate's centre, from the top of the storm to its bottom,
    // against all types. The candidate must be the first thing hit, so an object under a roof or
    // below another one is passed over.
    if (!gServerContainer.castRay(Point3F(centre.x, centre.y, top),
                                  Point3F(centre.x, centre.y, bottom), 0xFFFFFFFFu, &hit) ||
        hit.object != object)
      continue;
    // The highest centre wins; at equal heights the one found first is kept.
    if (!best || centre.z > bestCentre.z) {
      best = object;
      bestCentre = centre;
    }
  }

  SceneObject* target = nullptr;
  // The chance is drawn only when there is a candidate, so the number of values taken from
  // gRandGen varies from strike to strike.
  if (best && gRandGen.randF(0.0f, 1.0f) <= chanceToHitTarget) {
    GameBase* game = dynamic_cast<GameBase*>(best);
    // A player that no client controls is spared: it takes no damage and the bolt goes to the
    // drawn point instead.
    const bool idlePlayer = isPlayer(best) && (!game || !game->getControllingClient());
    if (!idlePlayer) {
      target = best;
      applyDamage(bestCentre, Point3F(0.0f, 0.0f, 1.0f), target);
    }
  }
  // The fractions are sent even with a target, because a client that cannot resolve the target's
  // ghost falls back to them.
  postStrike(fx, fy, target);
}

void Lightning::warningFlashes() {
  if (!isServerObject())
    return;
  // The flash goes to a random point of the box, as strikeRandomPoint draws it.
  const F32 fx = gRandGen.randF(0.0f, 1.0f);
  const F32 fy = gRandGen.randF(0.0f, 1.0f);
  // With no target this is a purely visual strike: no object is searched for and applyDamage is
  // not called.
  postStrike(fx, fy, nullptr);
}

// Each client gets an event of its own, since pack translates the storm and target into ghost
// indices that are valid for one connection only.
void Lightning::postStrike(F32 fx, F32 fy, SceneObject* target) {
  LightningShared::forEachClient([&](NetConnection* connection) {
    LightningStrikeEvent* event = new LightningStrikeEvent;
    event->lightning = this;
    event->startX = fx;
    event->startY = fy;
    event->target = target;
    connection->postNetEvent(event);
  });
}

// Calls the script method applyDamage on the datablock, not on the storm; the storm's id is the
// first argument. Without a datablock a strike does no damage but is still shown.
void Lightning::applyDamage(const Point3F& position, const Point3F& normal, SceneObject* target) {
  if (!isServerObject() || !target || !mDataBlock)
    return;
  char selfId[16], targetId[16], pos[64], norm[64];
  dSprintf(selfId, sizeof(selfId), "%u", getId());
  dSprintf(targetId, sizeof(targetId), "%u", target->getId());
  // %g keeps six significant digits, so a coordinate of 1234.5678 reaches the script as 1234.57.
  dSprintf(pos, sizeof(pos), "%g %g %g", position.x, position.y, position.z);
  dSprintf(norm, sizeof(norm), "%g %g %g", normal.x, normal.y, normal.z);
  // The 5 counts the method name and the four strings after it; it has to change along with the
  // argument list.
  Con::executef(mDataBlock, 5, "applyDamage", selfId, targetId, pos, norm);
}

// ---- client strikes ----------------------------------------------------------------------------

F32 Lightning::thunderDelay(const Point3F& camera, F32 hitX, F32 hitY) {
  // Only the horizontal distance counts, so the camera's height has no effect. A strike 660 units
  // away is heard after 2 seconds.
  const F32 dx = camera.x - hitX;
  const F32 dy = camera.y - hitY;
  return mSqrt(dx * dx + dy * dy) / 330.0f;
}

// Client side of a strike: finds the end point, builds the bolts, then starts the sounds. The new
// strike belongs to mActiveStrikes until advanceTime removes it.
void Lightning::processEvent(LightningStrikeEvent* event) {
  Strike* strike = new Strike;
  const Point3F pos = getPosition();
  const Point3F& scale = getScale();
  const F32 top = pos.z + scale.z * 0.5f;
  Point3F hit;
  if (SceneObject* target = event->target) {
    // Uses the target's present position on this client, so the bolt meets the object where it is
    // drawn even if it has moved since the server chose it.
    hit = worldBoxCentre(target);
  } else {
    // Must stay the same mapping as in strikeRandomPoint, or the bolt would land away from the
    // point the server searched around.
    hit.x = pos.x + (event->startX - 0.5f) * scale.x;
    hit.y = pos.y + (event->startY - 0.5f) * scale.y;
    RayInfo info;
    // Looks for the ground between the storm's top and bottom. When the ray meets nothing, the
    // height comes from LightningBolt::findHeight instead.
    if (gClientContainer.castRay(Point3F(hit.x, hit.y, top),
                                 Point3F(hit.x, hit.y, pos.z - scale.z * 0.5f),
                                 LightningShared::kGroundMask, &info))
      hit.z = info.point.z;
    else
      hit.z = LightningBolt::findHeight(Point3F(hit.x, hit.y, 0.0f), gClientSceneGraph);
  }
  strike->hitX = hit.x;
  strike->hitY = hit.y;
  strike->next = mActiveStrikes;
  mActiveStrikes = strike;

  for (LightningBolt& bolt : strike->bolts) {
    // Start points are scattered over a square reaching boltStartRadius to each side of the hit,
    // at the top of the storm, while all bolts of the strike share one end point.
    const F32 ox = gRandGen.randF(-boltStartRadius, boltStartRadius);
    const F32 oy = gRandGen.randF(-boltStartRadius, boltStartRadius);
    bolt.startPoint = Point3F(strike->hitX + ox, strike->hitY + oy, top);
    bolt.endPoint = hit;
    bolt.width = strikeWidth;
    bolt.coarseCount = 10;
    bolt.coarseAngle = 30.0f;
    bolt.minorCount = 4;
    bolt.minorAngle = 15.0f;
    bolt.generate();
    bolt.startSplits();
    bolt.lifetime = 1.0f;
    bolt.fadeStart = 0.2f;
    // Each bolt draws its own delay of up to a quarter of a second, so the bolts of one strike do
    // not all appear at once.
    bolt.showDelay = gRandGen.randF(0.0f, 0.25f);
  }
  scheduleThunder(strike);
  // The strike sound plays at once and at the point of impact; only the thunder waits for the
  // distance.
  if (mDataBlock && mDataBlock->strikeSound) {
    MatrixF at(true);
    at.setPosition(hit);
    alxPlay(mDataBlock->strikeSound, &at);
  }
}

// Without a datablock, a thunder sound, a server connection or a control camera the strike stays
// without thunder; nothing is retried later.
void Lightning::scheduleThunder(const Strike* strike) {
  if (!mDataBlock || mDataBlock->thunderCount == 0)
    return;
  GameConnection* connection =
      dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
  MatrixF camera;
  if (!connection || !connection->getControlCameraTransform(0.0f, &camera))
    return;
  const F32 delay = thunderDelay(camera.getPosition(), strike->hitX, strike->hitY);
  // Up to 0.03 seconds, a distance of 9.9 units, the thunder plays immediately instead of being
  // queued.
  if (delay <= 0.03f) {
    playThunder();
    return;
  }
  PendingThunder* thunder = new PendingThunder;
  thunder->delay = delay;
  thunder->next = mPendingThunders;
  mPendingThunders = thunder;
}

void Lightning::playThunder() {
  if (!mDataBlock || mDataBlock->thunderCount == 0)
    return;
  // The test for a zero count above also guards this modulo. Slots below thunderCount are set
  // because preload packed them to the front.
  const U32 slot = qvLightningRand.randI() % mDataBlock->thunderCount;
  alxPlay(mDataBlock->thunderSounds[slot], nullptr);
}

void Lightning::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  // link points at the pointer that leads to the current node, so the head and later nodes are
  // unlinked alike. It moves on only when the node stays; after a removal *link already names the
  // next one.
  for (Strike** link = &mActiveStrikes; *link;) {
    Strike* strike = *link;
    for (LightningBolt& bolt : strike->bolts)
      bolt.update(dt);
    strike->age += dt;
    if (strike->age > strike->lifeSpan) {
      *link = strike->next;
      delete strike;
    } else {
      link = &strike->next;
    }
  }
  for (PendingThunder** link = &mPendingThunders; *link;) {
    PendingThunder* thunder = *link;
    // The delay was fixed when the strike arrived, so moving the camera afterwards does not change
    // when its thunder is heard.
    thunder->delay -= dt;
    if (thunder->delay <= 0.0f) {
      *link = thunder->next;
      delete thunder;
      playThunder();
    } else {
      link = &thunder->next;
    }
  }
}

// ---- drawing -----------------------------------------------------------------------------------

bool Lightning::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  LightningShared::prepStormImage(this, state, stateKey);
  return false;
}

void Lightning::renderObject(SceneState* state, SceneRenderImage*) {
  // Nothing to draw leaves the device state as it was (culling included).
  if (!mActiveStrikes)
    return;
  // setupObjectProjection changes the projection, so the matrix is pushed and the viewport saved
  // first; both are restored at the end.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);

  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_BLEND);
  // Additive blending: a bolt's colour times its alpha is added to the picture. It can only
  // brighten, bolts may be drawn in any order, and at alpha 0 a bolt vanishes.
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // With depth writes off, overlapping bolts do not hide one another or what is drawn after them.
  wiiglDepthMask(0);

  // Needs both the capabilities and the two user switches; otherwise the bolts are drawn without
  // fog.
  const bool fog = useFog && dglDoesSupportARBMultitexture() && dglDoesSupportFogCoord() &&
                   !gOpenGLDisableARBMT && !gOpenGLDisableFC;
  if (fog) {
    wiiglEnable(GL_FOG);
    wiiglFogi(kFogCoordinateSource, kFogCoordinate);
    const ColorF& c = state->getFogColor();
    // GL fog blends only the red, green and blue parts, so the 0.5 has no effect on a bolt's
    // alpha.
    const GLfloat fogColor[4] = {c.red, c.green, c.blue, 0.5f};
    wiiglFogfv(GL_FOG_COLOR, fogColor);
    wiiglFogi(GL_FOG_MODE, GL_LINEAR);
    // With linear fog from 0 to 1 the fog coordinate is itself the share of fog: at 0.25 a bolt
    // keeps 75% of its colour.
    wiiglFogf(GL_FOG_START, 0.0f);
    wiiglFogf(GL_FOG_END, 1.0f);
  }

  const Point3F& camera = state->getCameraPosition();
  // All bolts use the first strike texture. Without a datablock the name is 0, which binds no
  // texture.
  const U32 texture = mDataBlock ? mDataBlock->strikeTextureObjects[0].getGLName() : 0;
  for (Strike* strike = mActiveStrikes; strike; strike = strike->next) {
    wiiglBindTexture(GL_TEXTURE_2D, texture);
    for (LightningBolt& bolt : strike->bolts) {
      if (bolt.fading) {
        // A fading bolt takes its colour from fadeColor at once, and only its alpha runs down: a
        // fadeAmount of 0.3 gives 0.7. The clamp keeps amounts above 1 from going negative.
        F32 alpha = 1.0f - bolt.fadeAmount;
        if (alpha < 0.0f)
          alpha = 0.0f;
        wiiglColor4f(fadeColor.red, fadeColor.green, fadeColor.blue, alpha);
      } else {
        // Passes the address of the first component, which relies on ColorF holding red, green,
        // blue and alpha one after the other.
        wiiglColor4fv(&color.red);
      }
      bolt.render(camera);
    }
  }

  wiiglDepthMask(1);
  // Switched off whether or not this draw enabled it, so fog does not leak into later drawing.
  wiiglDisable(GL_FOG);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The pop has to act on the projection stack; the model view is selected afterwards, as the mode
  // to leave behind.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// ---- updates -----------------------------------------------------------------------------------

U32 Lightning::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & kUpdateMask)) {
    // unpackUpdate reads these values in the same order and widths; a field added here must be
    // added there at the same place.
    LightningShared::writePlacement(stream, this);
    stream->write(strikeWidth);
    stream->write(chanceToHitTarget);
    stream->write(strikeRadius);
    stream->write(boltStartRadius);
    stream->write(color.red);
    stream->write(color.green);
    stream->write(color.blue);
    stream->write(color.alpha);
    // The alpha of fadeColor is not sent, as renderObject replaces it with the fade.
    stream->write(fadeColor.red);
    stream->write(fadeColor.green);
    stream->write(fadeColor.blue);
    stream->write(U8(useFog ? 1 : 0));
    stream->write(strikesPerMinute);
  }
  return retMask;
}

void Lightning::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  Point3F pos, scale;
  LightningShared::readPlacement(stream, &pos, &scale);
  stream->read(&strikeWidth);
  stream->read(&chanceToHitTarget);
  stream->read(&strikeRadius);
  stream->read(&boltStartRadius);
  stream->read(&color.red);
  stream->read(&color.green);
  stream->read(&color.blue);
  stream->read(&color.alpha);
  stream->read(&fadeColor.red);
  stream->read(&fadeColor.green);
  stream->read(&fadeColor.blue);
  // The flag travels as a whole byte, so it is read into a U8 and then converted to bool.
  U8 fog = 0;
  stream->read(&fog);
  useFog = fog != 0;
  stream->read(&strikesPerMinute);
  setPosition(pos);
  // The boxes follow the new scale, so a copy is not culled by the constructor's size.
  mObjScale = scale;
  resetWorldBox();
}

// ---- the event ---------------------------------------------------------------------------------

void LightningStrikeEvent::write(NetConnection*, BitStream*) {}

// When the storm is not ghosted, packStrikePoint has written its clear flag and unpack expects
// nothing more. A target unknown to this client is sent as no target, so its bolt goes to the
// drawn point.
void LightningStrikeEvent::pack(NetConnection* connection, BitStream* stream) {
  if (!LightningShared::packStrikePoint(connection, stream, lightning, startX, startY))
    return;
  const S32 targetIndex = target ? connection->getGhostIndex(target) : -1;
  if (stream->writeFlag(targetIndex != -1))
    stream->writeInt(targetIndex, LightningShared::kGhostIndexBits);
}

void LightningStrikeEvent::unpack(NetConnection* connection, BitStream* stream) {
  target = nullptr;
  NetObject* storm = nullptr;
  const bool sent =
      LightningShared::unpackStrikePoint(connection, stream, &storm, &startX, &startY);
  // Null when the ghost is gone or of another class. The reading below depends on sent rather than
  // on this pointer, since the target bits are on the stream either way and must be consumed to
  // keep what follows aligned.
  lightning = dynamic_cast<Lightning*>(storm);
  if (!sent)
    return;
  if (stream->readFlag()) {
    const S32 index = stream->readInt(LightningShared::kGhostIndexBits);
    target = dynamic_cast<SceneObject*>(connection->resolveGhost(index));
    // Only logged: the strike still takes place, at the point given by startX and startY.
    if (!target)
      Con::errorf(ConsoleLogEntry::General,
                  "LightningStrikeEvent::unpack: could not resolve target ghost properly");
  }
}

void LightningStrikeEvent::process(NetConnection*) {
  // An event whose storm could not be resolved is dropped without effect.
  if (lightning)
    lightning->processEvent(this);
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(Lightning, warningFlashes, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  // On a client copy the script call does nothing.
  if (object->isServerObject())
    object->warningFlashes();
}

ConsoleMethod(Lightning, strikeRandomPoint, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  if (object->isServerObject())
    object->strikeRandomPoint();
}

// Only looks the object up: a strike at a chosen object is not made.
ConsoleMethod(Lightning, strikeObject, void, 3, 3, "") {
  (void)argc;
  if (!object->isServerObject())
    return;
  ShapeBase* shape = nullptr;
  Sim::findObject(U32(dAtoi(argv[2])), shape);
  (void)shape;
}
