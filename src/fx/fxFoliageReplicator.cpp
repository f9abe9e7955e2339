// The foliage replicator (fxFoliageReplicator.h): placement, the update, and drawing.
#include "fx/fxFoliageReplicator.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/fxReplicatorPlacement.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

// Registers the class with the console and the network layer, so that scripts can create it by
// name and a connection can build its ghost.
IMPLEMENT_CO_NETOBJECT_V1(fxFoliageReplicator);

namespace {

constexpr U32 kMaxFoliageFileLength = 255;
constexpr TextureHandleType kFoliageTextureKind = 4;
const char* const kWho = "fxFoliageReplicator";

// Shared by all replicators and filled by the first CreateFoliage that reaches placement, which is
// before any billboard exists to be drawn.
F32 sCosTable[fxFoliageReplicator::kTableSize];
F32 sSinTable[fxFoliageReplicator::kTableSize];
bool sTablesFilled = false;

// The table entry of a phase already in 0 .. < 720.
inline U32 tableIndex(F32 phase) {
  // Truncates to a whole step, so 30.9 reads entry 30; an index past the end falls back to entry
  // 0.
  const U32 i = U32(phase);
  return i < fxFoliageReplicator::kTableSize ? i : 0;
}

// 1 / region, or 0 for a region of 0 or less (a hard cut at the band's edge).
inline F32 gradient(F32 region) { return region > 0.0f ? 1.0f / region : 0.0f; }

}  // namespace

// ---- the shared tables and pure helpers -------------------------------------------------------

void fxFoliageReplicator::fillTables() {
  if (sTablesFilled)
    return;
  for (U32 i = 0; i < kTableSize; i++) {
    // Steps are half a degree: entry 180 is a quarter turn (cosine 0, sine 1) and entry 719 is
    // 359.5 degrees.
    const F32 angle = F32(i) * F32(M_PI_D) / 360.0f;
    sCosTable[i] = mCos(angle);
    sSinTable[i] = mSin(angle);
  }
  sTablesFilled = true;
}

const F32* fxFoliageReplicator::cosTable() { return sCosTable; }
const F32* fxFoliageReplicator::sinTable() { return sSinTable; }

// Moves a phase on and wraps it into the table's range either way round: 700 at 100 steps per
// second for 0.5 s is 750, which wraps to 30, and -30 wraps to 690.
F32 fxFoliageReplicator::advancePhase(F32 phase, F32 step, F32 seconds) {
  F32 next = phase + step * seconds;
  // A cycle time of 0 makes the step infinite, and fmodf of that would be NaN, useless as a table
  // index. Such a phase stays at 0.
  if (!finite(next))
    return 0.0f;
  next = fmodf(next, F32(kTableSize));
  if (next < 0.0f)
    next += F32(kTableSize);
  // fmod of a value just below 0 can round up to exactly 720.
  return next < F32(kTableSize) ? next : 0.0f;
}

// Gives a billboard's opacity at distance `d`, or false when it need not be drawn, in which case
// `alpha` is left untouched. `fog` is the share that fog leaves visible. With ViewDistance 50 and
// FadeInRegion 10 the scale is 0.1, so d = 53 gives 0.7; with a `fog` of 0.6 the result is 0.6,
// the smaller of the two and not their product.
bool fxFoliageReplicator::bandAlpha(const tagFieldData& f, F32 fadeInScale, F32 fadeOutScale,
                                    F32 d, F32 fog, F32* alpha) {
  if (fog < 0.0001f || d < f.ViewClosest - f.FadeOutRegion || d > f.ViewDistance + f.FadeInRegion)
    return false;
  F32 a = 1.0f;
  if (d < f.ViewClosest)
    a = 1.0f - fadeOutScale * (f.ViewClosest - d);
  else if (d > f.ViewDistance)
    a = 1.0f - fadeInScale * (d - f.ViewDistance);
  *alpha = a < fog ? a : fog;
  return true;
}

// ---- the object -------------------------------------------------------------------------------

fxFoliageReplicator::fxFoliageReplicator() {
  mTypeMask |= fxReplicator::StaticObjectType | fxReplicator::StaticTSObjectType |
               fxReplicator::StaticRenderedObjectType;
  // Scope-always ghosting gives every client a copy wherever its camera is, which matters because
  // the billboards are placed on the client.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  // A starting seed of 0 to 1000000000, which fits the signed field. A value set through the Seed
  // field replaces it.
  mFieldData.Seed = S32(gRandGen.randI() % 1000000001u);
}

fxFoliageReplicator::~fxFoliageReplicator() = default;

