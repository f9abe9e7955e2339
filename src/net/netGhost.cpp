// Ghosting on a connection: the ghost records and scoping, the ghost section of a data packet,
// what a delivered or lost packet does to its ghost updates, starting and stopping ghosting, and
// the ghost-always objects (netConnection.h).
//
// Ghost section (bits least significant first):
//   1 ghosting flag (0 ends the section) | 4 index width - 3 | records | 0
//   record: 1 | index (width bits) | kill flag | [class id, only when the ghost is new] |
//           packUpdate data (only when not a kill)
// The width is the significant bits of the largest ghost index pending when the packet was
// built, at least 3 and at most 12. There are no lengths: unpackUpdate reads what packUpdate
// wrote. A reader refuses a width above 12, a kill of an empty entry, a class id that is not a
// NetObject class and an update read past the packet's end with "Invalid packet.".
//
// Ordering array: positions [0, mPendingCount) pending, [mPendingCount, mInUseCount) idle, the
// rest free; records move between neighbouring sections by a swap at the boundary, so nothing is
// ever searched. Each record written into a packet gets an update note on two lists: the packet's
// (through the notify) and the record's in-flight chain (newest first), so a lost packet puts
// back exactly the bits no newer packet carries.
#include <algorithm>

#include "console/console.h"
#include "console/simSet.h"
#include "core/resManager.h"
#include "net/netConnection.h"
#include "net/notePool_local.h"
#include "platform/memory.h"
#include "platform/platform.h"

struct GhostUpdateNote {
  U32 sentMask;
  U32 stateFlags;  // 0, GhostCreating or GhostKilling
  GhostInfo* record;
  GhostUpdateNote* nextInPacket;
  GhostUpdateNote* olderUpdate;
};

bool NetConnection::mFilesWereDownloaded = false;

namespace {

// Update notes of all connections.
NotePool<GhostUpdateNote, &GhostUpdateNote::nextInPacket> gGhostNotes;

struct SortKey {
  F32 priority;
  GhostInfo* record;
};

// Significant bits of v, 1 for 0 and 1.
U32 bitsOf(U32 v) {
  U32 n = 1;
  while (v >> n)
    n++;
  return n;
}

}  // namespace

U32 NetConnection::getGhostNotesInUse() { return gGhostNotes.inUse(); }

// ---- Tables ----------------------------------------------------------------------------------

void NetConnection::setGhostFrom(bool on) {
  if (!on || mGhostOrder)
    return;
  mPendingCount = mInUseCount = 0;
  mGhostOrder = static_cast<GhostInfo**>(dMalloc(sizeof(GhostInfo*) * MaxGhostCount));
  mGhostRecords = static_cast<GhostInfo*>(dMalloc(sizeof(GhostInfo) * MaxGhostCount));
  mGhostLookup = static_cast<GhostInfo**>(dMalloc(sizeof(GhostInfo*) * GhostLookupTableSize));
  for (U32 i = 0; i < MaxGhostCount; i++) {
    GhostInfo& g = mGhostRecords[i];
    dMemset(&g, 0, sizeof(g));
    g.ghostIndex = i;
    g.arrayPos = i;
    // Filled again by activateGhosting; a valid permutation meanwhile.
    mGhostOrder[i] = &g;
  }
  for (U32 i = 0; i < GhostLookupTableSize; i++)
    mGhostLookup[i] = nullptr;
}

void NetConnection::setGhostTo(bool on) {
  if (!on || mLocalGhostTable)
    return;
  mLocalGhostTable = static_cast<NetObject**>(dMalloc(sizeof(NetObject*) * MaxGhostCount));
  for (U32 i = 0; i < MaxGhostCount; i++)
    mLocalGhostTable[i] = nullptr;
}

void NetConnection::setScopeObject(NetObject* object) {
  if (mScopeObject.getObject() != object)
    mScopeObject = object;
}

GhostInfo* NetConnection::findGhostInfo(NetObject* object) const {
  if (!mGhostLookup)
    return nullptr;
  // The object's newest record is often this connection's (always with one client): no bucket.
  if (GhostInfo* head = object->mFirstGhostRecord; head && head->connection == this)
    return head;
  for (GhostInfo* walk = mGhostLookup[object->getId() & (GhostLookupTableSize - 1)]; walk;
       walk = walk->nextInBucket)
    if (walk->object == object)
      return walk;
  return nullptr;
}

