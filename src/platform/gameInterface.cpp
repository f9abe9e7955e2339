// GameInterface: the event queues, dispatch by type, and the journal.
#include "platform/gameInterface.h"

#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMutex.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"

namespace {
// The disc stream delivers a read cut at the end of the file as a success with status EOS; a
// journal read counts only when every byte arrived.
bool readWhole(U32 size, void* out) { return gJournalStream.readFully(size, out); }
}  // namespace

GameInterface* Game = nullptr;
void* gGameEventQueueMutex = nullptr;
// One position in this stream is shared by journalProcess and the journalRead functions, so a
// handler that reads extra values must take them in the order they were written, or the next event
// header is read from the wrong place.
FileStream gJournalStream;

GameInterface::GameInterface()
    : mJournalMode(JournalOff), mRunning(true), mJournalBreak(false), mRequiresRestart(false),
      mCurrentEventQueue(&mEventQueue1) {
  Game = this;
  if (!gGameEventQueueMutex)
    gGameEventQueueMutex = Mutex::createMutex(__FILE__, __LINE__);
}

// Undelivered events may sit in either queue, so both are emptied; the records are freed without
// being dispatched.
GameInterface::~GameInterface() {
  Vector<Event*>* queues[2] = {&mEventQueue1, &mEventQueue2};
  for (Vector<Event*>* q : queues) {
    for (U32 i = 0; i < q->size(); i++)
      dFree((*q)[i]);
    q->clear();
  }
  // An object constructed later may have taken over Game, and that one must stay installed.
  if (Game == this)
    Game = nullptr;
}

// These defaults ignore their events, so a derived class overrides only the handlers it needs.
int GameInterface::main(int, const char**) { return 0; }
void GameInterface::textureKill() {}
void GameInterface::textureResurrect() {}
void GameInterface::refreshWindow() {}
void GameInterface::processPacketReceiveEvent(PacketReceiveEvent*) {}
void GameInterface::processMouseMoveEvent(MouseMoveEvent*) {}
void GameInterface::processInputEvent(InputEvent*) {}
void GameInterface::processQuitEvent() {}
void GameInterface::processTimeEvent(TimeEvent*) {}
void GameInterface::processConsoleEvent(ConsoleEvent*) {}
void GameInterface::processConnectedAcceptEvent(ConnectedAcceptEvent*) {}
void GameInterface::processConnectedReceiveEvent(ConnectedReceiveEvent*) {}
void GameInterface::processConnectedNotifyEvent(ConnectedNotifyEvent*) {}

void GameInterface::postEvent(Event& event) {
  // During playback the journal supplies the events, so live ones are dropped; quit still passes
  // so the program can be stopped.
  if (mJournalMode == JournalPlay && event.type != QuitEventType)
    return;
  // A record shorter than its header is a caller's fault; copying it would read past it.
  if (event.size < sizeof(Event))
    return;
  // One hold covers both the journal write and the push, so threads posting together cannot give
  // the two different orders.
  Mutex::lockMutex(gGameEventQueueMutex, true);
  if (mJournalMode == JournalSave)
    gJournalStream.write(event.size, &event);
  // Copying event.size bytes, not sizeof(Event), keeps the fields of the derived record, and the
  // caller may reuse its own event afterwards.
  Event* copy = static_cast<Event*>(dMalloc(event.size));
  memcpy(copy, &event, event.size);
  mCurrentEventQueue->push_back(copy);
  Mutex::unlockMutex(gGameEventQueueMutex);
}

void GameInterface::processEvents() {
  Mutex::lockMutex(gGameEventQueueMutex, true);
  // The queue switched in is empty because the previous pass cleared it. A handler must not call
  // processEvents: the nested swap would direct new posts into the list still being walked here.
  Vector<Event*>* retired = mCurrentEventQueue;
  mCurrentEventQueue = retired == &mEventQueue1 ? &mEventQueue2 : &mEventQueue1;
  Mutex::unlockMutex(gGameEventQueueMutex);

  for (U32 i = 0; i < retired->size(); i++) {
    Event* e = (*retired)[i];
    Game->processEvent(e);
    // The record dies here, so a handler must copy whatever it wants to keep.
    dFree(e);
  }
  retired->clear();  // keeps its storage for the next pass
}

