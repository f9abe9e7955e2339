// Precipitation: its datablock, the drops of a client copy, storms and drawing (precipitation.h).
//
// Datablock packet after GameBaseData's (f32 and s32 are four bytes little-endian): a flag and,
// when set, the sound's id - 3 in 10 bits | dropTexture, splashTexture (strings of at most 255
// characters) | dropSize, splashSize f32 | splashMS s32 | useTrueBillboards flag.
//
// Update after GameBase's, three flagged blocks:
//   0x20 data: numDrops s32 | minSpeed, maxSpeed, boxWidth, boxHeight, minMass, maxMass,
//        maxTurbulence, turbulenceSpeed f32 | useTurbulence, rotateWithCamVel, doCollision flags
//   0x40 percentage f32
//   0x80 storm target f32 | storm duration in milliseconds s32; only when the mask holds no bit
//        outside 0x20..0x80, so never in a first, full update (a joining client sees the last
//        percentage sent).
#include "fx/precipitation.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "fx/lightning.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"
#include "terrain/sky.h"

// On a client, moves a list of drops once a tick and draws them as batched quads; on the server,
// stores settings and marks what has to be sent. Each tick advances the storm, brings the list to
// its target length, moves and wraps the drops, starts splashes and ages them. Interpolation then
// works out render positions from the tick's positions, and drawing reads those, so the three must
// run in that order. They share the drop list, the splash list threaded through the same nodes,
// and the wind stored by the tick. Deleting one drop therefore means unlinking it from both lists.
IMPLEMENT_CO_DATABLOCK_V1(PrecipitationData);
IMPLEMENT_CO_NETOBJECT_V1(Precipitation);

S32 TypePrecipitationDataPtr = -1;
static DataBlockPtrType<PrecipitationData> sTypePrecipitationDataPtr(
    &TypePrecipitationDataPtr, "TypePrecipitationDataPtr", "PrecipitationData");

namespace {

// packUpdate sends a storm only when the mask has nothing outside these bits: 0xC0 carries one,
// 0x81 does not.
constexpr U32 kStormBits = Precipitation::DataMask | Precipitation::PercentageMask |
                           Precipitation::StormMask;

// Drops and splashes reach the device in batches: each quad's corners and atlas coordinates are
// written into these module-level arrays (shared by all objects, so drawing allocates nothing)
// and up to kBatchQuads quads go in one GL_QUADS draw, which the GPU splits as it splits a
// four-vertex fan, (0, 1, 2) and (0, 2, 3): the same pixels, in the same order, as a draw a quad,
// without a draw's fixed cost (state, descriptor, the GPU's primitive) for every drop.
constexpr U32 kBatchQuads = 256;
F32 sQuadVerts[kBatchQuads * 4][3];
F32 sQuadCoords[kBatchQuads * 4][2];

// All batches write the same arrays, so one must be flushed before the next is filled. There is no
// destructor to draw the remainder: the caller flushes while its texture, blending and client
// arrays are still set.
class QuadBatch {
public:
  // Points the device's arrays at the batch (the vertex and texture arrays enabled); flush()
  // draws what is left.
  QuadBatch() {
    // Stride 0 means tightly packed. The pointers are set once because the arrays are static and
    // every batch refills them from slot 0.
    wiiglVertexPointer(3, GL_FLOAT, 0, sQuadVerts);
    wiiglTexCoordPointer(2, GL_FLOAT, 0, sQuadCoords);
  }
  // The quad round `p` (corners p + right + up, p - right + up, p - right - up, p + right - up)
  // with atlas corners `uv`.
  void add(const Point3F& p, const Point3F& right, const Point3F& up, const Point2F* uv) {
    // Quad k owns vertices 4k to 4k + 3. mCount is below kBatchQuads on entry, so the last vertex
    // written is at most 1023.
    F32(*v)[3] = sQuadVerts + 4 * mCount;
    F32(*t)[2] = sQuadCoords + 4 * mCount;
    const Point3F c[4] = {p + right + up, p - right + up, p - right - up, p + right - up};
    F32 nonFinite = 0.0f;  // stays 0 unless a coordinate is infinite or NaN
    for (U32 i = 0; i < 4; i++) {
      v[i][0] = c[i].x;
      v[i][1] = c[i].y;
      v[i][2] = c[i].z;
      t[i][0] = uv[i].x;
      t[i][1] = uv[i].y;
      // A finite number times 0 is 0, while infinity or NaN times 0 is NaN, which then stays in
      // the sum and compares unequal to 0. This relies on IEEE arithmetic; a fast-math build could
      // fold the test away.
      nonFinite += c[i].x * 0.0f + c[i].y * 0.0f + c[i].z * 0.0f;
    }
    if (nonFinite != 0.0f) {
      // The GPU refuses a whole primitive for one bad vertex: such a quad goes alone, as a fan,
      // so that it costs no other quad its place in the frame.
      flushBefore(mCount);
      // With 10 quads waiting, vertices 0 to 39 have just been drawn and the fan takes 40 to 43,
      // which keeps the drawing order. The count then restarts at 0.
      wiiglDrawArrays(GL_TRIANGLE_FAN, GLint(4 * mCount), 4);
      mCount = 0;
      return;
    }
    // Flushing as soon as the batch is full keeps the next add inside the arrays.
    if (++mCount == kBatchQuads)
      flush();
  }

