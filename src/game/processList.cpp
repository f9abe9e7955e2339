// The two process lists and the tick (processList.h).
//
// A game object that is its controlling connection's control object ticks once for each of the
// connection's moves instead of once without a move. After each server advance every client
// connection gets the ticks run as move credit; the client freezes while its connection to the
// server is backlogged, and collects one move per tick.
#include "game/processList.h"

#include "console/simBase.h"
#include "console/simSet.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"

namespace {

// The walks chase pointers through objects spread over the heap. Before an object runs, the next
// two objects (their first line holds the virtual table pointer that the call reads) and the link
// after them are fetched. Every link read here is still alive: nothing has run yet.
inline void prefetchAhead(const ProcessLink* l) {
  const ProcessLink* n = l->next;
  const ProcessLink* n2 = n->next;
  __builtin_prefetch(n2->next);
  if (n->owner)
    __builtin_prefetch(n->owner);
  if (n2->owner)
    __builtin_prefetch(n2->owner);
}

// Runs the connection's move list on obj, one tick a move, then clears the moves run. Object and
// connection may be deleted by what a tick runs: both are held by references that clear
// themselves, and the loop ends with either. With `owned`, it also ends when obj changes hands.
void runMoves(GameConnection* client, GameBase* obj, bool owned) {
  SimObjectPtr<GameBase> object(obj);
  SimObjectPtr<GameConnection> connection(client);
  Move* moves = nullptr;
  U32 count = 0;
  client->getMoveList(&moves, &count);
  U32 done = 0;
  while (done < count && !object.isNull() && !connection.isNull() &&
         (!owned || object->getControllingClient() == client)) {
    // A copy: a tick may change the connection's move list under the pointer.
    const Move move = moves[done];
    object->runTick(&move);
    done++;
  }
  if (!connection.isNull())
    connection->clearMoves(done);
}

// True (and its moves run) when obj is its controlling connection's control object.
bool runControlMoves(GameBase* obj) {
  GameConnection* client = obj->getControllingClient();
  if (!client || (obj->getTypeMask() & GameBaseObjectType) == 0 ||
      static_cast<GameBase*>(client->getControlObject()) != obj)
    return false;
  runMoves(client, obj, true);
  return true;
}

}  // namespace

ProcessList gServerProcessList(true);
ProcessList gClientProcessList(false);

ProcessList::ProcessList(bool serverSide) : mIsServer(serverSide) {}

void ProcessList::addObject(GameBase* obj) {
  obj->plUnlink();
  obj->plLinkBefore(&mHead);
}

GameBase* ProcessList::first() const { return mHead.next->owner; }

GameBase* ProcessList::next(const GameBase* obj) const {
  return obj->getProcessLink()->next->owner;
}

U32 ProcessList::count() const {
  U32 n = 0;
  for (const ProcessLink* l = mHead.next; l != &mHead; l = l->next)
    n++;
  return n;
}

void ProcessList::orderList() {
  if (++mCurrentTag == 0)
    ++mCurrentTag;
  ProcessLink temp;
  ProcessLink::moveRing(&mHead, &temp);
  while (!temp.isAlone()) {
    GameBase* x = temp.next->owner;
    x->mProcessTag = mCurrentTag;
    x->plUnlink();
    if (x->mAfterObject) {
      // Pull the unplaced part of x's after-chain in front of x, stopping at an object already
      // placed in this pass (which also ends a longer cycle).
      GameBase* chainFirst = x;
      for (;;) {
        GameBase* a = chainFirst->getProcessAfter();
        if (!a || a->mProcessTag == mCurrentTag)
          break;
        a->mProcessTag = mCurrentTag;
        a->plUnlink();
        a->plLinkBefore(chainFirst);
        chainFirst = a;
      }
      chainFirst->plJoin(&mHead);
    } else {
      x->plLinkBefore(&mHead);
    }
  }
  mDirty = false;
}

