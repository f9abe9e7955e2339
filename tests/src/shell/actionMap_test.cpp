// Action maps through the game object's routing: events posted to the real DemoGame reach maps
// made and bound by real script; the name tables and helpers by tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "shell/actionMap.h"
#include "shellTestGame.h"

namespace {

// Console lines caught by tap, in print order. SetUp empties the list, and tests clear it again
// when they need to look at the output of one step.
std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

// The tests share one shell, one console and one break table, since the shell is started once.
// SetUp therefore resets the recording variables, and TearDown removes the maps and pending
// releases, so that a press left open by one test cannot reach the next.
class ActionMaps : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    CanvasHooks::install(nullptr);
    // Each call appends its value and a space, so an expected text such as "1 0 " checks the
    // number and the order of the calls as well as their values.
    Con::evaluate("function rec(%v) { $got = $got @ %v @ \" \"; }"
                  "function recB(%v) { $gotB = $gotB @ %v @ \" \"; }");
    Con::setVariable("$got", "");
    Con::setVariable("$gotB", "");
    gLines.clear();
    Con::setPrintTap(tap);
  }
  void TearDown() override {
    // The tap goes first, so the cleanup below prints nothing into gLines.
    Con::setPrintTap(nullptr);
    Con::evaluate("if (isObject(TestMap)) TestMap.delete();"
                  "if (isObject(TestMap2)) TestMap2.delete();");
    // A test may have deleted the global map. It is made again here so that the delete below has
    // an object to work on; the second creation then gives the next test a global map without
    // bindings.
    if (!Sim::findObject("GlobalActionMap"))
      actionMapCreateGlobal();
    Con::evaluate("GlobalActionMap.delete();");
    actionMapCreateGlobal();
    ActionMap::clearBreakTable();
    CanvasHooks::install(nullptr);
  }

  // Events go in through the game object, so the routing between global map, canvas and topmost
  // map is tested along with the maps themselves.
  static void send(U8 action, U16 objType, U16 code, F32 value, U8 modifier = 0, U32 inst = 0) {
    InputEvent e;
    e.deviceType = ActionMap::WiiMoteDevice;
    e.deviceInst = inst;
    e.action = action;
    e.objType = objType;
    e.objInst = code;
    e.fValue = value;
    e.modifier = modifier;
    gGame.processInputEvent(&e);
  }
  // A button event carries type 2 in objType and the button's code in objInst.
  static void press(U16 code, U8 modifier = 0) { send(SI_MAKE, 2, code, 1.0f, modifier); }
  static void release(U16 code) { send(SI_BREAK, 2, code, 0.0f); }
  // For a move the axis code is the objType and objInst stays 0, the reverse of a button event.
  static void move(U16 axis, F32 value) { send(SI_MOVE, axis, 0, value); }
  static std::string got() { return Con::getVariable("$got"); }
  static std::string eval(const std::string& expr) {
    return Con::evaluate(("return " + expr + ";").c_str());
  }
  // The whole line must match, not a part of it.
  static bool logged(const std::string& line) {
    for (const auto& l : gLines)
      if (l == line)
        return true;
    return false;
  }
};

// The codes that event texts such as "buttonA" and "xaxis" turn into; EventTexts checks these two
// as 536 and 523.
constexpr U16 kButtonA = 536, kButtonB = 537, kXAxis = 523, kWiiXAxis = 558;

TEST_F(ActionMaps, PressAndReleaseValuesOfTheFlags) {
  struct Case {
    const char* flags;
    const char* expected;
  } cases[] = {
      {nullptr, "1 0 "}, {"\"I\"", "0 1 "}, {"\"R\"", "1 -1 "}, {"\"RI\"", "-1 1 "},
      {"\"ri\"", "-1 1 "},
  };
  for (const Case& c : cases) {
    // Without flags the argument is left out altogether, which tests the three-argument form of
    // bind.
    const std::string flags = c.flags ? std::string(c.flags) + ", " : "";
    Con::evaluate(("GlobalActionMap.bind(wiimote0, buttonA, " + flags + "rec);").c_str());
    Con::setVariable("$got", "");
    press(kButtonA);
    release(kButtonA);
    EXPECT_EQ(got(), c.expected) << "flags " << (c.flags ? c.flags : "none");
    // The release uses up the entry that the press recorded.
    EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
  }
}

