// The shape replicator and its copies (fxShapeReplicator.h).
#include "fx/fxShapeReplicator.h"

#include <initializer_list>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/fxReplicatorPlacement.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

// Builds, places and frees the copies of one shape, sends the settings behind them to clients and
// draws the editor's placement rings. RenewShapes is the common path to a rebuild: adding on the
// server, applying the inspector, starting replication and a received update all end there, and it
// destroys the old set before it makes a new one. CreateShapes works from the fields and the
// render transform, so both must be in place first. mReplicatedShapes owns the copies, and
// mReplicationStarted decides whether a received update builds at all.
IMPLEMENT_CONOBJECT(fxShapeReplicatedStatic);
IMPLEMENT_CO_NETOBJECT_V1(fxShapeReplicator);

namespace {

constexpr U32 kMaxShapeFileLength = 255;
// The render image's sort type: drawn with the opaque objects.
constexpr U32 kRingSortType = 3;

// One NaN or infinite component is enough to reject the point; unpackUpdate relies on this before
// it adopts received vectors.
bool finitePoint(const Point3F& p) { return finite(p.x) && finite(p.y) && finite(p.z); }

}  // namespace

// ---- the copies ---------------------------------------------------------------------------------

void fxShapeReplicatedStatic::setTransform(const MatrixF& mat) {
  // Calls SceneObject's version directly, so a copy skips whatever TSStatic would add, then gives
  // the render transform the same matrix.
  SceneObject::setTransform(mat);
  setRenderTransform(mat);
}

// Bits outside `bits` keep their state. CreateShapes calls this between construction and
// registerObject, so a copy's network role is settled before it joins the simulation.
void fxShapeReplicatedStatic::touchNetFlags(U32 bits, bool set) {
  if (set)
    mNetworkFlags |= bits;
  else
    mNetworkFlags &= ~bits;
}

// ---- the replicator -----------------------------------------------------------------------------

fxShapeReplicator::fxShapeReplicator() {
  // Ghosted to each client whatever its view, since the clients build their copies from this
  // object's fields.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= fxReplicator::StaticObjectType | fxReplicator::StaticTSObjectType |
               fxReplicator::StaticRenderedObjectType;
  // The remainder lies in 0 to 1000000000, which fits an S32, so the cast cannot turn it negative.
  // On a client the seed from the replication update replaces this one.
  mFields.Seed = S32(gRandGen.randI() % 1000000001u);
}

fxShapeReplicator::~fxShapeReplicator() = default;

// The names are the contract with scripts and mission files, so a renamed field no longer picks up
// stored values. The offsets reach into the nested mFields, which lets unpackUpdate copy and
// replace the settings as one value.
void fxShapeReplicator::initPersistFields() {
  Parent::initPersistFields();
  typedef fxShapeReplicator T;
  addGroup("Debugging");
  addField("HideReplications", TypeBool, Offset(mFields.HideReplications, T));
  addField("ShowPlacementArea", TypeBool, Offset(mFields.ShowPlacementArea, T));
  addField("PlacementAreaHeight", TypeS32, Offset(mFields.PlacementAreaHeight, T));
  addField("PlacementColour", TypeColorF, Offset(mFields.PlacementColour, T));
  endGroup("Debugging");
  addGroup("Media");
  addField("ShapeFile", TypeFilename, Offset(mFields.ShapeFile, T));
  endGroup("Media");
  addGroup("Replications");
  addField("Seed", TypeS32, Offset(mFields.Seed, T));
  addField("ShapeCount", TypeS32, Offset(mFields.ShapeCount, T));
  addField("ShapeRetries", TypeS32, Offset(mFields.ShapeRetries, T));
  endGroup("Replications");
  addGroup("Placement Radius");
  addField("InnerRadiusX", TypeS32, Offset(mFields.InnerRadiusX, T));
  addField("InnerRadiusY", TypeS32, Offset(mFields.InnerRadiusY, T));
  addField("OuterRadiusX", TypeS32, Offset(mFields.OuterRadiusX, T));
  addField("OuterRadiusY", TypeS32, Offset(mFields.OuterRadiusY, T));
  endGroup("Placement Radius");
  addGroup("Restraints");
  addField("AllowOnTerrain", TypeBool, Offset(mFields.AllowOnTerrain, T));
  addField("AllowOnInteriors", TypeBool, Offset(mFields.AllowOnInteriors, T));
  addField("AllowOnStatics", TypeBool, Offset(mFields.AllowOnStatics, T));
  addField("AllowOnWater", TypeBool, Offset(mFields.AllowOnWater, T));
  addField("AllowWaterSurface", TypeBool, Offset(mFields.AllowWaterSurface, T));
  addField("AlignToTerrain", TypeBool, Offset(mFields.AlignToTerrain, T));
  addField("Interactions", TypeBool, Offset(mFields.Interactions, T));
  addField("AllowedTerrainSlope", TypeS32, Offset(mFields.AllowedTerrainSlope, T));
  addField("TerrainAlignment", TypePoint3F, Offset(mFields.TerrainAlignment, T));
  endGroup("Restraints");
  addGroup("Object Transforms");
  addField("FixShapeAspect", TypeBool, Offset(mFields.FixShapeAspect, T));
  addField("ShapeScaleMin", TypePoint3F, Offset(mFields.ShapeScaleMin, T));
  addField("ShapeScaleMax", TypePoint3F, Offset(mFields.ShapeScaleMax, T));
  addField("ShapeRotateMin", TypePoint3F, Offset(mFields.ShapeRotateMin, T));
  addField("ShapeRotateMax", TypePoint3F, Offset(mFields.ShapeRotateMax, T));
  addField("OffsetZ", TypeS32, Offset(mFields.OffsetZ, T));
  endGroup("Object Transforms");
  addLightingFields();
}

