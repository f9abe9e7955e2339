// Datablock ids, modification keys and the datablock group's order.
#include "console/simDatablock.h"

#include <stdlib.h>

#include "console/console.h"
#include "console/consoleTypes.h"

U32 SimDataBlock::sNextObjectId = FirstDataBlockId;
U32 SimDataBlock::sNextModifiedKey = 0;

IMPLEMENT_CO_DATABLOCK_V1(SimDataBlock);
IMPLEMENT_CONOBJECT(SimDataBlockGroup);

SimDataBlock::SimDataBlock() = default;
SimDataBlock::~SimDataBlock() = default;

void SimDataBlock::assignId() {
  if (isDataBlockId(getId()))
    return;
  if (sNextObjectId > LastDataBlockId) {
    // Past the range the counter would hand out ordinary object ids, so the datablock would
    // collide with objects and never join the datablock group: refuse it instead.
    Con::errorf("SimDataBlock::assignId - datablock limit of %u reached; datablock refused.",
                U32(LastDataBlockId - FirstDataBlockId + 1));
    mIdRefused = true;
    return;
  }
  setId(sNextObjectId++);
}

bool SimDataBlock::onAdd() {
  if (mIdRefused)
    return false;
  if (!Parent::onAdd())
    return false;
  modifiedKey = ++sNextModifiedKey;
  if (isDataBlockId(getId())) {
    if (SimGroup* group = Sim::getDataBlockGroup())
      group->addObject(this);
  }
  return true;
}

void SimDataBlock::onStaticModified(const char*) { modifiedKey = sNextModifiedKey++; }

void SimDataBlock::deleteAll() {
  if (SimGroup* group = Sim::getDataBlockGroup()) {
    // Deleting a member takes it out of the group, so the walk always takes the last one.
    while (group->size() > 0) {
      SimObject* obj = (*group)[group->size() - 1];
      obj->deleteObject();
    }
  }
  sNextObjectId = FirstDataBlockId;
  sNextModifiedKey = 0;
}

namespace {

S32 compareModifiedKeys(const void* a, const void* b) {
  const SimDataBlock* da = static_cast<const SimDataBlock*>(*static_cast<SimObject* const*>(a));
  const SimDataBlock* db = static_cast<const SimDataBlock*>(*static_cast<SimObject* const*>(b));
  const U32 ka = da->getModifiedKey(), kb = db->getModifiedKey();
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

}  // namespace

void SimDataBlockGroup::sort() {
  if (lastModifiedKey == SimDataBlock::getNextModifiedKey())
    return;
  lastModifiedKey = SimDataBlock::getNextModifiedKey();
  lock();
  // Only datablocks carry a key. A script can add another object to the group ("add"); the
  // group is then left in its order rather than read a key that the member does not have.
  for (SimObject* obj : objectList)
    if (!dynamic_cast<SimDataBlock*>(obj)) {
      unlock();
      return;
    }
  if (objectList.size() > 1)
    objectList.sort(compareModifiedKeys);
  unlock();
}