void fxFoliageReplicator::initPersistFields() {
  // These names are what scripts and mission files use. The client sees a setting only if it is
  // also in FOLIAGE_PACKET_FIELDS, so a new field belongs in both places.
  Parent::initPersistFields();
  typedef fxFoliageReplicator T;
  addGroup("Debugging");
  addField("UseDebugInfo", TypeBool, Offset(mFieldData.UseDebugInfo, T));
  addField("DebugBoxHeight", TypeF32, Offset(mFieldData.DebugBoxHeight, T));
  addField("HideFoliage", TypeBool, Offset(mFieldData.HideFoliage, T));
  addField("ShowPlacementArea", TypeBool, Offset(mFieldData.ShowPlacementArea, T));
  addField("PlacementAreaHeight", TypeS32, Offset(mFieldData.PlacementAreaHeight, T));
  addField("PlacementColour", TypeColorF, Offset(mFieldData.PlacementColour, T));
  endGroup("Debugging");
  addGroup("Media");
  addField("Seed", TypeS32, Offset(mFieldData.Seed, T));
  addField("FoliageFile", TypeFilename, Offset(mFieldData.FoliageFile, T));
  addField("FoliageCount", TypeS32, Offset(mFieldData.FoliageCount, T));
  addField("FoliageRetries", TypeS32, Offset(mFieldData.FoliageRetries, T));
  endGroup("Media");
  addGroup("Area");
  addField("InnerRadiusX", TypeS32, Offset(mFieldData.InnerRadiusX, T));
  addField("InnerRadiusY", TypeS32, Offset(mFieldData.InnerRadiusY, T));
  addField("OuterRadiusX", TypeS32, Offset(mFieldData.OuterRadiusX, T));
  addField("OuterRadiusY", TypeS32, Offset(mFieldData.OuterRadiusY, T));
  endGroup("Area");
  addGroup("Dimensions");
  addField("MinWidth", TypeF32, Offset(mFieldData.MinWidth, T));
  addField("MaxWidth", TypeF32, Offset(mFieldData.MaxWidth, T));
  addField("MinHeight", TypeF32, Offset(mFieldData.MinHeight, T));
  addField("MaxHeight", TypeF32, Offset(mFieldData.MaxHeight, T));
  addField("FixAspectRatio", TypeBool, Offset(mFieldData.FixAspectRatio, T));
  addField("FixSizeToMax", TypeBool, Offset(mFieldData.FixSizeToMax, T));
  addField("OffsetZ", TypeF32, Offset(mFieldData.OffsetZ, T));
  addField("RandomFlip", TypeBool, Offset(mFieldData.RandomFlip, T));
  endGroup("Dimensions");
  addGroup("Culling");
  addField("UseCulling", TypeBool, Offset(mFieldData.UseCulling, T));
  addField("CullResolution", TypeS32, Offset(mFieldData.CullResolution, T));
  addField("ViewDistance", TypeF32, Offset(mFieldData.ViewDistance, T));
  addField("ViewClosest", TypeF32, Offset(mFieldData.ViewClosest, T));
  addField("FadeInRegion", TypeF32, Offset(mFieldData.FadeInRegion, T));
  addField("FadeOutRegion", TypeF32, Offset(mFieldData.FadeOutRegion, T));
  addField("AlphaCutoff", TypeF32, Offset(mFieldData.AlphaCutoff, T));
  addField("GroundAlpha", TypeF32, Offset(mFieldData.GroundAlpha, T));
  endGroup("Culling");
  addGroup("Animation");
  addField("SwayOn", TypeBool, Offset(mFieldData.SwayOn, T));
  addField("SwaySync", TypeBool, Offset(mFieldData.SwaySync, T));
  addField("SwayMagSide", TypeF32, Offset(mFieldData.SwayMagSide, T));
  addField("SwayMagFront", TypeF32, Offset(mFieldData.SwayMagFront, T));
  addField("MinSwayTime", TypeF32, Offset(mFieldData.MinSwayTime, T));
  addField("MaxSwayTime", TypeF32, Offset(mFieldData.MaxSwayTime, T));
  endGroup("Animation");
  addGroup("Lighting");
  addField("LightOn", TypeBool, Offset(mFieldData.LightOn, T));
  addField("LightSync", TypeBool, Offset(mFieldData.LightSync, T));
  addField("MinLuminance", TypeF32, Offset(mFieldData.MinLuminance, T));
  addField("MaxLuminance", TypeF32, Offset(mFieldData.MaxLuminance, T));
  addField("LightTime", TypeF32, Offset(mFieldData.LightTime, T));
  endGroup("Lighting");
  addGroup("Restrictions");
  addField("AllowOnTerrain", TypeBool, Offset(mFieldData.AllowOnTerrain, T));
  addField("AllowOnInteriors", TypeBool, Offset(mFieldData.AllowOnInteriors, T));
  addField("AllowOnStatics", TypeBool, Offset(mFieldData.AllowOnStatics, T));
  addField("AllowOnWater", TypeBool, Offset(mFieldData.AllowOnWater, T));
  addField("AllowWaterSurface", TypeBool, Offset(mFieldData.AllowWaterSurface, T));
  addField("AllowedTerrainSlope", TypeS32, Offset(mFieldData.AllowedTerrainSlope, T));
  endGroup("Restrictions");
}