// An unnamed object has a null name, which must not reach a %s in the warnings.
const char* fxShapeReplicator::nameForLog() const { return getName() ? getName() : ""; }

// Appends to mReplicatedShapes without clearing it, so DestroyShapes has to run first, as
// RenewShapes arranges. After the place is found, an item draws three rotations (unless aligned),
// then the x scale, then y and z unless the aspect is fixed. A draw added, dropped or moved shifts
// the items after it, and server and client then disagree.
void fxShapeReplicator::CreateShapes() {
  const Fields& f = mFields;
  if (f.HideReplications || !f.ShapeFile || !f.ShapeFile[0])
    return;
  // With these four off no surface could be accepted, so one warning replaces a failed search per
  // item. AllowWaterSurface alone does not get past this test.
  if (!f.AllowOnTerrain && !f.AllowOnInteriors && !f.AllowOnStatics && !f.AllowOnWater) {
    Con::warnf("[%s] - Could not place object, All alloweds are off!", nameForLog());
    return;
  }
  mPlacementRandom.setSeed(f.Seed);
  const U32 count = fxReplicator::clampCount(f.ShapeCount, nameForLog(), "ShapeCount");
  // Reserving after the clamp bounds the memory that a huge ShapeCount from a script or packet can
  // ask for.
  mReplicatedShapes.reserve(count);

  const fxReplicator::Ring ring{f.InnerRadiusX, f.InnerRadiusY, f.OuterRadiusX, f.OuterRadiusY};
  fxReplicator::Surfaces rules;
  rules.terrain = f.AllowOnTerrain;
  rules.interiors = f.AllowOnInteriors;
  rules.statics = f.AllowOnStatics;
  rules.water = f.AllowOnWater;
  rules.waterSurface = f.AllowWaterSurface;
  rules.slope = f.AllowedTerrainSlope;
  const U32 attempts = fxReplicator::attempts(f.ShapeRetries, nameForLog(), "ShapeRetries");
  // Each side casts its rays in its own world, the one its copies will stand in.
  Container& container = isClientObject() ? gClientContainer : gServerContainer;
  const StringTableEntry shapeNameSlot = StringTable->insert("shapeName");

  // Shared by the whole build, not per item. With ShapeRetries at 1000 and no attempt succeeding,
  // it runs out after 10000 items; the copies placed up to then stay.
  U32 budget = fxReplicator::kMaxAttempts;
  for (U32 i = 0; i < count; i++) {
    if (fxReplicator::budgetSpent(budget, nameForLog()))
      break;
    fxShapeReplicatedStatic* copy = new fxShapeReplicatedStatic;
    // Lighting set on the replicator is handed on before registration, so the copies are lit by
    // the same rules as their owner.
    copy->receiveSunLight = receiveSunLight;
    copy->receiveLMLighting = receiveLMLighting;
    copy->receiveShadows = receiveShadows;
    copy->useAdaptiveSelfIllumination = useAdaptiveSelfIllumination;
    copy->useCustomAmbientLighting = useCustomAmbientLighting;
    copy->customAmbientSelfIllumination = customAmbientSelfIllumination;
    copy->customAmbientLighting = customAmbientLighting;
    copy->lightGroupName = lightGroupName;
    // The shape name has to be set before registerObject, whose failure is reported below as a
    // shape file that could not be loaded.
    copy->setDataField(shapeNameSlot, nullptr, f.ShapeFile);
    // Copies are never sent: a client's are client-side objects, the server's are not ghostable.
    if (isClientObject())
      copy->touchNetFlags(GhostFlag, true);
    else
      copy->touchNetFlags(GhostableFlag, false);
    // This copy is not in the list yet, so it is deleted here and DestroyShapes frees the earlier
    // ones. The build ends because the remaining items would use the same file.
    if (!copy->registerObject()) {
      Con::warnf("[%s] - Could not load shape file '%s'!", nameForLog(), f.ShapeFile);
      delete copy;
      DestroyShapes();
      return;
    }

    RayInfo hit;
    if (!fxReplicator::findPlace(mPlacementRandom, ring, getRenderTransform(), rules, container,
                                 attempts, &budget, &hit)) {
      // A failed item is skipped, not retried, so fewer than ShapeCount copies may result. Its
      // draws are spent and the next item continues from there. The copy is already registered and
      // must be unregistered before the delete.
      Con::warnf("[%s: %d] - Could not find satisfactory position for shape '%s' on %s!",
                 nameForLog(), getId(), f.ShapeFile, isClientObject() ? "Client" : "Server");
      copy->unregisterObject();
      delete copy;
      continue;
    }

    // The offset runs along world z, not along the surface normal, so on a slope it still moves
    // the copy straight up or down.
    const Point3F position = hit.point + Point3F(0.0f, 0.0f, F32(f.OffsetZ));
    Point3F euler;
    // The aligned branch draws nothing from the generator, so switching AlignToTerrain also
    // changes the places of later items.
    if (f.AlignToTerrain) {
      euler.set(hit.normal.x * f.TerrainAlignment.x, hit.normal.y * f.TerrainAlignment.y,
                hit.normal.z * f.TerrainAlignment.z);
    } else {
      // The limits are in degrees and QuatF takes radians. With the default limits, all 0, the
      // copy keeps the shape's own orientation.
      euler.x = mDegToRad(mPlacementRandom.randF(f.ShapeRotateMin.x, f.ShapeRotateMax.x));
      euler.y = mDegToRad(mPlacementRandom.randF(f.ShapeRotateMin.y, f.ShapeRotateMax.y));
      euler.z = mDegToRad(mPlacementRandom.randF(f.ShapeRotateMin.z, f.ShapeRotateMax.z));
    }
    MatrixF mat;
    // The rotation is written first and the position after it, so that setting the matrix cannot
    // overwrite the position.
    QuatF(euler).setMatrix(&mat);
    mat.setPosition(position);
    copy->setTransform(mat);

    Point3F scale;
    scale.x = mPlacementRandom.randF(f.ShapeScaleMin.x, f.ShapeScaleMax.x);
    // A fixed aspect uses the x range for all three axes and ignores the y and z limits: an x draw
    // of 1.2 gives a scale of (1.2, 1.2, 1.2).
    if (f.FixShapeAspect) {
      scale.y = scale.z = scale.x;
    } else {
      scale.y = mPlacementRandom.randF(f.ShapeScaleMin.y, f.ShapeScaleMax.y);
      scale.z = mPlacementRandom.randF(f.ShapeScaleMin.z, f.ShapeScaleMax.z);
    }
    copy->setScale(scale);

    // Locked only once transform and scale are final; DestroyShapes lifts the lock again before it
    // unregisters the copy.
    copy->setLocked(true);
    mReplicatedShapes.push_back(copy);
    mCreatedCount++;
  }
}