  void flush() {
    flushBefore(mCount);
    mCount = 0;
  }

private:
  // Leaves mCount alone, because add still needs it to find the odd quad's vertices after this
  // draw; the callers reset it.
  void flushBefore(U32 quads) {
    if (quads > 0)
      wiiglDrawArrays(GL_QUADS, 0, GLsizei(4 * quads));
  }

  U32 mCount = 0;
};

// The atlas entry of cell (column, row) of an n x n grid: corners (u, v), v down the atlas.
void atlasCell(Point2F* out, U32 column, U32 row, F32 n) {
  // Column 3, row 1 of a 4 x 4 grid gives u from 0.75 to 1 and v from 0.25 to 0.5. The corner
  // order must match QuadBatch::add, where entry 0 belongs to p + right + up.
  out[0].set(F32(column) / n, F32(row) / n);
  out[1].set(F32(column + 1) / n, F32(row) / n);
  out[2].set(F32(column + 1) / n, F32(row + 1) / n);
  out[3].set(F32(column) / n, F32(row + 1) / n);
}

// Point3F::normalize's arithmetic, inline (a zero vector becomes (0, 0, 1)): a drop's axes
// normalise four vectors, and the library's form is a call through a pointer for each.
inline void unitVector(Point3F* p) {
  const F32 sq = p->x * p->x + p->y * p->y + p->z * p->z;
  // Avoids dividing by zero. A NaN length does not compare equal to 0, so it passes through and
  // ends in QuadBatch's separate draw.
  if (sq == 0.0f) {
    p->set(0.0f, 0.0f, 1.0f);
    return;
  }
  const F32 f = 1.0f / mSqrt(sq);
  p->x *= f;
  p->y *= f;
  p->z *= f;
}

// mCross's arithmetic, inline.
inline Point3F crossOf(const Point3F& a, const Point3F& b) {
  return Point3F(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A drop's stretched quad axes (Precipitation::dropAxes), with what is the same for every drop
// of a frame worked out once: `camVel` counts only when `useCamVel`, `size` is dropSize.
inline void stretchedAxes(const Raindrop& drop, const Point3F& camera, bool useCamVel,
                          const Point3F& camVel, const Point3F& wind, F32 size, Point3F* right,
                          Point3F* up) {
  Point3F toCamera = camera - drop.renderPosition;
  Point3F v = wind / drop.mass;
  if (useCamVel) {
    const F32 distance = mSqrt(toCamera.x * toCamera.x + toCamera.y * toCamera.y +
                               toCamera.z * toCamera.z);
    // The camera's motion tilts near drops more than far ones: at distance 10 the factor is 0.03,
    // and from 2 inwards it stays at 0.15, which also avoids a division by zero at the camera.
    v -= camVel * (0.3f / (distance > 2.0f ? distance : 2.0f));
  }
  // velocity is a downward speed, hence the subtraction from z. From here v is the drop's
  // direction of travel as the camera sees it.
  v.z -= drop.velocity;
  unitVector(&v);
  unitVector(&toCamera);
  *right = crossOf(-v, toCamera);
  // right is perpendicular to both the fall and the line of sight. When those two are parallel the
  // cross product is zero and unitVector supplies (0, 0, 1) instead of NaN.
  unitVector(right);
  // up is halfway between the axis that faces the camera squarely and the reversed fall. For a
  // fall of (0, 0, -1) and toCamera (0, -1, 0), right is (1, 0, 0), side is (0, 0, 1) and up is
  // (0, 0, 1).
  const Point3F side = crossOf(toCamera, *right);
  *up = side * 0.5f - v * 0.5f;
  unitVector(up);
  *right *= size;
  *up *= size;
}

F32 density() {
  // Read afresh at each call, so a changed preference alters the drop count on the next client
  // tick. Unset or empty counts as 1.
  const char* text = Con::getVariable("$pref::precipitationDensity");
  return text && text[0] ? F32(dAtof(text)) : 1.0f;
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

void PrecipitationData::initPersistFields() {
  Parent::initPersistFields();
  typedef PrecipitationData P;
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, P));
  addField("dropTexture", TypeFilename, Offset(dropTexture, P));
  addField("splashTexture", TypeFilename, Offset(splashTexture, P));
  addField("dropSize", TypeF32, Offset(dropSize, P));
  addField("splashSize", TypeF32, Offset(splashSize, P));
  addField("splashMS", TypeS32, Offset(splashMS, P));
  addField("useTrueBillboards", TypeBool, Offset(useTrueBillboards, P));
}

bool PrecipitationData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A pointer that is already set wins over the id. A failed lookup costs just the sound, since
  // startSound returns on a null profile.
  if (!soundProfile && soundProfileId != 0) {
    soundProfile = dynamic_cast<AudioProfile*>(Sim::findObject(U32(soundProfileId)));
    if (!soundProfile)
      Con::errorf(ConsoleLogEntry::General,
                  "Error, unable to load sound profile for precipitation datablock");
  }
  return true;
}

void PrecipitationData::packData(BitStream* stream) {
  Parent::packData(stream);
  // The order and widths here must mirror unpackData exactly. Without a resolved profile the
  // stored id is passed on.
  PACK_DB_ID(stream, soundProfile ? soundProfile->getId() : U32(soundProfileId));
  stream->writeString(dropTexture ? dropTexture : "", 255);
  stream->writeString(splashTexture ? splashTexture : "", 255);
  stream->write(dropSize);
  stream->write(splashSize);
  stream->write(splashMS);
  stream->writeFlag(useTrueBillboards);
}

void PrecipitationData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  U32 id = 0;
  // Only the id is kept here; onAdd turns it into a pointer.
  soundProfileId = UNPACK_DB_ID(stream, id) ? S32(id) : 0;
  dropTexture = stream->readSTString();
  splashTexture = stream->readSTString();
  stream->read(&dropSize);
  stream->read(&splashSize);
  stream->read(&splashMS);
  useTrueBillboards = stream->readFlag();
}

