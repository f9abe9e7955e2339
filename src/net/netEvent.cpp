// Net events: the three queues of a connection, the event section of a data packet, what an
// acknowledged or lost packet does to its events, and the connection-message event
// (netConnection.h).
//
// Delivery: unordered notes (guaranteed and unguaranteed) travel in the first part of the section,
// ordered ones in the second with a 7-bit sequence (1 bit when consecutive). A lost packet puts
// its guaranteed notes back (ordered ones by sequence, unordered ones at the front) and reports
// its unguaranteed ones undelivered. The receiver keeps ordered events that arrive early in a
// wait list sorted by sequence and runs them once their turn comes; the sender confirms ordered
// events to their owners strictly in order through its notify list.
#include "console/console.h"
#include "net/netConnection.h"
#include "net/notePool_local.h"
#include "platform/memory.h"

struct NetEventNote {
  NetEvent* mEvent;
  S32 mSeqCount;
  NetEventNote* mNextEvent;
};

IMPLEMENT_CO_NETEVENT_V1(ConnectionMessageEvent);

namespace {

// Notes of all connections.
NotePool<NetEventNote, &NetEventNote::mNextEvent> gNotes;

void releaseNote(NetEventNote* note) {
  note->mEvent->decRef();
  gNotes.free(note);
}

// Releases a packet's remaining notes when their connection went while the list was walked.
void releaseList(NetEventNote* note) {
  while (note) {
    NetEventNote* next = note->mNextEvent;
    releaseNote(note);
    note = next;
  }
}

}  // namespace

U32 NetConnection::getEventNotesInUse() { return gNotes.inUse(); }

bool NetConnection::postNetEvent(NetEvent* event) {
  if (!mSendingEvents) {
    event->incRef();
    event->decRef();
    return false;
  }
  NetEventNote* note = gNotes.alloc();
  note->mEvent = event;
  note->mNextEvent = nullptr;
  event->incRef();
  NetEventNote** tail;
  if (event->mGuaranteeType == NetEvent::GuaranteedOrdered) {
    note->mSeqCount = mNextSendEventSeq++;
    tail = mSendEventQueueTail ? &mSendEventQueueTail->mNextEvent : &mSendEventQueueHead;
    *tail = note;
    mSendEventQueueTail = note;
  } else {
    note->mSeqCount = -1;
    tail = mUnorderedSendEventQueueTail ? &mUnorderedSendEventQueueTail->mNextEvent
                                        : &mUnorderedSendEventQueueHead;
    *tail = note;
    mUnorderedSendEventQueueTail = note;
  }
  return true;
}

void NetConnection::eventWritePacket(BitStream* stream, PacketNotify* notify) {
  NetEventNote* packQueueHead = nullptr;
  NetEventNote** packQueueTail = &packQueueHead;
  const U32 group = getNetClassGroup();

  while (mUnorderedSendEventQueueHead) {
    if (U32(stream->getBitPosition()) >= stream->getStreamSize() * 8 || stream->getError()) {
      Con::printf("mUnorderedSendEventQueueHead: bStream Full\n:  %d", stream->getStreamSize());
      break;
    }
    NetEventNote* ev = mUnorderedSendEventQueueHead;
    mUnorderedSendEventQueueHead = ev->mNextEvent;
    stream->writeFlag(true);
    stream->writeClassId(U32(ev->mEvent->getClassId(group)), NetClassTypeEvent, group);
    ev->mEvent->pack(this, stream);
    ev->mNextEvent = nullptr;
    *packQueueTail = ev;
    packQueueTail = &ev->mNextEvent;
  }
  if (!mUnorderedSendEventQueueHead)
    mUnorderedSendEventQueueTail = nullptr;
  stream->writeFlag(false);

  S32 prevSeq = -2;
  while (mSendEventQueueHead) {
    if (U32(stream->getBitPosition()) >= stream->getStreamSize() * 8 || stream->getError()) {
      Con::printf("mSendEventQueueHead: bStream Full: %d\n", stream->getStreamSize());
      break;
    }
    NetEventNote* ev = mSendEventQueueHead;
    if (ev->mSeqCount > mLastAckedEventSeq + MaxOrderedInFlight)
      break;
    mSendEventQueueHead = ev->mNextEvent;
    stream->writeFlag(true);
    ev->mNextEvent = nullptr;
    *packQueueTail = ev;
    packQueueTail = &ev->mNextEvent;
    if (!stream->writeFlag(ev->mSeqCount == prevSeq + 1))
      stream->writeInt(ev->mSeqCount, 7);
    prevSeq = ev->mSeqCount;
    stream->writeClassId(U32(ev->mEvent->getClassId(group)), NetClassTypeEvent, group);
    ev->mEvent->pack(this, stream);
  }
  if (!mSendEventQueueHead)
    mSendEventQueueTail = nullptr;
  for (NetEventNote* ev = packQueueHead; ev; ev = ev->mNextEvent)
    ev->mEvent->notifySent(this);
  notify->eventList = packQueueHead;
  stream->writeFlag(false);
}

