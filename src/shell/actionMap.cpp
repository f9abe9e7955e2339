// Action maps: bindings, event handling, the break table, input map files and the script methods.
#include "shell/actionMap.h"

#include <stdio.h>

#include "console/compiler.h"
#include "console/console.h"
#include "console/simSet.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

// Binds input events to script functions or commands and runs them when the events arrive. A map
// keeps its nodes per device, and script methods fill them through processBind and processBindCmd.
// Events reach processAction of the first map in the active set through handleEventGlobal, or of
// the last through handleEvent. A press runs its binding and can leave a copy in the break table,
// which all maps share; a release looks only there and not at the nodes. Maps are saved as script
// that rebuilds them when it is run.
IMPLEMENT_CONOBJECT(ActionMap);

// One table for all maps, keyed by device type, device instance and objInst. A recorded release
// can still run after its map was popped or deleted, because an entry owns its break command text.
Vector<ActionMap::BreakEntry> ActionMap::smBreakTable;

namespace {

constexpr U32 kLineSize = 1024;

// Codes that only move: command bindings are refused on them.
bool isMoveCode(U32 code) { return code == 516 || code == 517 || (code >= 523 && code <= 531); }

// Presses and releases: ranged or inverted, then scale, then the dead zone (ends included).
F32 buttonValue(F32 v, U32 flags, F32 dzBegin, F32 dzEnd, F32 scale) {
  // Ranged turns 0..1 into -1..1: a release of 0 becomes -1, or 1 when also inverted. Without
  // Ranged, inversion turns 0 into 1.
  if (flags & ActionMap::Ranged) {
    v = 2.0f * v - 1.0f;
    if (flags & ActionMap::Inverted)
      v = -v;
  } else if (flags & ActionMap::Inverted) {
    v = 1.0f - v;
  }
  if (flags & ActionMap::HasScale)
    v *= scale;
  if ((flags & ActionMap::HasDeadZone) && v >= dzBegin && v <= dzEnd)
    v = 0.0f;
  return v;
}

char* copyText(const char* text) { return dStrdup(text ? text : ""); }

// Calls a bound function with the value as text: as a method of the object of `objectId` when
// there is one (nothing when that object is gone), otherwise as a global function.
void callBound(StringTableEntry function, U32 objectId, F32 value) {
  char valueText[32];
  dSprintf(valueText, sizeof(valueText), "%g", value);
  if (objectId) {
    if (SimObject* obj = Sim::findObject(objectId))
      Con::executef(obj, 2, function, valueText);
    return;
  }
  const char* argv[] = {function, valueText};
  Con::execute(2, argv);
}

// The device is published in two script variables first, so that the command can tell which one
// triggered it.
void runCommand(U32 deviceType, U32 deviceInst, const char* command) {
  char device[32];
  if (ActionMap::getDeviceName(deviceType, device, sizeof(device)))
    Con::setVariable("Command::DeviceType", device);
  Con::setIntVariable("Command::DeviceInst", S32(deviceInst));
  Con::evaluate(command, false, nullptr);
}

// Appends text to a line of kLineSize bytes, cutting what does not fit. `reserve` bytes stay free
// for the end of the line.
struct LineBuilder {
  char* line;
  U32 len = 0;
  U32 reserve = 0;
  explicit LineBuilder(char* l) : line(l) { line[0] = 0; }
  // The strict comparison keeps one byte for the terminating zero: with nothing reserved, at most
  // 1023 characters fit.
  bool fits(U32 n) const { return len + n + reserve < kLineSize; }
  void add(const char* text) {
    for (; *text && fits(1); text++)
      line[len++] = *text;
    line[len] = 0;
  }
  void addf(const char* fmt, F32 a) {
    char t[64];
    dSprintf(t, sizeof(t), fmt, a);
    add(t);
  }
  // A command in quotation marks, escapes expanded whole (a cut never splits one); `after` bytes
  // stay free for what must follow it.
  void addQuoted(const char* command, bool expand, U32 after) {
    add("\"");
    // The closing quotation mark and the bytes that must follow are held back while the text is
    // added, so they still fit when the text is cut.
    reserve += 1 + after;
    for (const char* c = command; *c; c++) {
      char unit[8] = {*c, 0};
      if (expand) {
        const char one[2] = {*c, 0};
        expandEscape(unit, one);
      }
      const U32 n = U32(dStrlen(unit));
      if (!fits(n))
        break;
      add(unit);
    }
    reserve -= 1 + after;
    add("\"");
  }
};

}  // namespace

