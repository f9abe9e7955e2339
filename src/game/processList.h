// Process lists: the fixed 8 ms tick of the game objects of one side (server or client).
//
// A list is a circular doubly linked ring threaded through the objects' own `ProcessLink`s,
// starting and ending at the list's head (a bare link owned by no object). Objects tick in ring
// order; `GameBase::processAfter` asks for an object to tick after another one, which the list
// honours by re-ordering itself (`orderList`) before its next advance.
//
// Time: every count is in milliseconds (32-bit, wrapping); ticks fall on multiples of 8. The
// server rounds the time handed to it down to a whole tick, the client rounds up and draws its
// objects the remaining part of a tick back (`interpolateTick`, 0 to 0.875 in eighths).
//
// The list does not own its objects: an object links itself in when it is added to the sim and
// unlinks itself when it is removed or destroyed. An object on no list links to itself.
// Main thread only, from the frame step.
#ifndef KALVO_GAME_PROCESSLIST_H
#define KALVO_GAME_PROCESSLIST_H

#include "platform/types.h"

class GameBase;

enum : U32 {
  TickShift = 3,
  TickMs = 1u << TickShift,  // 8 ms a tick
  TickMask = TickMs - 1,
};

// One node of a process ring. `owner` is the game object the link belongs to; null for the
// list heads and the temporary sentinels of a pass.
struct ProcessLink {
  ProcessLink* next = this;
  ProcessLink* prev = this;
  GameBase* owner = nullptr;

  ProcessLink() = default;
  explicit ProcessLink(GameBase* o) : owner(o) {}
  ProcessLink(const ProcessLink&) = delete;
  ProcessLink& operator=(const ProcessLink&) = delete;

  bool isAlone() const { return next == this; }
  // Out of whatever ring holds it; afterwards it links to itself.
  void unlink() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
  }
  // Into other's ring right after / right before other (before a head: at the end).
  void linkAfter(ProcessLink* other) {
    prev = other;
    next = other->next;
    next->prev = this;
    other->next = this;
  }
  void linkBefore(ProcessLink* other) {
    next = other;
    prev = other->prev;
    prev->next = this;
    other->prev = this;
  }
  // Splices the whole ring that starts here onto the end of head's ring: this ring's last member
  // comes before head, head's former last member before this one.
  void join(ProcessLink* head) {
    ProcessLink* headLast = head->prev;
    ProcessLink* myLast = prev;
    headLast->next = this;
    prev = headLast;
    myLast->next = head;
    head->prev = myLast;
  }
  // Moves every member of the ring headed by `from` onto `to` (alone before the call), leaving
  // `from` alone.
  static void moveRing(ProcessLink* from, ProcessLink* to) {
    to->linkBefore(from->next);
    from->unlink();
  }
};

class ProcessList {
public:
  explicit ProcessList(bool serverSide);
  ProcessList(const ProcessList&) = delete;
  ProcessList& operator=(const ProcessList&) = delete;

  // Appends the object at the end of the ring (out of any ring it was on).
  void addObject(GameBase* obj);
  void markDirty() { mDirty = true; }
  bool isDirty() const { return mDirty; }
  // Rebuilds the order so that every object follows its after object; clears the dirty flag.
  void orderList();
  // Advance by elapsedMs; true when at least one tick ran.
  bool advanceServerTime(U32 elapsedMs);
  bool advanceClientTime(U32 elapsedMs);
  // One tick over the whole list.
  void advanceObjects();

  bool isServer() const { return mIsServer; }
  U32 getLastTick() const { return mLastTick; }
  U32 getLastTime() const { return mLastTime; }
  // Client list: by how many ms (0 to 7) the last tick lies ahead of the last time.
  U32 getLastDelta() const { return mLastDelta; }
  U32 getCurrentTag() const { return mCurrentTag; }
  // Tests: the ordering tag (to reach its wrap) and the clock, both as on a fresh list.
  void setCurrentTag(U32 tag) { mCurrentTag = tag; }
  void resetTime() { mLastTick = mLastTime = mLastDelta = 0; }

  // Walks the ring: the first object (null when empty) and the one after obj (null at the end).
  GameBase* first() const;
  GameBase* next(const GameBase* obj) const;
  U32 count() const;

private:
  ProcessLink mHead;
  U32 mCurrentTag = 0;
  U32 mLastTick = 0;
  U32 mLastTime = 0;
  U32 mLastDelta = 0;
  bool mIsServer;
  bool mDirty = false;
};

extern ProcessList gServerProcessList;
extern ProcessList gClientProcessList;

#endif