// The four section moves. A swap exchanges two entries and their arrayPos.
namespace {
inline void swapOrder(GhostInfo** order, U32 a, U32 b) {
  GhostInfo* ga = order[a];
  GhostInfo* gb = order[b];
  order[a] = gb;
  order[b] = ga;
  ga->arrayPos = b;
  gb->arrayPos = a;
}
}  // namespace

void NetConnection::ghostPushNonZero(GhostInfo* info) {
  // A record can sit in the pending section with an empty mask (clearMaskBits); pushing it again
  // would move the section's end over a record that has nothing pending.
  if (info->arrayPos < mPendingCount)
    return;
  if (info->arrayPos != mPendingCount)
    swapOrder(mGhostOrder, info->arrayPos, mPendingCount);
  mPendingCount++;
}

void NetConnection::ghostPushToZero(GhostInfo* info) {
  mPendingCount--;
  if (info->arrayPos != mPendingCount)
    swapOrder(mGhostOrder, info->arrayPos, mPendingCount);
}

void NetConnection::ghostPushZeroToFree(GhostInfo* info) {
  mInUseCount--;
  if (info->arrayPos != mInUseCount)
    swapOrder(mGhostOrder, info->arrayPos, mInUseCount);
}

void NetConnection::ghostPushFreeToZero(GhostInfo* info) {
  if (info->arrayPos != mInUseCount)
    swapOrder(mGhostOrder, info->arrayPos, mInUseCount);
  mInUseCount++;
}

// ---- Scoping ---------------------------------------------------------------------------------

void NetConnection::objectInScopeSlow(NetObject* object) {
  if (!mScopingOn || !mGhostOrder)
    return;
  if (object->isScopeLocal() && !isLocalConnection())
    return;
  if (GhostInfo* found = findGhostInfo(object)) {
    found->flags |= GhostInfo::GhostInScope;
    return;
  }
  if (mInUseCount == MaxGhostCount)
    return;
  GhostInfo* info = mGhostOrder[mInUseCount];
  ghostPushFreeToZero(info);
  info->pendingMask = 0xFFFFFFFFu;
  ghostPushNonZero(info);
  info->flags = GhostInfo::GhostNotSent | GhostInfo::GhostInScope;
  if (object->mNetworkFlags & NetObject::ScopeAlwaysFlag)
    info->flags |= GhostInfo::GhostScopeAlways;
  info->object = object;
  info->sentUpdates = nullptr;
  info->skipCount = 0;
  info->connection = this;
  info->prevForObject = nullptr;
  info->nextForObject = object->mFirstGhostRecord;
  if (object->mFirstGhostRecord)
    object->mFirstGhostRecord->prevForObject = info;
  object->mFirstGhostRecord = info;
  GhostInfo*& bucket = mGhostLookup[object->getId() & (GhostLookupTableSize - 1)];
  info->nextInBucket = bucket;
  bucket = info;
}

void NetConnection::objectLocalScopeAlways(NetObject* object) {
  if (!mGhostOrder)
    return;
  objectInScope(object);
  if (GhostInfo* info = findGhostInfo(object))
    info->flags |= GhostInfo::GhostLocalAlways;
}

void NetConnection::objectLocalClearAlways(NetObject* object) {
  if (!mGhostOrder)
    return;
  if (GhostInfo* info = findGhostInfo(object))
    info->flags &= ~U32(GhostInfo::GhostLocalAlways);
}

void NetConnection::detachObject(GhostInfo* info) {
  info->flags |= GhostInfo::GhostKillPending;
  if (!info->pendingMask) {
    info->pendingMask = 0xFFFFFFFFu;
    ghostPushNonZero(info);
  }
  NetObject* object = info->object;
  if (!object)
    return;
  if (info->prevForObject)
    info->prevForObject->nextForObject = info->nextForObject;
  else
    object->mFirstGhostRecord = info->nextForObject;
  if (info->nextForObject)
    info->nextForObject->prevForObject = info->prevForObject;
  for (GhostInfo** walk = &mGhostLookup[object->getId() & (GhostLookupTableSize - 1)]; *walk;
       walk = &(*walk)->nextInBucket)
    if (*walk == info) {
      *walk = info->nextInBucket;
      break;
    }
  info->nextInBucket = nullptr;
  info->object = nullptr;
  info->nextForObject = info->prevForObject = nullptr;
}