TEST_F(ActionMaps, MovesScaledThenDeadZonedAndNotRanged) {
  Con::evaluate("GlobalActionMap.bind(wiimote0, xaxis, \"SD\", \"-2 2\", 0.5, rec);");
  for (F32 v : {-6.0f, 3.0f, 10.0f, 4.0f})
    move(kXAxis, v);
  EXPECT_EQ(got(), "-3 0 5 0 ") << "the dead zone's ends belong to it";
  Con::evaluate("GlobalActionMap.bind(wiimote0, xaxis, \"R\", rec);");
  Con::setVariable("$got", "");
  move(kXAxis, 7.0f);
  EXPECT_EQ(got(), "7 ") << "the ranged flag leaves moves alone";
  // The second bind named neither S nor D, so the scale and dead zone of the first are back at
  // their defaults.
  EXPECT_EQ(eval("GlobalActionMap.getScale(wiimote0, xaxis)"), "1");
  EXPECT_EQ(eval("GlobalActionMap.getDeadZone(wiimote0, xaxis)"), "0 0");
  Con::evaluate("GlobalActionMap.bind(wiimote0, xaxis, \"ISD\", \"-1.5 2\", 0.25, rec);");
  EXPECT_EQ(eval("GlobalActionMap.getScale(wiimote0, xaxis)"), "0.25");
  EXPECT_EQ(eval("GlobalActionMap.getDeadZone(wiimote0, xaxis)"), "-1.5 2");
  EXPECT_EQ(eval("GlobalActionMap.isInverted(wiimote0, xaxis)"), "1");
  // For an event without a binding the query answers the default scale and logs a line.
  EXPECT_EQ(eval("GlobalActionMap.getScale(wiimote0, yaxis)"), "1");
  EXPECT_TRUE(logged("The input event specified by wiimote0 yaxis is not in this action map!"));
}

// A press whose modifiers have no binding falls back to the binding without modifiers. The release
// has no modifiers and would match that binding itself, yet rec is not called: releases are
// delivered from the break table, not looked up among the bindings.
TEST_F(ActionMaps, ModifierFallbackRecordsNoBreak) {
  Con::evaluate("GlobalActionMap.bind(wiimote0, buttonA, rec);"
                "GlobalActionMap.bind(wiimote0, \"shift buttonB\", rec);");
  press(kButtonA, ActionMap::Shift);
  EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
  release(kButtonA);
  EXPECT_EQ(got(), "1 ") << "the release finds no entry";
  // With the event's own modifiers the release is recorded; a lone left-shift bit is widened.
  press(kButtonB, 0x01);
  // The release is sent with modifier 0 and still finds the entry of the shifted press, so a
  // player may let go of shift first.
  release(kButtonB);
  EXPECT_EQ(got(), "1 1 0 ");
}

TEST_F(ActionMaps, LetterCaseIsOneNodeAndReadsBackUpperCase) {
  Con::evaluate("new ActionMap(TestMap); TestMap.bind(keyboard, a, rec);"
                "TestMap.bind(keyboard, A, recB);");
  EXPECT_EQ(Sim::findObject("TestMap")->getGroup(), Sim::gActionMapGroup) << "maps join the group";
  // Both binds name the same node, so recB has replaced rec.
  EXPECT_EQ(eval("TestMap.getBinding(rec)"), "");
  EXPECT_EQ(eval("TestMap.getBinding(recB)"), "keyboard\tA");
  EXPECT_EQ(eval("TestMap.getCommand(keyboard, a)"), "recB");
  Con::evaluate("TestMap.bind(wiimote1, \"ctrl buttonA\", recB);");
  // The answer lists device and event in turn, separated by tabs, and the function name is matched
  // without regard to case.
  EXPECT_EQ(eval("TestMap.getBinding(RECB)"), "keyboard\tA\twiimote1\tctrl buttonA");
}