// ---- placement --------------------------------------------------------------------------------

void fxFoliageReplicator::CreateFoliage() {
  // Places the billboards from the settings, gives them their animation phases, fits the object's
  // box around them and builds the quad tree over that box. Runs on the client, from StartUp and
  // from unpackUpdate once replication has started.
  const tagFieldData& f = mFieldData;
  if (!f.FoliageFile || !f.FoliageFile[0])
    return;
  if (!f.AllowOnTerrain && !f.AllowOnInteriors && !f.AllowOnStatics && !f.AllowOnWater) {
    Con::warnf("fxFoliageReplicator - Could not place Foliage, All alloweds are off!");
    return;
  }
  // The old billboards and nodes must go first: the new ones are appended to the same vectors, and
  // the tree's root has to land at index 0.
  if (mBillboardsAcquired)
    DestroyFoliage();
  // Just a notice: the tree is still built, and drawFoliage then ignores it and goes through all
  // the billboards.
  if (!f.UseCulling)
    Con::printf("fxFoliageReplicator - Culling has been disabled!");

  const U32 outerX = U32(f.OuterRadiusX), outerY = U32(f.OuterRadiusY);
  // The larger outer radius sets the depth, so radii of 128 and 64 with a resolution of 32 give 3
  // levels. The resolution is tested against 8 before depthFor divides by it.
  const U32 radius = outerX > outerY ? outerX : outerY;
  const U32 resolution = U32(f.CullResolution);
  // A resolution far below the radius would ask for up to 4^29 potential nodes.
  if (resolution > radius || resolution < 8 ||
      fxFoliageTree::depthFor(radius, resolution) > kMaxDepth) {
    Con::warnf("fxFoliageReplicator - Could create Foliage, invalid Culling Resolution!");
    Con::warnf("fxFoliageReplicator - Culling Resolution *must* be >=8 or <= %0.2f!", F32(radius));
    return;
  }

  const U32 startTime = Platform::getRealMilliseconds();
  mQuadTreeLevels = fxFoliageTree::depthFor(radius, resolution);
  mPotentialFoliageNodes = fxFoliageTree::potentialNodes(mQuadTreeLevels);
  // All random choices below come from this generator, so the same seed and settings over the same
  // ground give the same layout. Adding, removing or reordering a draw changes what follows it.
  mRandomGen.setSeed(f.Seed);
  fillTables();

  const fxReplicator::Ring ring{f.InnerRadiusX, f.InnerRadiusY, f.OuterRadiusX, f.OuterRadiusY};
  fxReplicator::Surfaces rules;
  rules.terrain = f.AllowOnTerrain;
  rules.interiors = f.AllowOnInteriors;
  rules.statics = f.AllowOnStatics;
  rules.water = f.AllowOnWater;
  rules.waterSurface = f.AllowWaterSurface;
  rules.slope = f.AllowedTerrainSlope;
  const U32 count = fxReplicator::clampCount(f.FoliageCount, kWho, "FoliageCount");
  const U32 attempts = fxReplicator::attempts(f.FoliageRetries, kWho, "FoliageRetries");
  // With sway off the magnitudes count as 0, so they do not widen the boxes.
  const F32 swaySide = f.SwayOn ? f.SwayMagSide : 0.0f;
  const F32 swayFront = f.SwayOn ? f.SwayMagFront : 0.0f;
  const Point3F renderPos = getRenderPosition();
  // Starts as the unit cube onAdd sets, so the object keeps a valid box even if nothing can be
  // placed.
  Box3F objBox(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  mFoliageItems.reserve(count);

  // One budget serves the whole loop, on top of the tries allowed for a single billboard, so a
  // large count over unsuitable ground cannot search without end.
  U32 budget = fxReplicator::kMaxAttempts;
  for (U32 i = 0; i < count; i++) {
    if (fxReplicator::budgetSpent(budget, kWho))
      break;
    RayInfo hit;
    // A failed search skips this billboard and goes on, so fewer than FoliageCount may be placed.
    if (!fxReplicator::findPlace(mRandomGen, ring, getRenderTransform(), rules, gClientContainer,
                                 attempts, &budget, &hit)) {
      Con::warnf("fxFoliageReplicator - Could not find satisfactory position for Foliage!");
      continue;
    }
    // Owned by mFoliageItems from the push below until DestroyFoliage deletes it.
    fxFoliageItem* item = new fxFoliageItem;
    item->transform.identity();
    item->transform.setPosition(hit.point + Point3F(0.0f, 0.0f, f.OffsetZ));
    if (f.FixSizeToMax) {
      item->height = f.MaxHeight;
      item->width = f.FixAspectRatio ? item->height : f.MaxWidth;
    } else {
      // Height is drawn before width. With FixAspectRatio the width copies the height and takes no
      // draw of its own, so switching it changes the later positions too.
      item->height = mRandomGen.randF(f.MinHeight, f.MaxHeight);
      item->width = f.FixAspectRatio ? item->height : mRandomGen.randF(f.MinWidth, f.MaxWidth);
    }
    // Mirrors about half of the billboards. With RandomFlip off no number is drawn.
    item->flipped = f.RandomFlip && mRandomGen.randF() * 1000.0f >= 500.0f;
    // Needs the transform and the size set above.
    item->setBox(swaySide, swayFront);
    // Subtracting the render position turns the world box into an offset from the object; only the
    // translation is taken out.
    objBox.min.setMin(item->minCorner - renderPos);
    objBox.max.setMax(item->maxCorner - renderPos);
    mFoliageItems.push_back(item);
  }

  // The phases are drawn after all placement, so switching light or sway on leaves the positions
  // and sizes as they were. Light comes first, so unsynchronised light does shift the sway's
  // numbers.
  if (f.LightOn) {
    for (fxFoliageItem* item : mFoliageItems) {
      if (f.LightSync) {
        mGlobalLightPhase = 0.0f;
        // Steps per second: a LightTime of 10 gives 71.9, close to one trip through the 720
        // entries every 10 seconds.
        mGlobalLightTimeRatio = 719.0f / f.LightTime;
      } else {
        item->lightPhase = mRandomGen.randF() * 719.0f;
        item->lightStep = 719.0f / f.LightTime;
      }
    }
  }
  if (f.SwayOn) {
    for (fxFoliageItem* item : mFoliageItems) {
      if (f.SwaySync) {
        mGlobalSwayPhase = 0.0f;
        // Drawn again for each billboard, so the last draw is the shared speed. The repeated draws
        // are part of the random sequence.
        mGlobalSwayTimeRatio = 719.0f / mRandomGen.randF(f.MinSwayTime, f.MaxSwayTime);
      } else {
        item->swayPhase = mRandomGen.randF() * 719.0f;
        item->swayStep = 719.0f / mRandomGen.randF(f.MinSwayTime, f.MaxSwayTime);
      }
    }
  }

  mObjBox = objBox;
  // The transform is unchanged; setting it again after the new object box brings the world box up
  // to date, and buildTree splits that world box next.
  setTransform(getTransform());

  fxFoliageTree::Build build;
  build.nodes = &mFoliageQuadTree;
  fxFoliageTree::buildTree(build, mWorldBox, mQuadTreeLevels, mFoliageItems);
  mUsedNodes = build.usedNodes;
  mLeafEntries = build.leafEntries;
  mBillboardsAcquired = true;

  const F32 seconds = F32(Platform::getRealMilliseconds() - startTime) / 1000.0f;
  // The root is left out of the used count. Objs counts leaf entries, so a billboard listed in
  // three leaves counts three times.
  Con::printf("fxFoliageReplicator - Lev: %d  PotNodes: %d  Used: %d  Objs: %d  Time: %0.4fs.",
              S32(mQuadTreeLevels), S32(mPotentialFoliageNodes), S32(mUsedNodes - 1),
              S32(mLeafEntries), seconds);
  // Approximate because the leaves' own pointer lists are not counted.
  Con::printf("fxFoliageReplicator - Approx. %0.2fMb allocated.",
              F32((mUsedNodes - 1) * sizeof(fxFoliageQuadrantNode) +
                  mFoliageItems.size() * (sizeof(fxFoliageItem) + sizeof(fxFoliageItem*))) /
                  1048576.0f);
  // Restarts the animation clock, so the first frame does not jump by the time that passed before
  // or during placement.
  mLastRenderTime = Platform::getVirtualMilliseconds();
}

// Frees the billboards and the nodes. Nodes are deleted from the flat vector and not through their
// children, so each goes once. With nothing placed it merely resets the counts, which lets
// onRemove call it unconditionally.
void fxFoliageReplicator::DestroyFoliage() {
  mPotentialFoliageNodes = 0;
  mLeafEntries = 0;
  for (fxFoliageItem* item : mFoliageItems)
    delete item;
  for (fxFoliageQuadrantNode* node : mFoliageQuadTree)
    delete node;
  mFoliageItems.clear();
  mFoliageQuadTree.clear();
  // The visible set keeps plain pointers from the last frame, which would now point at deleted
  // billboards.
  mFrustumRenderSet.visibleSet.clear();
  mUsedNodes = 0;
  mBillboardsAcquired = false;
}

void fxFoliageReplicator::StartUp() {
  // Stays set, so later updates from the server place the foliage again through unpackUpdate. On a
  // server object nothing is placed.
  mReplicationStarted = true;
  if (isClientObject())
    CreateFoliage();
}

void fxFoliageReplicator::SyncFoliageReplicators() {
  SimSet* set = Sim::gfxFoliageSet;
  if (!set) {
    Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
    return;
  }
  for (U32 i = 0; i < set->size(); i++) {
    fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>((*set)[i]);
    // The set can hold server and client objects together, since onAdd adds both. Marking the
    // server's copy sends its settings again, and a client that has started replication then
    // rebuilds its foliage.
    if (replicator && replicator->isServerObject()) {
      Con::printf("fxFoliageReplicator - Restarting fxFoliageReplicator Object...");
      replicator->setMaskBits(FoliageReplicationMask);
    }
  }
  Con::printf("fxFoliageReplicator - Client Foliage Sync has completed.");
}

// ---- life -------------------------------------------------------------------------------------

bool fxFoliageReplicator::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (Sim::gfxFoliageSet)
    Sim::gfxFoliageSet->addObject(this);
  // A placeholder box until CreateFoliage fits one around the billboards. The world box is derived
  // from it before the object enters the scene.
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  if (isClientObject()) {
    if (mFieldData.FoliageFile && mFieldData.FoliageFile[0])
      mFieldData.texture = TextureHandle(mFieldData.FoliageFile, kFoliageTextureKind, false);
    // In the mission editor replication counts as started without the console command. Nothing is
    // placed here; the next settings update does that.
    if (gEditingMission)
      mReplicationStarted = true;
  }
  return true;
}