void NetConnection::freeGhostInfo(GhostInfo* info) {
  if (info->arrayPos < mPendingCount) {
    info->pendingMask = 0;
    ghostPushToZero(info);
  }
  ghostPushZeroToFree(info);
}

S32 NetConnection::getGhostIndex(NetObject* object) {
  if (!object)
    return -1;
  if (!mGhostOrder)
    return S32(object->getNetIndex());
  GhostInfo* info = findGhostInfo(object);
  if (!info || (info->flags & (GhostInfo::GhostNotSent | GhostInfo::GhostCreating |
                               GhostInfo::GhostKillPending | GhostInfo::GhostKilling)))
    return -1;
  return S32(info->ghostIndex);
}

NetObject* NetConnection::resolveGhost(S32 index) {
  if (!mLocalGhostTable || index < 0 || index >= S32(MaxGhostCount))
    return nullptr;
  return mLocalGhostTable[index];
}

NetObject* NetConnection::resolveObjectFromGhostIndex(S32 index) {
  if (!mGhostRecords || index < 0 || index >= S32(MaxGhostCount))
    return nullptr;
  return mGhostRecords[index].object;
}

void NetConnection::ghostRemoved(NetObject* ghost) {
  const U32 index = ghost->getNetIndex();
  if (mLocalGhostTable && index < MaxGhostCount && mLocalGhostTable[index] == ghost)
    mLocalGhostTable[index] = nullptr;
}

void NetConnection::clearGhostInfo() {
  if (!mGhostOrder)
    return;
  for (PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket) {
    ghostPacketReceived(walk);
    walk->ghostList = nullptr;
  }
  // Freeing swaps records towards the free boundary; walking down keeps every record visited.
  for (S32 i = S32(mInUseCount) - 1; i >= 0; i--) {
    GhostInfo* info = mGhostOrder[i];
    detachObject(info);
    freeGhostInfo(info);
  }
}

void NetConnection::ghostOnRemove() { clearGhostInfo(); }

// ---- Writing ---------------------------------------------------------------------------------

