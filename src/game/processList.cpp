// The two process lists and the tick (processList.h).
//
// The connection branches of the tick (a control object's moves, the move credit of the server's
// clients, the client's backlog freeze and demo blocks) belong to the game connection; there is
// none yet, so every object ticks without a move.
#include "game/processList.h"

#include "game/gameBase.h"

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
    if (x->mProcessTick)
      x->processTick(nullptr);
  }
}

bool ProcessList::advanceServerTime(U32 elapsedMs) {
  if (mDirty)
    orderList();
  const U32 targetTime = (mLastTime + elapsedMs) & ~U32(TickMask);
  const bool ticked = targetTime != mLastTick;
  while (mLastTick != targetTime) {
    advanceObjects();
    mLastTick += TickMs;
  }
  mLastTime += elapsedMs;
  return ticked;
}

bool ProcessList::advanceClientTime(U32 elapsedMs) {
  if (mDirty)
    orderList();
  const U32 targetTime = mLastTime + elapsedMs;
  const U32 targetTick = (targetTime + TickMask) & ~U32(TickMask);
  const U32 tickCount = (targetTick - mLastTick) >> TickShift;

  // Back to the last full tick before new ticks run.
  if (mLastDelta != 0 && tickCount != 0)
    for (ProcessLink* l = mHead.next; l != &mHead;) {
      prefetchAhead(l);
      GameBase* obj = l->owner;
      l = l->next;
      if (obj->mProcessTick)
        obj->interpolateTick(0.0f);
    }

  if (tickCount != 0)
    while (mLastTick != targetTick) {
      advanceObjects();
      mLastTick += TickMs;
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