void fxFoliageReplicator::onRemove() {
  if (Sim::gfxFoliageSet)
    Sim::gfxFoliageSet->removeObject(this);
  removeFromScene();
  if (isClientObject()) {
    // The billboards exist only on the client, so the server has nothing to free.
    DestroyFoliage();
    mFieldData.texture = TextureHandle();
  }
  Parent::onRemove();
}

void fxFoliageReplicator::inspectPostApply() {
  Parent::inspectPostApply();
  // Edits in the inspector reach the clients by marking the settings for sending; they are sent
  // whole, not field by field.
  setMaskBits(FoliageReplicationMask);
}

void fxFoliageReplicator::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // Keeps the render transform equal to the object's: placement searches from the render
  // transform, while the update sends the object's.
  setRenderTransform(mat);
}

// ---- the ghost update -------------------------------------------------------------------------

// The replication fields of the ghost update in packet order, after the transform; one list for
// both ends. VALUE: the field as BitStream::write sends its type; FLAG: one bit; NAME: a string of
// at most kMaxFoliageFileLength characters (read back interned).
#define FOLIAGE_PACKET_FIELDS(VALUE, FLAG, NAME)                                                   \
  FLAG(UseDebugInfo) VALUE(DebugBoxHeight) VALUE(Seed) VALUE(FoliageCount) VALUE(FoliageRetries)   \
  NAME(FoliageFile) VALUE(InnerRadiusX) VALUE(InnerRadiusY) VALUE(OuterRadiusX)                    \
  VALUE(OuterRadiusY) VALUE(MinWidth) VALUE(MaxWidth) VALUE(MinHeight) VALUE(MaxHeight)            \
  VALUE(FixAspectRatio) VALUE(FixSizeToMax) VALUE(OffsetZ) VALUE(RandomFlip) VALUE(UseCulling)     \
  VALUE(CullResolution) VALUE(ViewDistance) VALUE(ViewClosest) VALUE(FadeInRegion)                 \
  VALUE(FadeOutRegion) VALUE(AlphaCutoff) VALUE(GroundAlpha) FLAG(SwayOn) FLAG(SwaySync)           \
  VALUE(SwayMagSide) VALUE(SwayMagFront) VALUE(MinSwayTime) VALUE(MaxSwayTime) FLAG(LightOn)       \
  FLAG(LightSync) VALUE(MinLuminance) VALUE(MaxLuminance) VALUE(LightTime) FLAG(AllowOnTerrain)    \
  FLAG(AllowOnInteriors) FLAG(AllowOnStatics) FLAG(AllowOnWater) FLAG(AllowWaterSurface)           \
  VALUE(AllowedTerrainSlope) FLAG(HideFoliage) FLAG(ShowPlacementArea)                             \
  VALUE(PlacementAreaHeight) VALUE(PlacementColour)