void NetConnection::ghostWritePacket(BitStream* stream, PacketNotify* notify) {
  notify->ghostList = nullptr;
  if (!mGhostOrder)
    return;
  if (!stream->writeFlag(mGhostingOn))
    return;

  // Scoping pass.
  CameraScopeQuery query;
  for (U32 i = 0; i < mPendingCount; i++) {
    GhostInfo* g = mGhostOrder[i];
    g->skipCount++;
    if (!(g->flags & (GhostInfo::GhostScopeAlways | GhostInfo::GhostLocalAlways)))
      g->flags &= ~U32(GhostInfo::GhostInScope);
  }
  if (NetObject* scope = mScopeObject)
    scope->onCameraScopeQuery(this, &query);
  doneScopingScene();

  // Leaving scope, then priorities, in one walk from the top: a detached record is already in
  // the pending section and stays where it is; records never sent that must go are freed
  // without a word (swapped with a record above, already visited).
  // Records and objects are asked for a few steps ahead: a pending record's object was last
  // touched when it changed, among many others.
  U32 maxIndex = 0;
  for (S32 i = S32(mPendingCount) - 1; i >= 0; i--) {
    if (i >= 8)
      __builtin_prefetch(mGhostOrder[i - 8]);
    if (i >= 4)
      if (const NetObject* ahead = mGhostOrder[i - 4]->object)
        __builtin_prefetch(ahead);
    GhostInfo* g = mGhostOrder[i];
    if (!(g->flags & GhostInfo::GhostInScope))
      detachObject(g);
    if (g->ghostIndex > maxIndex)
      maxIndex = g->ghostIndex;
    const U32 f = g->flags;
    if ((f & GhostInfo::GhostKillPending) && (f & GhostInfo::GhostNotSent)) {
      freeGhostInfo(g);
      continue;
    }
    if (!(f & (GhostInfo::GhostKilling | GhostInfo::GhostCreating))) {
      if (f & GhostInfo::GhostKillPending) {
        g->priority = 10000.0f;
      } else {
        const F32 p = g->object->getUpdatePriority(&query, g->pendingMask, g->skipCount);
        g->priority = p == p ? p : 0.0f;  // a NaN would break the sort's ordering
      }
    } else {
      g->priority = 0.0f;
    }
  }
  // Ascending priority. The sort runs over compact (priority, record) keys rather than through
  // the record pointers, so comparing never touches the records; one packet at a time.
  static SortKey keys[MaxGhostCount];
  for (U32 i = 0; i < mPendingCount; i++)
    keys[i] = SortKey{mGhostOrder[i]->priority, mGhostOrder[i]};
  std::sort(keys, keys + mPendingCount,
            [](const SortKey& a, const SortKey& b) { return a.priority < b.priority; });
  for (U32 i = 0; i < mPendingCount; i++) {
    mGhostOrder[i] = keys[i].record;
    keys[i].record->arrayPos = i;
  }

  U32 width = bitsOf(maxIndex);
  if (width < MinGhostIndexBits)
    width = MinGhostIndexBits;
  stream->writeInt(S32(width - MinGhostIndexBits), 4);

  const U32 group = getNetClassGroup();
  const U32 streamBits = stream->getStreamSize() * 8;
  GhostUpdateNote* packetList = nullptr;
  for (S32 i = S32(mPendingCount) - 1; i >= 0 && U32(stream->getBitPosition()) <= streamBits;
       i--) {
    GhostInfo* g = mGhostOrder[i];
    if (i >= 1)
      if (const NetObject* next = mGhostOrder[i - 1]->object)
        __builtin_prefetch(next);
    if (g->flags & (GhostInfo::GhostKilling | GhostInfo::GhostCreating))
      continue;
    // The record is written first and its state changed only once it is known to fit together
    // with the section's end bit; one that does not fit is withdrawn whole and ends the section,
    // so a packet never carries a cut record.
    const S32 start = stream->getBitPosition();
    stream->writeFlag(true);
    stream->writeInt(S32(g->ghostIndex), S32(width));
    const bool kill = (g->flags & GhostInfo::GhostKillPending) != 0;
    const bool create = !kill && (g->flags & GhostInfo::GhostNotSent);
    U32 left = 0;
    if (!stream->writeFlag(kill)) {
      if (create)
        stream->writeClassId(U32(g->object->getClassId(group)), NetClassTypeObject, group);
      left = g->object->packUpdate(this, g->pendingMask, stream);
    }
    stream->writeFlag(false);
    if (stream->getError()) {
      stream->clearError();
      stream->setBitPosition(start);
      break;
    }
    stream->setBitPosition(stream->getBitPosition() - 1);

    GhostUpdateNote* note = gGhostNotes.alloc();
    note->nextInPacket = packetList;
    packetList = note;
    note->olderUpdate = g->sentUpdates;
    g->sentUpdates = note;
    note->record = g;
    note->stateFlags = 0;
    if (kill) {
      g->flags = (g->flags & ~U32(GhostInfo::GhostKillPending)) | GhostInfo::GhostKilling;
      note->sentMask = g->pendingMask;
      g->pendingMask = 0;
      ghostPushToZero(g);
      note->stateFlags = GhostInfo::GhostKilling;
    } else {
      if (create) {
        g->flags = (g->flags & ~U32(GhostInfo::GhostNotSent)) | GhostInfo::GhostCreating;
        note->stateFlags = GhostInfo::GhostCreating;
      }
      note->sentMask = g->pendingMask & ~left;
      g->pendingMask = left;
      if (!left)
        ghostPushToZero(g);
    }
    g->skipCount = 0;
  }
  stream->writeFlag(false);
  notify->ghostList = packetList;
}

// ---- Reading ---------------------------------------------------------------------------------

