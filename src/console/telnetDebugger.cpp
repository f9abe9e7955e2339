// The telnet script debugger (telnetDebugger.h): connection and password, the command lines,
// breakpoints in code blocks, stopping and stepping, the stack and evaluation in a frame.
#include "console/telnetDebugger.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/debugHooks.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "console/telnet_local.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"

// Lets one remote debugger control the scripts: process() accepts it, checkDebugRecv() cuts its
// bytes into lines, and processLineBuffer() checks the password and then dispatches commands. The
// interpreter's hooks come from the other side; a marked line leads to executionStopped(), which
// reads commands in a loop of its own until one clears paused. Breakpoints live in breakpointList,
// while the marks that make a line stop are in the code blocks, and the two must be kept in step.
// breakAtNext and stepFrameDepth carry a step from its command to the next stop.
TelnetDebugger* TelDebugger = nullptr;

namespace {

// The interpreter's hooks (debugHooks.h), installed while the debugger exists.
void callEntered() { TelDebugger->pushStackFrame(); }
void callLeft() { TelDebugger->popStackFrame(); }
void lineReached(CodeBlock* block, U32, U32 line) { TelDebugger->executionStopped(block, line); }
void blockLoaded(CodeBlock* block) { TelDebugger->addAllBreakpoints(block); }
void blockReleased(CodeBlock* block) { TelDebugger->clearCodeBlockPointers(block); }
// The hook functions use TelDebugger without a test: create() must set it before this table is
// installed, and destroy() must remove the table before the object goes.
const ScriptDebugHooks kHooks = {callEntered, callLeft, lineReached, blockLoaded, blockReleased};

bool isKeyword(const char* line, const char* keyword) { return strcmp(line, keyword) == 0; }

}  // namespace

void debuggerConsumer(ConsoleLogEntry::Level, const char* line) {
  if (TelDebugger)
    TelDebugger->processConsoleLine(line);
}

TelnetDebugger::TelnetDebugger() { input[0] = 0; }

TelnetDebugger::~TelnetDebugger() {
  telnetCloseSocket(&listenSocket);
  telnetCloseSocket(&debuggerSocket);
  removeAllBreakpoints();
}

void TelnetDebugger::create() {
  if (TelDebugger)
    return;
  TelDebugger = new TelnetDebugger;
  Con::addConsumer(debuggerConsumer);
  Con::installDebugHooks(&kHooks);
  Con::evaluatef("$dbgVersion = %d;", 2);
}

void TelnetDebugger::destroy() {
  if (!TelDebugger)
    return;
  Con::removeConsumer(debuggerConsumer);
  if (gScriptDebugHooks == &kHooks)
    Con::installDebugHooks(nullptr);
  // Blocks keep no marks of a debugger that is gone.
  if (TelDebugger->breakAtNext)
    TelDebugger->setBreakOnNextStatement(false);
  delete TelDebugger;
  TelDebugger = nullptr;
}

// ---- Sending -------------------------------------------------------------------------------------

void TelnetDebugger::send(const char* text) {
  if (debuggerSocket != InvalidSocket)
    Net::send(debuggerSocket, reinterpret_cast<const U8*>(text), S32(strlen(text)));
}

void TelnetDebugger::sendf(const char* format, ...) {
  // File names come from a line of at most 2,048 bytes: the buffer holds two and the words.
  char buffer[2 * MaxCommandSize + 64];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  send(buffer);
}

void TelnetDebugger::processConsoleLine(const char* line) {
  // A client that has not given the password gets no console output. The line goes out in pieces,
  // as it may be longer than the fixed buffer of sendf().
  if (linkState == HeldAtStart || linkState == Attached) {
    send("COUT ");
    send(line);
    send("\r\n");
  }
}

// ---- Connection ----------------------------------------------------------------------------------

