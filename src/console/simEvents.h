// Timed events of the sim.
//
// Two queues: game time (advanced by the frame's scaled elapsed time) and real time (the unscaled
// milliseconds). Each is a binary min-heap ordered by due time, then by posting order, so events
// of one due time run in posting order; an index by event id (a hash table shared by both
// queues) finds an event for cancel and the pending queries. Posting and running an event cost
// O(log n) in the number of pending events; finding and cancelling one O(1) (a cancelled event
// is destroyed at once; its heap slot is dropped later, see simEvents.cpp). An
// advance to a target runs every event due at or before the target, oldest due first, including
// events posted while the advance runs; the clock reads each event's due time while it runs and
// the target at the end. The queue owns an event from `Sim::postEvent` until it has run or been
// cancelled, and destroys it either way; an event whose object is marked deleted is destroyed
// without running, and unregistering an object cancels all of its events (each object's pending
// events are listed, so that costs the number of its own events, not of all pending ones).
//
// One recursive mutex guards both queues and the four clocks for the whole of an advance, so an
// event may post or cancel from inside `process`, and other threads wait until the advance ends.
#ifndef KALVO_CONSOLE_SIMEVENTS_H
#define KALVO_CONSOLE_SIMEVENTS_H

#include <stddef.h>

#include "platform/types.h"

class SimObject;

// Events (of every class) and the console events' argument texts live in a pool of the queue:
// blocks of up to 256 bytes are carved from 64 KiB pieces in posting order, so the events of a
// burst lie side by side whether ten or a million are pending (the arena's small-block heaps
// hold a few tens of thousands), and a freed block is reused by the next event of its size. The
// pieces go back to the arena when no pooled block is in use. Any thread (the pool has its own
// lock).
void* simEventAlloc(dsize_t size);
void simEventFree(void* block, dsize_t size);

class SimEvent {
public:
  bool isGameTime = true;         // which queue: game time (true) or real time
  SimEvent* nextEvent = nullptr;  // next in its bucket of the id index (queue-owned)
  // Neighbours in the list of its destination's pending events (queue-owned).
  SimEvent* prevOfObject = nullptr;
  SimEvent* nextOfObject = nullptr;
  U64 postOrder = 0;              // posting order, ties of equal due time (queue-owned)
  U32 heapIndex = 0;              // place in its queue's heap (queue-owned)
  U32 startTime = 0;              // the clock when posted
  U32 time = 0;                   // due time
  U32 sequenceCount = 0;          // the event id
  SimObject* destObject = nullptr;

  SimEvent() = default;
  virtual ~SimEvent() = default;
  SimEvent(const SimEvent&) = delete;
  SimEvent& operator=(const SimEvent&) = delete;

  virtual void process(SimObject* object) = 0;

  // The size of the dynamic class reaches delete through the virtual destructor.
  static void* operator new(size_t size) { return simEventAlloc(size); }
  static void operator delete(void* block, size_t size) { simEventFree(block, size); }
};

// A script call: a function (argv[0] the function name) or, with onObject, a method of the
// destination (argv[0] the method name, argv[1] overwritten with the object's id). The argument
// texts are copied into one block owned by the event.
class SimConsoleEvent : public SimEvent {
public:
  SimConsoleEvent(S32 argc, const char** argv, bool onObject);
  ~SimConsoleEvent() override;
  void process(SimObject* object) override;

  S32 getArgc() const { return mArgc; }
  const char* getArgv(S32 i) const { return i >= 0 && i < mArgc ? mArgv[i] : nullptr; }

protected:
  // Runs the call and returns its result text.
  const char* run(SimObject* object);

  S32 mArgc;
  U32 mArgvSize;  // bytes of the mArgv block
  char** mArgv;   // the pointer array followed by the texts, one simEventAlloc block
  bool mOnObject;
};

// The result of a console call made on another thread, handed back through a semaphore.
class SimConsoleThreadExecCallback {
public:
  SimConsoleThreadExecCallback();
  ~SimConsoleThreadExecCallback();
  SimConsoleThreadExecCallback(const SimConsoleThreadExecCallback&) = delete;
  SimConsoleThreadExecCallback& operator=(const SimConsoleThreadExecCallback&) = delete;

  // Stores a copy of the result and releases the waiter.
  void handleCallback(const char* result);
  // Blocks until the result is there; null when the wait fails.
  const char* waitForResult();

private:
  void* semaphore;
  char* result = nullptr;
};

class SimConsoleThreadExecEvent : public SimConsoleEvent {
public:
  SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject,
                            SimConsoleThreadExecCallback* callback);
  void process(SimObject* object) override;

private:
  SimConsoleThreadExecCallback* cb;
};

#endif