void NetConnection::ghostReadPacket(BitStream* stream) {
  if (!mLocalGhostTable)
    return;
  if (!stream->readFlag())
    return;
  const U32 width = U32(stream->readInt(4)) + MinGhostIndexBits;
  if (width > GhostIdBitSize) {
    setLastError("Invalid packet.");
    return;
  }
  const U32 group = getNetClassGroup();
  LiveGuard live(getLiveToken());
  while (stream->readFlag()) {
    gNetGhostUpdates++;
    const U32 index = U32(stream->readInt(S32(width)));
    const bool kill = stream->readFlag();
    if (stream->getError()) {
      setLastError("Invalid packet.");
      return;
    }
    NetObject* ghost = mLocalGhostTable[index];
    if (kill) {
      if (!ghost) {
        setLastError("Invalid packet.");
        return;
      }
      mActiveGhostCount--;
      mLocalGhostTable[index] = nullptr;
      ghost->deleteObject();
    } else if (!ghost) {
      const S32 classId = stream->readClassId(NetClassTypeObject, group);
      if (classId == -1 || stream->getError()) {
        setLastError("Invalid packet.");
        return;
      }
      ghost = createGhost(group, classId, index);
      if (!ghost) {
        setLastError("Invalid packet.");
        return;
      }
      mLocalGhostTable[index] = ghost;
      ghost->unpackUpdate(this, stream);
      // A new ghost that read past the packet's end or could not be registered is never kept.
      if (!mErrorBuffer[0] && stream->getError())
        setLastError("Invalid packet.");
      if (mErrorBuffer[0] || !ghost->registerObject()) {
        if (!mErrorBuffer[0])
          setLastError("Invalid packet.");
        mLocalGhostTable[index] = nullptr;
        delete ghost;
        return;
      }
      mActiveGhostCount++;
      if (NetConnection* peer = getRemoteConnection())
        ghost->mSourceObject = peer->resolveObjectFromGhostIndex(S32(index));
      addObject(ghost);
    } else {
      ghost->unpackUpdate(this, stream);
    }
    if (!live.alive())
      return;
    if (!mErrorBuffer[0] && stream->getError())
      setLastError("Invalid packet.");
    if (mErrorBuffer[0])
      return;
  }
}

// ---- Settling --------------------------------------------------------------------------------

namespace {

// Cuts a record's in-flight chain at note: the note and everything older leave it.
void cutChain(GhostInfo* record, GhostUpdateNote* note) {
  for (GhostUpdateNote** walk = &record->sentUpdates; *walk; walk = &(*walk)->olderUpdate)
    if (*walk == note) {
      *walk = nullptr;
      return;
    }
}

}  // namespace

void NetConnection::ghostPacketReceived(PacketNotify* notify) {
  GhostUpdateNote* note = notify->ghostList;
  notify->ghostList = nullptr;
  while (note) {
    GhostUpdateNote* next = note->nextInPacket;
    GhostInfo* g = note->record;
    cutChain(g, note);
    if (note->stateFlags & GhostInfo::GhostCreating) {
      g->flags &= ~U32(GhostInfo::GhostCreating);
    } else if (note->stateFlags & GhostInfo::GhostKilling) {
      freeGhostInfo(g);
    }
    gGhostNotes.free(note);
    note = next;
  }
}

void NetConnection::ghostPacketDropped(PacketNotify* notify) {
  GhostUpdateNote* note = notify->ghostList;
  notify->ghostList = nullptr;
  while (note) {
    GhostUpdateNote* next = note->nextInPacket;
    GhostInfo* g = note->record;
    U32 newer = 0;
    for (GhostUpdateNote** walk = &g->sentUpdates; *walk; walk = &(*walk)->olderUpdate) {
      if (*walk == note) {
        *walk = nullptr;
        break;
      }
      newer |= (*walk)->sentMask;
    }
    const U32 resend = note->sentMask & ~newer;
    if (resend) {
      if (!g->pendingMask) {
        g->pendingMask = resend;
        ghostPushNonZero(g);
      } else {
        g->pendingMask |= resend;
      }
    }
    if (note->stateFlags & GhostInfo::GhostCreating) {
      g->flags = (g->flags | GhostInfo::GhostNotSent) & ~U32(GhostInfo::GhostCreating);
      // The creation goes again whole: every bit, since the peer has no state at all.
      if (!g->pendingMask) {
        g->pendingMask = 0xFFFFFFFFu;
        ghostPushNonZero(g);
      } else {
        g->pendingMask = 0xFFFFFFFFu;
      }
    } else if (note->stateFlags & GhostInfo::GhostKilling) {
      g->flags = (g->flags | GhostInfo::GhostKillPending) & ~U32(GhostInfo::GhostKilling);
      if (!g->pendingMask) {
        g->pendingMask = 0xFFFFFFFFu;
        ghostPushNonZero(g);
      }
    }
    gGhostNotes.free(note);
    note = next;
  }
}

// ---- Demo start block --------------------------------------------------------------------------