// The list must hold live pointers, so no other code may delete a copy while it is listed. An
// empty list is fine and just leaves the count at 0.
void fxShapeReplicator::DestroyShapes() {
  for (fxShapeReplicatedStatic* copy : mReplicatedShapes) {
    copy->setLocked(false);
    copy->unregisterObject();
    delete copy;
  }
  mReplicatedShapes.clear();
  mCreatedCount = 0;
}

void fxShapeReplicator::RenewShapes() {
  DestroyShapes();
  // The old copies are gone by now, so a server whose Interactions was switched off ends up with
  // none.
  if (isClientObject() || mFields.Interactions)
    CreateShapes();
}

void fxShapeReplicator::StartUp() {
  mReplicationStarted = true;
  RenewShapes();
}

bool fxShapeReplicator::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (Sim::gfxReplicatorSet)
    Sim::gfxReplicatorSet->addObject(this);
  // A box of one unit stands for the replicator itself; the copies are separate objects with their
  // own boxes.
  mObjBox.min.set(-0.5f, -0.5f, -0.5f);
  mObjBox.max.set(0.5f, 0.5f, 0.5f);
  resetWorldBox();
  // Outside the editor the replicator has nothing to draw and stays out of the scene. A client
  // added while editing only gets its flag set here; its copies come with the next replication
  // update or StartUp.
  if (gEditingMission) {
    setRenderTransform(mObjToWorld);
    addToScene();
    mAddedToScene = true;
    if (isClientObject())
      mReplicationStarted = true;
  }
  // Only the server builds at this point; a client waits until replication has started.
  if (isServerObject())
    RenewShapes();
  return true;
}