// ---- Life ---------------------------------------------------------------------------------------

ActionMap::ActionMap() = default;

ActionMap::~ActionMap() {
  for (DeviceMap* d : mDeviceMaps) {
    for (Node& n : d->nodeMap)
      freeNode(n);
    delete d;
  }
  mDeviceMaps.clear();
}

bool ActionMap::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (Sim::gActionMapGroup)
    Sim::gActionMapGroup->addObject(this);
  return true;
}

void ActionMap::freeNode(Node& node) {
  dFree(node.makeConsoleCommand);
  dFree(node.breakConsoleCommand);
  node.makeConsoleCommand = node.breakConsoleCommand = nullptr;
}

// Creates the global map. handleEventGlobal takes the first member of the active set, so this map
// has to be pushed before any other. The active set must already exist.
void actionMapCreateGlobal() {
  ActionMap* map = new ActionMap;
  if (!map->registerObject("GlobalActionMap")) {
    delete map;
    return;
  }
  Sim::gActiveActionMapSet->pushObject(map);
}

// ---- Bindings -----------------------------------------------------------------------------------

ActionMap::Node* ActionMap::getNode(U32 type, U32 instance, U32 modifiers, U32 code,
                                    SimObject* object) {
  DeviceMap* device = nullptr;
  for (DeviceMap* d : mDeviceMaps)
    if (d->deviceType == type && d->deviceInst == instance) {
      device = d;
      break;
    }
  if (!device) {
    device = new DeviceMap;
    device->deviceType = type;
    device->deviceInst = instance;
    mDeviceMaps.push_back(device);
  }
  // Modifiers are compared as given, while findNode widens them first, so they have to arrive here
  // in widened form to be found later. Without an object the first node for the action is reused,
  // whatever object it is bound to; with one, a binding to another object gets a node of its own.
  for (Node& n : device->nodeMap)
    if (n.modifiers == modifiers && n.action == code && (!object || n.object == object))
      return &n;
  Node n = {};
  n.modifiers = modifiers;
  n.action = code;
  n.scaleFactor = 1.0f;
  device->nodeMap.push_back(n);
  // Points into the vector, so it holds only until nodes are added to or removed from this device.
  return &device->nodeMap.last();
}

const ActionMap::Node* ActionMap::findNode(U32 type, U32 instance, U32 modifiers, U32 code) {
  const U32 mods = ActionMap::widenModifiers(modifiers);
  for (DeviceMap* d : mDeviceMaps) {
    if (d->deviceType != type || d->deviceInst != instance)
      continue;
    for (const Node& n : d->nodeMap) {
      if (n.modifiers != mods)
        continue;
      // An AnyKeyCode node matches codes 33 to 126, the printable ASCII characters without the
      // space. The first match in node order wins, so an earlier any-key node hides a later exact
      // one.
      if (n.action == code || (n.action == AnyKeyCode && code >= 33 && code <= 126))
        return &n;
    }
    return nullptr;
  }
  return nullptr;
}

// A lookup with modifiers falls back to the plain binding, so a key bound alone is also found
// while a modifier is held.
const ActionMap::Node* ActionMap::findNodeOrUnmodified(U32 type, U32 instance, U32 modifiers,
                                                       U32 code) {
  const Node* node = findNode(type, instance, modifiers, code);
  return node || !modifiers ? node : findNode(type, instance, 0, code);
}

const ActionMap::Node* ActionMap::findNode(const char* device, const char* action) {
  U32 type, inst;
  EventDescriptor ed;
  if (!getDeviceTypeAndInstance(device, type, inst) || !createEventDescriptor(action, &ed))
    return nullptr;
  return findNode(type, inst, ed.modifiers, ed.objCode);
}