// ---- the object --------------------------------------------------------------------------------

Precipitation::Precipitation() {
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= ProjectileObjectType;
  // Entries are numbered row by row, which is how texCoordIndex selects them: index 6 is row 1,
  // column 2, so u runs from 0.5 to 0.75 and v from 0.25 to 0.5.
  for (U32 i = 0; i < 4; i++)
    for (U32 j = 0; j < 4; j++)
      atlasCell(mDropCoords[4 * i + j], j, i, 4.0f);
  for (U32 i = 0; i < 2; i++)
    for (U32 j = 0; j < 2; j++)
      atlasCell(mSplashCoords[2 * i + j], j, i, 2.0f);
}

// May follow onRemove, which has already emptied a client's list; deleteDrops does nothing on an
// empty one.
Precipitation::~Precipitation() { deleteDrops(); }

void Precipitation::initPersistFields() {
  Parent::initPersistFields();
  typedef Precipitation P;
  addGroup("Movement");
  addField("minSpeed", TypeF32, Offset(minSpeed, P));
  addField("maxSpeed", TypeF32, Offset(maxSpeed, P));
  addField("minMass", TypeF32, Offset(minMass, P));
  addField("maxMass", TypeF32, Offset(maxMass, P));
  endGroup("Movement");
  addGroup("Turbulence");
  addField("maxTurbulence", TypeF32, Offset(maxTurbulence, P));
  addField("turbulenceSpeed", TypeF32, Offset(turbulenceSpeed, P));
  addField("rotateWithCamVel", TypeBool, Offset(rotateWithCamVel, P));
  addField("useTurbulence", TypeBool, Offset(useTurbulence, P));
  endGroup("Turbulence");
  addField("numDrops", TypeS32, Offset(numDrops, P));
  addField("boxWidth", TypeF32, Offset(boxWidth, P));
  addField("boxHeight", TypeF32, Offset(boxHeight, P));
  addField("doCollision", TypeBool, Offset(doCollision, P));
}

// Checks each size on its own, so one bad value does not discard the other. The sizes serve as
// divisors in wrapAxis, and the old values passed in are stored without a check.
void Precipitation::checkBoxSizes(F32 oldWidth, F32 oldHeight) {
  const char* name = getName() ? getName() : "";
  if (!validBoxSize(boxWidth)) {
    Con::warnf("Precipitation(%s) boxWidth %g must be above 0: kept %g", name, boxWidth,
               oldWidth);
    boxWidth = oldWidth;
  }
  if (!validBoxSize(boxHeight)) {
    Con::warnf("Precipitation(%s) boxHeight %g must be above 0: kept %g", name, boxHeight,
               oldHeight);
    boxHeight = oldHeight;
  }
}

