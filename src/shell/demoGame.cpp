#include "shell/demoGame.h"

#include <stdio.h>

#include "console/chunkFile.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformNet.h"
#include "platform/platformRedBook.h"
#include "platform/wiiPlatform.h"

namespace {

S32 journalMode() { return Game->getJournalMode(); }
// A value read at the end of the journal is not there: playback of values has ended.
bool journalReadValue(U32* v) {
  Game->journalRead(v);
  FileStream* s = Game->getJournalStream();
  return s && s->getStatus() == Stream::Ok;
}
void journalWriteValue(U32 v) { Game->journalWrite(v); }

const MathJournalHooks kMathJournal = {journalMode, journalReadValue, journalWriteValue};

U32 frameAllocatorMax() { return FrameAllocator::getMaxAllocation(); }

}  // namespace

void DemoGame::initLibraries() {
  WiiHeapReportHooks hooks = {};
  hooks.frameAllocatorMax = frameAllocatorMax;
  wiiSetHeapReportHooks(hooks);
  Net::init();
  PlatformAssert::create();
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  _StringTable::create();
  ResManager::create();
  Con::init();
  Platform::initConsole();
  Processor::init();
  Math::init();
  mSetJournalHooks(&kMathJournal);
  Platform::init();
  RedBook::init();
  SimChunk::initChunkMappings();
}

void DemoGame::shutdownLibraries() {
  RedBook::destroy();
  Platform::shutdown();
  mSetJournalHooks(nullptr);
  Con::shutdown();
  ResManager::destroy();
  _StringTable::destroy();
  FrameAllocator::shutDown();
  PlatformAssert::destroy();
  Net::shutdown();
}

int DemoGame::main(int argc, const char** argv) {
  initLibraries();
  Con::setIntVariable("Game::argc", argc);
  for (int i = 0; i < argc; i++) {
    char name[32];
    snprintf(name, sizeof(name), "Game::argv%d", i);
    Con::setVariable(name, argv[i]);
  }
  // The game's set-up (initGame) starts the sim here once it exists.
  Sim::init();
  // The entry script is always the first script: the argument count is 1.
  Con::executef(2, "exec", "main.cs");
  journalProcess();
  Net::process();
  Platform::process();
  TimeManager::process();
  processEvents();
  Con::executef(1, "onExit");
  Sim::shutdown();
  shutdownLibraries();
  return 0;
}