void ActionMap::removeNode(U32 type, U32 instance, U32 modifiers, U32 code, SimObject* object) {
  const U32 mods = ActionMap::widenModifiers(modifiers);
  for (DeviceMap* d : mDeviceMaps) {
    if (d->deviceType != type || d->deviceInst != instance)
      continue;
    // Goes backwards so that an erase does not move nodes still to be visited. With no object
    // given, bindings to any object are removed.
    for (U32 i = d->nodeMap.size(); i-- > 0;) {
      Node& n = d->nodeMap[i];
      if (n.modifiers == mods && n.action == code && (!object || n.object == object)) {
        freeNode(n);
        d->nodeMap.erase(i);
      }
    }
    return;
  }
}

// Takes device, action, optional flags, dead zone and scale, and last the function. All arguments
// are parsed before getNode is called, so a refused bind leaves the map as it was.
bool ActionMap::processBind(U32 count, const char** args, SimObject* object) {
  U32 type, inst;
  if (count < 3 || !getDeviceTypeAndInstance(args[0], type, inst)) {
    Con::errorf("processBind: unknown device: %s", count ? args[0] : "");
    return false;
  }
  EventDescriptor ed;
  if (!createEventDescriptor(args[1], &ed)) {
    Con::errorf("Could not create a description for binding: %s", args[1]);
    return false;
  }
  U32 flags = 0;
  F32 dzBegin = 0.0f, dzEnd = 0.0f, scale = 1.0f;
  U32 next = 2;
  if (count != 3) {
    for (const char* f = args[2]; *f; f++) {
      switch (*f) {
        case 'D': case 'd': flags |= HasDeadZone; break;
        case 'I': case 'i': flags |= Inverted; break;
        case 'S': case 's': flags |= HasScale; break;
        case 'R': case 'r': flags |= Ranged; break;
        default: break;
      }
    }
    // The dead zone comes before the scale whatever the order of the letters. With flags "SD", a
    // dead zone, a scale and a function, count is 6 and next goes from 3 to 5, which is count - 1;
    // a missing or extra argument is refused.
    next = 3;
    if ((flags & HasDeadZone) && next < count) {
      sscanf(args[next++], "%g %g", &dzBegin, &dzEnd);
    }
    if ((flags & HasScale) && next < count)
      scale = dAtof(args[next++]);
    if (next != count - 1) {
      Con::errorf("Improperly specified bind for key: %s", args[2]);
      return false;
    }
  }
  Node* node = getNode(type, inst, ed.modifiers, ed.objCode, object);
  node->flags = flags;
  node->deadZoneBegin = dzBegin;
  node->deadZoneEnd = dzEnd;
  node->scaleFactor = scale;
  node->object = object;
  node->objectId = object ? object->getId() : 0;
  // Interned in the string table, so nodes and break entries share the pointer and do not free it.
  node->consoleFunction = StringTable->insert(args[count - 1]);
  return true;
}

bool ActionMap::processBindCmd(const char* device, const char* action, const char* makeCmd,
                               const char* breakCmd) {
  U32 type, inst;
  if (!getDeviceTypeAndInstance(device, type, inst)) {
    Con::errorf("processBindCmd: unknown device: %s", device);
    return false;
  }
  EventDescriptor ed;
  if (!createEventDescriptor(action, &ed)) {
    Con::errorf("Could not create a description for binding: %s", action);
    return false;
  }
  if (isMoveCode(ed.objCode)) {
    Con::warnf("ActionMap::processBindCmd - Cannot use 'bindCmd' with a move event type. Use "
               "'bind' instead.");
    return false;
  }
  Node* node = getNode(type, inst, ed.modifiers, ed.objCode, nullptr);
  // Replaces the flags of an earlier bind, but consoleFunction stays, so code that reads a node
  // has to test BindCmd before using it.
  node->flags = BindCmd;
  node->deadZoneBegin = node->deadZoneEnd = 0.0f;
  node->scaleFactor = 1.0f;
  dFree(node->makeConsoleCommand);
  dFree(node->breakConsoleCommand);
  node->makeConsoleCommand = copyText(makeCmd);
  node->breakConsoleCommand = copyText(breakCmd);
  return true;
}

