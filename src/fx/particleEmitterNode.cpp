// Particle emitter nodes and their datablock (particleEmitterNode.h).
#include "fx/particleEmitterNode.h"

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/objects/effectData.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

// Runs a placed mission object that feeds particles to one emitter. Script fields and the
// datablock set it up on the server, and the packet methods carry that state to client copies. A
// client copy turns the received datablock id into a pointer in onAdd and builds its emitter
// there, so the ghost data has to be read before registration. After that, advanceTime drives the
// emitter from the node's current transform. When the node is removed or its emitter replaced, the
// old emitter is told to delete itself once it is empty, so particles in flight finish their
// lives.
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterNodeData);
IMPLEMENT_CO_NETOBJECT_V1(ParticleEmitterNode);

namespace {

constexpr U32 kEnvironmentObjectType = 0x2;

const EnumTable::Enums kSourceEnums[] = {
    {ParticleSource::Point, "Point"},   {ParticleSource::Line, "Line"},
    {ParticleSource::Rectangle, "Rectangle"}, {ParticleSource::Box, "Box"},
    {ParticleSource::Circle, "Circle"}, {ParticleSource::Sphere, "Sphere"},
};
// The count must match the entries of kSourceEnums; these are the names scripts use for
// `sourceType`.
EnumTable gSourceTypeTable(6, kSourceEnums);

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

void ParticleEmitterNodeData::initPersistFields() {
  Parent::initPersistFields();
  addField("timeMultiple", TypeF32, Offset(timeMultiple, ParticleEmitterNodeData));
}

bool ParticleEmitterNodeData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Out-of-range values are clamped with a warning and registration still succeeds: 0 becomes
  // 0.01, 250 becomes 100.
  if (timeMultiple < 0.01f || timeMultiple > 100.0f) {
    Con::warnf("ParticleEmitterNodeData::onAdd(%s): timeMultiple must be between 0.01 and 100",
               getName() ? getName() : "");
    timeMultiple = timeMultiple < 0.01f ? 0.01f : 100.0f;
  }
  return true;
}

void ParticleEmitterNodeData::packData(BitStream* stream) {
  Parent::packData(stream);
  // Must stay in step with unpackData: parent data first, then the raw float.
  stream->write(timeMultiple);
}

void ParticleEmitterNodeData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&timeMultiple);
}

// ---- node --------------------------------------------------------------------------------------

ParticleEmitterNode::ParticleEmitterNode() {
  // Ghosting gives clients their copies, and only those copies own an emitter.
  mNetworkFlags |= GhostableFlag;
  mTypeMask |= kEnvironmentObjectType;
}

void ParticleEmitterNode::initPersistFields() {
  Parent::initPersistFields();
  typedef ParticleEmitterNode N;
  // Sets the pointer directly; client copies receive an id instead and look it up in onAdd.
  addField("emitter", TypeParticleEmitterDataPtr, Offset(mEmitterDatablock, N));
  addField("velocity", TypeF32, Offset(mVelocity, N));
  addField("sourceType", TypeEnum, Offset(mSourceType, N), 1, &gSourceTypeTable);
  addField("sourceParam1", TypeF32, Offset(mSourceParam1, N));
  addField("sourceParam2", TypeF32, Offset(mSourceParam2, N));
  addField("sourceParam3", TypeF32, Offset(mSourceParam3, N));
}

ParticleEmitter* ParticleEmitterNode::makeEmitter(ParticleEmitterData* data) {
  ParticleEmitter* e = new ParticleEmitter(getId());
  // The datablock goes in before registration, and a refusal of either step deletes the emitter,
  // so callers get a registered one or null. The warning names the node's own datablock, not
  // `data`.
  if (!e->onNewDataBlock(data) || !e->registerObject()) {
    Con::warnf("Could not register base emitter for particle of class: %s",
               mDataBlock && mDataBlock->getName() ? mDataBlock->getName() : "");
    delete e;
    return nullptr;
  }
  return e;
}

bool ParticleEmitterNode::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A non-zero id comes only from unpackUpdate. An id that finds no emitter datablock logs an
  // error, and the check below then refuses the node.
  if (!mEmitterDatablock && mEmitterDatablockId != 0) {
    mEmitterDatablock = dynamic_cast<ParticleEmitterData*>(Sim::findObject(mEmitterDatablockId));
    if (!mEmitterDatablock)
      Con::errorf(ConsoleLogEntry::General,
                  "ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): "
                  "%d",
                  S32(mEmitterDatablockId));
  }
  if (!mEmitterDatablock)
    return false;
  if (isClientObject()) {
    mEmitter = makeEmitter(mEmitterDatablock);
    if (!mEmitter)
      return false;
  }
  // A unit cube centred on the node, set before the world box is derived from it and the node
  // enters the scene.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  addToScene();
  return true;
}

