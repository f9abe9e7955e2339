// The Con namespace: start and stop, printing and the log, variables, registration, calls,
// script file names and input completion.
#include "console/console.h"

#include <stdarg.h>

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/consoleStartup_local.h"
#include "console/simHooks.h"
#include "console/stringStack.h"
#include "platform/platform.h"

// Links native code with the script console. Lower layers come in through a link table that start
// installs, and their variable requests end in the dictionaries of gEvalState, their calls in
// entries of the global namespace. Anything that concerns an object goes through a replaceable
// table of hooks, and an absent hook gives null, 0 or an empty text. Names mostly get their prefix
// and are interned before a dictionary sees them. The log, the consumer list and the state of a
// completion are plain globals without a mutex, so calls must not overlap between threads.
bool gWarnUndefinedScriptVariables = false;

namespace Con {

U32 gMainThreadID = 0;
S32 printLevel = 10;
const char* gCurrentFile = nullptr;
const char* gCurrentRoot = nullptr;
Vector<ConsumerCallback> gConsumers;
Vector<ConsoleLogEntry> consoleLog;
bool consoleLogLocked = false;
bool logBufferEnabled = false;
S32 consoleLogMode = 0;
bool newLogFile = false;
const char* defLogFileName = "console.log";
// Holds the line as the last completion left it. tabComplete compares the input with it to tell a
// repeated tab from newly typed text.
char tabBuffer[kScratchSize];
char completionBuffer[kScratchSize];
// The object whose members the completion in progress offers; cleared whenever a completion
// starts without one.
SimObject* tabObject = nullptr;
// Start and length of the word as the user typed it, not of the candidate shown. They stay fixed
// while tabs repeat, so each candidate is matched against the typed word and replaces the one
// before.
U32 completionBaseStart = 0;
U32 completionBaseLen = 0;

}  // namespace Con

namespace {

// Unknown functions leave the string stack's current string empty.
void clearCurrentString() {
  STR.ensure();
  STR.setLen(0);
}

// All hooks are null until setSimHooks copies a table in, and passing null there resets them.
// Since the table is copied, the caller's struct need not outlive the call.
Con::SimHooks gSimHooks = {};

// The texts of the in-memory log; created on first use.
DataChunker& logChunker() {
  static DataChunker chunker;
  return chunker;
}

// Gives name its prefix ("$" or "%") in buf, cut to fit.
const char* prefixedName(char* buf, U32 size, const char* name, char prefix) {
  // Only the wanted prefix counts as present: with '$', "x" and "$x" both give "$x", but "%x"
  // gives "$%x". The name must not be null, and an empty one gives the bare prefix.
  if (name[0] == prefix)
    dSprintf(buf, size, "%s", name);
  else
    dSprintf(buf, size, "%c%s", prefix, name);
  return buf;
}

StringTableEntry internGlobal(const char* name) {
  char scratch[Con::kScratchSize];
  return StringTable->insert(prefixedName(scratch, sizeof(scratch), name, '$'));
}

StringTableEntry internLocal(const char* name) {
  char scratch[Con::kScratchSize];
  return StringTable->insert(prefixedName(scratch, sizeof(scratch), name, '%'));
}

// Declared ahead because kLink below takes their addresses. The initialisers there are positional,
// so their order must follow the members of ConsoleLink.
const char* executeArgs(S32 argc, const char** argv);
void linkAddVariable(const char* name, S32 type, void* dataPtr);
void linkSetVariable(const char* name, const char* value);
const char* linkGetVariable(const char* name);

// What the layers below the console reach through the console link (platform/consoleLink.h).
const ConsoleLink kLink = {consoleReturnBuffer, linkAddVariable, linkSetVariable, linkGetVariable,
                           executeArgs,         consoleEvaluate};

// The next dot-separated segment of a path, cut in place; runs of dots are skipped (as strtok
// does). Null when none is left.
char* nextSegment(char*& cursor) {
  // For "a..b" the calls give "a", then "b", then null. The separators are overwritten with
  // terminators, so callers must pass a writable copy of the path.
  while (*cursor == '.')
    cursor++;
  if (!*cursor)
    return nullptr;
  char* start = cursor;
  while (*cursor && *cursor != '.')
    cursor++;
  // Steps over the terminator only when a dot was cut. At the end of the text the cursor stays on
  // the final 0, so the next call returns null instead of reading past the buffer.
  if (*cursor)
    *cursor++ = 0;
  return start;
}

}  // namespace