void TelnetDebugger::setDebugParameters(S32 port, const char* password, bool waitForClient) {
  telnetCloseSocket(&listenSocket);
  listenPort = port;
  listenSocket = telnetOpenListener(port);
  strncpy(accessPassword, password ? password : "", PasswordMaxLength);
  holdUntilConnected = waitForClient;
  if (!waitForClient)
    return;
  // The hold ends when a debugger attaches. A debugger that passed the password holds the start
  // as long as it likes; without one the hold gives up after HoldTimeoutMs, so a console without
  // sockets (or a debugger that never comes) does not stop the start-up for ever.
  const U32 start = Platform::getRealMilliseconds();
  // process() moves the state on from inside this loop: the password gives HeldAtStart, then
  // CONTINUE or STEPIN gives Attached and ends the hold. start is not renewed, so when a debugger
  // that held for 15 seconds drops out, the time is already over and the loop gives up at its next
  // check.
  while (linkState != Attached) {
    if (linkState != HeldAtStart && Platform::getRealMilliseconds() - start >= HoldTimeoutMs) {
      Con::warnf(ConsoleLogEntry::General,
                 "Debugger: no debugger attached on port %d within 10 seconds; starting", port);
      break;
    }
    Platform::sleep(10);
    process();
    checkShutdownState();
  }
}