void ActionMap::getBinding(const char* function, char* text, U32 size) {
  LineBuilder out(text);
  char scratch[kLineSize];
  bool first = true;
  for (DeviceMap* d : mDeviceMaps) {
    for (const Node& n : d->nodeMap) {
      if ((n.flags & BindCmd) || !n.consoleFunction || dStricmp(n.consoleFunction, function))
        continue;
      char device[32], key[64];
      if (!getDeviceName(d->deviceType, d->deviceInst, device, sizeof(device)) ||
          !getKeyString(n.action, key, sizeof(key)))
        continue;
      dSprintf(scratch, sizeof(scratch), "%s%s\t%s%s", first ? "" : "\t", device,
               getModifierString(n.modifiers), key);
      out.add(scratch);
      first = false;
    }
  }
  // The builder works in kLineSize bytes; cut to the caller's size.
  if (size && out.len >= size)
    text[size - 1] = 0;
}

// ---- Events -------------------------------------------------------------------------------------

bool ActionMap::processAction(const InputEvent* event) {
  // Runs the binding of one event and tells whether the event was consumed. A press is looked up
  // by objInst, a move by objType; a release skips the nodes of this map and goes by the break
  // table.
  const U32 type = event->deviceType, inst = event->deviceInst;
  if (event->action == SI_MAKE) {
    const Node* node = findNodeOrUnmodified(type, inst, event->modifier, event->objInst);
    if (!node)
      return false;
    // The call may rebind or delete the map: work on a copy and hold the map by reference.
    const Node n = *node;
    // The copied node still points to the map's command text, which a rebind during the call would
    // free; hence a copy of the text too.
    char* command = n.makeConsoleCommand ? dStrdup(n.makeConsoleCommand) : nullptr;
    SimObjectPtr<ActionMap> self(this);
    const F32 value = buttonValue(event->fValue, n.flags, n.deadZoneBegin, n.deadZoneEnd,
                                  n.scaleFactor);
    if (n.flags & BindCmd) {
      if (command)
        runCommand(type, inst, command);
    } else if (n.consoleFunction && n.consoleFunction[0]) {
      callBound(n.consoleFunction, n.objectId, value);
    }
    dFree(command);
    // The call deleted the map, so no member can be touched any more; the event still counts as
    // handled.
    if (self.isNull())
      return true;
    if (const Node* again = findNode(type, inst, event->modifier, event->objInst))
      enterBreakEvent(event, again);
    return true;
  }
  if (event->action == SI_MOVE) {
    const Node* node = findNodeOrUnmodified(type, inst, event->modifier, event->objType);
    if (!node)
      return false;
    // A command binding on a move runs nothing but still consumes the event.
    if (!node->consoleFunction || (node->flags & BindCmd))
      return true;
    F32 value = event->fValue;
    // Moves ignore Ranged, and inversion flips the sign instead of taking 1 - v: 0.3 becomes -0.3.
    if (node->flags & Inverted)
      value = -value;
    if (node->flags & HasScale)
      value *= node->scaleFactor;
    // Mouse moves pass even with a dead zone set; for other devices the zone is compared with the
    // scaled value.
    if ((node->flags & HasDeadZone) && type != MouseDevice && value >= node->deadZoneBegin &&
        value <= node->deadZoneEnd)
      value = 0.0f;
    // Nothing of the node or the map is read after this call, so it may rebind or delete the map.
    if (node->consoleFunction[0])
      callBound(node->consoleFunction, node->objectId, value);
    return true;
  }
  if (event->action == SI_BREAK)
    return checkBreakTable(event);
  return false;
}