// bindCmd refuses xaxis as a move event but accepts the acceleration axis wiixaxis, which leaves a
// command node that move events can reach.
TEST_F(ActionMaps, CommandBindings) {
  Con::evaluate("GlobalActionMap.bindCmd(wiimote0, xaxis, \"$made = 1;\", \"\");"
                "GlobalActionMap.bindCmd(wiimote0, wiixaxis, \"$made = 2;\", \"\");"
                "GlobalActionMap.bindCmd(wiimote0, buttonA,"
                " \"$made = $Command::DeviceType @ $Command::DeviceInst;\","
                " \"$broke = $Command::DeviceInst;\");");
  EXPECT_TRUE(logged("ActionMap::processBindCmd - Cannot use 'bindCmd' with a move event type. "
                     "Use 'bind' instead."));
  EXPECT_EQ(eval("GlobalActionMap.getCommand(wiimote0, xaxis)"), "");
  Con::setVariable("$made", "");
  // Called directly rather than through send, because the result (taken or not) is part of the
  // test. The event is static since the lambda returns its address.
  EXPECT_TRUE(ActionMap::handleEventGlobal([] {
    static InputEvent e;
    e.deviceType = ActionMap::WiiMoteDevice;
    e.action = SI_MOVE;
    e.objType = kWiiXAxis;
    e.fValue = 0.5f;
    return &e;
  }())) << "an acceleration move reaches the command node";
  EXPECT_EQ(Con::getVariable("$made"), std::string()) << "and does nothing";
  press(kButtonA);
  // The $Command variables are filled in before the command runs: "wiimote" and instance 0 joined.
  EXPECT_EQ(Con::getVariable("$made"), std::string("wiimote0"));
  release(kButtonA);
  EXPECT_EQ(Con::getVariable("$broke"), std::string("0"));
  // The make and break commands come back as one text with a tab between them.
  EXPECT_EQ(eval("GlobalActionMap.getCommand(wiimote0, buttonA)"),
            "$made = $Command::DeviceType @ $Command::DeviceInst;\t$broke = $Command::DeviceInst;");
  // A command binding over a function binding: press and release run the commands only.
  Con::evaluate("GlobalActionMap.bind(wiimote0, buttonB, rec);"
                "GlobalActionMap.bind(wiimote0, wiiyaxis, rec);"
                "GlobalActionMap.bindCmd(wiimote0, buttonB, \"$made = b;\", \"$broke = b;\");"
                "GlobalActionMap.bindCmd(wiimote0, wiiyaxis, \"\", \"\");");
  press(kButtonB);
  release(kButtonB);
  move(559, 0.25f);
  EXPECT_EQ(Con::getVariable("$made"), std::string("b"));
  EXPECT_EQ(Con::getVariable("$broke"), std::string("b"));
  EXPECT_EQ(got(), "") << "the function bound before is not called";
}

TEST_F(ActionMaps, OnlyTheTopmostMapIsAskedAndPushMovesToTheTop) {
  Con::evaluate("new ActionMap(TestMap); TestMap.bind(wiimote0, buttonA, rec); TestMap.push();"
                "new ActionMap(TestMap2); TestMap2.bind(wiimote0, buttonA, recB);"
                "TestMap2.push();");
  press(kButtonA);
  EXPECT_EQ(Con::getVariable("$gotB"), std::string("1 "));
  EXPECT_EQ(got(), "") << "the map below the top is not asked";
  Con::evaluate("TestMap2.pop();");
  release(kButtonA);  // delivered from the shared break table although TestMap2 left the set
  EXPECT_EQ(Con::getVariable("$gotB"), std::string("1 0 "));
  press(kButtonA);
  EXPECT_EQ(got(), "1 ");
  // TestMap is still in the set below TestMap2 when it is pushed again.
  Con::evaluate("TestMap2.push(); TestMap.push();");
  // TestMap has no binding for buttonB, so this press adds nothing to the text checked below.
  press(kButtonB);
  press(kButtonA);
  EXPECT_EQ(got(), "1 1 ") << "push of a member moves it to the top";
  Con::evaluate("TestMap.unbind(wiimote0, buttonA);");
  // The buttonA presses above were never released, so their pending entry is dropped before the
  // unbound button is tried.
  ActionMap::clearBreakTable();
  press(kButtonA);
  EXPECT_EQ(got(), "1 1 ") << "unbound";
}