void fxShapeReplicator::onRemove() {
  if (Sim::gfxReplicatorSet)
    Sim::gfxReplicatorSet->removeObject(this);
  // Whether the editor is still on or not: a replicator left in the scene would dangle there.
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
  // The copies go before the parent's removal, while this object is still registered.
  DestroyShapes();
  Parent::onRemove();
}

void fxShapeReplicator::inspectPostApply() {
  Parent::inspectPostApply();
  RenewShapes();
  // The inspector may have changed lighting as well as placement, so both blocks are sent. Clients
  // that have started replication then rebuild.
  setMaskBits(ReplicationMask | LightingMask);
}

void fxShapeReplicator::onEditorEnable() {
  // onAdd may already have put the object in the scene, so the flag prevents a second addToScene.
  if (!mAddedToScene) {
    addToScene();
    mAddedToScene = true;
  }
}

void fxShapeReplicator::onEditorDisable() {
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
}

void fxShapeReplicator::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // CreateShapes centres the ring on the render transform, so it must follow each move. Copies
  // already placed stay put until the next RenewShapes.
  setRenderTransform(mat);
}

// ---- the ghost update ---------------------------------------------------------------------------

U32 fxShapeReplicator::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = NetObject::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & LightingMask))
    packLightingBlock(connection, stream);
  if (stream->writeFlag(mask & ReplicationMask)) {
    const Fields& f = mFields;
    // The stream carries no field names: unpackUpdate has to read the same types in the same
    // order, or everything after the first difference is misread.
    stream->writeAffineTransform(mObjToWorld);
    stream->write(f.Seed);
    stream->write(f.ShapeCount);
    stream->write(f.ShapeRetries);
    stream->writeString(f.ShapeFile, kMaxShapeFileLength);
    stream->write(f.InnerRadiusX);
    stream->write(f.InnerRadiusY);
    stream->write(f.OuterRadiusX);
    stream->write(f.OuterRadiusY);
    stream->writeFlag(f.FixShapeAspect);
    for (const Point3F* p : {&f.ShapeScaleMin, &f.ShapeScaleMax, &f.ShapeRotateMin,
                             &f.ShapeRotateMax}) {
      stream->write(p->x);
      stream->write(p->y);
      stream->write(p->z);
    }
    stream->write(f.OffsetZ);
    stream->writeFlag(f.AllowOnTerrain);
    stream->writeFlag(f.AllowOnInteriors);
    stream->writeFlag(f.AllowOnStatics);
    stream->writeFlag(f.AllowOnWater);
    stream->writeFlag(f.AllowWaterSurface);
    stream->write(f.AllowedTerrainSlope);
    stream->writeFlag(f.AlignToTerrain);
    stream->write(f.TerrainAlignment.x);
    stream->write(f.TerrainAlignment.y);
    stream->write(f.TerrainAlignment.z);
    stream->writeFlag(f.HideReplications);
    stream->writeFlag(f.Interactions);
    stream->writeFlag(f.ShowPlacementArea);
    stream->write(f.PlacementAreaHeight);
    stream->write(f.PlacementColour);
  }
  // Both blocks are written whole, so the only bits left for a later packet are those NetObject
  // reports.
  return retMask;
}