// Sends one flag and, when it is set, the transform and all the settings. The flag is written even
// when nothing follows, because unpackUpdate always expects it. Returning 0 leaves no mask bits to
// send later.
U32 fxFoliageReplicator::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  NetObject::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & FoliageReplicationMask))
    return 0;
  const tagFieldData& f = mFieldData;
  stream->writeAffineTransform(mObjToWorld);
#define FOLIAGE_WRITE_VALUE(field) stream->write(f.field);
#define FOLIAGE_WRITE_FLAG(field) stream->writeFlag(f.field);
#define FOLIAGE_WRITE_NAME(field) stream->writeString(f.field, kMaxFoliageFileLength);
  // Both ends expand the same list, so a field added to it is written and read at the same place
  // in the packet.
  FOLIAGE_PACKET_FIELDS(FOLIAGE_WRITE_VALUE, FOLIAGE_WRITE_FLAG, FOLIAGE_WRITE_NAME)
#undef FOLIAGE_WRITE_VALUE
#undef FOLIAGE_WRITE_FLAG
#undef FOLIAGE_WRITE_NAME
  return 0;
}

// Reads the settings in the order they were written, then derives what depends on them: fade
// gradients, transform, texture and, once replication has started, the billboards.
void fxFoliageReplicator::unpackUpdate(NetConnection* connection, BitStream* stream) {
  NetObject::unpackUpdate(connection, stream);
  // An error already recorded means the stream's position cannot be relied on, so nothing more is
  // read.
  if (NetConnection::getLastError()[0] || !stream->readFlag())
    return;
  MatrixF mat;
  stream->readAffineTransform(&mat);
  tagFieldData& f = mFieldData;
#define FOLIAGE_READ_VALUE(field) stream->read(&f.field);
#define FOLIAGE_READ_FLAG(field) f.field = stream->readFlag();
#define FOLIAGE_READ_NAME(field) f.field = stream->readSTString();
  FOLIAGE_PACKET_FIELDS(FOLIAGE_READ_VALUE, FOLIAGE_READ_FLAG, FOLIAGE_READ_NAME)
#undef FOLIAGE_READ_VALUE
#undef FOLIAGE_READ_FLAG
#undef FOLIAGE_READ_NAME

  for (U32 i = 0; i < 16; i++) {
    if (!finite(mat[i])) {
      // The object's box would go into the client's container and scene with no meaning.
      NetConnection::setLastError("Invalid packet.");
      return;
    }
  }
  // Worked out once per update because bandAlpha needs them for each billboard: a region of 10
  // gives 0.1.
  mFadeInGradient = gradient(f.FadeInRegion);
  mFadeOutGradient = gradient(f.FadeOutRegion);
  // Must come before CreateFoliage, which places around the current transform.
  setTransform(mat);
  if (f.FoliageFile && f.FoliageFile[0])
    f.texture = TextureHandle(f.FoliageFile, kFoliageTextureKind, false);
  else
    f.texture = TextureHandle();
  mFrustumRenderSet.debugBoxHeight = f.DebugBoxHeight;
  // Before replication starts an update just stores the settings; StartUp places from them later.
  if (mReplicationStarted)
    CreateFoliage();
}