void NetConnection::ghostWriteStartBlock(ResizeBitStream* stream) {
  stream->write(mGhostingSeq);
  const U32 group = getNetClassGroup();
  if (mLocalGhostTable)
    for (U32 i = 0; i < MaxGhostCount; i++) {
      if (!mLocalGhostTable[i])
        continue;
      stream->writeFlag(true);
      stream->writeInt(S32(i), GhostIdBitSize);
      stream->writeClassId(U32(mLocalGhostTable[i]->getClassId(group)), NetClassTypeObject, group);
      stream->validate();
    }
  stream->writeFlag(false);
  if (mLocalGhostTable)
    for (U32 i = 0; i < MaxGhostCount; i++) {
      if (!mLocalGhostTable[i])
        continue;
      mLocalGhostTable[i]->packUpdate(this, 0xFFFFFFFFu, stream);
      stream->validate();
    }
}

void NetConnection::ghostReadStartBlock(BitStream* stream) {
  stream->read(&mGhostingSeq);
  setGhostTo(true);
  const U32 group = getNetClassGroup();
  Vector<U32> made;
  while (stream->readFlag() && !stream->getError()) {
    const U32 index = U32(stream->readInt(GhostIdBitSize));
    const S32 classId = stream->readClassId(NetClassTypeObject, group);
    NetObject* ghost = stream->getError() || mLocalGhostTable[index]
                           ? nullptr
                           : createGhost(group, classId, index);
    if (!ghost) {
      setLastError("Invalid packet.");
      break;
    }
    mLocalGhostTable[index] = ghost;
    made.push_back(index);
  }
  // Every listed ghost is either registered here or destroyed, never left unowned.
  bool failed = mErrorBuffer[0] != 0;
  for (U32 k = 0; k < made.size(); k++) {
    NetObject* ghost = mLocalGhostTable[made[k]];
    if (!failed) {
      ghost->unpackUpdate(this, stream);
      if (stream->getError() || !ghost->registerObject()) {
        if (!mErrorBuffer[0])
          setLastError("Invalid packet.");
        failed = true;
      } else {
        addObject(ghost);
        continue;
      }
    }
    mLocalGhostTable[made[k]] = nullptr;
    delete ghost;
  }
}

// ---- Starting and stopping ---------------------------------------------------------------------

// An event that carries a ghost-always object to a peer outside this process.
class GhostAlwaysObjectEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  GhostAlwaysObjectEvent() = default;
  GhostAlwaysObjectEvent(NetObject* object, U32 ghostIndex)
      : mObjectId(object ? object->getId() : 0), mGhostIndex(ghostIndex) {}
  ~GhostAlwaysObjectEvent() override { delete mObject; }
  DECLARE_CONOBJECT(GhostAlwaysObjectEvent);

  void pack(NetConnection* conn, BitStream* stream) override {
    stream->writeInt(S32(mGhostIndex), NetConnection::GhostIdBitSize);
    NetObject* obj = dynamic_cast<NetObject*>(Sim::findObject(mObjectId));
    if (stream->writeFlag(obj != nullptr)) {
      const U32 group = conn->getNetClassGroup();
      stream->writeClassId(U32(obj->getClassId(group)), NetClassTypeObject, group);
      obj->packUpdate(conn, 0xFFFFFFFFu, stream);
    }
  }
  void write(NetConnection* conn, BitStream* stream) override {
    stream->writeInt(S32(mGhostIndex), NetConnection::GhostIdBitSize);
    if (stream->writeFlag(mValid && mObject)) {
      const U32 group = conn->getNetClassGroup();
      stream->writeClassId(U32(mObject->getClassId(group)), NetClassTypeObject, group);
      mObject->packUpdate(conn, 0xFFFFFFFFu, stream);
    }
  }
  void unpack(NetConnection* conn, BitStream* stream) override {
    mGhostIndex = U32(stream->readInt(NetConnection::GhostIdBitSize));
    if (stream->readFlag()) {
      const U32 group = conn->getNetClassGroup();
      const S32 classId = stream->readClassId(NetClassTypeObject, group);
      if (classId == -1 || stream->getError()) {
        NetConnection::setLastError("Invalid packet.");
        return;
      }
      mObject = NetConnection::createGhost(group, classId, mGhostIndex);
      if (!mObject) {
        NetConnection::setLastError("Invalid packet.");
        return;
      }
      mObject->unpackUpdate(conn, stream);
      mValid = true;
    } else {
      mObject = new NetObject;
      mValid = false;
    }
  }
  void process(NetConnection* conn) override {
    Con::executef(1, "onGhostAlwaysObjectReceived");
    NetObject* obj = mObject;
    mObject = nullptr;
    conn->setGhostAlwaysObject(obj, mGhostIndex);
  }

  U32 mObjectId = 0;
  U32 mGhostIndex = 0;
  NetObject* mObject = nullptr;
  bool mValid = false;
};

