// Action maps: script objects that bind input events to script.
//
// A map holds one device map per (device type, instance), in order of creation, and in it the
// bindings (nodes) in binding order. A node binds one event code with its modifiers either to a
// function (optionally a method of a bound object), called with the event's value, or to a pair
// of commands evaluated on press and release. Maps are made active by pushing them onto
// "ActiveActionMapSet"; the game object offers every input event to the first member (the global
// map "GlobalActionMap"), then to the canvas, then to the last member (the topmost map).
//
// Values: a press carries 1 and a release 0, moves carry their distance (pixels for the pointer,
// -1..1 for the stick, g for acceleration). Flags transform them, in this order: ranged (2v - 1,
// negated when inverted too) or inverted (1 - v) for presses and releases, negation when inverted
// for moves; then the scale; then the dead zone (a value with start <= v <= end becomes 0).
//
// The break table, shared by all maps, remembers for each handled press what its release calls,
// so a release reaches the binding that took the press even when the maps changed in between. A
// bound object is kept by id and looked up again before each call: an object deleted meanwhile
// is not called.
//
// Event texts name an object with optional modifier words before a blank ("shift-ctrl buttonA");
// at most 259 characters are read. Names come from the one object name table (gVirtualMap);
// single letters and digits are their own names. Main thread only.
#ifndef KALVO_SHELL_ACTIONMAP_H
#define KALVO_SHELL_ACTIONMAP_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "platform/event.h"

class Stream;

// The parsed form of an event text.
struct EventDescriptor {
  U8 modifiers;
  U8 objType;
  U16 objCode;
};

class ActionMap : public SimObject {
  typedef SimObject Parent;

public:
  enum DeviceType : U32 { MouseDevice = 1, KeyboardDevice = 2, JoystickDevice = 3, WiiMoteDevice = 4 };
  enum NodeFlags : U32 { Ranged = 1, HasScale = 2, HasDeadZone = 4, Inverted = 8, BindCmd = 0x10 };
  // Modifier bit pairs (left and right key); a descriptor always sets both bits of a pair.
  enum Modifiers : U32 { Shift = 0x03, Ctrl = 0x0C, Alt = 0x30, Opt = 0xC0 };
  // The code of "anykey": a node with it matches any event code from 33 to 126.
  enum : U32 { AnyKeyCode = 65534 };

  struct Node {
    U32 modifiers;
    U32 action;  // the object code
    U32 flags;
    F32 deadZoneBegin;
    F32 deadZoneEnd;
    F32 scaleFactor;
    SimObject* object;  // for matching bindObj nodes only; calls go through objectId
    U32 objectId;       // 0 without object
    StringTableEntry consoleFunction;  // null until a function binding sets it
    char* makeConsoleCommand;          // owned, null until a command binding sets it
    char* breakConsoleCommand;         // owned, likewise
  };
  // Plain data owned by the map (deleted with it); nodes are moved by raw copies.
  struct DeviceMap {
    U32 deviceType;
    U32 deviceInst;
    Vector<Node> nodeMap;
  };
  struct BreakEntry {
    U32 deviceType;
    U32 deviceInst;
    U32 objInst;
    SimObject* object;
    StringTableEntry consoleFunction;
    char* breakConsoleCommand;  // owned
    U32 flags;
    F32 deadZoneBegin;
    F32 deadZoneEnd;
    F32 scaleFactor;
    U32 objectId;
  };

  ActionMap();
  DECLARE_CONOBJECT(ActionMap);
  ~ActionMap() override;
  bool onAdd() override;