// ---- Sim hooks ----------------------------------------------------------------------------------

void Con::setSimHooks(const SimHooks* hooks) { gSimHooks = hooks ? *hooks : SimHooks{}; }
const Con::SimHooks& Con::simHooks() { return gSimHooks; }
// Accepts a null name, so linkGetVariable can hand over the result of nextSegment unchecked; a
// path made only of dots ends here as "not found".
SimObject* Con::findObject(const char* nameOrId) {
  return gSimHooks.findObject && nameOrId ? gSimHooks.findObject(nameOrId) : nullptr;
}
U32 Con::getObjectId(SimObject* obj) { return obj && gSimHooks.getId ? gSimHooks.getId(obj) : 0; }
const char* Con::getObjectName(SimObject* obj) {
  return obj && gSimHooks.getName ? gSimHooks.getName(obj) : nullptr;
}
Namespace* Con::getObjectNamespace(SimObject* obj) {
  return obj && gSimHooks.getNamespace ? gSimHooks.getNamespace(obj) : nullptr;
}

// ---- Start and stop -----------------------------------------------------------------------------

void Con::init() {
  connect(&kLink);
  // Clears just the two mode bits, so logging starts off while higher bits of the value survive.
  consoleLogMode &= ~3;
  newLogFile = true;
  gWarnUndefinedScriptVariables = false;
  gMainThreadID = 0;  // every thread reports the id 0 on this console

  // Namespaces come first because command registration reaches them through Namespace::global().
  Namespace::init();
  ConsoleConstructor::setup();
  consoleRegisterScriptParsers();

  // The prompt is an ordinary script variable holding text. The four below are bound to native
  // storage, so a script that sets $Con::printLevel changes printLevel itself.
  setVariable("Con::prompt", "% ");
  addVariable("Con::printLevel", TypeS32, &printLevel);
  addVariable("Con::warnUndefinedVariables", TypeBool, &gWarnUndefinedScriptVariables);
  addVariable("Con::File", TypeString, &gCurrentFile);
  addVariable("Con::Root", TypeString, &gCurrentRoot);

  ConsoleBaseType::initialize();
  consoleInitClassRegistry();
  // Runs last, so requests kept from before the start are entered after the console's own
  // variables and after the types are initialised.
  Con::enterPending();
}

void Con::shutdown() {
  // Disconnecting first keeps callers of the link from reaching namespaces that are about to be
  // shut down.
  disconnect();
  setLogMode(0);
  Namespace::shutdown();
}

bool Con::isMainThread() { return gMainThreadID == 0; }

// ---- Printing and the log -----------------------------------------------------------------------

void Con::addConsumer(ConsumerCallback consumer) { gConsumers.push_back(consumer); }

void Con::removeConsumer(ConsumerCallback consumer) {
  for (U32 i = 0; i < gConsumers.size(); i++)
    if (gConsumers[i] == consumer) {
      // Returning at once matters: the erase shifts the later entries. A consumer added twice has
      // to be removed twice.
      gConsumers.erase(i);
      return;
    }
}

S32 Con::getConsumerCount() { return S32(gConsumers.size()); }

ConsumerCallback Con::getConsumer(S32 i) {
  return i >= 0 && U32(i) < gConsumers.size() ? gConsumers[U32(i)] : nullptr;
}

// Hands out the vector's own storage, not a copy. Until unlockLog is called clearLog does nothing,
// so each reader must pair the two calls or the log can no longer be emptied.
void Con::getLockLog(ConsoleLogEntry*& entries, U32& count) {
  consoleLogLocked = true;
  entries = consoleLog.address();
  count = consoleLog.size();
}

void Con::unlockLog() { consoleLogLocked = false; }

void Con::addLogEntry(ConsoleLogEntry::Level level, ConsoleLogEntry::Type type, const char* text) {
  if (!text)
    text = "";
  // The length includes the terminator, so the copy below needs no separate one and an empty text
  // still takes one byte.
  const S32 len = S32(dStrlen(text)) + 1;
  char* copy = static_cast<char*>(logChunker().alloc(len));
  dMemcpy(copy, text, dsize_t(len));
  ConsoleLogEntry entry;
  entry.mLevel = level;
  entry.mType = type;
  entry.mString = copy;
  consoleLog.push_back(entry);
}