// ---- drawing ----------------------------------------------------------------------------------

bool fxFoliageReplicator::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The scene may ask more than once in a pass; the state key lets the first request through and
  // turns away the repeats.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (state->isObjectRendered(this)) {
    SceneRenderImage* image = new SceneRenderImage;
    image->obj = this;
    // Translucent images are sorted by distance, here by the object's position, so the whole field
    // of billboards is ordered as one item.
    image->isTranslucent = true;
    image->sortType = SceneRenderImage::Point;
    image->poly[0] = getPosition();
    state->insertRenderImage(image);
  }
  return false;
}

void fxFoliageReplicator::renderObject(SceneState* state, SceneRenderImage*) {
  const U32 now = Platform::getVirtualMilliseconds();
  // The subtraction is unsigned and then read as signed, so it survives the millisecond counter
  // wrapping: from 0xFFFFFFFB to 5 is 10 ms.
  const F32 seconds = F32(S32(now - mLastRenderTime)) * 0.001f;
  mLastRenderTime = now;
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  // The viewport and projection are saved here because the base projection is set up next; both
  // are put back at the end.
  dglGetViewport(&viewport);
  state->setupBaseProjection();
  wiiglMatrixMode(GL_MODELVIEW);

  const tagFieldData& f = mFieldData;
  if (gEditingMission && f.ShowPlacementArea) {
    wiiglPushMatrix();
    dglMultMatrix(&getTransform());
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const F32 height = F32(U32(f.PlacementAreaHeight));
    if (f.InnerRadiusX != 0 || f.InnerRadiusY != 0)
      fxReplicator::drawRingBand(F32(U32(f.InnerRadiusX)), F32(U32(f.InnerRadiusY)), height,
                                 f.PlacementColour, mPlacementAngle);
    if (f.OuterRadiusX != 0 || f.OuterRadiusY != 0)
      fxReplicator::drawRingBand(F32(U32(f.OuterRadiusX)), F32(U32(f.OuterRadiusY)), height,
                                 f.PlacementColour, mPlacementAngle);
    wiiglDisable(GL_BLEND);
    wiiglPopMatrix();
    // Turns the rings one degree per millisecond: a 16 ms frame takes 350 to 366, which wraps to
    // 6.
    mPlacementAngle = (mPlacementAngle + U32(S32(1000.0f * seconds))) % 360;
  }

  drawFoliage(state, seconds);

  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// Advances the animation, picks the visible billboards and draws each as a quad that turns to the
// viewer about its vertical. Expects the model-view matrix mode with the camera's matrix loaded,
// as renderObject leaves it.
void fxFoliageReplicator::drawFoliage(SceneState* state, F32 seconds) {
  const tagFieldData& f = mFieldData;
  mDrawnCount = 0;
  // Past this test there are billboards, so CreateFoliage has also built the tree and its root can
  // be read below.
  if (f.HideFoliage || mFoliageItems.empty())
    return;
  // The cosine swings between 1 and -1, so a range of 0.2 to 1.0 gives mid 0.6 and half 0.4, and
  // the luminance runs from 1.0 down to 0.2 and back.
  const F32 mid = (f.MinLuminance + f.MaxLuminance) / 2.0f;
  const F32 half = f.MaxLuminance - mid;
  F32 luminance = 1.0f, side = 0.0f, front = 0.0f;
  if (f.SwayOn && f.SwaySync) {
    const U32 i = tableIndex(mGlobalSwayPhase);
    // Cosine sideways and sine front to back move the top edge along an ellipse: phase 0 is full
    // side sway, phase 180 full front sway.
    side = f.SwayMagSide * sCosTable[i];
    front = f.SwayMagFront * sSinTable[i];
    mGlobalSwayPhase = advancePhase(mGlobalSwayPhase, mGlobalSwayTimeRatio, seconds);
  }
  if (f.LightOn && f.LightSync) {
    luminance = mid + half * sCosTable[tableIndex(mGlobalLightPhase)];
    mGlobalLightPhase = advancePhase(mGlobalLightPhase, mGlobalLightTimeRatio, seconds);
  }

  const Vector<fxFoliageItem*>* visible = &mFoliageItems;
  if (f.UseCulling) {
    mFrustumRenderSet.visibleSet.clear();
    // Past ViewDistance + FadeInRegion bandAlpha rejects a billboard anyway, so the frustum ends
    // there, or at the scene's far plane if that is nearer.
    const F32 farDistance = getMin(f.ViewDistance + f.FadeInRegion, F32(state->getFarPlane()));
    mFrustumRenderSet.SetupClipPlanes(state, farDistance);
    if (f.UseDebugInfo) {
      wiiglEnable(GL_BLEND);
      wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    mFrustumRenderSet.CompileVisibleSet(mFoliageQuadTree[0], getRenderTransform(), f.UseDebugInfo);
    if (f.UseDebugInfo)
      wiiglDisable(GL_BLEND);
    visible = &mFrustumRenderSet.visibleSet;
  }
  // Raised before the loop so that the serials left by the previous pass no longer match.
  mFrameSerial++;
  if (visible->empty())
    return;

  const TextureObject* texture = f.texture.getObject();
  wiiglEnable(GL_TEXTURE_2D);
  // The low-detail texture is used when small textures are switched on and this one has such a
  // version; otherwise the normal one.
  wiiglBindTexture(GL_TEXTURE_2D, texture && TextureManager::smUseSmallTextures &&
                                          texture->lowDetailGLName
                                      ? texture->lowDetailGLName
                                      : f.texture.getGLName());
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_ALPHA_TEST);
  // Drops pixels at or below the cutoff before they reach the colour or depth buffer, so the clear
  // parts of the image leave no trace.
  wiiglAlphaFunc(GL_GREATER, f.AlphaCutoff);
  wiiglEnable(GL_CULL_FACE);

  const Point3F& camera = state->getCameraPosition();
  const F32 visibleDistance = state->getVisibleDistance();
  for (fxFoliageItem* item : *visible) {
    if (item->lastFrameSerial == mFrameSerial)
      continue;  // listed by another leaf too: drawn once a frame
    item->lastFrameSerial = mFrameSerial;
    if (f.SwayOn && !f.SwaySync) {
      const U32 i = tableIndex(item->swayPhase);
      side = f.SwayMagSide * sCosTable[i];
      front = f.SwayMagFront * sSinTable[i];
      // Reached just for billboards in the visible list, so with culling on, one outside the view
      // pauses and resumes where it stopped.
      item->swayPhase = advancePhase(item->swayPhase, item->swayStep, seconds);
    }
    if (f.LightOn && !f.LightSync) {
      luminance = mid + half * sCosTable[tableIndex(item->lightPhase)];
      item->lightPhase = advancePhase(item->lightPhase, item->lightStep, seconds);
    }
    const Point3F base = item->transform.getPosition();
    const F32 d = (base - camera).len();
    if (d > visibleDistance)
      continue;
    // Turns the haze amount into the share that stays visible, which bandAlpha uses as an upper
    // limit on opacity.
    const F32 fog = 1.0f - state->getHazeAndFog(d, base.z - camera.z);
    F32 alpha;
    if (!bandAlpha(f, mFadeInGradient, mFadeOutGradient, d, fog, &alpha))
      continue;

    wiiglPushMatrix();
    dglMultMatrix(&item->transform);
    // The quad's x across the screen and its y into it; its z keeps the world's vertical.
    MatrixF view;
    dglGetModelview(&view);
    // Replaces the matrix's first two columns with the camera's own right and forward axes. The
    // third column keeps the tilt of the vertical and the fourth keeps the base point's position,
    // so the billboard stays rooted while it turns.
    view[0] = 1.0f;
    view[4] = 0.0f;
    view[8] = 0.0f;
    view[12] = 0.0f;
    view[1] = 0.0f;
    view[5] = 1.0f;
    view[9] = 0.0f;
    view[13] = 0.0f;
    dglLoadMatrix(&view);
    // Swapping the two u values mirrors the image and leaves the vertices alone.
    const F32 u0 = item->flipped ? 1.0f : 0.0f;
    const F32 u1 = 1.0f - u0;
    const F32 w = item->width, h = item->height;
    wiiglBegin(GL_QUADS);
    wiiglColor4f(luminance, luminance, luminance, alpha);
    wiiglTexCoord2f(u0, 0.0f);
    // The sway offsets go on the two top corners only, so the base stays fixed to the ground.
    wiiglVertex3f(-w / 2.0f + side, front, h);
    wiiglTexCoord2f(u1, 0.0f);
    wiiglVertex3f(w / 2.0f + side, front, h);
    // The colour set here applies to the two bottom corners, blending the foot into the ground.
    // Taking the smaller value keeps a fading billboard from being more solid at its foot: 0.3
    // against an alpha of 0.8 gives 0.3, against 0.1 gives 0.1.
    if (f.GroundAlpha < 1.0f)
      wiiglColor4f(luminance, luminance, luminance, getMin(f.GroundAlpha, alpha));
    wiiglTexCoord2f(u1, 1.0f);
    wiiglVertex3f(w / 2.0f, 0.0f, 0.0f);
    wiiglTexCoord2f(u0, 1.0f);
    wiiglVertex3f(-w / 2.0f, 0.0f, 0.0f);
    wiiglEnd();
    wiiglPopMatrix();
    mDrawnCount++;
  }

  // Puts back the state set before the loop. The early returns above come before any of it is
  // changed, so they need no such step.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_ALPHA_TEST);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
}

// Starts foliage replication on every client replicator: each places its billboards now and on
// every later settings update.
ConsoleFunction(StartFoliageReplication, void, 1, 1, "") {
  (void)argc;
  (void)argv;
  SimSet* set = Sim::gfxFoliageSet;
  if (!set) {
    Con::warnf("fxFoliageReplicator - Cannot locate the 'fxFoliageSet', this is bad!");
    return;
  }
  for (U32 i = 0; i < set->size(); i++) {
    fxFoliageReplicator* replicator = dynamic_cast<fxFoliageReplicator*>((*set)[i]);
    // Server objects in the same set are passed over, since placement happens on the client.
    if (replicator && replicator->isClientObject())
      replicator->StartUp();
  }
  Con::printf("fxFoliageReplicator - Client Foliage Replication Startup is complete.");
}
