// The foundation's half of the console link: the registration lists, printing with its test tap,
// the pending variable table, and the calls forwarded to the console once it has started.
#include "platform/consoleLink.h"

#include <stdarg.h>

#include "platform/platform.h"

// ---- Native function records ---------------------------------------------------------------------

ConsoleConstructor* ConsoleConstructor::first = nullptr;

// Leaves the callback to the calling constructor. `first` is constant-initialised, so records can
// be linked from static constructors in whatever order they run.
void ConsoleConstructor::init(const char* cName, const char* fName, const char* usg, S32 minArgs,
                              S32 maxArgs) {
  this->minArgs = minArgs;
  this->maxArgs = maxArgs;
  funcName = fName;
  usage = usg;
  className = cName;
  next = first;
  first = this;
}

// The type of `f` selects among these five constructors; the other four callback pointers stay
// null from their member initialisers.
ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, StringCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  stringCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, IntCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  intCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, FloatCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  floatCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, VoidCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  voidCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* fName, BoolCallback f,
                                       const char* usg, S32 minArgs, S32 maxArgs) {
  init(cName, fName, usg, minArgs, maxArgs);
  boolCallback = f;
}

ConsoleConstructor::ConsoleConstructor(const char* cName, const char* groupName, const char* usg) {
  // Function-static so that a closing group record without usage repeats the opening one's.
  static const char* lastUsage = nullptr;
  if (usg)
    lastUsage = usg;
  init(cName, groupName, lastUsage, -1, -2);
  // Makes findEntered skip the record, so a group never hides a function of the same name.
  group = true;
}

static bool sameName(const char* a, const char* b) {
  // Null matches only null, so a global function is not confused with a method of a class, and
  // dStricmp gets two real texts.
  if (!a || !b)
    return a == b;
  return dStricmp(a, b) == 0;
}

ConsoleConstructor* ConsoleConstructor::findEntered(const char* cName, const char* fName) {
  ConsoleConstructor* found = nullptr;
  for (ConsoleConstructor* walk = first; walk; walk = walk->next)
    if (!walk->group && sameName(walk->className, cName) && sameName(walk->funcName, fName))
      found = walk;  // keep walking: the oldest record is the one entered last, so it wins
  return found;
}

// ---- Console type records ------------------------------------------------------------------------

// Constant-initialised, so the ids are right before any static constructor runs.
S32 TypeString = 0;
S32 TypeCaseString = 1;
S32 TypeFilename = 2;
S32 TypeS8 = 3;
S32 TypeS32 = 4;
S32 TypeS32Vector = 5;
S32 TypeF32 = 6;
S32 TypeF32Vector = 7;
S32 TypeBool = 8;
S32 TypeBoolVector = 9;
S32 TypeEnum = 10;
S32 TypeFlag = 11;
S32 TypeColorF = 12;
S32 TypeColorI = 13;
S32 TypeSimObjectPtr = 14;
S32 TypeSimObjectName = 15;
S32 TypeU8 = 3;

ConsoleBaseType* ConsoleBaseType::smListHead = nullptr;
// Starts past the basic ids, so the first type without a fixed id gets 16 and the next 17.
S32 ConsoleBaseType::smConsoleTypeCount = kConsoleBasicTypeCount;

ConsoleBaseType::ConsoleBaseType(S32 size, S32* idPtr, const char* typeName) {
  link(size, idPtr, typeName, smConsoleTypeCount++);
}

// Leaves the counter alone: its starting value already covers the basic types.
ConsoleBaseType::ConsoleBaseType(S32 size, S32* idPtr, const char* typeName, S32 fixedId) {
  link(size, idPtr, typeName, fixedId);
}

void ConsoleBaseType::link(S32 size, S32* idPtr, const char* typeName, S32 id) {
  mTypeID = id;
  if (idPtr)
    *idPtr = id;
  mTypeSize = size;
  mTypeName = typeName;
  mListNext = smListHead;
  smListHead = this;
}

// ---- Printing ------------------------------------------------------------------------------------