void Con::clearLog() {
  if (consoleLogLocked)
    return;
  // Texts and entries must go together, since every mString points into the chunker's blocks.
  logChunker().freeBlocks();
  consoleLog.setSize(0);
}

void Con::setLogMode(S32 mode) {
  // Only the low two bits decide: with mode 1 active, a request for 5 (binary 101) counts as the
  // same mode and is not stored.
  if ((mode & 3) == (consoleLogMode & 3))
    return;
  // Just the change from off to on asks for a new log file; going from 1 to 2 continues the
  // current one.
  if (mode && !consoleLogMode)
    newLogFile = true;
  // Mode 2 would keep "console.log" open for writing; files cannot be opened for writing on this
  // console, so there is never a file to open or close.
  consoleLogMode = mode;
}

S32 Con::getLogMode() { return consoleLogMode; }

void Con::stripColorChars(char* text) {
  // Bytes are compared unsigned: text bytes 0x80..0xFF are kept.
  U8* out = reinterpret_cast<U8*>(text);
  // The write position never passes the read position, so the text can be compacted in its own
  // buffer.
  for (const U8* in = out; *in; in++) {
    const U8 c = *in;
    // Drops the colour bytes that collapseEscape produces: the bytes 3, 'H', 'i', 15 become "Hi".
    // Byte 18 and above stay.
    if (c < 18 && c != 8 && c != 9 && c != 10 && c != 13)
      continue;
    *out++ = c;
  }
  *out = 0;
}

// ---- Variables ----------------------------------------------------------------------------------

// The variable calls of the console link; the link keeps requests made while the console is not
// running in its pending table.
namespace {

void linkAddVariable(const char* name, S32 type, void* dataPtr) {
  gEvalState.globals.addVariable(name, type, dataPtr);
}

void linkSetVariable(const char* name, const char* value) {
  gEvalState.globals.setVariable(internGlobal(name), value);
}

}  // namespace

bool Con::removeVariable(const char* name) {
  char scratch[kScratchSize];
  // Uses lookup, not insert: a name that was never interned cannot be a stored variable, and
  // trying to remove it should not add it to the string table.
  StringTableEntry key = StringTable->lookup(prefixedName(scratch, sizeof(scratch), name, '$'));
  return key && gEvalState.globals.removeVariable(key);
}

void Con::setLocalVariable(const char* name, const char* value) {
  // Without a local frame there is nowhere to store it.
  if (Dictionary* frame = gEvalState.topFrame())
    frame->setVariable(internLocal(name), value);
}

const char* Con::getLocalVariable(const char* name) {
  Dictionary* frame = gEvalState.topFrame();
  return frame ? frame->getVariable(internLocal(name)) : "";
}

namespace {

const char* linkGetVariable(const char* name) {
  if (name[0] != '$' && dStrchr(name, '.')) {
    StringTableEntry whole = StringTable->lookup(name);
    // A dotted name that is also a function of the global namespace is not taken as a path; it
    // falls through to the globals below.
    if (!(whole && Namespace::global()->lookup(whole))) {
      // An object field path: object.field[.field ...], each further object named by the value
      // of the field before it.
      char scratch[Con::kScratchSize];
      // Works on a copy because nextSegment cuts the text in place.
      dSprintf(scratch, sizeof(scratch), "%s", name);
      char* cursor = scratch;
      char* token = nextSegment(cursor);
      SimObject* obj = Con::findObject(token);
      if (!obj)
        return "";
      token = nextSegment(cursor);
      if (!token)
        return "";
      // For "player.mount.name", the field "mount" of player is read first. As "name" is still
      // left, that value is looked up as the next object, and its field "name" is the result. A
      // missing object or a null value anywhere gives "".
      while (token) {
        const char* value =
            gSimHooks.getDataField ? gSimHooks.getDataField(obj, StringTable->insert(token), nullptr)
                                   : nullptr;
        if (!value)
          return "";
        token = nextSegment(cursor);
        if (!token)
          return value;
        obj = Con::findObject(value);
        if (!obj)
          return "";
      }
      return "";
    }
  }
  return gEvalState.globals.getVariable(internGlobal(name));
}

}  // namespace