void ProcessList::advanceObjects() {
  // Objects move one at a time from the temporary ring back to the head's: one added during the
  // tick is appended to the head's ring and waits for the next tick, one deleted leaves whichever
  // ring holds it and is never visited.
  ProcessLink temp;
  ProcessLink::moveRing(&mHead, &temp);
  while (!temp.isAlone()) {
    prefetchAhead(temp.next);
    GameBase* x = temp.next->owner;
    x->plUnlink();
    x->plLinkBefore(&mHead);
    if (!runControlMoves(x) && x->mProcessTick)
      x->runTick(nullptr);
  }
}

bool ProcessList::advanceServerTime(U32 elapsedMs) {
  if (mDirty)
    orderList();
  const U32 targetTime = (mLastTime + elapsedMs) & ~U32(TickMask);
  const bool ticked = targetTime != mLastTick;
  const U32 tickCount = (targetTime - mLastTick) >> TickShift;
  while (mLastTick != targetTime) {
    advanceObjects();
    mLastTick += TickMs;
  }
  if (SimGroup* clients = Sim::gClientGroup)
    for (U32 i = 0; i < clients->size(); i++)
      if (GameConnection* c = dynamic_cast<GameConnection*>((*clients)[i]))
        c->incMoveCredit(tickCount);
  mLastTime += elapsedMs;
  return ticked;
}

bool ProcessList::advanceClientTime(U32 elapsedMs) {
  if (mDirty)
    orderList();
  const U32 targetTime = mLastTime + elapsedMs;
  const U32 targetTick = (targetTime + TickMask) & ~U32(TickMask);
  const U32 tickCount = (targetTick - mLastTick) >> TickShift;

  GameConnection* connection = GameConnection::getConnectionToServer();
  GameBase* control = nullptr;
  if (connection) {
    if (connection->isBacklogged()) {
      // Frozen while the server lags behind; the skipped ticks are not run later.
      mLastTime = targetTime;
      mLastTick = targetTick;
      return false;
    }
    if (connection->areMovesPending())
      control = connection->getControlObject();
  }

  // Back to the last full tick before new ticks run.
  if (mLastDelta != 0 && (tickCount != 0 || control))
    for (ProcessLink* l = mHead.next; l != &mHead;) {
      prefetchAhead(l);
      GameBase* obj = l->owner;
      l = l->next;
      if (obj->mProcessTick)
        obj->interpolateTick(0.0f);
    }

  if (tickCount != 0) {
    while (mLastTick != targetTick) {
      // The connection may go with what a tick runs.
      if ((connection = GameConnection::getConnectionToServer())) {
        // A demo supplies this tick's move: its blocks run up to the next move block. When none
        // is left the playback has ended (and the connection is gone); the rest of the time is
        // processed on the next call.
        if (connection->isPlayingBack()) {
          connection->takeDemoMoveHandled();
          do {
            if (!connection->processNextBlock())
              return true;
          } while (!connection->takeDemoMoveHandled());
        }
        connection->collectMove(mLastTick);
      }
      advanceObjects();
      mLastTick += TickMs;
    }
  } else if (control) {
    // The client's control object runs its pending moves without a tick of the list.
    runMoves(connection, control, false);
  }

  mLastDelta = (TickMs - (targetTime & TickMask)) & TickMask;
  const F32 value = F32(mLastDelta) * 0.125f;
  const F32 seconds = F32(elapsedMs) / 1000.0f;
  // Interpolation and frame advance may delete objects: step on before calling.
  for (ProcessLink* l = mHead.next; l != &mHead;) {
    prefetchAhead(l);
    GameBase* obj = l->owner;
    l = l->next;
    if (obj->mProcessTick)
      obj->interpolateTick(value);
  }
  for (ProcessLink* l = mHead.next; l != &mHead;) {
    prefetchAhead(l);
    GameBase* obj = l->owner;
    l = l->next;
    obj->advanceTime(seconds);
  }
  mLastTime = targetTime;
  return tickCount != 0;
}