// The canvas's table: records what it is offered; takes presses of B.
std::vector<std::string> gCanvas;
bool canvasInput(InputEvent* e) {
  gCanvas.push_back(std::to_string(e->action) + ":" + std::to_string(e->objInst));
  // Binding from inside the canvas call changes the global map between its two asks: the first
  // finds no buttonA, the second does.
  if (e->objInst == kButtonA && e->action == SI_MAKE)
    Con::evaluate("GlobalActionMap.bind(wiimote0, buttonA, recB);");  // for the second ask
  return e->objInst == kButtonB;
}

// The order under test is the break table and global map, then the canvas, then the topmost map.
TEST_F(ActionMaps, BreakTableAndTheCanvas) {
  // Static, so that the installed address stays valid until TearDown installs null, after this
  // body has returned.
  static const CanvasHooks::Table kCanvas = {[] { return true; }, canvasInput, nullptr, nullptr,
                                             nullptr, nullptr};
  CanvasHooks::install(&kCanvas);
  gCanvas.clear();
  // The lone global map is the topmost too: what neither it nor the canvas took is offered again.
  press(kButtonA);
  EXPECT_EQ(Con::getVariable("$gotB"), std::string("1 "));
  EXPECT_EQ(gCanvas.size(), 1u);
  // Its release comes from the break table at the first ask: the canvas never sees it.
  release(kButtonA);
  EXPECT_EQ(Con::getVariable("$gotB"), std::string("1 0 "));
  EXPECT_EQ(gCanvas.size(), 1u);
  // A press the canvas took has no entry: its release reaches the canvas.
  press(kButtonB);
  release(kButtonB);
  // Each entry is action:code. Button A appears with its press alone, button B with press and
  // release.
  EXPECT_EQ(gCanvas, (std::vector<std::string>{"1:536", "1:537", "2:537"}));
}

// bindObj calls the method on the object with the event's value. The object is deleted between
// press and release, when the break table already holds an entry for it.
TEST_F(ActionMaps, BoundObjectsAndTheirDeletion) {
  Con::evaluate("new ScriptObject(Listener); function Listener::hit(%this, %v) {"
                " $got = $got @ %this.getName() @ %v @ \" \"; }"
                "GlobalActionMap.bindObj(wiimote0, buttonA, hit, Listener);");
  press(kButtonA);
  Con::evaluate("Listener.delete();");
  release(kButtonA);
  EXPECT_EQ(got(), "Listener1 ") << "a deleted object's release calls nothing";
  // The entry is removed even though there was nothing left to call.
  EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
  press(kButtonA);
  EXPECT_EQ(got(), "Listener1 ") << "nor its press";
}

// The bound functions remove the very map that is delivering the event. After the call the routing
// must not touch that map again, and a deleted map must leave no break entry behind.
TEST_F(ActionMaps, FunctionsThatDeleteOrPopMapsAreSafe) {
  // Quoted letters: a bare word is a name, and names keep the case they were first seen in by
  // this process (an earlier test may have used "D").
  Con::evaluate("function killTop(%v) { TestMap.delete(); $got = $got @ \"k\"; }"
                "function popGlobal(%v) { GlobalActionMap.pop(); $got = $got @ \"p\"; }"
                "function killGlobal(%v) { GlobalActionMap.delete(); $got = $got @ \"d\"; }"
                "new ActionMap(TestMap); TestMap.bind(wiimote0, buttonA, killTop);"
                "TestMap.push();");
  press(kButtonA);
  EXPECT_EQ(got(), "k");
  EXPECT_EQ(ActionMap::getBreakTableSize(), 0u);
  // No call may follow this release; the "kp" expected below would show one.
  release(kButtonA);
  Con::evaluate("GlobalActionMap.bind(wiimote0, buttonB, popGlobal);");
  press(kButtonB);
  EXPECT_EQ(got(), "kp");
  press(kButtonB);  // the set is empty now: nobody takes it
  EXPECT_EQ(got(), "kp");
  // Back in the set, with buttonB now bound to the function that deletes the map.
  Con::evaluate("GlobalActionMap.push(); GlobalActionMap.bind(wiimote0, buttonB, killGlobal);");
  press(kButtonB);
  EXPECT_EQ(got(), "kpd");
  EXPECT_EQ(Sim::findObject("GlobalActionMap"), nullptr);
  // With no global map at all, events must still pass through without a crash. TearDown creates
  // the map again.
  press(kButtonB);
  release(kButtonB);
}