void fxShapeReplicator::unpackUpdate(NetConnection* connection, BitStream* stream) {
  NetObject::unpackUpdate(connection, stream);
  // If NetObject's part has already failed, the stream position means nothing and reading stops.
  if (NetConnection::getLastError()[0])
    return;
  if (stream->readFlag())
    unpackLightingBlock(stream);
  if (!stream->readFlag())
    return;

  MatrixF mat;
  stream->readAffineTransform(&mat);
  // Reading goes into a local copy, so a packet refused below leaves mFields and the transform as
  // they were.
  Fields f = mFields;
  stream->read(&f.Seed);
  stream->read(&f.ShapeCount);
  stream->read(&f.ShapeRetries);
  f.ShapeFile = stream->readSTString();
  stream->read(&f.InnerRadiusX);
  stream->read(&f.InnerRadiusY);
  stream->read(&f.OuterRadiusX);
  stream->read(&f.OuterRadiusY);
  f.FixShapeAspect = stream->readFlag();
  for (Point3F* p : {&f.ShapeScaleMin, &f.ShapeScaleMax, &f.ShapeRotateMin, &f.ShapeRotateMax}) {
    stream->read(&p->x);
    stream->read(&p->y);
    stream->read(&p->z);
  }
  stream->read(&f.OffsetZ);
  f.AllowOnTerrain = stream->readFlag();
  f.AllowOnInteriors = stream->readFlag();
  f.AllowOnStatics = stream->readFlag();
  f.AllowOnWater = stream->readFlag();
  f.AllowWaterSurface = stream->readFlag();
  stream->read(&f.AllowedTerrainSlope);
  f.AlignToTerrain = stream->readFlag();
  stream->read(&f.TerrainAlignment.x);
  stream->read(&f.TerrainAlignment.y);
  stream->read(&f.TerrainAlignment.z);
  f.HideReplications = stream->readFlag();
  f.Interactions = stream->readFlag();
  f.ShowPlacementArea = stream->readFlag();
  stream->read(&f.PlacementAreaHeight);
  stream->read(&f.PlacementColour);

  // Only the raw floats need this test. Counts and retries are limited in CreateShapes, and the
  // colour travels as bytes.
  bool valid = finitePoint(f.ShapeScaleMin) && finitePoint(f.ShapeScaleMax) &&
               finitePoint(f.ShapeRotateMin) && finitePoint(f.ShapeRotateMax) &&
               finitePoint(f.TerrainAlignment);
  for (U32 i = 0; i < 16; i++)
    valid = valid && finite(mat[i]);
  if (!valid) {
    // Copies placed from non-finite values would put boxes of no meaning into the container.
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  mFields = f;
  // The transform must be set before RenewShapes, which places copies around it. Before
  // replication has started, the settings are only stored for StartUp.
  setTransform(mat);
  if (mReplicationStarted)
    RenewShapes();
}

// ---- the editor's ring --------------------------------------------------------------------------

bool fxShapeReplicator::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The image is queued even when the ring is hidden; renderObject makes that choice.
  prepSingleRenderImage(state, stateKey, kRingSortType, false);
  return false;
}

void fxShapeReplicator::renderObject(SceneState* state, SceneRenderImage*) {
  const Fields& f = mFields;
  if (!f.ShowPlacementArea)
    return;
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  // The viewport is saved before setupBaseProjection and put back at the end, so later objects
  // draw with the one they expect.
  dglGetViewport(&viewport);
  state->setupBaseProjection();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&getTransform());
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The unsigned casts match how placement takes the radii, so the drawn ring agrees with it: a
  // radius of -1 becomes about 4.29 billion in both.
  const F32 height = F32(U32(f.PlacementAreaHeight));
  // With both radii 0 the band would shrink to a vertical line at the centre, so it is left out.
  if (f.InnerRadiusX != 0 || f.InnerRadiusY != 0)
    fxReplicator::drawRingBand(F32(U32(f.InnerRadiusX)), F32(U32(f.InnerRadiusY)), height,
                               f.PlacementColour, mRingAngle);
  if (f.OuterRadiusX != 0 || f.OuterRadiusY != 0)
    fxReplicator::drawRingBand(F32(U32(f.OuterRadiusX)), F32(U32(f.OuterRadiusY)), height,
                               f.PlacementColour, mRingAngle);
  wiiglDisable(GL_BLEND);
  wiiglPopMatrix();
  // The colour ramp advances 20 degrees per drawn frame and is back at its start after 18 frames
  // (340 + 20 gives 0), so its speed follows the frame rate.
  mRingAngle = (mRingAngle + 20) % 360;
  // Each pop must run in the matrix mode of its push. Model-view is left as the current mode.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// Starts replication on every client replicator: each builds its copies now and on every later
// replication update.
ConsoleFunction(StartClientReplication, void, 1, 1, "") {
  (void)argc;
  (void)argv;
  SimSet* set = Sim::gfxReplicatorSet;
  if (!set)
    return;
  for (U32 i = 0; i < set->size(); i++) {
    // The set can hold other replicator kinds and, when server and client share a process, server
    // objects; both are passed over.
    fxShapeReplicator* replicator = dynamic_cast<fxShapeReplicator*>((*set)[i]);
    if (replicator && replicator->isClientObject())
      replicator->StartUp();
  }
  Con::printf("Client Replication Startup has Happened!");
}