void NetConnection::eventReadPacket(BitStream* stream) {
  S32 prevSeq = -2;
  NetEventNote** waitInsert = &mWaitSeqEvents;
  bool unguaranteedPhase = true;
  const U32 group = getNetClassGroup();
  LiveGuard live(getLiveToken());

  for (;;) {
    bool bit = stream->readFlag();
    if (unguaranteedPhase && !bit) {
      unguaranteedPhase = false;
      bit = stream->readFlag();
    }
    if (!unguaranteedPhase && !bit)
      break;
    if (stream->getError()) {
      setLastError("Invalid packet.");
      return;
    }
    S32 seq = -1;
    if (!unguaranteedPhase) {
      if (stream->readFlag())
        seq = (prevSeq + 1) & 0x7F;
      else
        seq = stream->readInt(7);
      prevSeq = seq;
    }
    const S32 classId = stream->readClassId(NetClassTypeEvent, group);
    if (classId == -1 || stream->getError()) {
      setLastError("Invalid packet.");
      return;
    }
    NetEvent* evt = dynamic_cast<NetEvent*>(ConsoleObject::create(group, NetClassTypeEvent,
                                                                  U32(classId)));
    if (!evt) {
      setLastError("Invalid packet.");
      return;
    }
    AbstractClassRep* rep = evt->getClassRep();
    if ((rep->getNetEventDir() == NetEventDirServerToClient && !isConnectionToServer()) ||
        (rep->getNetEventDir() == NetEventDirClientToServer && isConnectionToServer())) {
      delete evt;
      setLastError("Invalid Packet.");
      return;
    }
    evt->incRef();
    evt->mSourceId = getId();
    evt->unpack(this, stream);
    // An event read past the end of the packet never runs.
    if (!mErrorBuffer[0] && stream->getError())
      setLastError("Invalid packet.");
    if (mErrorBuffer[0]) {
      evt->decRef();
      return;
    }
    if (unguaranteedPhase) {
      evt->process(this);
      evt->decRef();
      if (!live.alive() || mErrorBuffer[0])
        return;
      continue;
    }
    seq |= mNextRecvEventSeq & ~0x7F;
    if (seq < mNextRecvEventSeq)
      seq += 128;
    // Sorted insert from the previous insertion point; a sequence already waiting is a copy.
    while (*waitInsert && (*waitInsert)->mSeqCount < seq)
      waitInsert = &(*waitInsert)->mNextEvent;
    if (*waitInsert && (*waitInsert)->mSeqCount == seq) {
      evt->decRef();
      continue;
    }
    NetEventNote* note = gNotes.alloc();
    note->mEvent = evt;
    note->mSeqCount = seq;
    note->mNextEvent = *waitInsert;
    *waitInsert = note;
    waitInsert = &note->mNextEvent;
  }

  while (mWaitSeqEvents && mWaitSeqEvents->mSeqCount == mNextRecvEventSeq) {
    mNextRecvEventSeq++;
    NetEventNote* temp = mWaitSeqEvents;
    mWaitSeqEvents = temp->mNextEvent;
    temp->mEvent->process(this);
    releaseNote(temp);
    if (!live.alive() || mErrorBuffer[0])
      return;
  }
}

void NetConnection::eventPacketReceived(PacketNotify* notify) {
  NetEventNote* packList = notify->eventList;
  notify->eventList = nullptr;
  NetEventNote** insertList = &mNotifyEventList;
  LiveGuard live(getLiveToken());
  while (packList) {
    NetEventNote* next = packList->mNextEvent;
    if (packList->mEvent->mGuaranteeType == NetEvent::GuaranteedOrdered) {
      while (*insertList && (*insertList)->mSeqCount < packList->mSeqCount)
        insertList = &(*insertList)->mNextEvent;
      packList->mNextEvent = *insertList;
      *insertList = packList;
      insertList = &packList->mNextEvent;
    } else {
      packList->mEvent->notifyDelivered(this, true);
      releaseNote(packList);
      if (!live.alive()) {
        releaseList(next);
        return;
      }
    }
    packList = next;
  }
  while (mNotifyEventList && mNotifyEventList->mSeqCount == mLastAckedEventSeq + 1) {
    mLastAckedEventSeq++;
    NetEventNote* next = mNotifyEventList->mNextEvent;
    NetEventNote* n = mNotifyEventList;
    mNotifyEventList = next;
    n->mEvent->notifyDelivered(this, true);
    releaseNote(n);
    if (!live.alive())
      return;
  }
}