void TelnetDebugger::process() {
  if (listenSocket != InvalidSocket) {
    NetAddress address = {};
    const NetSocket socket = Net::accept(listenSocket, &address);
    if (socket != InvalidSocket) {
      if (debuggerSocket == InvalidSocket) {
        Con::printf("Debugger connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                    address.netNum[2], address.netNum[3]);
        debuggerSocket = socket;
        // checkDebugRecv() reads until nothing is left; on a blocking socket its last read would
        // stop the program.
        Net::setBlocking(socket, false);
        linkState = AwaitPassword;
        inputLength = 0;
      } else {
        // One debugger at a time.
        NetSocket refused = socket;
        telnetCloseSocket(&refused);
      }
    }
  }
  if (debuggerSocket != InvalidSocket) {
    checkDebugRecv();
    if (debuggerSocket == InvalidSocket)
      removeAllBreakpoints();
  }
}

// Also works while execution is stopped: clearing paused lets the loop in executionStopped() end.
// The breakpoints go before the step marks, so setBreakOnNextStatement(false) has none to mark
// again.
void TelnetDebugger::disconnect() {
  telnetCloseSocket(&debuggerSocket);
  removeAllBreakpoints();
  linkState = Disconnected;
  paused = false;
  inputLength = 0;
  // Without a debugger nothing may keep stopping the scripts.
  if (breakAtNext)
    setBreakOnNextStatement(false);
  stepFrameDepth = -1;
}

// Alternates between handling complete lines and reading more, until the socket has nothing to
// give or closes. An incomplete line stays at the front of input for the next call.
void TelnetDebugger::checkDebugRecv() {
  for (;;) {
    // Complete lines first.
    while (inputLength > 0 && debuggerSocket != InvalidSocket) {
      S32 skip = 0;
      while (skip < inputLength &&
             (input[skip] == 0 || input[skip] == '\r' || input[skip] == '\n'))
        skip++;
      if (skip) {
        memmove(input, input + skip, size_t(inputLength - skip));
        inputLength -= skip;
      }
      S32 end = 0;
      // In "STEPIN\r\n" the scan stops after 6 bytes at the '\r', which becomes '\n'; the line
      // handed over has length 7, and the left-over '\n' is skipped as a leading line end. Zero
      // bytes turn into '_' so that the string functions see the whole line.
      while (end < inputLength && input[end] != '\r' && input[end] != '\n') {
        if (input[end] == 0)
          input[end] = '_';
        end++;
      }
      if (end == inputLength)
        break;
      input[end] = '\n';
      // The line leaves the buffer before it is handled: a command may run scripts that poll
      // the connection again (a held dbgSetParameters inside EVAL).
      const S32 length = end + 1;
      char line[MaxCommandSize + 1];
      memcpy(line, input, size_t(length));
      line[length] = 0;
      memmove(input, input + length, size_t(inputLength - length));
      inputLength -= length;
      processLineBuffer(line, length);
    }
    if (debuggerSocket == InvalidSocket)
      return;
    // A full buffer without a line end can never become a line. The check also leaves at least one
    // byte of room for recv, so a count of 0 does not come from an empty request.
    if (inputLength >= MaxCommandSize) {
      disconnect();
      return;
    }
    S32 count = 0;
    const Net::Error error =
        Net::recv(debuggerSocket, reinterpret_cast<U8*>(input + inputLength),
                  MaxCommandSize - inputLength, &count);
    if ((error != Net::NoError && error != Net::WouldBlock) || count == 0) {
      disconnect();
      return;
    }
    if (error == Net::WouldBlock || count < 0)
      return;
    if (count > MaxCommandSize - inputLength)
      count = MaxCommandSize - inputLength;
    inputLength += count;
  }
}

// ---- Commands ------------------------------------------------------------------------------------

void TelnetDebugger::processLineBuffer(const char* line, S32 length) {
  if (linkState == AwaitPassword) {
    // length includes the '\n', so the password "abc" needs a line of length 4. The lengths are
    // compared before memcmp runs, which keeps it inside the field; strnlen is needed because a
    // password of full length has no terminator.
    const S32 passwordLength = S32(strnlen(accessPassword, PasswordMaxLength));
    // An empty password would take any empty line: it never matches.
    if (passwordLength == 0 || length - 1 != passwordLength ||
        memcmp(line, accessPassword, size_t(passwordLength)) != 0) {
      send("PASS WrongPassword.\r\n");
      disconnect();
      return;
    }
    send("PASS Connected.\r\n");
    linkState = holdUntilConnected ? HeldAtStart : Attached;
    return;
  }

  // Fields are read within the line; each is at most the whole line.
  char a[MaxCommandSize + 1], b[MaxCommandSize + 1], c[MaxCommandSize + 1];
  S32 n1 = 0, n2 = 0;
  // A form counts only when all its fields were read. "BRKCLRALL\n" shows why: the "BRKCLR" form
  // takes "ALL" as a file name, finds no number and yields 1 instead of 2, so the line falls
  // through to its own keyword.
  if (sscanf(line, "CEVAL %2048[^\n]", a) == 1) {
    ConsoleEvent event;
    const size_t size = strnlen(a, MaxConsoleLineSize - 1);
    memcpy(event.data, a, size);
    event.data[size] = 0;
    event.size = U16(size + sizeof(Event) + 1);
    if (Game)
      Game->postEvent(event);
  } else if (sscanf(line, "BRKVARSET %2048s %d %2048[^\n]", a, &n1, b) == 3) {
    addVariableBreakpoint(a, n1, b);
  } else if (sscanf(line, "BRKVARCLR %2048s", a) == 1) {
    removeVariableBreakpoint(a);
  } else if (sscanf(line, "BRKSET %2048s %d %2048s %d %2048[^\n]", a, &n1, b, &n2, c) == 5) {
    addBreakpoint(a, n1, dAtob(b), n2, c);
  } else if (sscanf(line, "BRKCLR %2048s %d", a, &n1) == 2) {
    removeBreakpoint(a, n1);
  } else if (isKeyword(line, "BRKCLRALL\n")) {
    removeAllBreakpoints();
  } else if (isKeyword(line, "BRKNEXT\n")) {
    debugBreakNext();
  } else if (isKeyword(line, "CONTINUE\n")) {
    debugContinue();
  } else if (isKeyword(line, "STEPIN\n")) {
    debugStepIn();
  } else if (isKeyword(line, "STEPOVER\n")) {
    debugStepOver();
  } else if (isKeyword(line, "STEPOUT\n")) {
    debugStepOut();
  } else if (sscanf(line, "EVAL %2048s %d %2048[^\n]", a, &n1, b) == 3) {
    evaluateExpression(a, n1, b);
  } else if (isKeyword(line, "FILELIST\n")) {
    dumpFileList();
  } else if (sscanf(line, "BREAKLIST %2048s", a) == 1) {
    dumpBreakableList(a);
  } else {
    send("DBGERR Invalid command!\r\n");
  }
}

void TelnetDebugger::addVariableBreakpoint(const char*, S32, const char*) {
  send("addVariableBreakpoint\r\n");
}

void TelnetDebugger::removeVariableBreakpoint(const char*) {
  send("removeVariableBreakpoint\r\n");
}

// ---- Breakpoints ---------------------------------------------------------------------------------

TelnetDebugger::DebugBreakpoint** TelnetDebugger::findBreakpoint(StringTableEntry file, U32 line) {
  // Returns the link that points to the breakpoint, so a caller can unlink it without a special
  // case for the head. Names are compared as pointers, so file must come from StringTable.
  for (DebugBreakpoint** walk = &breakpointList; *walk; walk = &(*walk)->next)
    if ((*walk)->file == file && (*walk)->line == line)
      return walk;
  return nullptr;
}

// Does not unlink: a bp that is in the list must be taken out first. The mark is cleared only
// through codeBlock, so a breakpoint that was never placed cannot wipe a mark that belongs to
// another one on the line.
void TelnetDebugger::freeBreakpoint(DebugBreakpoint* bp) {
  if (bp->codeBlock)
    bp->codeBlock->clearBreakpoint(bp->line);
  dFree(bp->condition);
  delete bp;
}

bool TelnetDebugger::placeBreakpoint(DebugBreakpoint* bp, CodeBlock* code) {
  const U32 actual = code->findFirstBreakLine(bp->line);
  if (S32(actual) <= 0 || (actual != bp->line && findBreakpoint(bp->file, actual))) {
    sendf("BRKCLR %s %d\r\n", bp->file, S32(bp->line));
    return false;
  }
  if (actual != bp->line) {
    sendf("BRKMOV %s %d %d\r\n", bp->file, S32(bp->line), S32(actual));
    bp->line = actual;
  }
  code->setBreakpoint(bp->line);
  return true;
}

void TelnetDebugger::addBreakpoint(const char* fileName, S32 line, bool removeOnHit,
                                   S32 hitsNeeded, const char* condition) {
  StringTableEntry file = StringTable->insert(fileName);
  if (DebugBreakpoint** existing = findBreakpoint(file, U32(line))) {
    DebugBreakpoint* bp = *existing;
    dFree(bp->condition);
    bp->condition = dStrdup(condition);
    bp->hitsNeeded = hitsNeeded;
    bp->removeOnHit = removeOnHit;
    bp->hitsSoFar = 0;
    return;
  }
  DebugBreakpoint* bp = new DebugBreakpoint{file, nullptr, U32(line), hitsNeeded, 0,
                                            dStrdup(condition), removeOnHit, nullptr};
  // Without a loaded block the breakpoint waits in the list with a null codeBlock, and
  // addAllBreakpoints() places it when the file is loaded.
  if (CodeBlock* code = CodeBlock::find(file)) {
    if (!placeBreakpoint(bp, code)) {
      freeBreakpoint(bp);
      return;
    }
    bp->codeBlock = code;
  }
  bp->next = breakpointList;
  breakpointList = bp;
}

void TelnetDebugger::removeBreakpoint(const char* fileName, S32 line) {
  // The line is the one after a move: a breakpoint moved from 10 to 12 is found under 12 only.
  if (DebugBreakpoint** walk = findBreakpoint(StringTable->insert(fileName), U32(line))) {
    DebugBreakpoint* bp = *walk;
    *walk = bp->next;
    freeBreakpoint(bp);
  }
}

void TelnetDebugger::removeAllBreakpoints() {
  while (breakpointList) {
    DebugBreakpoint* bp = breakpointList;
    breakpointList = bp->next;
    freeBreakpoint(bp);
  }
}

void TelnetDebugger::removeBreakpointsFromCode(CodeBlock* code) {
  for (DebugBreakpoint** walk = &breakpointList; *walk;) {
    if ((*walk)->codeBlock == code) {
      DebugBreakpoint* bp = *walk;
      *walk = bp->next;
      freeBreakpoint(bp);
    } else {
      walk = &(*walk)->next;
    }
  }
}

void TelnetDebugger::clearCodeBlockPointers(CodeBlock* code) {
  // The breakpoints survive the block, ready for a reload of the file. A pointer left behind would
  // make freeBreakpoint() use a released block.
  for (DebugBreakpoint* bp = breakpointList; bp; bp = bp->next)
    if (bp->codeBlock == code)
      bp->codeBlock = nullptr;
}

void TelnetDebugger::addAllBreakpoints(CodeBlock* code) {
  if (debuggerSocket == InvalidSocket || (linkState != HeldAtStart && linkState != Attached))
    return;
  sendf("LOAD %s\r\n", code->name);
  for (DebugBreakpoint** walk = &breakpointList; *walk;) {
    DebugBreakpoint* bp = *walk;
    if (bp->file != code->name) {
      walk = &bp->next;
      continue;
    }
    // The mark of an older block of the file stays with that block.
    bp->codeBlock = nullptr;
    if (!placeBreakpoint(bp, code)) {
      *walk = bp->next;
      freeBreakpoint(bp);
      continue;
    }
    bp->codeBlock = code;
    walk = &bp->next;
  }
  // A step in progress must also stop in code loaded after it began.
  if (breakAtNext)
    code->setAllBreaks();
}

void TelnetDebugger::setBreakOnNextStatement(bool on) {
  for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile) {
    if (on)
      walk->setAllBreaks();
    else
      walk->clearAllBreaks();
  }
  // clearAllBreaks() also wiped the marks of the real breakpoints, so they are set again from the
  // list.
  if (!on)
    for (DebugBreakpoint* bp = breakpointList; bp; bp = bp->next)
      if (bp->codeBlock)
        bp->codeBlock->setBreakpoint(bp->line);
  breakAtNext = on;
}