// Records what the release has to run. Modifiers are not part of the key, so the release is
// matched even if shift was let go first. A repeated press overwrites its entry, which keeps one
// release per control.
void ActionMap::enterBreakEvent(const InputEvent* event, const Node* node) {
  BreakEntry* entry = nullptr;
  for (BreakEntry& b : smBreakTable)
    if (b.deviceType == event->deviceType && b.deviceInst == event->deviceInst &&
        b.objInst == event->objInst) {
      entry = &b;
      break;
    }
  if (!entry) {
    smBreakTable.push_back(BreakEntry{});
    entry = &smBreakTable.last();
    entry->deviceType = event->deviceType;
    entry->deviceInst = event->deviceInst;
    entry->objInst = event->objInst;
  }
  dFree(entry->breakConsoleCommand);
  entry->object = node->object;
  entry->objectId = node->objectId;
  // A command binding keeps the function name of an earlier function binding of its node; its
  // release runs its break command, not that function.
  entry->consoleFunction = node->flags & BindCmd ? nullptr : node->consoleFunction;
  // A copy of its own, because the node's text can be freed by a rebind or with the map before the
  // release comes.
  entry->breakConsoleCommand = node->breakConsoleCommand ? dStrdup(node->breakConsoleCommand)
                                                         : nullptr;
  entry->flags = node->flags;
  entry->deadZoneBegin = node->deadZoneBegin;
  entry->deadZoneEnd = node->deadZoneEnd;
  entry->scaleFactor = node->scaleFactor;
}

bool ActionMap::checkBreakTable(const InputEvent* event) {
  for (U32 i = 0; i < smBreakTable.size(); i++) {
    // This copy takes over the command text from the erased entry, so the text is freed here once
    // the call is done.
    const BreakEntry b = smBreakTable[i];
    if (b.deviceType != event->deviceType || b.deviceInst != event->deviceInst ||
        b.objInst != event->objInst)
      continue;
    // Out of the table before anything runs: the call may press or release again.
    smBreakTable.erase(i);
    const F32 value =
        buttonValue(event->fValue, b.flags, b.deadZoneBegin, b.deadZoneEnd, b.scaleFactor);
    // A bound but empty function name consumes the release and calls nothing; with a null one the
    // break command runs, if there is one.
    if (b.consoleFunction) {
      if (b.consoleFunction[0])
        callBound(b.consoleFunction, b.objectId, value);
    } else if (b.breakConsoleCommand) {
      runCommand(b.deviceType, b.deviceInst, b.breakConsoleCommand);
    }
    dFree(b.breakConsoleCommand);
    return true;
  }
  return false;
}

// Forgets held controls without running their break actions; a release that arrives later finds no
// entry and is not consumed.
void ActionMap::clearBreakTable() {
  for (BreakEntry& b : smBreakTable)
    dFree(b.breakConsoleCommand);
  smBreakTable.clear();
}

namespace {
// The first member serves handleEventGlobal, the last handleEvent. An event the last map does not
// take is not offered to the maps before it. The result is null for an empty set or a member of
// another class.
ActionMap* activeMap(bool first) {
  SimSet* set = Sim::gActiveActionMapSet;
  if (!set || set->empty())
    return nullptr;
  return dynamic_cast<ActionMap*>(first ? set->front() : set->at(set->size() - 1));
}
}  // namespace

bool ActionMap::handleEventGlobal(const InputEvent* event) {
  ActionMap* map = activeMap(true);
  return map && map->processAction(event);
}

bool ActionMap::handleEvent(const InputEvent* event) {
  ActionMap* map = activeMap(false);
  return map && map->processAction(event);
}

// ---- Input map files ----------------------------------------------------------------------------