IMPLEMENT_CO_NETEVENT_V1(GhostAlwaysObjectEvent);

void NetConnection::initGhost(NetObject* ghost, U32 ghostIndex) {
  ghost->mNetworkFlags = NetObject::GhostFlag;
  ghost->mNetIndex = ghostIndex;
}

NetObject* NetConnection::createGhost(U32 group, S32 classId, U32 ghostIndex) {
  if (classId < 0)
    return nullptr;
  ConsoleObject* made = ConsoleObject::create(group, NetClassTypeObject, U32(classId));
  NetObject* ghost = dynamic_cast<NetObject*>(made);
  if (!ghost) {
    delete made;
    return nullptr;
  }
  initGhost(ghost, ghostIndex);
  return ghost;
}

void NetConnection::activateGhosting() {
  if (!mGhostOrder)
    return;
  // Records still in use (ghosting was never reset) are released first, so the ordering array
  // is never refilled under live records.
  if (mInUseCount || mPendingCount || mScopingOn || mGhostingOn)
    resetGhosting();

  mGhostingSeq++;
  SimSet* always = Sim::gGhostAlwaysSet;
  const U32 n = always ? always->size() : 0;
  const U32 placed = n > U32(MaxGhostCount) ? U32(MaxGhostCount) : n;
  for (U32 i = 0; i < placed; i++) {
    mGhostOrder[i] = &mGhostRecords[MaxGhostCount - placed + i];
    mGhostOrder[i]->arrayPos = i;
  }
  for (U32 i = placed; i < MaxGhostCount; i++) {
    mGhostOrder[i] = &mGhostRecords[i - placed];
    mGhostOrder[i]->arrayPos = i;
  }
  mScopingOn = true;
  for (U32 i = 0; i < n; i++)
    if (NetObject* obj = dynamic_cast<NetObject*>((*always)[i]))
      if (obj->isGhostable())
        objectInScope(obj);

  sendConnectionMessage(GhostAlwaysBegin, mGhostingSeq, n);

  NetConnection* peer = getRemoteConnection();
  SimObjectPtr<NetConnection> self = this;
  for (S32 i = S32(mPendingCount) - 1; i >= 0 && !self.isNull(); i--) {
    GhostInfo* g = mGhostOrder[i];
    g->pendingMask = 0;
    ghostPushToZero(g);
    g->flags = (g->flags & ~U32(GhostInfo::GhostNotSent)) | GhostInfo::GhostSentByEvent;
    if (!peer) {
      postNetEvent(new GhostAlwaysObjectEvent(g->object, g->ghostIndex));
      continue;
    }
    // The in-process short cut: the client copy is built straight from the object's whole state,
    // through a stream that grows as needed.
    NetObject* copy = nullptr;
    if (g->object) {
      InfiniteBitStream state;
      g->object->packUpdate(this, 0xFFFFFFFFu, &state);
      state.setBitPosition(0);
      copy = createGhost(peer->getNetClassGroup(), g->object->getClassId(getNetClassGroup()),
                         g->ghostIndex);
      if (copy)
        copy->unpackUpdate(peer, &state);
    }
    if (!copy)
      copy = new NetObject;
    Con::executef(1, "onGhostAlwaysObjectReceived");
    mErrorBuffer[0] = 0;
    SimObjectPtr<NetConnection> client = peer;
    peer->setGhostAlwaysObject(copy, g->ghostIndex);
    // Outside a packet nothing else turns the client's error into a failure.
    if (!client.isNull() && mErrorBuffer[0]) {
      client->connectionError(mErrorBuffer);
      return;
    }
    if (client.isNull())
      return;
  }
  if (!self.isNull())
    sendConnectionMessage(GhostAlwaysComplete, mGhostingSeq, 0);
}

void NetConnection::resetGhosting() {
  if (!mGhostOrder)
    return;
  mGhostingOn = false;
  mScopingOn = false;
  sendConnectionMessage(GhostingStopped, mGhostingSeq, 0);
  mGhostingSeq++;
  clearGhostInfo();
}