// ---- Stopping and stepping -----------------------------------------------------------------------

void TelnetDebugger::executionStopped(CodeBlock* code, U32 lineNumber) {
  if (paused)
    return;
  bool stop = false;
  // A step stop comes before any breakpoint on the line, whose condition is then not run and whose
  // hit is not counted.
  if (breakAtNext) {
    setBreakOnNextStatement(false);
    stop = true;
  } else {
    DebugBreakpoint** found = findBreakpoint(code->name, lineNumber);
    if (!found)
      return;
    DebugBreakpoint* bp = *found;
    // Paused while the condition runs, so that it cannot stop again.
    paused = true;
    Con::evaluatef("$Debug::result = %s;", bp->condition);
    paused = false;
    // The condition may have changed the list (a command it ran): look the breakpoint up again.
    found = findBreakpoint(code->name, lineNumber);
    if (!found || *found != bp || !Con::getBoolVariable("$Debug::result", false))
      return;
    // With hitsNeeded 3 the first two true conditions return with counts 1 and 2; the third stops
    // and resets the count, so unless removeOnHit takes the breakpoint away it stops on every
    // third hit. 0 and 1 both stop each time.
    if (++bp->hitsSoFar < bp->hitsNeeded)
      return;
    bp->hitsSoFar = 0;
    if (bp->removeOnHit) {
      *found = bp->next;
      freeBreakpoint(bp);
    }
    stop = true;
  }
  if (!stop)
    return;

  sendBreak();
  paused = true;
  // CONTINUE and the step commands, read by checkDebugRecv(), clear paused and so let the script
  // go on from here.
  while (paused) {
    Platform::sleep(10);
    checkDebugRecv();
    if (debuggerSocket == InvalidSocket) {
      // The debugger went away: run on as if it had never been there.
      removeAllBreakpoints();
      if (breakAtNext)
        setBreakOnNextStatement(false);
      stepFrameDepth = -1;
      paused = false;
    }
    // A power or reset press is served while the program stands still.
    checkShutdownState();
  }
}