// Each script must log its exact line. The D case lacks its dead zone text, and the S case has one
// argument too many.
TEST_F(ActionMaps, BadBindingsAreRefusedAndLeaveTheMap) {
  struct Case {
    const char* script;
    const char* line;
  } cases[] = {
      {"TestMap.bind(gamepad0, buttonA, rec);", "processBind: unknown device: gamepad0"},
      {"TestMap.bind(wiimote0, \"shift nosuchkey\", rec);",
       "Could not create a description for binding: shift nosuchkey"},
      {"TestMap.bind(wiimote0, buttonA, \"D\", rec);", "Improperly specified bind for key: D"},
      {"TestMap.bind(wiimote0, buttonA, \"S\", 2, rec, extra);",
       "Improperly specified bind for key: S"},
      {"TestMap.bindCmd(pad, buttonA, \"\", \"\");", "processBindCmd: unknown device: pad"},
      {"TestMap.bind(wiimote0, nomatch, rec);",
       "Could not create a description for binding: nomatch"},
  };
  Con::evaluate("new ActionMap(TestMap);");
  for (const Case& c : cases) {
    gLines.clear();
    Con::evaluate(c.script);
    EXPECT_TRUE(logged(c.line)) << c.script << ": expected \"" << c.line << "\"";
  }
  // Refused binds create no device entry, not even those that name a valid device.
  EXPECT_EQ(static_cast<ActionMap*>(Sim::findObject("TestMap"))->getDeviceMapCount(), 0u);
  // An event text longer than 259 characters is cut, never overrun.
  std::string longName = "shift ";
  longName.append(5000, 'x');
  EventDescriptor ed;
  EXPECT_FALSE(ActionMap::createEventDescriptor(longName.c_str(), &ed));
  // The dashes fill the text past the cut: buttonZ would start at character 302.
  std::string dashes(300, '-');
  dashes.append(" buttonZ");
  EXPECT_FALSE(ActionMap::createEventDescriptor(dashes.c_str(), &ed))
      << "the object name lies beyond the cut";
}

