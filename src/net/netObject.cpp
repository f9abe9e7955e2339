// Net objects: the dirty list, scope-always handling and the "NetObject" console class
// (netObject.h).
#include "net/netObject.h"

#include "console/console.h"
#include "console/simSet.h"
#include "net/netConnection.h"

// Carries state changes from net objects to the connections that ghost them. setMaskBits puts an
// object on the global dirty list, and collapseDirtyList later moves its bits into the ghost
// record of each connection and empties the list. Scope-always objects are offered to ghosting
// connections at once, others through the scope query. Records are detached when an object is
// removed or destroyed, so no connection keeps one for an object that is gone.
IMPLEMENT_CONOBJECT(NetObject);

NetObject* NetObject::mDirtyList = nullptr;

NetObject::NetObject() {}

NetObject::~NetObject() {
  // The list is linked through the objects themselves, so a dirty object must leave it before its
  // memory goes.
  if (mDirtyBits)
    unlinkDirty();
  // An object destroyed without being removed (never registered) may still hold records.
  detachAllRecords();
}

void NetObject::initPersistFields() { Parent::initPersistFields(); }

void NetObject::unlinkDirty() {
  // Only the head has no predecessor, so in that case the list pointer itself moves on.
  if (mPrevDirty)
    mPrevDirty->mNextDirty = mNextDirty;
  else if (mDirtyList == this)
    mDirtyList = mNextDirty;
  if (mNextDirty)
    mNextDirty->mPrevDirty = mPrevDirty;
  mPrevDirty = mNextDirty = nullptr;
}

void NetObject::detachAllRecords() {
  // detachObject unlinks the head each time, so this ends.
  while (mFirstGhostRecord)
    mFirstGhostRecord->connection->detachObject(mFirstGhostRecord);
}

void NetObject::setMaskBits(U32 bits) {
  // Only the change from an empty mask links the object. This is why bits must not be 0: the
  // object would be linked with an empty mask, and the next call would link it again.
  if (!mDirtyBits) {
    mPrevDirty = nullptr;
    mNextDirty = mDirtyList;
    if (mDirtyList)
      mDirtyList->mPrevDirty = this;
    mDirtyList = this;
  }
  mDirtyBits |= bits;
}

void NetObject::clearMaskBits(U32 bits) {
  if (isDeleted())
    return;
  // These bits have not reached the records yet. When the last one goes, the object leaves the
  // list, which holds only objects with a non-zero mask.
  if (mDirtyBits) {
    mDirtyBits &= ~bits;
    if (!mDirtyBits)
      unlinkDirty();
  }
  for (GhostInfo* walk = mFirstGhostRecord; walk; walk = walk->nextForObject) {
    if (walk->pendingMask && walk->pendingMask == bits) {
      walk->pendingMask = 0;
      walk->connection->ghostPushToZero(walk);
    } else {
      walk->pendingMask &= ~bits;
    }
  }
}

void NetObject::collapseDirtyList() {
  NetObject* walk = mDirtyList;
  while (walk) {
    // The successor is read first, because the links are cleared below.
    NetObject* next = walk->mNextDirty;
    const U32 bits = walk->mDirtyBits;
    walk->mDirtyBits = 0;
    walk->mPrevDirty = walk->mNextDirty = nullptr;
    // An object being deleted still leaves the list, but its bits are dropped.
    if (!walk->isDeleted() && bits) {
      for (GhostInfo* rec = walk->mFirstGhostRecord; rec; rec = rec->nextForObject) {
        // With new bits 0x4, a record at 0 becomes 0x4 and its connection is told that it now has
        // work; a record at 0x1 becomes 0x5 and needs no second notice.
        if (!rec->pendingMask) {
          rec->pendingMask = bits;
          rec->connection->ghostPushNonZero(rec);
        } else {
          rec->pendingMask |= bits;
        }
      }
    }
    walk = next;
  }
  mDirtyList = nullptr;
}

void NetObject::setScopeAlways() {
  if (!(mNetworkFlags & GhostableFlag) || (mNetworkFlags & GhostFlag))
    return;
  mNetworkFlags |= ScopeAlwaysFlag;
  if (Sim::gGhostAlwaysSet)
    Sim::gGhostAlwaysSet->addObject(this);
  if (!Sim::gClientGroup)
    return;
  // Connections that are already ghosting get the object now, without waiting for a scope query.
  for (U32 i = 0; i < Sim::gClientGroup->size(); i++) {
    NetConnection* c = dynamic_cast<NetConnection*>((*Sim::gClientGroup)[i]);
    if (c && c->isGhosting())
      c->objectInScope(this);
  }
}

void NetObject::clearScopeAlways() {
  if (mNetworkFlags & GhostFlag)
    return;
  mNetworkFlags &= ~U32(ScopeAlwaysFlag);
  if (Sim::gGhostAlwaysSet)
    Sim::gGhostAlwaysSet->removeObject(this);
  // The existing records go as well; a ghostable object then counts as scopeable and returns
  // through the scope query.
  detachAllRecords();
}

bool NetObject::onAdd() {
  // Flags set before registration take effect here.
  if (isGhostAlways() && !(mNetworkFlags & GhostFlag))
    setScopeAlways();
  return Parent::onAdd();
}

void NetObject::onRemove() {
  detachAllRecords();
  // A ghost deleted by anyone but its connection must not stay in the connection's table.
  if (isGhost())
    if (NetConnection* c = dynamic_cast<NetConnection*>(getGroup()))
      c->ghostRemoved(this);
  Parent::onRemove();
}

F32 NetObject::getUpdatePriority(CameraScopeQuery*, U32, S32 updateSkips) {
  return F32(F64(F32(updateSkips)) * 0.1);
}

U32 NetObject::packUpdate(NetConnection*, U32, BitStream*) { return 0; }

void NetObject::unpackUpdate(NetConnection*, BitStream*) {}

namespace {

void scopeAll(SimSet* set, NetConnection* connection) {
  // Nested sets are walked too, so an object held by two sets is offered once for each.
  for (U32 i = 0; i < set->size(); i++) {
    SimObject* obj = (*set)[i];
    if (NetObject* n = dynamic_cast<NetObject*>(obj))
      if (n->isScopeable())
        connection->objectInScope(n);
    if (SimSet* inner = dynamic_cast<SimSet*>(obj))
      scopeAll(inner, connection);
  }
}

}  // namespace

void NetObject::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery*) {
  if (SimGroup* root = Sim::getRootGroup())
    scopeAll(root, connection);
}

// ---- Console methods ----------------------------------------------------------------------------

ConsoleMethod(NetObject, scopeToClient, void, 3, 3, "(connection)") {
  NetConnection* conn;
  if (!Sim::findObject(argv[2], conn)) {
    Con::errorf("NetObject::scopeToClient: Couldn't find connection %s", argv[2]);
    return;
  }
  conn->objectLocalScopeAlways(object);
}

ConsoleMethod(NetObject, clearScopeToClient, void, 3, 3, "(connection)") {
  NetConnection* conn;
  if (!Sim::findObject(argv[2], conn)) {
    Con::errorf("NetObject::clearScopeToClient: Couldn't find connection %s", argv[2]);
    return;
  }
  conn->objectLocalClearAlways(object);
}

ConsoleMethod(NetObject, setScopeAlways, void, 2, 2, "") { object->setScopeAlways(); }

// An index that was never set is 0xFFFFFFFF, which scripts see as -1.
ConsoleMethod(NetObject, getGhostID, S32, 2, 2, "") { return S32(object->getNetIndex()); }