bool Precipitation::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Must come before fillDropList, which spreads new drops over the box. The fallbacks equal the
  // fields' defaults.
  checkBoxSizes(200.0f, 100.0f);
  if (isClientObject()) {
    startSound();
    fillDropList();
  }
  // A client copy's textures were loaded by onNewDataBlock, which the base's onAdd ran.
  mObjBox = Box3F(Point3F(-1e6f, -1e6f, -1e6f), Point3F(1e6f, 1e6f, 1e6f), true);
  // The world box is derived from mObjBox, so it is recomputed after that is set and before the
  // object enters the scene.
  resetWorldBox();
  addToScene();
  return true;
}

void Precipitation::onRemove() {
  removeFromScene();
  Parent::onRemove();
  if (mSoundHandle)
    alxStop(mSoundHandle);
  // A handle of 0 means no sound, which lets startSound play again if the object is added once
  // more.
  mSoundHandle = 0;
  if (isClientObject())
    deleteDrops();
}

void Precipitation::inspectPostApply() {
  Parent::inspectPostApply();
  if (isClientObject())
    fillDropList();
  setMaskBits(DataMask);
}

bool Precipitation::onNewDataBlock(GameBaseData* data) {
  // Assigned before the base runs, and null when the block is of another type; the drawing and
  // sound code checks for that null.
  mDataBlock = dynamic_cast<PrecipitationData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data))
    return false;
  if (isClientObject())
    loadTextures();
  scriptOnNewDataBlock();
  return true;
}

void Precipitation::loadTextures() {
  // Both handles are cleared first, so a block that names no texture does not keep the previous
  // block's image. An invalid splash handle also stops processTick from creating splashes.
  mDropHandle = TextureHandle();
  mSplashHandle = TextureHandle();
  if (!mDataBlock)
    return;
  if (mDataBlock->dropTexture && mDataBlock->dropTexture[0])
    mDropHandle = TextureHandle(mDataBlock->dropTexture, PrecipitationData::TextureKind, false);
  if (mDataBlock->splashTexture && mDataBlock->splashTexture[0])
    mSplashHandle =
        TextureHandle(mDataBlock->splashTexture, PrecipitationData::TextureKind, false);
}

void Precipitation::startSound() {
  // Makes repeated calls harmless: onAdd calls this once and prepRenderImage on every call. If
  // alxPlay gives 0, the next call tries again.
  if (mSoundHandle || !mDataBlock || !mDataBlock->soundProfile)
    return;
  mSoundHandle = alxPlay(mDataBlock->soundProfile, &getTransform());
}

// ---- script control ----------------------------------------------------------------------------

void Precipitation::setPercentage(F32 percentage) {
  // On a client the drop list follows at the next tick. While a storm is active there, that tick
  // overwrites this value with the storm's own.
  mPercentage = percentage;
  if (isServerObject())
    setMaskBits(PercentageMask);
}

void Precipitation::modifyStorm(F32 percentage, U32 ms) {
  // NaN counts as 0, like a target below the range.
  mStormTarget = percentage > 1.0f ? 1.0f : (percentage >= 0.0f ? percentage : 0.0f);
  mStormDuration = ms;
  if (isServerObject()) {
    // The server does not run the storm: its mPercentage stays as it was, and each client times
    // the change from when the update arrives.
    setMaskBits(StormMask);
    return;
  }
  mStormStart = Platform::getVirtualMilliseconds();
  // Starting from the current percentage lets a new storm interrupt a running one without a jump.
  mStormStartPct = mPercentage;
  mStormActive = true;
}

F32 Precipitation::stormPercentage(F32 start, F32 target, U32 startMs, U32 durationMs, U32 now,
                                   bool* done) {
  *done = true;
  // Avoids dividing by zero below.
  if (durationMs == 0)
    return target;
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
  // 0x100 is 512 ms.
  const F32 t = F32(now - startMs) / F32(durationMs);
  if (t >= 1.0f)
    return target;
  *done = false;
  // From 0.2 to 1.0 over 4000 ms, after 1000 ms t is 0.25 and the result is 0.15 + 0.25 = 0.4.
  return start * (1.0f - t) + target * t;
}

ConsoleMethod(Precipitation, setPercentage, void, 3, 3, "") {
  (void)argc;
  object->setPercentage(F32(dAtof(argv[2])));
}

ConsoleMethod(Precipitation, modifyStorm, void, 4, 4, "") {
  (void)argc;
  // The script gives seconds, so "2.5" becomes 2500. The range is tested before the cast because
  // converting an out-of-range double to U32 is undefined.
  const F64 ms = dAtof(argv[3]) * 1000.0;
  // Truncated to whole milliseconds; what no U32 holds (negative, NaN, huge) saturates.
  const U32 duration = ms >= 4294967295.0 ? 0xFFFFFFFFu : (ms >= 0.0 ? U32(ms) : 0u);
  object->modifyStorm(F32(dAtof(argv[2])), duration);
}