void ParticleEmitterNode::onRemove() {
  removeFromScene();
  // The emitter outlives the node until its last particle dies, so the node only drops its link.
  if (isClientObject() && mEmitter)
    mEmitter->deleteWhenEmpty();
  mEmitter = nullptr;
  Parent::onRemove();
}

void ParticleEmitterNode::onGroupAdd() {
  Parent::onGroupAdd();
  // Sharing the node's group means that deleting the group takes the emitter too.
  if (mEmitter && getGroup())
    getGroup()->addObject(mEmitter);
}

bool ParticleEmitterNode::onNewDataBlock(GameBaseData* data) {
  // The parent's step is passed as a lambda, so the helper decides when it runs.
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

void ParticleEmitterNode::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mEmitter || !mDataBlock)
    return;
  const MatrixF& mat = getTransform();
  Point3F axis;
  mat.mulV(Point3F(0.0f, 0.0f, 1.0f), &axis);
  const Point3F point = getPosition();
  ParticleSource source;
  source.type = mSourceType;
  source.param1 = mSourceParam1;
  source.param2 = mSourceParam2;
  source.param3 = mSourceParam3;
  source.transform = mat;
  // Source offsets are relative to the emission point, which already holds the node's position, so
  // only the rotation part is kept.
  source.transform.setPosition(Point3F(0.0f, 0.0f, 0.0f));
  // Scaled milliseconds, truncated: dt 0.03125 with timeMultiple 0.5 gives 15.625, so 15.
  const U32 n = U32(dt * 1000.0f * mDataBlock->timeMultiple);
  // Start and end are the same point, so a moving node does not spread a frame's particles along
  // its path.
  mEmitter->emitParticles(point, point, axis, axis * mVelocity, n, &source);
}

void ParticleEmitterNode::setEmitterDataBlock(ParticleEmitterData* data) {
  if (!data || !mEmitter)
    return;
  mEmitterDatablock = data;
  // Built before the old emitter is retired, so a failure leaves the current one running.
  ParticleEmitter* replacement = makeEmitter(data);
  if (!replacement)
    return;
  mEmitter->deleteWhenEmpty();
  mEmitter = replacement;
}

void ParticleEmitterNode::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // Marks the state for resending to the ghosts.
  setMaskBits(StateMask);
}

void ParticleEmitterNode::setScale(const Point3F& scale) {
  Parent::setScale(scale);
  setMaskBits(StateMask);
}

U32 ParticleEmitterNode::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Mask 0x20 sends the state alone; mask 0x2 sends both state and emitter id.
  if (stream->writeFlag(mask & (StateMask | EmitterMask))) {
    const MatrixF& mat = getTransform();
    for (U32 i = 0; i < 16; i++)
      stream->write(mat.m[i]);
    const Point3F& scale = getScale();
    stream->write(scale.x);
    stream->write(scale.y);
    stream->write(scale.z);
    stream->write(mVelocity);
    // Three bits hold 0 to 7, enough for source types 0 to 5.
    stream->writeInt(mSourceType, 3);
    stream->write(mSourceParam1);
    stream->write(mSourceParam2);
    stream->write(mSourceParam3);
  }
  if (stream->writeFlag(mask & EmitterMask)) {
    if (stream->writeFlag(mEmitterDatablock != nullptr))
      stream->writeInt(S32(mEmitterDatablock->getId() - FirstDataBlockId), 10);
  }
  return retMask;
}

// Reads must mirror packUpdate in order and width, or everything later in the stream is misread.
// An id of 0 stands for no datablock.
void ParticleEmitterNode::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    for (U32 i = 0; i < 16; i++)
      stream->read(&mat.m[i]);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    stream->read(&mVelocity);
    mSourceType = stream->readInt(3);
    stream->read(&mSourceParam1);
    stream->read(&mSourceParam2);
    stream->read(&mSourceParam3);
    // Goes through the setters, not plain assignment, so the parent class sees the new scale and
    // transform.
    setScale(scale);
    setTransform(mat);
  }
  if (stream->readFlag())
    mEmitterDatablockId =
        stream->readFlag() ? U32(stream->readInt(10)) + FirstDataBlockId : 0;
}

ConsoleMethod(ParticleEmitterNode, setEmitterDataBlock, void, 3, 3, "") {
  (void)argc;
  // The argument is tried as a numeric id first, then as a name. An object that is not an emitter
  // datablock is silently ignored.
  SimObject* found = Sim::findObject(dAtoi(argv[2]));
  if (!found)
    found = Sim::findObject(argv[2]);
  if (ParticleEmitterData* data = dynamic_cast<ParticleEmitterData*>(found))
    object->setEmitterDataBlock(data);
}