namespace {

Con::PrintTap gTap = nullptr;

void tap(ConsoleLogEntry::Level level, const char* fmt, va_list args) {
  // Returns before formatting, so without a tap a print costs little more than evaluating its
  // arguments.
  if (!gTap)
    return;
  // The line lives in this stack frame, so a tap must copy whatever it wants to keep after
  // returning.
  char buf[4096];
  dVsprintf(buf, sizeof(buf), fmt, args);
  gTap(level, buf);
}

}  // namespace

// The print functions do nothing as shipped: no formatting, no consumer, no log.
void Con::printf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Normal, fmt, a);
  va_end(a);
}
void Con::warnf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Warning, fmt, a);
  va_end(a);
}
void Con::errorf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Error, fmt, a);
  va_end(a);
}
// The entry type is dropped: a tap receives only the level and the text.
void Con::warnf(ConsoleLogEntry::Type, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Warning, fmt, a);
  va_end(a);
}
void Con::errorf(ConsoleLogEntry::Type, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  tap(ConsoleLogEntry::Error, fmt, a);
  va_end(a);
}

// Null removes the tap and makes printing silent again.
void Con::setPrintTap(PrintTap t) { gTap = t; }
Con::PrintTap Con::getPrintTap() { return gTap; }

// ---- The link and the pending variables ------------------------------------------------------------

namespace {

// Kept apart from gActive because the table outlives a shutdown: getReturnBuffer tests this
// pointer, while variables and script calls test the flag.
const ConsoleLink* gLink = nullptr;
bool gActive = false;

// Bounded: platform code makes a handful of these; names and texts are cut to fit.
struct Pending {
  char name[128];
  char text[256];
  S32 type;    // -1: a text setting
  void* data;  // a binding
};
constexpr U32 kMaxPending = 128;
Pending gPending[kMaxPending];
U32 gPendingCount = 0;

Pending* findPending(const char* name, bool create) {
  // The key always carries the "$", so "Con::prompt" and "$Con::Prompt" share one entry. It is cut
  // to 127 bytes including the "$", so longer names that agree up to there share one too.
  char key[128];
  if (name[0] == '$')
    dSprintf(key, sizeof(key), "%s", name);
  else
    dSprintf(key, sizeof(key), "$%s", name);
  for (U32 i = 0; i < gPendingCount; i++)
    if (dStricmp(gPending[i].name, key) == 0)
      return &gPending[i];
  // Null means unknown when reading, or a full table when creating; the callers then drop the
  // request.
  if (!create || gPendingCount == kMaxPending)
    return nullptr;
  Pending& p = gPending[gPendingCount++];
  dSprintf(p.name, sizeof(p.name), "%s", key);
  p.text[0] = 0;
  // A new entry starts as an empty text setting; addVariable turns it into a binding by filling in
  // type and data.
  p.type = -1;
  p.data = nullptr;
  return &p;
}

// Return space before the console ever started; grown, never shrunk.
char* gEarlyReturn = nullptr;
U32 gEarlyReturnSize = 0;

// The variadic call forms' array.
constexpr S32 kMaxExecArgs = 128;

}  // namespace

void Con::connect(const ConsoleLink* link) {
  gLink = link;
  // An active console therefore always has a table, which is why the functions below use gLink
  // without a null check once gActive is true.
  gActive = link != nullptr;
}

void Con::disconnect() { gActive = false; }

void Con::enterPending() {
  // Without a running console the requests stay in the table for the next start.
  if (!gActive)
    return;
  for (U32 i = 0; i < gPendingCount; i++) {
    Pending& p = gPending[i];
    // A non-null data pointer marks a binding, and any text stored earlier under that name is then
    // ignored.
    if (p.data)
      gLink->addVariable(p.name, p.type, p.data);
    else
      gLink->setVariable(p.name, p.text);
  }
  // Emptied so that a later start does not enter the same requests again. Entries are reused from
  // index 0.
  gPendingCount = 0;
}