  // ---- Names -----------------------------------------------------------------------------------
  static bool createEventDescriptor(const char* text, EventDescriptor* descriptor);
  // "keyboard" 2, "mouse" 1, "joystick" 3, "wiimote" 4 as a case-insensitive prefix; the instance
  // is the number after it (0 when none or negative).
  static bool getDeviceTypeAndInstance(const char* name, U32& type, U32& instance);
  // "keyboard", "mouse%d", "joystick%d", "wiimote%d" into text (size bytes, cut); false after an
  // error line for another type. The form without instance writes the plain names.
  static bool getDeviceName(U32 type, U32 instance, char* text, U32 size);
  static bool getDeviceName(U32 type, char* text, U32 size);
  // Any bit of a modifier pair sets both.
  static U32 widenModifiers(U32 modifiers);
  // The modifier words ending in a blank ("shift-ctrl "), "" for none or an unknown combination.
  static const char* getModifierString(U32 modifiers);
  // The name of an object code into text (size bytes); false after an error line when it has none.
  static bool getKeyString(U32 code, char* text, U32 size);
  // Modifier text and object name of the event's code ("" when the code has no name); the
  // console's return space.
  static const char* buildActionString(const InputEvent* event);

  // ---- Bindings --------------------------------------------------------------------------------
  Node* getNode(U32 type, U32 instance, U32 modifiers, U32 code, SimObject* object = nullptr);
  const Node* findNode(U32 type, U32 instance, U32 modifiers, U32 code);
  void removeNode(U32 type, U32 instance, U32 modifiers, U32 code, SimObject* object = nullptr);
  // args: device, action, [flags, [dead zone "%g %g"], [scale],] function; count of them.
  bool processBind(U32 count, const char** args, SimObject* object);
  bool processBindCmd(const char* device, const char* action, const char* makeCmd,
                      const char* breakCmd);
  // The node of a device and event text (null when either does not parse or nothing is bound).
  const Node* findNode(const char* device, const char* action);
  // Every function binding of `function` as "device\tmodifiers name", joined by tabs, into text
  // (cut at size bytes).
  void getBinding(const char* function, char* text, U32 size);

  // ---- Events ----------------------------------------------------------------------------------
  // Whether the map took the event. A bound function may delete the map: the map is then left
  // alone afterwards.
  bool processAction(const InputEvent* event);
  static bool handleEventGlobal(const InputEvent* event);
  static bool handleEvent(const InputEvent* event);
  static bool checkBreakTable(const InputEvent* event);
  // Empties the break table (its commands freed).
  static void clearBreakTable();
  static U32 getBreakTableSize() { return smBreakTable.size(); }

  // ---- Input map files -------------------------------------------------------------------------
  // With a file: the header (unless appending), the map line and one line per binding written to
  // it through the resource manager ("Unable to open file '%s' for writing." when it cannot be
  // opened, always on this console). Without (null): the binding lines printed to the console.
  void dumpActionMap(const char* fileName, bool append);
  // The file form written to any stream; false (after an error line) for a map without a name.
  bool dumpActionMap(Stream& stream, bool header);

  U32 getDeviceMapCount() const { return mDeviceMaps.size(); }

private:
  // One binding as a script line into `line` (1,024 bytes); false when its code has no name.
  bool buildBindingLine(const DeviceMap& device, const Node& node, bool forFile, char* line);
  void enterBreakEvent(const InputEvent* event, const Node* node);
  // An event's node: with its modifiers, else (when it has some) without.
  const Node* findNodeOrUnmodified(U32 type, U32 instance, U32 modifiers, U32 code);
  static void freeNode(Node& node);

  Vector<DeviceMap*> mDeviceMaps;
  static Vector<BreakEntry> smBreakTable;
};

// The object name table and the character name table (searched in order; names
// case-insensitive). Each ends with its "nomatch" row.
struct VirtualMapEntry {
  const char* name;
  U8 type;
  U32 code;
};
struct AsciiMapEntry {
  const char* name;
  U16 code;
};
extern const VirtualMapEntry gVirtualMap[];
extern const U32 gVirtualMapSize;  // rows, the end row included (169)
extern const AsciiMapEntry gAsciiMap[];
extern const U32 gAsciiMapSize;

// The game object's set-up step: creates "GlobalActionMap" and pushes it onto the active set.
void actionMapCreateGlobal();

#endif
