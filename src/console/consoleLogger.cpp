// The ConsoleLogger class: the shared consumer, attachment and the "level" field.
#include "console/consoleLogger.h"

#include "console/consoleConstructor.h"
#include "core/stringTable.h"
#include "platform/platform.h"

// Script creation runs through processArguments into attach, which opens the file and enters the
// logger in the list shared by the class. The console's consumer, logCallback, walks that list and
// passes a line to log on each logger whose level admits it. detach reverses attach and also runs
// from the destructor.
IMPLEMENT_CONOBJECT(ConsoleLogger);

Vector<ConsoleLogger*> ConsoleLogger::mActiveLoggers;
bool ConsoleLogger::smInitialized = false;

namespace {

const EnumTable::Enums kLogLevelEnums[] = {
    {ConsoleLogger::LevelNormal, "normal"},
    {ConsoleLogger::LevelWarning, "warning"},
    {ConsoleLogger::LevelError, "error"},
};

}  // namespace

// The enum table of the "level" field.
EnumTable gLogLevelTable(3, kLogLevelEnums);

bool ConsoleLogger::init() {
  if (!smInitialized) {
    Con::addConsumer(logCallback);
    smInitialized = true;
  }
  return true;
}

ConsoleLogger::ConsoleLogger() = default;

ConsoleLogger::ConsoleLogger(const char* fileName, bool append)
    : mAppend(append), mFileName(StringTable->insert(fileName ? fileName : "")) {
  init();
}

ConsoleLogger::~ConsoleLogger() {
  // mActiveLoggers holds plain pointers, so a logger still listed after its destruction would have
  // logCallback call into freed memory.
  if (mAttached)
    detach();
  mLogFile.close();
}

void ConsoleLogger::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Logging");
  addField("level", TypeEnum, Offset(mLevel, ConsoleLogger), 1, &gLogLevelTable);
  endGroup("Logging");
}

bool ConsoleLogger::processArguments(S32 argc, const char** argv) {
  init();
  if (argc == 0)
    return false;
  mAppend = argc == 2 ? dAtob(argv[1]) : false;
  mFileName = StringTable->insert(argv[0]);
  attach();
  return true;
}

bool ConsoleLogger::attach() {
  init();
  // The name is null after the default constructor and empty when the other constructor was given
  // null, so both are tested.
  if (!mFileName || !mFileName[0]) {
    Con::errorf("ConsoleLogger failed to attach: no filename supplied.");
    return false;
  }
  if (mAttached)
    return false;
  // The disc is read-only: this open fails, and the logger is attached all the same.
  mLogFile.open(mFileName, mAppend ? Stream::WriteAppend : Stream::Write, false);
  mActiveLoggers.push_back(this);
  mAttached = true;
  return true;
}

bool ConsoleLogger::detach() {
  init();
  if (!mAttached)
    return false;
  mLogFile.close();
  for (U32 i = 0; i < mActiveLoggers.size(); i++)
    if (mActiveLoggers[i] == this) {
      // One removal is enough: attach refuses a logger that is already attached, so it is listed
      // at most once.
      mActiveLoggers.erase(i);
      break;
    }
  mAttached = false;
  return true;
}

void ConsoleLogger::log(const char* line) {
  Stream& out = mOutput ? *mOutput : static_cast<Stream&>(mLogFile);
  out.writeLine(reinterpret_cast<const U8*>(line ? line : ""));
}

void ConsoleLogger::logCallback(ConsoleLogEntry::Level level, const char* line) {
  init();
  // The comparison is numeric: a logger with mLevel 1 takes levels 1 and 2 and skips 0.
  for (U32 i = 0; i < mActiveLoggers.size(); i++)
    if (mActiveLoggers[i]->mLevel <= S32(level))
      mActiveLoggers[i]->log(line);
}

ConsoleMethod(ConsoleLogger, attach, bool, 2, 2, "") { return object->attach(); }
ConsoleMethod(ConsoleLogger, detach, bool, 2, 2, "") { return object->detach(); }
