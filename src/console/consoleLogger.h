// ConsoleLogger: a script-creatable object that copies console lines into a text file.
//
// Each logger names a file, a lowest level ("level": normal, warning or error) and whether to
// append. While attached it receives, through the one consumer shared by all loggers
// (`logCallback`, added to the console's consumers once per run by the first logger operation
// other than the default constructor), every console line at or above its level, written with a
// CR LF ending. Attached loggers are kept in attachment order.
//
// On this console nothing reaches a file: the print functions never call the consumers, and the
// disc file stream opens files for reading only, so attaching succeeds (the open's result is not
// looked at) while every write fails quietly. `setOutput` hands the lines to another stream.
//
// Script creation: `new ConsoleLogger(name, fileName [, append])` attaches at once; without a file
// name the object is not created.
//
// Main thread only.
#ifndef KALVO_CONSOLE_CONSOLELOGGER_H
#define KALVO_CONSOLE_CONSOLELOGGER_H

#include "console/console.h"
#include "console/simBase.h"
#include "platform/fileStream.h"

class ConsoleLogger : public SimObject {
  typedef SimObject Parent;

public:
  enum Level : S32 { LevelNormal = 0, LevelWarning = 1, LevelError = 2 };

  // Detached, no file name, not appending, level normal. Does not add the consumer.
  ConsoleLogger();
  // Interns the name; level normal; adds the consumer when needed. Does not attach.
  ConsoleLogger(const char* fileName, bool append);
  ~ConsoleLogger() override;
  DECLARE_CONOBJECT(ConsoleLogger);
  static void initPersistFields();

  // No arguments: false. Otherwise argv[0] is the file name, argv[1] (only when exactly two are
  // given) the append flag; attaches, and true whatever the attachment did.
  bool processArguments(S32 argc, const char** argv) override;

  // False without a file name (with an error line) or when already attached.
  bool attach();
  // False when not attached.
  bool detach();
  // The line, then CR LF.
  void log(const char* line);
  // Lines go to `stream` instead of the file (null: the file again). The stream is not owned.
  void setOutput(Stream* stream) { mOutput = stream; }

  bool isAttached() const { return mAttached; }
  Level getLevel() const { return Level(mLevel); }
  StringTableEntry getFileName() const { return mFileName; }
  bool getAppendMode() const { return mAppend; }

  // The shared consumer: every attached logger whose level is at most `level` logs the line, in
  // attachment order.
  static void logCallback(ConsoleLogEntry::Level level, const char* line);
  // Adds the consumer when needed; true.
  static bool init();

  static Vector<ConsoleLogger*> mActiveLoggers;
  static bool smInitialized;

private:
  bool mAttached = false;
  FileStream mLogFile;
  bool mAppend = false;
  StringTableEntry mFileName = nullptr;
  S32 mLevel = LevelNormal;
  Stream* mOutput = nullptr;
};

#endif