void TelnetDebugger::sendBreak() {
  send("BREAK");
  for (S32 i = gEvalState.getFrameCount() - 1; i >= 0; i--) {
    const Dictionary* frame = gEvalState.frames[U32(i)];
    const char* file = frame->code && frame->code->name && frame->code->name[0]
                           ? frame->code->name
                           : "<none>";
    U32 line = 0, instruction = 0;
    if (frame->code)
      frame->code->findBreakLine(frame->ip, line, instruction);
    const Namespace* ns = frame->scopeNamespace;
    const char* package =
        ns && ns->parent && ns->parent->package && ns->parent->package[0] ? ns->parent->package
                                                                          : nullptr;
    const char* space = ns && ns->name && ns->name[0] ? ns->name : nullptr;
    sendf(" %s %d %s%s%s%s%s", file, S32(line), package ? package : "", package ? "::" : "",
          space ? space : "", space ? "::" : "", frame->scopeName ? frame->scopeName : "<none>");
  }
  send("\r\n");
}

void TelnetDebugger::stepOnPush() {
  // After a step over at frame count 3, a call raises the count to 4 and the marks go off, so the
  // callee runs through. With stepFrameDepth -1 they stay, which is how a step in enters the call.
  if (breakAtNext && stepFrameDepth > -1 &&
      gEvalState.getFrameCount() > stepFrameDepth)
    setBreakOnNextStatement(false);
}

void TelnetDebugger::stepOnPop() {
  // The count less one is the depth left after the return. When it is back at stepFrameDepth, 4 -
  // 1 = 3 after that step over, the lines are marked again and the next one reached stops.
  if (stepFrameDepth > -1 &&
      gEvalState.getFrameCount() - 1 <= stepFrameDepth)
    setBreakOnNextStatement(true);
}