bool Con::isActive() { return gActive; }

bool Con::addVariable(const char* name, S32 type, void* dataPtr) {
  if (gActive) {
    gLink->addVariable(name, type, dataPtr);
  } else if (Pending* p = findPending(name, true)) {
    // Reuses the entry of a name requested before, so a second binding replaces the first and
    // keeps its place in the order.
    p->type = type;
    p->data = dataPtr;
  }
  return true;
}

void Con::setVariable(const char* name, const char* value) {
  if (gActive) {
    gLink->setVariable(name, value);
    return;
  }
  if (Pending* p = findPending(name, true)) {
    // A name bound before the types exist keeps its native value.
    if (!p->data)
      dSprintf(p->text, sizeof(p->text), "%s", value ? value : "");
  }
}

void Con::setIntVariable(const char* name, S32 value) {
  char buf[32];
  dSprintf(buf, sizeof(buf), "%d", value);
  setVariable(name, buf);
}

void Con::setFloatVariable(const char* name, F32 value) {
  char buf[32];
  // "%g" keeps six significant digits, so 1234567 is stored as "1.23457e+06" and reads back as
  // 1234570.
  dSprintf(buf, sizeof(buf), "%g", value);
  setVariable(name, buf);
}

void Con::setBoolVariable(const char* name, bool value) { setVariable(name, value ? "1" : "0"); }

const char* Con::getVariable(const char* name) {
  if (gActive)
    return gLink->getVariable(name);
  Pending* p = findPending(name, false);
  // A pending binding reads as "", since its native value is not converted to text here; the typed
  // getters then return their default.
  return p && !p->data ? p->text : "";
}

S32 Con::getIntVariable(const char* name, S32 def) {
  const char* t = getVariable(name);
  // The default replaces only an empty text: "0" gives 0, even when def is 5.
  return *t ? dAtoi(t) : def;
}

F32 Con::getFloatVariable(const char* name, F32 def) {
  const char* t = getVariable(name);
  return *t ? dAtof(t) : def;
}

bool Con::getBoolVariable(const char* name, bool def) {
  const char* t = getVariable(name);
  return *t ? dAtob(t) : def;
}

char* Con::getReturnBuffer(U32 bufferSize) {
  // Tests the table and not gActive, so return space still comes from the console after a
  // shutdown.
  if (gLink)
    return gLink->getReturnBuffer(bufferSize);
  // One buffer serves all early calls: a later call can overwrite or move it, so earlier pointers
  // must not be kept. After a request for 100 bytes, one for 50 gets the same block. A first
  // request for 0 bytes returns null.
  if (bufferSize > gEarlyReturnSize) {
    char* grown = static_cast<char*>(dRealloc(gEarlyReturn, bufferSize));
    // A failed dRealloc leaves the old block intact, so pointer and size stay as they were for
    // later, smaller requests.
    if (!grown)
      return nullptr;
    gEarlyReturn = grown;
    gEarlyReturnSize = bufferSize;
  }
  return gEarlyReturn;
}

const char* Con::evaluate(const char* string, bool echo, const char* fileName) {
  // Only a running console runs script: after Con::shutdown its namespaces are gone.
  return gActive ? gLink->evaluate(string, echo, fileName) : "";
}

const char* Con::executef(S32 argc, ...) {
  const char* argv[kMaxExecArgs];
  // Limits the count to what argv can hold: a negative count becomes 0, and texts beyond the 128th
  // are not read.
  if (argc < 0)
    argc = 0;
  if (argc > kMaxExecArgs)
    argc = kMaxExecArgs;
  va_list args;
  va_start(args, argc);
  // Each argument must be a `const char*`, and at least argc of them must be passed; va_arg cannot
  // check either.
  for (S32 i = 0; i < argc; i++)
    argv[i] = va_arg(args, const char*);
  va_end(args);
  // Only the pointers are collected, in an array on this stack frame, so both array and texts are
  // good for the length of the call.
  return gActive ? gLink->execute(argc, argv) : "";
}