// ---- drops -------------------------------------------------------------------------------------

U32 Precipitation::dropTarget(F32 densityScale, S32 drops, F32 percentage) {
  // A density of 1.5 with 5000 drops at 0.5 gives 3750. Doubles keep large products exact enough
  // to compare with the limit before the cast.
  const F64 target = F64(densityScale) * (F64(drops) * F64(percentage));
  if (!(target >= 1.0))  // NaN and anything below one drop
    return 0;
  return target >= F64(kMaxDrops) ? kMaxDrops : U32(target);
}

void Precipitation::fillDropList() {
  const U32 target = dropTarget(density(), numDrops, mPercentage);
  if (target == mDropCount)  // most ticks: the list is kept whole, without a walk along it
    return;
  mDropCount = target;
  U32 kept = 0;
  // link is the address of the pointer that leads to the next drop, so cutting and appending work
  // the same at the head, in the middle and on an empty list. Going from 3000 drops to 2500 walks
  // 2500 and deletes 500; going up walks the whole list and appends. Kept drops hold on to their
  // speed and mass until they respawn.
  Raindrop** link = &mDropHead;
  while (*link && kept < target) {
    link = &(*link)->next;
    kept++;
  }
  // Everything past the target goes, each drop leaving the splash list first.
  Raindrop* rest = *link;
  *link = nullptr;
  while (rest) {
    Raindrop* next = rest->next;
    destroySplash(rest);
    delete rest;
    rest = next;
  }
  for (; kept < target; kept++) {
    Raindrop* drop = new Raindrop;
    // The new drop lies in a box centred on the origin; wrapDrop brings it into the camera's box
    // when the next tick moves it.
    spawnNewDrop(drop);
    *link = drop;
    link = &drop->next;
  }
}

void Precipitation::deleteDrops() {
  while (Raindrop* d = mDropHead) {
    mDropHead = d->next;
    delete d;
  }
  // The zero count makes fillDropList build the list again. Splash links need no unpicking because
  // every node is gone.
  mDropCount = 0;
  mSplashHead = nullptr;
}

// Sets everything random except z, which wrapDrop needs unchanged when it recycles a drop.
// Positions are relative to a box centred on the origin: with a width of 200, a random 0.25 gives
// -50.
void Precipitation::spawnDrop(Raindrop* drop) {
  drop->velocity = minSpeed + (maxSpeed - minSpeed) * Platform::getRandom();
  drop->position.x = boxWidth * Platform::getRandom() - boxWidth * 0.5f;
  drop->position.y = boxWidth * Platform::getRandom() - boxWidth * 0.5f;
  // 15.5 x r: index 15 takes only the last half step, so it is half as likely as the others.
  const U32 index = U32(15.5f * Platform::getRandom());
  drop->texCoordIndex = index > 15 ? 15 : index;
  drop->valid = true;
  drop->turbulencePhase = 2.0f * F32(M_PI) * Platform::getRandom();
  drop->mass = minMass + (maxMass - minMass) * Platform::getRandom();
}

void Precipitation::spawnNewDrop(Raindrop* drop) {
  spawnDrop(drop);
  // Spreads new drops over the full height, so that they do not arrive as one sheet.
  drop->position.z = boxHeight * Platform::getRandom() - boxHeight * 0.5f;
}

F32 Precipitation::wrapAxis(F32 value, F32 min, F32 size) {
  const F32 max = min + size;
  // A remainder, not a loop: a drop any distance away wraps in one step, to where repeated
  // adds or subtracts of whole sizes would bring it.
  if (value < min) {
    // With min 0 and size 100, -250 leaves a remainder of 50 and lands on 50, the same as adding
    // 100 three times. An exact multiple such as -200 lands on min.
    const F32 r = mFmod(min - value, size);
    return r > 0.0f ? min + (size - r) : min;
  }
  if (value > max) {
    // The mirror case: 250 is 150 past max, leaves 50 and lands on 50, while 300 lands on max.
    const F32 r = mFmod(value - max, size);
    return r > 0.0f ? max - (size - r) : max;
  }
  return value;
}