void NetConnection::setGhostAlwaysObject(NetObject* object, U32 ghostIndex) {
  if (!mLocalGhostTable) {
    delete object;
    setLastError("Invalid packet.");
    return;
  }
  initGhost(object, ghostIndex);
  if (NetConnection* peer = getRemoteConnection())
    object->mSourceObject = peer->resolveObjectFromGhostIndex(S32(ghostIndex));
  mGhostAlwaysQueue.push_back(GhostSave{object, ghostIndex});
  if (mGhostAlwaysQueue.size() == 1)
    loadNextGhostAlwaysObject(true);
}

void NetConnection::loadNextGhostAlwaysObject(bool hadNewFiles) {
  while (mGhostAlwaysQueue.size()) {
    if (hadNewFiles && ResourceManager) {
      ResourceManager->setMissingFileLogging(true);
      ResourceManager->clearMissingFileList();
    }
    GhostSave entry = mGhostAlwaysQueue[0];
    if (!entry.object) {
      mGhostAlwaysQueue.pop_front();
      sendConnectionMessage(ReadyForGhosts, mGhostingSeq, 0);
      if (ResourceManager)
        ResourceManager->setMissingFileLogging(false);
      return;
    }
    mFilesWereDownloaded = hadNewFiles;
    if (!entry.object->registerObject()) {
      loadFailed(hadNewFiles);
      return;
    }
    mFilesWereDownloaded = false;
    if (ResourceManager)
      ResourceManager->setMissingFileLogging(false);
    addObject(entry.object);
    mGhostAlwaysQueue.pop_front();
    if (entry.ghostIndex < MaxGhostCount)
      mLocalGhostTable[entry.ghostIndex] = entry.object;
    hadNewFiles = true;
  }
}

void NetConnection::fileDownloadSegmentComplete() {
  if (mGhostAlwaysQueue.size())
    loadNextGhostAlwaysObject(mDownloadedFileCount != 0);
}

void NetConnection::handleConnectionMessage(U32 message, U32 sequence, U32 count) {
  if (!mLocalGhostTable && message != ReadyForGhosts && message <= DownloadSize) {
    setLastError("Invalid packet.");
    return;
  }
  switch (message) {
  case GhostAlwaysComplete:
    mGhostingSeq = sequence;
    mGhostAlwaysQueue.push_back(GhostSave{nullptr, 0});
    if (mGhostAlwaysQueue.size() == 1)
      loadNextGhostAlwaysObject(true);
    break;
  case ReadyForGhosts:
    if (sequence != mGhostingSeq || !mGhostOrder)
      break;
    Con::executef(this, 1, "onGhostAlwaysObjectsReceived");
    Con::printf("Ghost Always objects received.");
    mGhostingOn = true;
    for (U32 i = 0; i < mInUseCount; i++) {
      GhostInfo* g = mGhostOrder[i];
      if (g->flags & GhostInfo::GhostSentByEvent)
        g->flags &= ~U32(GhostInfo::GhostSentByEvent | GhostInfo::GhostCreating);
    }
    // A ghost-always object added while the client loaded the set was put in scope nowhere
    // (only ghosting connections take new ones, and scoping skips them): it goes now, by packet.
    // Those already sent keep their records.
    if (SimSet* always = Sim::gGhostAlwaysSet)
      for (U32 i = 0; i < always->size(); i++)
        if (NetObject* obj = dynamic_cast<NetObject*>((*always)[i]))
          if (obj->isGhostable() && !findGhostInfo(obj))
            objectInScope(obj);
    break;
  case GhostingStopped: {
    for (U32 i = 0; i < MaxGhostCount; i++)
      if (NetObject* ghost = mLocalGhostTable[i]) {
        mLocalGhostTable[i] = nullptr;
        ghost->deleteObject();
      }
    for (U32 i = 0; i < mGhostAlwaysQueue.size(); i++)
      delete mGhostAlwaysQueue[i].object;
    mGhostAlwaysQueue.clear();
    break;
  }
  case GhostAlwaysBegin: {
    char text[16];
    dSprintf(text, sizeof(text), "%u", count);
    Con::executef(2, "onGhostAlwaysStarted", text);
    break;
  }
  case RequestNextDownload:
    sendNextFileDownloadRequest();
    break;
  case DownloadSize:
    downloadSizeReceived(sequence);
    break;
  default:
    break;
  }
}

void NetConnection::releaseGhostNotes(PacketNotify* notify) {
  GhostUpdateNote* note = notify->ghostList;
  notify->ghostList = nullptr;
  while (note) {
    GhostUpdateNote* next = note->nextInPacket;
    gGhostNotes.free(note);
    note = next;
  }
}