void Con::setData(S32 type, void* data, S32 index, S32 argc, const char** argv,
                  const EnumTable* table, BitSet32 flag) {
  ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
  if (!cbt || !data)
    return;
  // Steps in bytes: index 3 of a type of size 4 lies 12 bytes after data. The index is not checked
  // against an array length, so the caller has to keep it in range.
  cbt->setData(static_cast<U8*>(data) + dsize_t(index) * dsize_t(cbt->getTypeSize()), argc, argv,
               table, flag);
}

const char* Con::getData(S32 type, void* data, S32 index, const EnumTable* table,
                         BitSet32 flag) {
  ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
  if (!cbt || !data)
    return "";
  return cbt->getData(static_cast<U8*>(data) + dsize_t(index) * dsize_t(cbt->getTypeSize()),
                      table, flag);
}

// ---- Functions and namespaces -------------------------------------------------------------------

namespace {

Namespace* commandNamespace(const char* nsName) {
  return nsName ? Namespace::find(StringTable->insert(nsName)) : Namespace::global();
}

}  // namespace

// Each use defines two overloads for one callback type, one for a named namespace and one for the
// global one. Another callback type needs both declarations in the header and one more use below.
#define KALVO_CON_ADD_COMMAND(CbType)                                                           \
  void Con::addCommand(const char* nsName, const char* name, CbType cb, const char* usage,        \
                       S32 minArgs, S32 maxArgs) {                                                \
    commandNamespace(nsName)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs); \
  }                                                                                               \
  void Con::addCommand(const char* name, CbType cb, const char* usage, S32 minArgs,              \
                       S32 maxArgs) {                                                             \
    Namespace::global()->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);      \
  }
KALVO_CON_ADD_COMMAND(StringCallback)
KALVO_CON_ADD_COMMAND(VoidCallback)
KALVO_CON_ADD_COMMAND(IntCallback)
KALVO_CON_ADD_COMMAND(FloatCallback)
KALVO_CON_ADD_COMMAND(BoolCallback)
#undef KALVO_CON_ADD_COMMAND

void Con::markCommandGroup(const char* nsName, const char* groupName, const char* usage) {
  commandNamespace(nsName)->markGroup(groupName, usage);
}

void Con::beginCommandGroup(const char* nsName, const char* groupName, const char* usage) {
  commandNamespace(nsName)->markGroup(groupName, usage);
}

void Con::endCommandGroup(const char* nsName, const char* groupName) {
  // A null usage is what tells an end from a beginning, so markCommandGroup with its default usage
  // records the same thing as this call.
  commandNamespace(nsName)->markGroup(groupName, nullptr);
}

void Con::addOverload(const char* nsName, const char* name, const char* altUsage) {
  commandNamespace(nsName)->addOverload(name, altUsage);
}

bool Con::isFunction(const char* name) {
  StringTableEntry fn = StringTable->lookup(name);
  return fn && Namespace::global()->lookup(fn);
}

Namespace* Con::lookupNamespace(const char* nsName) {
  return nsName ? Namespace::find(StringTable->insert(nsName)) : Namespace::global();
}

// Names not seen before get their namespace created by the lookup, so classes can be linked before
// anything is registered in them. A null name stands for the global namespace.
bool Con::linkNamespaces(const char* parentName, const char* childName) {
  Namespace* parent = lookupNamespace(parentName);
  Namespace* child = lookupNamespace(childName);
  return parent && child && child->classLinkTo(parent);
}

bool Con::unlinkNamespaces(const char* parentName, const char* childName) {
  Namespace* parent = lookupNamespace(parentName);
  Namespace* child = lookupNamespace(childName);
  return parent && child && child->unlinkClass(parent);
}

bool Con::classLinkNamespaces(Namespace* parent, Namespace* child) {
  return parent && child && child->classLinkTo(parent);
}

// ---- Calls --------------------------------------------------------------------------------------

namespace {

// The array of the variadic forms.
constexpr S32 kMaxExecArgs = 128;

const char* executeArgs(S32 argc, const char** argv) {
  // Every thread reports the id 0 on this console, so calls never need to cross threads.
  if (argc < 1 || !argv[0])
    return "";
  Namespace::Entry* ent = Namespace::global()->lookup(StringTable->insert(argv[0]));
  if (!ent) {
    Con::warnf(ConsoleLogEntry::Script, "%s: Unknown command.", argv[0]);
    // Empties the current string as well as returning "", so code that takes the result from the
    // string stack does not pick up an earlier text.
    clearCurrentString();
    return "";
  }
  return ent->execute(argc, argv, &gEvalState);
}

}  // namespace