void Precipitation::wrapDrop(Raindrop* drop, const Point3F& boxMin) {
  Point3F& p = drop->position;
  bool changed = false;
  if (p.x < boxMin.x || p.x > boxMin.x + boxWidth) {
    p.x = wrapAxis(p.x, boxMin.x, boxWidth);
    changed = true;
  }
  if (p.y < boxMin.y || p.y > boxMin.y + boxWidth) {
    p.y = wrapAxis(p.y, boxMin.y, boxWidth);
    changed = true;
  }
  if (p.z < boxMin.z) {
    // A drop that fell out of the bottom gets a new speed, mass, image and column, but its z is
    // wrapped and not reset. In a box from 0 to 100, -1.5 becomes 98.5, so the overshoot carries
    // over.
    spawnDrop(drop);
    p.x += boxMin.x;
    p.y += boxMin.y;
    p.z = wrapAxis(p.z, boxMin.z, boxHeight);
    changed = true;
  } else if (p.z > boxMin.z + boxHeight) {
    // Leaving through the top happens when the box moves down; the drop keeps its speed and mass.
    p.z = wrapAxis(p.z, boxMin.z, boxHeight);
    changed = true;
  }
  // The ray is cast only after a jump; until the next one the drop keeps the hit point it has.
  if (changed)
    findDropCutoff(drop);
}

void Precipitation::findDropCutoff(Raindrop* drop) {
  // Stands when collision is off or the ray meets nothing, so such a drop simply falls to the
  // bottom of the box.
  drop->hitPos.set(0.0f, 0.0f, kNoHitZ);
  if (doCollision) {
    // The same vector as the step in processTick, so the ray follows the path the drop will take.
    Point3F dir = mWind / drop->mass - Point3F(0.0f, 0.0f, drop->velocity);
    dir.normalize();
    RayInfo info;
    // The ray starts 500 units back along the path so that it also meets what lies above the drop,
    // and ends 100 units ahead of it.
    if (Container* container = getContainer())
      if (container->castRay(drop->position - dir * 500.0f, drop->position + dir * 100.0f,
                             kDropRayMask, &info))
        drop->hitPos = info.point;
  }
  // A hit above the drop means it is under cover: with a roof at z 50, a drop at 30 is not drawn
  // and makes no splash.
  drop->valid = drop->position.z > drop->hitPos.z;
}

void Precipitation::createSplash(Raindrop* drop) {
  // A lone entry has both links null, so the head must be compared too. A drop that is already
  // splashing keeps its start time.
  if (drop == mSplashHead || drop->splashOlder || drop->splashNewer)
    return;
  drop->splashOlder = mSplashHead;
  if (mSplashHead)
    mSplashHead->splashNewer = drop;
  mSplashHead = drop;
  drop->splashStart = Platform::getVirtualMilliseconds();
  drop->splashFrame = 0;
}

// Does nothing for a drop that is not in the list, so fillDropList can call it without checking.
// The links are cleared because createSplash reads them as the sign of membership.
void Precipitation::destroySplash(Raindrop* drop) {
  if (drop == mSplashHead)
    mSplashHead = drop->splashOlder;
  if (drop->splashOlder)
    drop->splashOlder->splashNewer = drop->splashNewer;
  if (drop->splashNewer)
    drop->splashNewer->splashOlder = drop->splashOlder;
  drop->splashOlder = nullptr;
  drop->splashNewer = nullptr;
}

Point3F Precipitation::getWindVelocity() {
  Sky* sky = gClientSceneGraph ? dynamic_cast<Sky*>(gClientSceneGraph->getCurrentSky()) : nullptr;
  if (!sky)
    return Point3F(0, 0, 0);
  // The setting is read by field name as text, so a missing or false value means no wind.
  const char* moves = sky->getDataField(StringTable->insert("windEffectPrecipitation"), nullptr);
  if (!moves || !dAtob(moves))
    return Point3F(0, 0, 0);
  return -sky->getWindVelocity();
}

