// GameInterface: the base of the program's one game object (the global `Game`).
//
// It collects the event records posted by the platform, input, network and console services into
// a double-buffered queue and dispatches them by type to its virtual handlers, and it records and
// replays them through the journal.
//
// Queue rules: postEvent copies the record (any thread; one mutex guards the queues and the
// journal write). processEvents swaps the queues under the mutex and dispatches the retired one
// outside it, in posting order, so an event posted from inside a handler arrives on the next
// pass, never in the current one. While a journal plays back only quit events are accepted.
//
// Journal file: a headerless sequence of records in the order written. An event record is the
// event's `size` bytes as it lies in memory; a value record is a U32, 4 bytes little-endian; a raw
// record is its bytes unchanged. On this host event records are little-endian throughout (see
// docs/decisions-journal.md). Playback reads one event per main-loop pass (journalProcess) into a
// 3,072-byte buffer; a record whose size field is below 4 or above that buffer ends playback as
// the end of the journal does. Recording cannot work: the disc cannot be written.
//
// Dispatch, journal playback and the journal's other readers and writers run on the main thread.
#ifndef KALVO_PLATFORM_GAMEINTERFACE_H
#define KALVO_PLATFORM_GAMEINTERFACE_H

#include "core/tVector.h"
#include "platform/event.h"
#include "platform/fileStream.h"
#include "platform/types.h"

class GameInterface {
public:
  enum JournalMode : S32 { JournalOff = 0, JournalSave = 1, JournalPlay = 2 };
  // The playback buffer; a journal event record larger than this ends playback.
  static constexpr U32 JournalBufferSize = 3072;

private:
  S32 mJournalMode;
  bool mRunning;
  bool mJournalBreak;
  bool mRequiresRestart;
  Vector<Event*> mEventQueue1;
  Vector<Event*> mEventQueue2;
  Vector<Event*>* mCurrentEventQueue;

public:
  // Fields as above (running, journal off, the first queue current); makes this object `Game` and
  // creates gGameEventQueueMutex when it does not exist yet.
  GameInterface();

  // Virtual slots, in this order (the game's own class overrides them in the same order).
  virtual int main(int argc, const char** argv);
  virtual void textureKill();
  virtual void textureResurrect();
  virtual void refreshWindow();
  virtual void postEvent(Event& event);
  virtual void processEvents();
  virtual void processEvent(Event* event);
  virtual void processPacketReceiveEvent(PacketReceiveEvent* event);
  virtual void processMouseMoveEvent(MouseMoveEvent* event);
  virtual void processInputEvent(InputEvent* event);
  virtual void processQuitEvent();
  virtual void processTimeEvent(TimeEvent* event);
  virtual void processConsoleEvent(ConsoleEvent* event);
  virtual void processConnectedAcceptEvent(ConnectedAcceptEvent* event);
  virtual void processConnectedReceiveEvent(ConnectedReceiveEvent* event);
  virtual void processConnectedNotifyEvent(ConnectedNotifyEvent* event);

  // The journal step, first in every main-loop pass: while playing, replays one event.
  void journalProcess();
  // Recording mode, and an open for writing that fails on the disc.
  void saveJournal(const char* fileName);
  // Playback of a disc journal (preloaded); with journalBreak the end stops the game.
  void playJournal(const char* fileName, bool journalBreak = false);
  FileStream* getJournalStream();
  // The journal functions do not check the mode: callers write only while recording and read
  // only while playing.
  void journalWrite(U32 value);
  // On a failed read *value is 0.
  void journalRead(U32* value);
  void journalWrite(U32 size, const void* data);
  // On a failed read the bytes not delivered are not defined.
  void journalRead(U32 size, void* data);

  bool isJournalReading() const { return mJournalMode == JournalPlay; }
  bool isJournalWriting() const { return mJournalMode == JournalSave; }
  S32 getJournalMode() const { return mJournalMode; }
  bool isJournalBreakSet() const { return mJournalBreak; }

  bool isRunning() const { return mRunning; }
  void setRunning(bool running) { mRunning = running; }
  // Set by the script function restartInstance; nothing on this console acts on it.
  void setRestart(bool restart) { mRequiresRestart = restart; }
  bool isRestartRequested() const { return mRequiresRestart; }

  // Events waiting in the queue being filled (tests, diagnostics).
  U32 getQueuedEventCount();

  virtual ~GameInterface();
};

// The one game object; set by the constructor.
extern GameInterface* Game;
// Guards the two game event queues and the journal write of postEvent. Never destroyed.
extern void* gGameEventQueueMutex;
// The journal's disc stream.
extern FileStream gJournalStream;

#endif