const char* Con::execute(S32 argc, const char* argv[]) { return executeArgs(argc, argv); }

const char* Con::execute(SimObject* object, S32 argc, const char* argv[]) {
  // At least two arguments are needed because slot 1 is overwritten with the object's id further
  // down.
  if (argc < 2 || !argv[0])
    return "";
  Namespace* ns = getObjectNamespace(object);
  // Also covers a null object, which has no namespace and is reported with the id 0.
  if (!ns) {
    Con::warnf(ConsoleLogEntry::Script, "Con::execute - %d has no namespace: %s",
               S32(getObjectId(object)), argv[0]);
    return "";
  }
  // The id text lives in this call's frame, so a nested call on another object cannot change the
  // argv[1] that this method sees; the caller's argv[1] is given back afterwards.
  char idBuf[16];
  // The largest 32-bit id, 4294967295, takes ten digits and a terminator, so 16 bytes are enough.
  dSprintf(idBuf, sizeof(idBuf), "%u", getObjectId(object));
  const char* callerArg1 = argv[1];
  argv[1] = idBuf;
  Namespace::Entry* ent = ns->lookup(StringTable->insert(argv[0]));
  const char* ret = "";
  if (!ent) {
    clearCurrentString();
  } else {
    // Saved on the stack because a method may call methods of other objects; when the inner call
    // returns, the outer method finds its own object again.
    SimObject* save = gEvalState.selfObject;
    gEvalState.selfObject = object;
    ret = ent->execute(argc, argv, &gEvalState);
    gEvalState.selfObject = save;
    // A method that returns its argv[1] hands back this frame's id text: copy it out.
    if (ret == idBuf) {
      char* copy = getReturnBuffer(sizeof(idBuf));
      dSprintf(copy, sizeof(idBuf), "%s", idBuf);
      ret = copy;
    }
  }
  // Reached whether or not the method was found, so the caller's array never keeps a pointer to
  // idBuf after this frame is gone.
  argv[1] = callerArg1;
  return ret;
}

const char* Con::executef(SimObject* object, S32 argc, ...) {
  const char* argv[kMaxExecArgs];
  if (argc < 1)
    return "";
  // One of the 128 slots is kept back, since the texts are stored from argv[1] on.
  if (argc > kMaxExecArgs - 1)
    argc = kMaxExecArgs - 1;
  va_list args;
  va_start(args, argc);
  for (S32 i = 0; i < argc; i++)
    argv[i + 1] = va_arg(args, const char*);
  va_end(args);
  // With the texts "onAdd" and "x", the array is now "onAdd", "onAdd", "x". The count grows by
  // one, and execute replaces the second entry with the object's id.
  argv[0] = argv[1];
  return execute(object, argc + 1, argv);
}

// ---- Script file names --------------------------------------------------------------------------

bool Con::expandScriptFilename(char* filename, U32 size, const char* name) {
  if (!filename || size == 0)
    return false;
  const char* script = CodeBlock::getCurrentCodeBlockName();
  // The slash must follow directly, so "../a.cs" and "~a.cs" are copied unchanged, as is any name
  // used while no script is running.
  const bool prefixed = (name[0] == '~' || name[0] == '.') && name[1] == '/';
  if (!script || !prefixed) {
    if (dStrlen(name) + 1 > size) {
      Con::errorf("Buffer overflow attempting to expand filename: %s", name);
      filename[0] = 0;
      return false;
    }
    dStrcpy(filename, name);
    return true;
  }
  // The first slash ends the top folder, the last one the script's own folder. In
  // "game/ui/main.cs", "~/a.cs" becomes "game/a.cs" and "./a.cs" becomes "game/ui/a.cs".
  const char* slash = name[0] == '~' ? dStrchr(script, '/') : dStrrchr(script, '/');
  if (!slash) {
    Con::errorf("Illegal CodeBlock path detected (no mod directory): %s", script);
    filename[0] = 0;
    return false;
  }
  // The prefix leaves out its slash because name + 1 begins with one. For "game/a.cs" that is 4 +
  // 5 characters plus the terminator, so 10 bytes must fit.
  const dsize_t prefixLen = dsize_t(slash - script);
  const dsize_t restLen = dStrlen(name + 1);
  if (prefixLen + restLen + 1 > size) {
    Con::errorf("Buffer overflow attempting to expand filename: %s", name);
    filename[0] = 0;
    return false;
  }
  dMemcpy(filename, script, prefixLen);
  dMemcpy(filename + prefixLen, name + 1, restLen + 1);
  return true;
}