void Precipitation::processTick(const Move* move) {
  Parent::processTick(move);
  if (!isClientObject())
    return;
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* camera = connection ? connection->getCameraObject() : nullptr;
  // Without a camera there is no box to place, so nothing moves. A storm still ends on time,
  // because its progress comes from the clock and not from counted ticks.
  if (!camera)
    return;

  const U32 now = Platform::getVirtualMilliseconds();
  if (mStormActive) {
    bool done = false;
    mPercentage = stormPercentage(mStormStartPct, mStormTarget, mStormStart, mStormDuration, now,
                                  &done);
    if (done)
      mStormActive = false;
  }
  // Follows the storm step, so the list matches this tick's percentage.
  fillDropList();

  MatrixF eye;
  camera->getEyeTransform(&eye);
  const Point3F camPos = eye.getPosition();
  Point3F forward;
  eye.getColumn(1, &forward);
  forward.normalize();
  // Used below as the least distance ahead of the camera at which a drop is drawn: a field of view
  // of 90 gives 0.5.
  const F32 front = camera->getCameraFov() / 180.0f;
  // The box is pushed a quarter of its size along the view. Looking along x with a width of 200,
  // it reaches 150 ahead and 50 behind, so fewer drops are spent out of sight.
  const Point3F centre = camPos + Point3F(forward.x * boxWidth, forward.y * boxWidth,
                                          forward.z * boxHeight) * 0.25f;
  const Point3F boxMin = centre - Point3F(boxWidth, boxWidth, boxHeight) * 0.5f;
  // Must be set before the loop, as findDropCutoff reads it for each wrapped drop.
  mWind = getWindVelocity();
  const bool splashes = mSplashHandle.isValid();

  for (Raindrop* drop = mDropHead; drop; drop = drop->next) {
    if (useTurbulence)
      drop->turbulencePhase += turbulenceSpeed;
    const Point3F step = mWind / drop->mass - Point3F(0.0f, 0.0f, drop->velocity);
    drop->position += step;
    wrapDrop(drop, boxMin);
    // hitPos may have just been renewed by wrapDrop, so the test follows it. The step is undone on
    // a hit, and the drop then falls unseen until a wrap makes it valid again.
    if (drop->valid && drop->position.z < drop->hitPos.z) {
      drop->valid = false;
      drop->position -= step;
      if (splashes)
        createSplash(drop);
    }
    drop->toRender = drop->valid && mDot(drop->position - camPos, forward) > front;
  }

  const S32 splashMS = mDataBlock ? mDataBlock->splashMS : 0;
  for (Raindrop* drop = mSplashHead; drop;) {
    // Read before destroySplash clears the link.
    Raindrop* older = drop->splashOlder;
    // A duration of zero or less, or no datablock, ends each splash at once.
    const F32 t = splashMS > 0 ? F32(now - drop->splashStart) / F32(splashMS) : 1.0f;
    if (t >= 1.0f) {
      destroySplash(drop);
    } else {
      // With 250 ms, an age of 130 gives t = 0.52 and frame 2. The clamp keeps the frame inside
      // the four-entry atlas.
      const U32 frame = U32(4.0f * t);
      drop->splashFrame = frame > 3 ? 3 : frame;
    }
    drop = older;
  }
}

void Precipitation::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  // s is the share of a step drawn ahead of the tick's position: delta 1 gives the position
  // itself, delta 0 a full step further. At delta 0.25 a drop of speed 2 is drawn 1.5 lower.
  const F32 s = 1.0f - delta;
  for (Raindrop* drop = mDropHead; drop; drop = drop->next) {
    if (!drop->toRender)
      continue;
    Point3F w = mWind * s;
    if (useTurbulence) {
      const F32 a = drop->turbulencePhase + turbulenceSpeed * s;
      // The sway is a horizontal circle of radius maxTurbulence divided by mass. It goes into
      // renderPosition only, so it never builds up in the simulated position or affects hits.
      w += Point3F(mSin(a), mCos(a), 0.0f) * maxTurbulence;
    }
    drop->renderPosition = drop->position + w / drop->mass;
    drop->renderPosition.z -= s * drop->velocity;
  }
}

// ---- updates -----------------------------------------------------------------------------------

U32 Precipitation::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  Parent::packUpdate(connection, mask, stream);
  // writeFlag returns what it wrote, so the flag and its block cannot disagree. unpackUpdate must
  // read in this same order.
  if (stream->writeFlag(mask & DataMask)) {
    stream->write(numDrops);
    stream->write(minSpeed);
    stream->write(maxSpeed);
    stream->write(boxWidth);
    stream->write(boxHeight);
    stream->write(minMass);
    stream->write(maxMass);
    stream->write(maxTurbulence);
    stream->write(turbulenceSpeed);
    stream->writeFlag(useTurbulence);
    stream->writeFlag(rotateWithCamVel);
    stream->writeFlag(doCollision);
  }
  if (stream->writeFlag(mask & PercentageMask))
    stream->write(mPercentage);
  if (stream->writeFlag((mask & StormMask) && !(mask & ~kStormBits))) {
    stream->write(mStormTarget);
    // The cast keeps the bits and the reader casts back, so 0xFFFFFFFF travels as -1 and arrives
    // whole.
    stream->write(S32(mStormDuration));
  }
  // No bits are kept for a later update, so a storm withheld above is not sent afterwards.
  return 0;
}