bool ActionMap::buildBindingLine(const DeviceMap& device, const Node& node, bool forFile,
                                 char* line) {
  char key[64], deviceName[32];
  if (!getKeyString(node.action, key, sizeof(key)) ||
      !getDeviceName(device.deviceType, device.deviceInst, deviceName, sizeof(deviceName)))
    return false;
  const char* end = forFile ? ");\n" : ");";
  LineBuilder out(line);
  // Room for the ending is held back from the start, so a line cut at kLineSize still closes its
  // call.
  out.reserve = U32(dStrlen(end));
  const bool command = (node.flags & BindCmd) != 0;
  char call[kLineSize];
  dSprintf(call, sizeof(call), "%s.%s(%s, \"%s%s\"", getName(), command ? "bindCmd" : "bind",
           deviceName, getModifierString(node.modifiers), key);
  out.add(call);
  // Dead zone and scale follow the flags in the order processBind reads them: scale 2 with a dead
  // zone from -0.1 to 0.1 gives , SD, "-0.1 0.1", 2 before the function.
  if (node.flags & (Ranged | HasScale | HasDeadZone | Inverted)) {
    out.add(", ");
    if (node.flags & HasScale)
      out.add("S");
    if (node.flags & Ranged)
      out.add("R");
    if (node.flags & HasDeadZone)
      out.add("D");
    if (node.flags & Inverted)
      out.add("I");
  }
  if (node.flags & HasDeadZone) {
    char dz[64];
    dSprintf(dz, sizeof(dz), ", \"%g %g\"", node.deadZoneBegin, node.deadZoneEnd);
    out.add(dz);
  }
  if (node.flags & HasScale)
    out.addf(", %g", node.scaleFactor);
  if (command) {
    // The make command leaves room for the shortest break piece (, ""), so a cut line still
    // reads back as a whole call.
    out.add(", ");
    out.addQuoted(node.makeConsoleCommand ? node.makeConsoleCommand : "", forFile, 4);
    out.add(", ");
    out.addQuoted(node.breakConsoleCommand ? node.breakConsoleCommand : "", forFile, 0);
  } else {
    out.add(", ");
    out.add(node.consoleFunction ? node.consoleFunction : "");
  }
  out.reserve = 0;
  out.add(end);
  return true;
}

bool ActionMap::dumpActionMap(Stream& stream, bool header) {
  const char* name = getName();
  // The written lines call methods on the map's name, which is why a nameless map is refused.
  if (!name || !name[0]) {
    Con::errorf("ActionMap::dumpActionMap: the map %u has no name and cannot be written",
                getId());
    return false;
  }
  if (header)
    stream.write(U32(dStrlen("// Pelzor Input Map File\n")), "// Pelzor Input Map File\n");
  char line[kLineSize];
  // Running the file first deletes a map of that name and makes an empty one, so old bindings do
  // not mix with the saved ones.
  dSprintf(line, sizeof(line), "if (isObject(%s)) %s.delete();\nnew ActionMap(%s);\n", name, name,
           name);
  stream.write(U32(dStrlen(line)), line);
  for (DeviceMap* d : mDeviceMaps)
    for (const Node& n : d->nodeMap)
      if (buildBindingLine(*d, n, true, line))
        stream.write(U32(dStrlen(line)), line);
  return true;
}

// Without a file name the bindings go to the console, with escapes left unexpanded and without the
// lines that recreate the map.
void ActionMap::dumpActionMap(const char* fileName, bool append) {
  if (fileName) {
    FileStream file;
    if (!ResourceManager || !ResourceManager->openFileForWrite(file, fileName, append ? 3 : 1)) {
      Con::errorf("Unable to open file '%s' for writing.", fileName);
      return;
    }
    if (append)
      file.setPosition(file.getStreamSize());
    dumpActionMap(file, !append);
    file.close();
    return;
  }
  const char* name = getName();
  if (!name || !name[0]) {
    Con::errorf("ActionMap::dumpActionMap: the map %u has no name and cannot be written",
                getId());
    return;
  }
  char line[kLineSize];
  for (DeviceMap* d : mDeviceMaps)
    for (const Node& n : d->nodeMap)
      if (buildBindingLine(*d, n, false, line))
        Con::printf("%s", line);
}

// ---- Script methods -----------------------------------------------------------------------------

ConsoleMethod(ActionMap, bind, void, 5, 10,
              "(device, action, [flags, [deadZone], [scale],] function)") {
  // argv[0] and argv[1] are the method and the object, so the bind arguments start at argv[2].
  object->processBind(U32(argc - 2), argv + 2, nullptr);
}

ConsoleMethod(ActionMap, bindObj, void, 6, 11,
              "(device, action, [flags, [deadZone], [scale],] function, object)") {
  SimObject* target = Sim::findObject(argv[argc - 1]);
  // The object comes last in the script call; leaving it out of the count makes the function the
  // last argument, where processBind looks for it.
  object->processBind(U32(argc - 3), argv + 2, target);
}

ConsoleMethod(ActionMap, bindCmd, void, 6, 6, "(device, action, makeCommand, breakCommand)") {
  object->processBindCmd(argv[2], argv[3], argv[4], argv[5]);
}