// Modifier names before the space add up: shift is 0x03, ctrl 0x0C, alt or cmd 0x30 and opt 0xC0,
// and an unknown name such as "bogus" is skipped. Type 2 is a button, 3 an axis or gesture and 10
// a key. Letters count up from 33 without regard to case (Z is 33 + 25 = 58), digits from 23.
TEST_F(ActionMaps, EventTexts) {
  struct Case {
    const char* text;
    bool ok;
    U8 modifiers, type;
    U16 code;
  } cases[] = {
      {"buttonA", true, 0, 2, 536},          {"BUTTONA", true, 0, 2, 536},
      {"a", true, 0, 10, 33},                {"Z", true, 0, 10, 58},
      {"0", true, 0, 10, 23},                {"9", true, 0, 10, 32},
      {"!", false, 0, 0, 0},                 {"shift-ctrl xaxis", true, 0x0F, 3, 523},
      {"cmd-opt wiizaxis", true, 0xF0, 3, 560}, {"alt-bogus enter", true, 0x30, 10, 3},
      {"space", true, 0, 10, 10},            {"anykey", true, 0, 10, 65534},
      {"gesture9", true, 0, 3, 557},         {"button31", true, 0, 2, 287},
      {"f24", true, 0, 10, 110},             {"numpad9", true, 0, 10, 79},
      {"", false, 0, 0, 0},                  {"shift ", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EventDescriptor ed = {};
    const bool ok = ActionMap::createEventDescriptor(c.text, &ed);
    EXPECT_EQ(ok, c.ok) << c.text;
    // For a refused text the content of the descriptor is not checked.
    if (!ok || !c.ok)
      continue;
    EXPECT_EQ(ed.modifiers, c.modifiers) << c.text;
    EXPECT_EQ(ed.objType, c.type) << c.text;
    EXPECT_EQ(ed.objCode, c.code) << c.text;
  }
}

TEST_F(ActionMaps, NameHelpers) {
  // A code may have more than one name: EventTexts reads "enter" as code 3, which is written back
  // as "return".
  struct Key {
    U32 code;
    const char* name;
  } keys[] = {{3, "return"}, {5, "alt"}, {33, "A"}, {58, "Z"},     {23, "0"},
              {32, "9"},     {536, "buttonA"},    {560, "wiizaxis"}, {65534, "anykey"}};
  for (const Key& k : keys) {
    char text[64];
    EXPECT_TRUE(ActionMap::getKeyString(k.code, text, sizeof(text))) << k.code;
    EXPECT_STREQ(text, k.name) << "code " << k.code;
  }
  char text[64];
  EXPECT_FALSE(ActionMap::getKeyString(0, text, sizeof(text)));
  EXPECT_TRUE(logged("ActionMap::getKeyString: no string for action 0"));

  // One bit of a pair is enough for its name: 0x06 has one bit of shift and one of ctrl. The 0x30
  // pair reads "alt", but "cmd" once opt is set as well. The trailing space lets an event name
  // follow directly.
  struct Mod {
    U32 bits;
    const char* text;
  } mods[] = {{0, ""},          {0x01, "shift "},   {0x0C, "ctrl "},  {0x06, "shift-ctrl "},
              {0x10, "alt "},   {0x3F, "shift-ctrl-alt "},            {0xC0, "opt "},
              {0xF0, "cmd-opt "}, {0xFF, "cmd-shift-ctrl-opt "},      {0xF3, "cmd-shift-opt "}};
  for (const Mod& m : mods)
    EXPECT_STREQ(ActionMap::getModifierString(m.bits), m.text) << "modifiers " << m.bits;

  // A name without a number means instance 0, and so does "mouse-4". The keyboard loses its number
  // on the way back: "keyboard2" parses to instance 2 but is written as "keyboard".
  struct Device {
    const char* name;
    bool ok;
    U32 type, inst;
    const char* back;
  } devices[] = {{"wiimote3", true, 4, 3, "wiimote3"}, {"WiiMote", true, 4, 0, "wiimote0"},
                 {"keyboard2", true, 2, 2, "keyboard"}, {"mouse-4", true, 1, 0, "mouse0"},
                 {"joystick12", true, 3, 12, "joystick12"}, {"gamepad", false, 0, 0, ""}};
  for (const Device& d : devices) {
    U32 type = 0, inst = 0;
    EXPECT_EQ(ActionMap::getDeviceTypeAndInstance(d.name, type, inst), d.ok) << d.name;
    if (!d.ok)
      continue;
    EXPECT_EQ(type, d.type) << d.name;
    EXPECT_EQ(inst, d.inst) << d.name;
    char back[32];
    ASSERT_TRUE(ActionMap::getDeviceName(type, inst, back, sizeof(back)));
    EXPECT_STREQ(back, d.back);
  }
  EXPECT_FALSE(ActionMap::getDeviceName(9, 1, text, sizeof(text)));
  EXPECT_TRUE(logged("ActionMap::getDeviceName: unknown device type specified, 9 (inst: 1)"));

  InputEvent e;
  e.objInst = kButtonB;
  e.modifier = 0x0C;
  EXPECT_STREQ(ActionMap::buildActionString(&e), "ctrl buttonB");
  // A code without a name gives an empty text, without even the modifier.
  e.objInst = 1000;
  EXPECT_STREQ(ActionMap::buildActionString(&e), "");
  // Both tables end in a "nomatch" entry that their sizes include. It marks the end and is no
  // bindable name, as BadBindingsAreRefusedAndLeaveTheMap shows.
  EXPECT_EQ(gVirtualMapSize, 169u);
  EXPECT_STREQ(gVirtualMap[gVirtualMapSize - 1].name, "nomatch");
  EXPECT_STREQ(gAsciiMap[gAsciiMapSize - 1].name, "nomatch");
}

// ---- Input map files ----------------------------------------------------------------------------

// The map's file form, written to memory.
std::string dumpToText(const char* mapName, bool header = true) {
  ActionMap* map = dynamic_cast<ActionMap*>(Sim::findObject(mapName));
  if (!map)
    return "<no map>";
  // Static because 64 KB is much for the stack. It is not cleared between calls, so the stream
  // position decides how much of it belongs to this dump.
  static char buffer[65536];
  MemStream stream(sizeof(buffer), buffer);
  if (!map->dumpActionMap(stream, header))
    return "<refused>";
  return std::string(buffer, stream.getPosition());
}

TEST_F(ActionMaps, InputMapFileRoundTrip) {
  Con::evaluate(
      "new ActionMap(TestMap);"
      "TestMap.bind(wiimote0, buttonA, rec);"
      "TestMap.bind(wiimote1, \"shift-ctrl buttonB\", \"I\", recB);"
      "TestMap.bind(wiimote0, xaxis, \"SD\", \"-2.5 2\", 0.125, rec);"
      "TestMap.bind(wiimote2, wiiyaxis, \"RSDI\", \"-1 1\", 3, recB);"
      "TestMap.bind(keyboard, anykey, rec);"
      "TestMap.bind(keyboard, \"alt q\", \"D\", \"0 0.5\", recB);"
      "TestMap.bindCmd(wiimote3, buttonPlus, \"$m = \\\"say \\\\\\\"hi\\\\\\\"\\\";\\n\", \"\");"
      "TestMap.bindCmd(joystick1, button7, \"$m = 1;\", \"$b = 'x';\");");
  const std::string text = dumpToText("TestMap");
  // rfind with position 0 can match at the very start alone, so this is a "starts with" test.
  EXPECT_EQ(text.rfind("// Pelzor Input Map File\nif (isObject(TestMap)) TestMap.delete();\n"
                       "new ActionMap(TestMap);\nTestMap.bind(wiimote0, \"buttonA\", rec);\n",
                       0),
            0u)
      << text;
  // Flags are written in the fixed order S, R, D, I, whatever order the bind used ("RSDI" above).
  EXPECT_NE(text.find("TestMap.bind(wiimote2, \"wiiyaxis\", SRDI, \"-1 1\", 3, recB);\n"),
            std::string::npos)
      << text;
  // In memory the command holds quotes, backslashes and a newline. The file must escape each of
  // them, or the script would end the string early when it is executed.
  EXPECT_NE(text.find("TestMap.bindCmd(wiimote3, \"buttonPlus\", \"$m = \\\"say \\\\\\\"hi"
                      "\\\\\\\"\\\";\\n\", \"\");\n"),
            std::string::npos)
      << text;

  // Two queries differ in spelling from their binds ("ctrl-shift" for "shift-ctrl", "alt Q" for
  // "alt q") and must find the same nodes.
  struct Query {
    const char* expr;
  } queries[] = {
      {"TestMap.getBinding(rec)"},
      {"TestMap.getBinding(recB)"},
      {"TestMap.getCommand(wiimote3, buttonPlus)"},
      {"TestMap.getCommand(joystick1, button7)"},
      {"TestMap.getCommand(wiimote1, \"ctrl-shift buttonB\")"},
      {"TestMap.getScale(wiimote0, xaxis)"},
      {"TestMap.getScale(wiimote2, wiiyaxis)"},
      {"TestMap.getDeadZone(wiimote0, xaxis)"},
      {"TestMap.getDeadZone(keyboard, \"alt Q\")"},
      {"TestMap.isInverted(wiimote1, \"shift-ctrl buttonB\")"},
  };
  std::vector<std::string> before;
  for (const Query& q : queries)
    before.push_back(eval(q.expr));
  // The file executed by the interpreter deletes the map and builds it again.
  const U32 oldId = Sim::findObject("TestMap")->getId();
  Con::evaluate(text.c_str(), false, "keys.cs");
  ASSERT_NE(Sim::findObject("TestMap"), nullptr);
  // A new id proves that the file deleted the old map rather than adding to it.
  EXPECT_NE(Sim::findObject("TestMap")->getId(), oldId);
  for (size_t i = 0; i < before.size(); i++)
    EXPECT_EQ(eval(queries[i].expr), before[i]) << queries[i].expr;
  EXPECT_EQ(dumpToText("TestMap"), text) << "a second round writes the same file";
  EXPECT_EQ(eval("TestMap.getCommand(wiimote3, buttonPlus)"), "$m = \"say \\\"hi\\\"\";\n\t");
}

TEST_F(ActionMaps, InputMapFileEdges) {
  Con::evaluate("new ActionMap(TestMap);");
  EXPECT_EQ(dumpToText("TestMap"), "// Pelzor Input Map File\nif (isObject(TestMap)) "
                                   "TestMap.delete();\nnew ActionMap(TestMap);\n");
  EXPECT_EQ(dumpToText("TestMap", false),
            "if (isObject(TestMap)) TestMap.delete();\nnew ActionMap(TestMap);\n")
      << "appending adds no header";
  // A node whose code has no name is left out.
  ActionMap* map = static_cast<ActionMap*>(Sim::findObject("TestMap"));
  // The node is made directly, because bind refuses an event text it cannot translate and so could
  // not create code 999.
  map->getNode(ActionMap::WiiMoteDevice, 0, 0, 999)->consoleFunction = StringTable->insert("rec");
  EXPECT_EQ(dumpToText("TestMap", false),
            "if (isObject(TestMap)) TestMap.delete();\nnew ActionMap(TestMap);\n");
  // A very long command is cut inside its line, which still ends the call.
  const std::string longCmd(3000, 'q');
  // The break command is three quotes, which would need escaping too, but the make command has
  // already used up the line.
  map->processBindCmd("wiimote0", "buttonA", longCmd.c_str(), "\"\"\"");
  const std::string text = dumpToText("TestMap", false);
  const size_t at = text.find("TestMap.bindCmd");
  ASSERT_NE(at, std::string::npos);
  const std::string line = text.substr(at);
  // 1,023 characters and the terminating zero fill the buffer.
  EXPECT_EQ(line.size(), 1023u) << "a line fills its 1,024-byte buffer at most";
  EXPECT_EQ(line.substr(line.size() - 8), "\", \"\");\n") << "the break piece still fits";
  // The cut line still reads back: the map is rebuilt with the shortened command.
  Con::evaluate(text.c_str(), false, "keys.cs");
  // Executing the text deleted the old map, so the earlier pointer is dead and has to be looked up
  // again.
  map = static_cast<ActionMap*>(Sim::findObject("TestMap"));
  ASSERT_NE(map, nullptr);
  const std::string command = eval("TestMap.getCommand(wiimote0, buttonA)");
  // No other part of the line contains a q, so the count is the length of the command that was
  // kept.
  const size_t kept = size_t(std::count(line.begin(), line.end(), 'q'));
  EXPECT_GT(kept, 900u);
  std::string expected(kept, 'q');
  expected += '\t';
  EXPECT_EQ(command, expected) << "the make command cut, no break";
  // Saving to a file fails on this console; without a file the lines go to the console.
  gLines.clear();
  map->processBindCmd("wiimote0", "buttonB", "a\"b", "");
  Con::evaluate("TestMap.save(\"keys.cs\"); TestMap.save();");
  EXPECT_TRUE(logged("Unable to open file 'keys.cs' for writing."));
  ASSERT_FALSE(gLines.empty());
  EXPECT_EQ(gLines.back(), "TestMap.bindCmd(wiimote0, \"buttonB\", \"a\"b\", \"\");")
      << "the console form ends with \");\" and keeps the commands unescaped";
  // A map without a name is not written.
  ActionMap nameless;
  ASSERT_TRUE(nameless.registerObject());
  static char buffer[256];
  MemStream stream(sizeof(buffer), buffer);
  gLines.clear();
  // The refusal comes before the first byte: the stream stays at 0 and one console line tells why.
  EXPECT_FALSE(nameless.dumpActionMap(stream, true));
  EXPECT_EQ(stream.getPosition(), 0u);
  EXPECT_EQ(gLines.size(), 1u);
  nameless.unregisterObject();
}

}  // namespace