// ---- Input completion ---------------------------------------------------------------------------

U32 Con::tabComplete(char* inputBuffer, U32 cursorPos, U32 maxResultLength, bool forwardTab) {
  if (!inputBuffer[0])
    return cursorPos;
  // A longer result would be cut when stored in tabBuffer, and the next tab would then take it for
  // new input.
  if (maxResultLength > kScratchSize)
    maxResultLength = kScratchSize;
  const U32 inputLen = U32(dStrlen(inputBuffer));
  if (cursorPos > inputLen)
    cursorPos = inputLen;

  // Changed text starts a new completion. If the line is just as the last call left it, the word
  // and the object are kept and the search moves on to another candidate.
  if (dStrcmp(tabBuffer, inputBuffer) != 0) {
    dSprintf(tabBuffer, sizeof(tabBuffer), "%s", inputBuffer);
    U32 start = cursorPos;
    while (start > 0 && inputBuffer[start - 1] != ' ' && inputBuffer[start - 1] != '.' &&
           inputBuffer[start - 1] != '(')
      start--;
    completionBaseStart = start;
    completionBaseLen = cursorPos - start;
    if (start > 0 && inputBuffer[start - 1] == '.') {
      if (start < 2)
        return cursorPos;
      U32 objStart = start - 1;
      // Dots do not stop this walk, so for "a.b.c" the whole "a.b" is looked up. In
      // "echo(player.ge" with the cursor at 14, start is 12, objStart 5 and objLen 6, which gives
      // "player".
      while (objStart > 0 && inputBuffer[objStart - 1] != ' ' && inputBuffer[objStart - 1] != '(')
        objStart--;
      const U32 objLen = start - 1 - objStart;
      if (objLen == 0)
        return cursorPos;
      dMemcpy(completionBuffer, inputBuffer + objStart, objLen);
      completionBuffer[objLen] = 0;
      tabObject = findObject(completionBuffer);
      if (!tabObject)
        return cursorPos;
    } else {
      tabObject = nullptr;
    }
  }

  // The word as typed so far (the input is cut at the cursor).
  inputBuffer[cursorPos] = 0;
  const char* word = inputBuffer + completionBaseStart;
  // Candidates come from the object's members after a dot, from the global variables after '$',
  // and otherwise from the functions of the global namespace.
  const char* candidate;
  if (tabObject)
    candidate = gSimHooks.tabComplete
                    ? gSimHooks.tabComplete(tabObject, word, S32(completionBaseLen), forwardTab)
                    : nullptr;
  else if (word[0] == '$')
    candidate = gEvalState.globals.tabComplete(word, S32(completionBaseLen), forwardTab);
  else
    candidate = Namespace::global()->tabComplete(word, S32(completionBaseLen), forwardTab);

  if (candidate) {
    // Keeps one byte for the terminator: with a limit of 20 and a word starting at 12, 7
    // characters fit. The comparison prevents the unsigned subtraction from wrapping when the word
    // starts at or beyond the limit.
    U32 room = maxResultLength > completionBaseStart + 1
                   ? maxResultLength - completionBaseStart - 1
                   : 0;
    U32 len = getMin(U32(dStrlen(candidate)), room);
    dMemcpy(inputBuffer + completionBaseStart, candidate, len);
    cursorPos = completionBaseStart + len;
    inputBuffer[cursorPos] = 0;
  }
  // Stored even without a candidate, because the input was cut at the cursor and the next call
  // must compare against that shortened line.
  dSprintf(tabBuffer, sizeof(tabBuffer), "%s", inputBuffer);
  return cursorPos;
}

// ---- Script functions ---------------------------------------------------------------------------

ConsoleFunction(cls, void, 1, 1, "") { Con::clearLog(); }

// There is no clipboard on this console.
ConsoleFunction(getClipboard, const char*, 1, 1, "") { return nullptr; }

// The argument counts include the function's own name, so 2, 2 means exactly one text.
ConsoleFunction(setClipboard, bool, 2, 2, "") { return false; }