void Precipitation::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // Taken before any field is read, so the end of the function can tell whether the update changed
  // the target.
  const U32 before = dropTarget(density(), numDrops, mPercentage);
  if (stream->readFlag()) {
    const F32 oldWidth = boxWidth;
    const F32 oldHeight = boxHeight;
    stream->read(&numDrops);
    stream->read(&minSpeed);
    stream->read(&maxSpeed);
    stream->read(&boxWidth);
    stream->read(&boxHeight);
    stream->read(&minMass);
    stream->read(&maxMass);
    stream->read(&maxTurbulence);
    stream->read(&turbulenceSpeed);
    useTurbulence = stream->readFlag();
    rotateWithCamVel = stream->readFlag();
    doCollision = stream->readFlag();
    // Runs after the whole block is read: a refused size must still be consumed, or every later
    // field would be misread.
    checkBoxSizes(oldWidth, oldHeight);
  }
  if (stream->readFlag())
    stream->read(&mPercentage);
  if (stream->readFlag()) {
    F32 target = 0.0f;
    S32 ms = 0;
    stream->read(&target);
    stream->read(&ms);
    // The percentage block has been read by now, so a storm in the same update starts from the new
    // value.
    modifyStorm(target, U32(ms));
  }
  if (isClientObject() && dropTarget(density(), numDrops, mPercentage) != before)
    fillDropList();
}

// ---- drawing -----------------------------------------------------------------------------------

bool Precipitation::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  LightningShared::prepStormImage(this, state, stateKey);
  // Tried on each call, so a sound that did not start in onAdd gets another chance.
  startSound();
  return false;
}

void Precipitation::renderObject(SceneState* state, SceneRenderImage*) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  // The viewport and both matrices are saved because setupObjectProjection may change them; they
  // are restored below in reverse order.
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();

  renderPrecip(state);
  renderSplashes(state);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

void Precipitation::dropAxes(const Raindrop* drop, const Point3F& camera, const Point3F& camVel,
                             const Point3F& wind, Point3F* right, Point3F* up) const {
  // The single-drop form of what renderPrecip does in its loop, with a size of 0.5 when there is
  // no datablock.
  stretchedAxes(*drop, camera, rotateWithCamVel && !camVel.isZero(), camVel, wind,
                mDataBlock ? mDataBlock->dropSize : 0.5f, right, up);
}

void Precipitation::renderPrecip(SceneState* state) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* cameraObject = connection ? connection->getCameraObject() : nullptr;
  if (!cameraObject || !mDataBlock)
    return;
  const Point3F& camera = state->getCameraPosition();
  const Point3F camVel = cameraObject->getVelocity();

  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Drops still test against the depth buffer but do not write to it, so a translucent quad cannot
  // hide one drawn after it.
  wiiglDepthMask(0);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, mDropHandle.getGLName());
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglColor3f(1.0f, 1.0f, 1.0f);

  Point3F right, up;
  const bool billboards = mDataBlock->useTrueBillboards;
  if (billboards) {
    // Rows 0 and 2 of the view matrix are the camera's right and up axes in world space. Scaled
    // once to the drop size, they serve every billboard drop.
    const MatrixF& view = state->getModelview();
    view.getRow(0, &right);
    view.getRow(2, &up);
    right.normalize(mDataBlock->dropSize);
    up.normalize(mDataBlock->dropSize);
  }
  QuadBatch quads;
  const bool useCamVel = rotateWithCamVel && !camVel.isZero();
  const F32 size = mDataBlock->dropSize;
  for (const Raindrop* drop = mDropHead; drop; drop = drop->next) {
    // Skipped drops also have no fresh renderPosition, because interpolateTick passes over them by
    // the same flag.
    if (!drop->toRender)
      continue;
    if (!billboards)
      stretchedAxes(*drop, camera, useCamVel, camVel, mWind, size, &right, &up);
    quads.add(drop->renderPosition, right, up, dropTexCoords(drop->texCoordIndex));
  }
  // Has to come before the texture and arrays are switched off, or the last partial batch would be
  // drawn without them.
  quads.flush();

  wiiglDisable(GL_TEXTURE_2D);
  wiiglDepthMask(1);
  wiiglDisable(GL_BLEND);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void Precipitation::renderSplashes(SceneState* state) {
  if (!mSplashHead || !mDataBlock)
    return;
  Point3F right, up;
  const MatrixF& view = state->getModelview();
  view.getRow(0, &right);
  view.getRow(2, &up);
  right.normalize(mDataBlock->splashSize);
  up.normalize(mDataBlock->splashSize);

  wiiglColor3f(1.0f, 1.0f, 1.0f);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, mSplashHandle.getGLName());
  wiiglEnable(GL_BLEND);
  wiiglDepthMask(0);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Reuses the arrays renderPrecip has already flushed.
  QuadBatch quads;
  // Splashes are drawn at the hit point, newest first, whether or not the drop itself is visible.
  for (const Raindrop* drop = mSplashHead; drop; drop = drop->splashOlder)
    quads.add(drop->hitPos, right, up, splashTexCoords(drop->splashFrame));
  quads.flush();
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisable(GL_BLEND);
  wiiglDepthMask(1);
  wiiglDisable(GL_TEXTURE_2D);
}