void TelnetDebugger::debugContinue() {
  // During the start hold the command only ends the wait in setDebugParameters(), and no RUNNING
  // is sent.
  if (linkState == HeldAtStart) {
    linkState = Attached;
    return;
  }
  setBreakOnNextStatement(false);
  stepFrameDepth = -1;
  paused = false;
  send("RUNNING\r\n");
}

void TelnetDebugger::debugBreakNext() {
  if (linkState == Attached && !paused)
    setBreakOnNextStatement(true);
}

void TelnetDebugger::debugStepIn() {
  setBreakOnNextStatement(true);
  stepFrameDepth = -1;
  paused = false;
  if (linkState == HeldAtStart)
    linkState = Attached;
  else
    send("RUNNING\r\n");
}

void TelnetDebugger::debugStepOver() {
  if (linkState != Attached)
    return;
  setBreakOnNextStatement(true);
  stepFrameDepth = gEvalState.getFrameCount();
  paused = false;
  send("RUNNING\r\n");
}

void TelnetDebugger::debugStepOut() {
  if (linkState != Attached)
    return;
  setBreakOnNextStatement(false);
  // From frame count 3 the target is 2: returns from deeper calls leave 3 or more and change
  // nothing, while leaving this frame gives 3 - 1 = 2 and marks the lines. The outermost frame has
  // no caller to stop in, so 0 becomes -1 and no step stop is armed.
  stepFrameDepth = gEvalState.getFrameCount() - 1;
  if (stepFrameDepth == 0)
    stepFrameDepth = -1;
  paused = false;
  send("RUNNING\r\n");
}

// ---- Evaluation and lists ------------------------------------------------------------------------

void TelnetDebugger::evaluateExpression(const char* tag, S32 frame, const char* expression) {
  const S32 frames = gEvalState.getFrameCount();
  // A frame past the end becomes the last one: with 3 frames, 7 becomes 2. With no frames this
  // gives -1, which the next test lifts to 0.
  if (frame >= frames)
    frame = frames - 1;
  if (frame < 0)
    frame = 0;
  char text[MaxCommandSize + 16];
  dSprintf(text, sizeof(text), "return %s;", expression);
  // Paused while it runs: a break place reached by the expression does not stop the program
  // inside the command loop.
  const bool wasPaused = paused;
  paused = true;
  CodeBlock* block = new CodeBlock;
  const char* result = block->compileExec(nullptr, text, false, frame);
  // Restored rather than cleared, because EVAL is accepted both while stopped and while running.
  paused = wasPaused;
  send("EVALOUT ");
  send(tag);
  send(" ");
  send(result && result[0] ? result : "\"\"");
  send("\r\n");
}

void TelnetDebugger::dumpFileList() {
  send("FILELISTOUT ");
  for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile) {
    send(walk->name);
    if (walk->nextFile)
      send(" ");
  }
  send("\r\n");
}

void TelnetDebugger::dumpBreakableList(const char* fileName) {
  CodeBlock* code = CodeBlock::find(StringTable->insert(fileName));
  if (!code) {
    send("DBGERR No such file!\r\n");
    return;
  }
  // breakList holds pairs, and breakListSize counts single numbers: a size of 6 is announced as 3.
  // Each pair is sent on its own, so the list may be longer than the buffer of sendf().
  sendf("BREAKLISTOUT %s %d", code->name, S32(code->breakListSize >> 1));
  for (U32 i = 0; i + 1 < code->breakListSize; i += 2)
    sendf(" %d %d", S32(code->breakList[i]), S32(code->breakList[i + 1]));
  send("\r\n");
}

// ---- Script functions ----------------------------------------------------------------------------

ConsoleFunction(dbgSetParameters, void, 3, 4, "") {
  // argc counts the function name, so 3 means that the wait argument was left out and the call
  // returns without holding.
  if (TelDebugger)
    TelDebugger->setDebugParameters(dAtoi(argv[1]), argv[2], argc > 3 ? dAtob(argv[3]) : false);
}

ConsoleFunction(dbgIsConnected, bool, 1, 1, "") {
  return TelDebugger && TelDebugger->isConnected();
}

ConsoleFunction(dbgDisconnect, void, 1, 1, "") {
  if (TelDebugger)
    TelDebugger->disconnect();
}
