// ObjectDummy, ObjectDummyData and the dummy node queries (objectDummy.h).
#include "kalvo/objectDummy.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "math/mQuat.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// Answers script questions about where the named nodes of an undrawn shape lie and which way they
// point. Each text query goes through dummyResult, which takes a console buffer and calls
// dummyNodeTransform; that checks the name with existsDummy, refreshes the nodes on a server
// object and copies out one matrix. A small formatter for the query then combines the matrix with
// the object's position or rotation and prints it. The drawing overrides do nothing, and the other
// overrides pass straight to the parent.
IMPLEMENT_CO_DATABLOCK_V1(ObjectDummyData);
IMPLEMENT_CO_NETOBJECT_V1(ObjectDummy);

// ---- datablock ---------------------------------------------------------------------------------

ObjectDummyData::~ObjectDummyData() = default;

void ObjectDummyData::initPersistFields() {
  Parent::initPersistFields();
  // An empty group: the editor shows the class's own (none) under it.
  addGroup("Data");
  endGroup("Data");
}

void ObjectDummyData::packData(BitStream* stream) { Parent::packData(stream); }
void ObjectDummyData::unpackData(BitStream* stream) { Parent::unpackData(stream); }
bool ObjectDummyData::preload(bool server, char* errorBuffer, U32 errorSize) {
  return Parent::preload(server, errorBuffer, errorSize);
}

// ---- object ------------------------------------------------------------------------------------

ObjectDummy::ObjectDummy() = default;
ObjectDummy::~ObjectDummy() = default;

void ObjectDummy::initPersistFields() { Parent::initPersistFields(); }

bool ObjectDummy::onAdd() { return Parent::onAdd(); }
void ObjectDummy::onRemove() { Parent::onRemove(); }

void ObjectDummy::renderObject(SceneState*, SceneRenderImage*) {}

bool ObjectDummy::prepRenderImage(SceneState*, U32, U32, bool) { return false; }

bool ObjectDummy::onNewDataBlock(GameBaseData* data) { return Parent::onNewDataBlock(data); }

void ObjectDummy::renderShadow(F32, F32) {}

// ---- node queries ------------------------------------------------------------------------------

bool ObjectDummy::existsDummy(const char* name) const {
  // The instance is tested before getShape is called, so an object that has no shape yet answers
  // false.
  const TSShape* shape = mShapeInstance ? getShape() : nullptr;
  return shape && shape->findNode(shape->findName(name)) != -1;
}

bool ObjectDummy::dummyNodeTransform(const char* name, MatrixF* local) {
  // A true answer also proves that mShapeInstance is set, which the lines below rely on without
  // testing it again.
  if (!existsDummy(name))
    return false;
  const S32 node = getShape()->findNode(getShape()->findName(name));
  // Must come before the size check and the copy, because both read the vector this call brings up
  // to date.
  if (!isGhost())
    mShapeInstance->animateNodeSubtrees(true);
  // The cast makes a negative index huge, so one comparison rejects both ends: -1 becomes
  // 4294967295.
  if (U32(node) >= mShapeInstance->mNodeTransforms.size())
    return false;
  *local = mShapeInstance->mNodeTransforms[U32(node)];
  return true;
}

namespace {
// A 256-byte return buffer with the dummy's text, or empty when the dummy does not exist.
template <typename Format>
const char* dummyResult(ObjectDummy* dummy, const char* name, Format format) {
  char* ret = Con::getReturnBuffer(ObjectDummy::ResultSize);
  // Emptied before the lookup, so a failed query returns "" and not whatever the buffer held
  // before.
  ret[0] = 0;
  MatrixF local;
  if (dummy->dummyNodeTransform(name, &local))
    format(ret, local);
  return ret;
}
}  // namespace

const char* ObjectDummy::getDummyTransform(const char* name) {
  return dummyResult(this, name, [this](char* ret, const MatrixF& local) {
    // An object at (10, 0, 5) with a node offset of (1, 0, 2) gives (11, 0, 7), however the object
    // is turned.
    const Point3F pos = getPosition() + local.getPosition();
    const AngAxisF rot(local);
    // A %g number takes at most 12 characters here, as in -1.23457e+38, so seven with their spaces
    // need about 90 of the 256 bytes.
    dSprintf(ret, ResultSize, "%g %g %g %g %g %g %g", F64(pos.x), F64(pos.y), F64(pos.z),
             F64(rot.axis.x), F64(rot.axis.y), F64(rot.axis.z), F64(rot.angle));
  });
}

const char* ObjectDummy::getDummyForwardVector(const char* name) {
  return dummyResult(this, name, [this](char* ret, const MatrixF& local) {
    Point3F forward;
    // Column 1 is the node's y axis; mulV then turns it as a direction, leaving the object's
    // position out.
    local.getColumn(1, &forward);
    getTransform().mulV(forward);
    dSprintf(ret, ResultSize, "%g %g %g", F64(forward.x), F64(forward.y), F64(forward.z));
  });
}

const char* ObjectDummy::getDummyPosition(const char* name) {
  return dummyResult(this, name, [this](char* ret, const MatrixF& local) {
    const Point3F pos = getPosition() + local.getPosition();
    dSprintf(ret, ResultSize, "%g %g %g", F64(pos.x), F64(pos.y), F64(pos.z));
  });
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(ObjectDummy, getDummyTransform, const char*, 3, 3, "(nodeName)") {
  // argv[0] and argv[1] hold the method name and the object, so the node name is argv[2]; the 3, 3
  // limits guarantee it is there.
  return object->getDummyTransform(argv[2]);
}

ConsoleMethod(ObjectDummy, getDummyForwardVector, const char*, 3, 3, "(nodeName)") {
  return object->getDummyForwardVector(argv[2]);
}

ConsoleMethod(ObjectDummy, getDummyPosition, const char*, 3, 3, "(nodeName)") {
  return object->getDummyPosition(argv[2]);
}

ConsoleMethod(ObjectDummy, existsDummy, bool, 3, 3, "(nodeName)") {
  return object->existsDummy(argv[2]);
}
