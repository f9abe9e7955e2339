// The telnet script debugger: one TCP connection through the platform's Net functions over which
// an external debugger sets breakpoints, stops and steps the interpreter, lists the call stack,
// evaluates expressions in a frame and lists the loaded files and their breakable lines.
//
// Protocol: lines of upper-case keywords ending in a line feed (a carriage return counts as one);
// the first line is the password ("PASS Connected." or "PASS WrongPassword." and the end of the
// connection). Replies end in "\r\n". The protocol version is 2 (`$dbgVersion`).
//
// Hooks: create installs the interpreter's debugger hooks (debugHooks.h) and destroy removes
// them: executionStopped runs at a break place, pushStackFrame after a script function's frame
// is pushed and popStackFrame before it is popped, addAllBreakpoints when a named block's break
// list is made and clearCodeBlockPointers when a block leaves the list or is destroyed, so no
// breakpoint keeps a block that is gone.
//
// Bounds: received bytes wait in a 2,048-byte buffer (a line that fills it ends the connection;
// zero bytes inside a line become "_"); the password holds at most 32 bytes and an empty one
// never matches; texts handed to evaluation are cut to the evaluation buffers. While paused the
// debugger's own loop polls the connection every 10 ms and serves a pending power or reset
// request. A held start (dbgSetParameters with wait) ends when a debugger attaches, or after
// 10 s of the platform clock without a debugger past the password. Main thread only.
#ifndef KALVO_CONSOLE_TELNETDEBUGGER_H
#define KALVO_CONSOLE_TELNETDEBUGGER_H

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class CodeBlock;

class TelnetDebugger {
public:
  enum { PasswordMaxLength = 32, MaxCommandSize = 2048, HoldTimeoutMs = 10000 };

  enum LinkState {
    Disconnected = 0,
    AwaitPassword = 1,
    HeldAtStart = 2,
    Attached = 3,
  };

  struct DebugBreakpoint {
    StringTableEntry file;
    CodeBlock* codeBlock;  // null while the file is not loaded
    U32 line;
    S32 hitsNeeded;
    S32 hitsSoFar;
    char* condition;  // own copy (dStrdup)
    bool removeOnHit;
    DebugBreakpoint* next;
  };

  static void create();
  static void destroy();

  virtual void executionStopped(CodeBlock* code, U32 lineNumber);

  void setDebugParameters(S32 port, const char* password, bool waitForClient);
  void process();
  void disconnect();
  bool isConnected() const { return linkState == Attached; }
  S32 getLinkState() const { return linkState; }
  bool isPaused() const { return paused; }

  void processConsoleLine(const char* line);
  // Called for every script call: inline up to the connection test.
  void pushStackFrame() {
    if (debuggerSocket != InvalidSocket)
      stepOnPush();
  }
  void popStackFrame() {
    if (debuggerSocket != InvalidSocket)
      stepOnPop();
  }
  void addAllBreakpoints(CodeBlock* code);
  void clearCodeBlockPointers(CodeBlock* code);
  void removeBreakpointsFromCode(CodeBlock* code);

  // For tests: the breakpoints, newest first.
  const DebugBreakpoint* getBreakpoints() const { return breakpointList; }

protected:
  TelnetDebugger();
  virtual ~TelnetDebugger();

private:
  void send(const char* text);
  void sendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void checkDebugRecv();
  // One line, ending in its line feed, length bytes with it (terminated after them).
  void processLineBuffer(const char* line, S32 length);
  void sendBreak();
  void stepOnPush();
  void stepOnPop();
  void setBreakOnNextStatement(bool on);

  void addBreakpoint(const char* fileName, S32 line, bool removeOnHit, S32 hitsNeeded,
                     const char* condition);
  void removeBreakpoint(const char* fileName, S32 line);
  void removeAllBreakpoints();
  // Places a breakpoint on the first breakable line at or after its line in code: false (after
  // the BRKCLR reply) when there is none or another breakpoint already holds that line.
  bool placeBreakpoint(DebugBreakpoint* bp, CodeBlock* code);
  DebugBreakpoint** findBreakpoint(StringTableEntry file, U32 line);
  void freeBreakpoint(DebugBreakpoint* bp);

  void debugContinue();
  void debugBreakNext();
  void debugStepIn();
  void debugStepOver();
  void debugStepOut();
  void evaluateExpression(const char* tag, S32 frame, const char* expression);
  void dumpFileList();
  void dumpBreakableList(const char* fileName);
  void addVariableBreakpoint(const char* variable, S32 count, const char* condition);
  void removeVariableBreakpoint(const char* variable);

  S32 listenPort = -1;
  NetSocket listenSocket = InvalidSocket;
  NetSocket debuggerSocket = InvalidSocket;
  char accessPassword[PasswordMaxLength] = {};
  S32 linkState = Disconnected;
  char input[MaxCommandSize];
  S32 inputLength = 0;
  bool holdUntilConnected = false;
  DebugBreakpoint* breakpointList = nullptr;
  bool paused = false;
  bool breakAtNext = false;
  S32 stepFrameDepth = -1;
};

extern TelnetDebugger* TelDebugger;

// The console consumer: every line, of any level, as "COUT line" to a debugger past the password.
void debuggerConsumer(ConsoleLogEntry::Level level, const char* line);

#endif