// Counts only the queue being filled; events of a pass in progress are in the other one.
U32 GameInterface::getQueuedEventCount() {
  Mutex::lockMutex(gGameEventQueueMutex, true);
  U32 n = mCurrentEventQueue->size();
  Mutex::unlockMutex(gGameEventQueueMutex);
  return n;
}

// An event stopped by one of these early returns is lost, not postponed, since processEvents frees
// it regardless. Once mRunning is false, the rest of the pass is discarded.
void GameInterface::processEvent(Event* event) {
  if (!mRunning)
    return;
  if (PlatformAssert::processingAssert())
    return;
  if (wiiGuiProcessEvent(event))
    return;
  // The casts trust the type field, so a poster must set it to match the structure it actually
  // filled.
  switch (event->type) {
    case InputEventType: processInputEvent(static_cast<InputEvent*>(event)); break;
    case MouseMoveEventType: processMouseMoveEvent(static_cast<MouseMoveEvent*>(event)); break;
    case PacketReceiveEventType:
      processPacketReceiveEvent(static_cast<PacketReceiveEvent*>(event));
      break;
    case TimeEventType: processTimeEvent(static_cast<TimeEvent*>(event)); break;
    case QuitEventType: processQuitEvent(); break;
    case ConsoleEventType: processConsoleEvent(static_cast<ConsoleEvent*>(event)); break;
    case ConnectedReceiveEventType:
      processConnectedReceiveEvent(static_cast<ConnectedReceiveEvent*>(event));
      break;
    case ConnectedAcceptEventType:
      processConnectedAcceptEvent(static_cast<ConnectedAcceptEvent*>(event));
      break;
    case ConnectedNotifyEventType:
      processConnectedNotifyEvent(static_cast<ConnectedNotifyEvent*>(event));
      break;
    default: break;
  }
}

void GameInterface::journalProcess() {
  if (mJournalMode != JournalPlay)
    return;
  // U32 storage keeps the buffer aligned for every record type.
  static U32 buffer[JournalBufferSize / sizeof(U32)];
  Event* event = reinterpret_cast<Event*>(buffer);
  // The header comes first because its size field tells how much follows: with a 4-byte header, a
  // 20-byte record needs a second read of 16.
  bool ok = readWhole(sizeof(Event), event);
  // A size outside [header, buffer] cannot be a record this program wrote; reading it would run
  // past the buffer or back into the header, so playback ends as at the end of the journal.
  if (ok && (event->size < sizeof(Event) || event->size > JournalBufferSize))
    ok = false;
  if (ok && event->size > sizeof(Event))
    ok = readWhole(event->size - sizeof(Event), reinterpret_cast<U8*>(buffer) + sizeof(Event));
  if (ok) {
    if (mJournalBreak && gJournalStream.getPosition() == gJournalStream.getStreamSize())
      Platform::debugBreak();
    // Dispatched directly, because postEvent refuses everything but quit events in this mode.
    Game->processEvent(event);
    return;
  }
  // Without the break flag, leaving playback mode lets postEvent accept live events again.
  if (mJournalBreak)
    mRunning = false;
  else
    mJournalMode = JournalOff;
}

void GameInterface::saveJournal(const char* fileName) {
  mJournalMode = JournalSave;
  gJournalStream.open(fileName, Stream::Write, false);
}

void GameInterface::playJournal(const char* fileName, bool journalBreak) {
  mJournalBreak = journalBreak;
  mJournalMode = JournalPlay;
  gJournalStream.open(fileName, Stream::Read, true);
}

FileStream* GameInterface::getJournalStream() { return &gJournalStream; }

void GameInterface::journalWrite(U32 value) { gJournalStream.write(value); }

void GameInterface::journalRead(U32* value) {
  // Assembling by shifts makes the result independent of the host's byte order: bytes 34 12 00 00
  // give 0x1234.
  U8 bytes[4];
  if (!readWhole(4, bytes)) {
    *value = 0;
    return;
  }
  *value = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
}

// No length is stored, so the reader must ask for exactly the size written.
void GameInterface::journalWrite(U32 size, const void* data) { gJournalStream.write(size, data); }

void GameInterface::journalRead(U32 size, void* data) { readWhole(size, data); }