namespace {
void unbindWith(ActionMap* map, const char* device, const char* action, SimObject* target) {
  U32 type, inst;
  EventDescriptor ed;
  if (!ActionMap::getDeviceTypeAndInstance(device, type, inst) ||
      !ActionMap::createEventDescriptor(action, &ed))
    return;
  map->removeNode(type, inst, ed.modifiers, ed.objCode, target);
}

// Logs an error for an unbound event, and the query methods then return their defaults. getCommand
// uses findNode directly and so logs nothing.
const ActionMap::Node* lookupOrComplain(ActionMap* map, const char* device, const char* action) {
  const ActionMap::Node* n = map->findNode(device, action);
  if (!n)
    Con::errorf("The input event specified by %s %s is not in this action map!", device, action);
  return n;
}
}  // namespace

ConsoleMethod(ActionMap, unbind, void, 4, 4, "(device, action)") {
  unbindWith(object, argv[2], argv[3], nullptr);
}

ConsoleMethod(ActionMap, unbindObj, void, 5, 5, "(device, action, object)") {
  unbindWith(object, argv[2], argv[3], Sim::findObject(argv[4]));
}

ConsoleMethod(ActionMap, save, void, 2, 4, "([file [, append]])") {
  if (argc < 3) {
    object->dumpActionMap(nullptr, false);
    return;
  }
  char file[1024];
  const char* name = Con::expandScriptFilename(file, sizeof(file), argv[2]) ? file : argv[2];
  object->dumpActionMap(name, argc > 3 && dAtob(argv[3]));
}

ConsoleMethod(ActionMap, push, void, 2, 2, "()") {
  if (Sim::gActiveActionMapSet)
    Sim::gActiveActionMapSet->pushObject(object);
}

// Removes the map wherever it stands in the set, not just from the top.
ConsoleMethod(ActionMap, pop, void, 2, 2, "()") {
  if (Sim::gActiveActionMapSet)
    Sim::gActiveActionMapSet->removeObject(object);
}

ConsoleMethod(ActionMap, getBinding, const char*, 3, 3, "(function)") {
  char* out = Con::getReturnBuffer(kLineSize);
  object->getBinding(argv[2], out, kLineSize);
  return out;
}

ConsoleMethod(ActionMap, getCommand, const char*, 4, 4, "(device, action)") {
  const ActionMap::Node* n = object->findNode(argv[2], argv[3]);
  if (!n)
    return "";
  if (n->flags & ActionMap::BindCmd) {
    const char* make = n->makeConsoleCommand ? n->makeConsoleCommand : "";
    const char* brk = n->breakConsoleCommand ? n->breakConsoleCommand : "";
    // Two extra bytes: the tab between the commands and the terminating zero.
    const U32 size = U32(dStrlen(make) + dStrlen(brk) + 2);
    char* out = Con::getReturnBuffer(size);
    dSprintf(out, size, "%s\t%s", make, brk);
    return out;
  }
  return n->consoleFunction ? n->consoleFunction : "";
}

ConsoleMethod(ActionMap, isInverted, bool, 4, 4, "(device, action)") {
  const ActionMap::Node* n = lookupOrComplain(object, argv[2], argv[3]);
  return n && (n->flags & ActionMap::Inverted);
}

ConsoleMethod(ActionMap, getScale, F32, 4, 4, "(device, action)") {
  const ActionMap::Node* n = lookupOrComplain(object, argv[2], argv[3]);
  return n && (n->flags & ActionMap::HasScale) ? n->scaleFactor : 1.0f;
}

ConsoleMethod(ActionMap, getDeadZone, const char*, 4, 4, "(device, action)") {
  const ActionMap::Node* n = lookupOrComplain(object, argv[2], argv[3]);
  if (!n)
    return "";
  // Tells a binding without a dead zone, "0 0", from an unbound event, which gives an empty
  // string.
  if (!(n->flags & ActionMap::HasDeadZone))
    return "0 0";
  char* out = Con::getReturnBuffer(64);
  dSprintf(out, 64, "%g %g", n->deadZoneBegin, n->deadZoneEnd);
  return out;
}