void NetConnection::eventPacketDropped(PacketNotify* notify) {
  NetEventNote* walk = notify->eventList;
  notify->eventList = nullptr;
  NetEventNote** insertList = &mSendEventQueueHead;
  LiveGuard live(getLiveToken());
  while (walk) {
    NetEventNote* next = walk->mNextEvent;
    switch (walk->mEvent->mGuaranteeType) {
    case NetEvent::GuaranteedOrdered:
      while (*insertList && (*insertList)->mSeqCount < walk->mSeqCount)
        insertList = &(*insertList)->mNextEvent;
      walk->mNextEvent = *insertList;
      if (!walk->mNextEvent)
        mSendEventQueueTail = walk;
      *insertList = walk;
      insertList = &walk->mNextEvent;
      break;
    case NetEvent::Guaranteed:
      walk->mNextEvent = mUnorderedSendEventQueueHead;
      mUnorderedSendEventQueueHead = walk;
      if (!walk->mNextEvent)
        mUnorderedSendEventQueueTail = walk;
      break;
    default:
      walk->mEvent->notifyDelivered(this, false);
      releaseNote(walk);
      if (!live.alive()) {
        releaseList(next);
        return;
      }
      break;
    }
    walk = next;
  }
}

void NetConnection::eventOnRemove() {
  // Acknowledged ordered events still waiting for an earlier one did arrive; queued ones (the
  // packets in flight were put back by their notifies) did not. Received events just go.
  NetEventNote** lists[] = {&mNotifyEventList, &mUnorderedSendEventQueueHead,
                            &mSendEventQueueHead, &mWaitSeqEvents};
  for (U32 l = 0; l < 4; l++) {
    while (NetEventNote* n = *lists[l]) {
      *lists[l] = n->mNextEvent;
      if (l < 3)
        n->mEvent->notifyDelivered(this, l == 0);
      releaseNote(n);
    }
  }
  mSendEventQueueTail = mUnorderedSendEventQueueTail = nullptr;
}

void NetConnection::eventWriteStartBlock(ResizeBitStream* stream) {
  stream->write(U32(mNextRecvEventSeq));
  const U32 group = getNetClassGroup();
  for (NetEventNote* walk = mWaitSeqEvents; walk; walk = walk->mNextEvent) {
    stream->writeFlag(true);
    stream->writeClassId(U32(walk->mEvent->getClassId(group)), NetClassTypeEvent, group);
    walk->mEvent->write(this, stream);
    stream->validate();
  }
  stream->writeFlag(false);
}

bool NetConnection::eventReadStartBlock(BitStream* stream) {
  U32 next = 0;
  stream->read(&next);
  mNextRecvEventSeq = S32(next);
  // The block carries the waiting events in order without their numbers: they take the
  // numbers after the next one to run, so the wait list stays sorted and unique.
  NetEventNote** tail = &mWaitSeqEvents;
  while (*tail)
    tail = &(*tail)->mNextEvent;
  S32 seq = mNextRecvEventSeq + 1;
  const U32 group = getNetClassGroup();
  // Every event is made only after its flag and class id were read from the bytes there are, so
  // a block cannot make more events than it has bits.
  while (stream->readFlag() && !stream->getError()) {
    const S32 classId = stream->readClassId(NetClassTypeEvent, group);
    if (classId < 0 || stream->getError())
      return false;
    NetEvent* evt = dynamic_cast<NetEvent*>(
        ConsoleObject::create(group, NetClassTypeEvent, U32(classId)));
    if (!evt)
      return false;
    evt->mSourceId = getId();
    evt->unpack(this, stream);
    if (stream->getError()) {
      delete evt;
      return false;
    }
    NetEventNote* add = gNotes.alloc();
    add->mEvent = evt;
    evt->incRef();
    add->mSeqCount = seq++;
    add->mNextEvent = nullptr;
    *tail = add;
    tail = &add->mNextEvent;
  }
  return !stream->getError();
}

U32 NetConnection::getWaitingEventCount() const {
  U32 n = 0;
  for (const NetEventNote* walk = mWaitSeqEvents; walk; walk = walk->mNextEvent)
    n++;
  return n;
}

void ConnectionMessageEvent::pack(NetConnection*, BitStream* stream) {
  stream->write(mSequence);
  stream->writeInt(S32(mMessage), 3);
  stream->writeInt(S32(mGhostCount), 13);
}

void ConnectionMessageEvent::unpack(NetConnection*, BitStream* stream) {
  stream->read(&mSequence);
  mMessage = U32(stream->readInt(3));
  mGhostCount = U32(stream->readInt(13));
}

void ConnectionMessageEvent::process(NetConnection* connection) {
  connection->handleConnectionMessage(mMessage, mSequence, mGhostCount);
}
