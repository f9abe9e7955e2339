// The value, input and transition controls and the colour picker with synthetic events over the
// real console, sim, fonts and canvas: the slider's snapping, value text and degenerate fields,
// its over-sound request, the tick control's switch and ticks, the input control's names through
// the shell's action-map hooks, the picker's dropper mode and texts, and the blend boxes' bands.
// (The running program covers the pointer paths and the drawn frame: valuesDisc, effectDisc.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/iTickable.h"
#include "gui/guiCanvas.h"
#include "gui/tools/guiColorPicker.h"
#include "gui/tools/guiInputCtrl.h"
#include "gui/tools/guiProgressCtrl.h"
#include "gui/tools/guiSliderCtrl.h"
#include "gui/tools/guiTickCtrl.h"
#include "platform/event.h"
#include "shell/actionMap.h"
#include "sound/audio.h"

namespace {

// Bits for GuiEvent::modifier, one for each shift key. The slider cases pass them singly, so a
// slider that tested for both bits together would fail there.
enum : U8 { SHIFT = 0x01, RSHIFT = 0x02 };

// Bitmap arrays for the slider: rows of 6 x 8 pieces on a magenta separator, five and four.
const char* kPictures = R"PY(
import os
from PIL import Image
os.makedirs("tm/ui", exist_ok=True)
for name, count in (("five", 5), ("four", 4)):
    im = Image.new("RGB", (7 * count, 10), (255, 0, 255))
    for i in range(count):
        for x in range(6):
            for y in range(1, 9):
                im.putpixel((7 * i + x, y), (40 * i, 100, 100))
    im.save("tm/ui/%s.png" % name)
)PY";

// Fixture for the control tests: the disc with the pictures is made once for the suite, while
// canvas, profiles and script log are started anew for each test. Tests build their controls with
// screen(), look them up by name with object(), feed them events from at() or input(), and read
// back through take() and eval().
class GuiValues : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() { setUpDisc(kPictures); }
  void SetUp() override {
    // The profiles come before any control, because the tests' controls name them when they are
    // created. GuiDefaultProfile leaves canKeyFocus out and a later test depends on that.
    // In::onInputEvent serves whichever control is named In and adds one "device action state;"
    // entry to $log for each call.
    startCanvas(
        "new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = \"Kalvo Mono\";"
        "  fontSize = 14; };"
        "new GuiControlProfile(GuiInputCtrlProfile) { modal = true; canKeyFocus = true; };"
        "new AudioProfile(OverSound);"
        "new GuiControlProfile(SoundProfile) { modal = true; fontType = \"Kalvo Mono\";"
        "  fontSize = 14; soundButtonOver = OverSound; };"
        "new GuiControlProfile(FiveProfile) { modal = true; fontType = \"Kalvo Mono\";"
        "  fontSize = 14; bitmap = \"tm/ui/five\"; };"
        "new GuiControlProfile(FourProfile) { modal = true; fontType = \"Kalvo Mono\";"
        "  fontSize = 14; bitmap = \"tm/ui/four\"; };"
        "$log = \"\";"
        "function In::onInputEvent(%this, %d, %i, %s) { $log = $log @ %d SPC %i SPC %s @ \";\"; }");
  }
  // The shell hooks and the sound tap are global, so they are cleared here for the next test: the
  // test without names needs the hooks to be null, and a tap left behind would go on recording
  // into another test's list.
  void TearDown() override {
    GuiCanvas::setShellHooks(nullptr);
    alxSetCallTap(nullptr);
    MonoFontCanvas::TearDown();
  }
  // Returns what the script has logged since the last call and empties the log, so each check sees
  // its own step alone. The text is copied into a std::string before the variable is overwritten.
  static std::string take() {
    std::string s = Con::getVariable("$log");
    Con::setVariable("$log", "");
    return s;
  }
  // A single-click mouse event. The point is in canvas coordinates, not the control's: the dropper
  // test sends (60, 20) to a picker at (10, 10) and expects the selector at (50, 10).
  static GuiEvent at(S32 x, S32 y, U8 modifier = 0) {
    GuiEvent e;
    e.mousePoint.set(x, y);
    e.modifier = modifier;
    e.mouseClickCount = 1;
    return e;
  }
  // Evaluates a script expression and gives its result as text, so expected values must match the
  // console's formatting exactly, such as "50 10" or six decimals for a colour.
  static std::string eval(const std::string& expr) {
    return Con::evaluate(("return " + expr + ";").c_str());
  }
};

// ---- Slider --------------------------------------------------------------------------------------

TEST_F(GuiValues, SliderSnapsShiftDragsToTicksAboveTwo) {
  // 110 wide at the origin: local x = 5 + 100 x value. Snapping steps by 1 / (ticks + 1).
  const struct {
    S32 ticks;
    S32 x;
    U8 modifier;
    F32 want;
  } cases[] = {
      {3, 35, SHIFT, 0.25f},  {3, 45, SHIFT, 0.5f},  {3, 45, RSHIFT, 0.5f}, {3, 35, 0, 0.3f},
      {2, 35, SHIFT, 0.3f},   {-1, 35, SHIFT, 0.3f}, {3, 200, SHIFT, 1.0f},
  };
  // With 3 ticks the step is 0.25: x 35 is 0.3 and snaps to 0.25, x 45 is 0.4 and snaps to 0.5.
  // Without shift, or with 2 or -1 ticks, 0.3 stays as it is. x 200 would be 1.95 and is held at
  // 1.
  for (const auto& c : cases) {
    screen("new GuiSliderCtrl(S) { extent = \"110 20\"; ticks = " + std::to_string(c.ticks) +
           "; variable = \"$s\"; };");
    GuiSliderCtrl* s = object<GuiSliderCtrl>("S");
    ASSERT_TRUE(s);
    // The press at local x 5 stands for value 0, which no case expects, so the value checked below
    // has to come from the drag.
    s->onMouseDown(at(5, 10));
    s->onMouseDragged(at(c.x, 10, c.modifier));
    EXPECT_NEAR(s->getValue(), c.want, 1e-6) << "ticks " << c.ticks << " x " << c.x;
    EXPECT_NEAR(Con::getFloatVariable("$s"), c.want, 1e-6) << "the variable follows";
    s->onMouseUp(at(c.x, 10));
    EXPECT_FALSE(s->isMouseLocked());
    // The screen is deleted in each round because the next case creates another slider under the
    // same name S.
    Con::evaluate("Screen.delete();");
  }
}

// Heights 33 and 32 test the limit from both sides, and the third case is taller than wide, hence
// vertical. The flag is read after the frame because drawing can still change it.
TEST_F(GuiValues, SliderShowsItsValueWhenThumbAndFontFit) {
  // Kalvo Mono 14 is 17 high: 20 + 17 - 4 = 33.
  const struct {
    const char* extent;
    bool shown;
  } cases[] = {{"110 33", true}, {"110 32", false}, {"20 110", false}};
  for (const auto& c : cases) {
    screen(std::string("new GuiSliderCtrl(S) { extent = \"") + c.extent + "\"; };");
    GuiSliderCtrl* s = object<GuiSliderCtrl>("S");
    ASSERT_TRUE(s);
    Canvas->renderFrame(false, false);  // a vertical slider drops the text when drawn
    EXPECT_EQ(s->getDisplayValue(), c.shown) << c.extent;
    Con::evaluate("Screen.delete();");
  }
}

TEST_F(GuiValues, SliderDrawsFromItsBitmapWithFivePiecesOrMore) {
  // Both sliders are 36 high, above the 33 that the value text needs with this font, so a missing
  // text could not be put down to lack of room.
  screen("new GuiSliderCtrl(Five) { profile = FiveProfile; extent = \"110 36\"; };"
         "new GuiSliderCtrl(Four) { profile = FourProfile; position = \"0 40\";"
         "  extent = \"110 36\"; };");
  GuiSliderCtrl* five = object<GuiSliderCtrl>("Five");
  GuiSliderCtrl* four = object<GuiSliderCtrl>("Four");
  ASSERT_TRUE(five && four);
  EXPECT_TRUE(five->hasBitmap());
  EXPECT_FALSE(four->hasBitmap()) << "four pieces: the plain slider";
  Canvas->renderFrame(false, false);
  // The first frame drew the normal thumb; entering switches to the over state, so the second
  // frame goes through the other drawing path. The pixels are not compared here.
  five->onMouseEnter(at(20, 10));  // the over thumb, piece 4
  Canvas->renderFrame(false, false);
  EXPECT_TRUE(five->getDisplayValue()) << "the value text is kept with a bitmap";
}

// Two ways to a zero divisor. Flat's range "1 1" has no width, so a value cannot be turned into a
// fraction by dividing by it. Narrow is 10 wide, and with the 5 pixels at each end that the
// 110-wide sliders show, its track has length 0.
TEST_F(GuiValues, SliderFieldsOutsideTheGeometryDoNotDivideByZero) {
  screen("new GuiSliderCtrl(Flat) { extent = \"110 20\"; range = \"1 1\"; ticks = -3; };"
         "new GuiSliderCtrl(Narrow) { extent = \"10 8\"; range = \"2 4\"; };");
  GuiSliderCtrl* flat = object<GuiSliderCtrl>("Flat");
  GuiSliderCtrl* narrow = object<GuiSliderCtrl>("Narrow");
  ASSERT_TRUE(flat && narrow);
  // 5 lies outside the range "1 1" and is clamped to 1, the one value that range holds.
  flat->setScriptValue("5");
  EXPECT_EQ(flat->getValue(), 1.0f);
  EXPECT_EQ(flat->getThumb().point.x, -4) << "fraction 0: the thumb at the track's start";
  // The points run from left of the control to right of it, and each must give the range's
  // minimum, 2, as there is no track to measure along.
  for (S32 x : {-20, 0, 5, 9, 40})
    EXPECT_EQ(narrow->valueAt(Point2I(x, 4)), 2.0f) << x;
  Canvas->renderFrame(false, false);  // negative ticks: no marks
}

TEST_F(GuiValues, SliderRequestsItsOverSoundOnEnteringUnlessLocked) {
  // Static because the tap below is a lambda without captures, which can reach this list only if
  // it has static storage. It therefore outlives the test body and is emptied first in case the
  // test is run again in the same process.
  static std::vector<std::string> calls;
  calls.clear();
  // Records "create" with the profile's name, or "play", so the exact comparison below would also
  // show a second request or a play that should not follow.
  alxSetCallTap([](const AudioProfile* p, U32 handle, bool play) {
    calls.push_back(play ? "play" : std::string("create ") + (p ? p->getName() : "none"));
  });
  screen("new GuiSliderCtrl(S) { profile = SoundProfile; extent = \"110 20\"; };"
         "new GuiSliderCtrl(Quiet) { position = \"0 40\"; extent = \"110 20\"; };");
  GuiSliderCtrl* s = object<GuiSliderCtrl>("S");
  ASSERT_TRUE(s);
  calls.clear();  // the canvas's own enter for the control under the pointer at (0, 0)
  s->onMouseEnter(at(20, 10));
  EXPECT_TRUE(s->isMouseOver());
  // alxCreateSource gives no handle while the sound layer is not started (this test never calls
  // OpenALInitDriver), so no alxPlay follows.
  EXPECT_EQ(calls, std::vector<std::string>({"create OverSound"}));
  s->onMouseLeave(at(200, 10));
  EXPECT_FALSE(s->isMouseOver());
  calls.clear();
  // The press locks the pointer to the slider. The enter that follows must still set the over
  // state but request no sound.
  s->onMouseDown(at(20, 10));
  s->onMouseEnter(at(20, 10));
  EXPECT_TRUE(calls.empty()) << "entering while the pointer is locked to it";
  EXPECT_TRUE(s->isMouseOver());
  // The lock is released before the second slider is entered, so Quiet's silence is due to its
  // profile and not to the lock.
  s->onMouseUp(at(20, 10));
  object<GuiSliderCtrl>("Quiet")->onMouseEnter(at(20, 50));
  EXPECT_TRUE(calls.empty()) << "no sound in the profile";
}

TEST_F(GuiValues, ProgressBarClampsAndFollowsItsVariableWithoutText) {
  screen("new GuiProgressCtrl(P) { extent = \"101 20\"; variable = \"$pv\"; text = \"Load\"; };");
  GuiProgressCtrl* p = object<GuiProgressCtrl>("P");
  ASSERT_TRUE(p);
  // A script method that would log "pre;" if the bar made the callback. The empty log further down
  // proves something only because this method exists.
  Con::evaluate("function P::onPreRender(%this) { $log = $log @ \"pre;\"; }");
  Con::setVariable("$pv", "0.5");
  // The hook is called directly, without a frame, since this is the step in which the bar picks up
  // its variable.
  p->onPreRender();
  EXPECT_EQ(p->barWidth(), 50);
  EXPECT_STREQ(p->getText(), "Load") << "the variable is no text for a bar";
  EXPECT_EQ(take(), "") << "no \"onPreRender\" callback for a bar";
  const struct {
    const char* text;
    const char* value;
  } cases[] = {{"1.5", "1"}, {"-2", "0"}, {"abc", "0"}, {"nan", "0"}, {"0.25", "0.25"}};
  // Values beyond 0 to 1 go to the nearer end, and text that is no number counts as 0. "nan" needs
  // its own case because comparisons with it are false, so a plain clamp by less-than and
  // greater-than would let it through.
  for (const auto& c : cases) {
    Con::setVariable("$pv", c.text);
    p->onPreRender();
    EXPECT_STREQ(p->getScriptValue(), c.value) << c.text;
  }
}

// ---- Tick controls -------------------------------------------------------------------------------

class CountingTickCtrl : public GuiTickCtrl {
public:
  // Counts the ticks instead of doing work, so the tests can compare the number with the time
  // advanced.
  void processTick() override { ++ticks; }
  S32 ticks = 0;
};

TEST_F(GuiValues, TickControlTicksOnlyWhenSwitchedOn) {
  CountingTickCtrl* t = new CountingTickCtrl;
  // The control is made with new in C++, so it must be registered under a name before the script
  // calls below can find it.
  ASSERT_TRUE(t->registerObject("Ticker"));
  // The tick clock is static and shared, so time left over from earlier use is dropped first;
  // otherwise 40 ms might not come out as exactly 5 ticks.
  ITickable::resetTimes();
  EXPECT_FALSE(t->isProcessingTicks()) << "a new control does not tick";
  ITickable::advanceTime(U32(40));
  EXPECT_EQ(t->ticks, 0);
  // Without an argument the method switches ticking on, the same as passing 1.
  Con::evaluate("Ticker.setProcessTicks();");
  EXPECT_TRUE(t->isProcessingTicks());
  ITickable::advanceTime(U32(40));
  EXPECT_EQ(t->ticks, 5) << "40 ms: five 8 ms ticks, awake or not";
  Con::evaluate("Ticker.setProcessTicks(0);");
  ITickable::advanceTime(U32(40));
  EXPECT_EQ(t->ticks, 5);
  Con::evaluate("Ticker.setProcessTicks(1);");
  EXPECT_TRUE(t->isProcessingTicks());
  // Deleted while ticking is on. Time is advanced once more at the end of the test, so a deleted
  // control still on the tick list would be called there.
  t->deleteObject();
  Con::evaluate("new GuiVectorFieldCtrl(Field); Field.setProcessTicks();");
  GuiVectorFieldCtrl* f = object<GuiVectorFieldCtrl>("Field");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isProcessingTicks());
  // 16 ms make two 8 ms ticks for the field control, which has been placed on no canvas.
  ITickable::advanceTime(U32(16));
}

// ---- Input control -------------------------------------------------------------------------------

const GuiShellHooks kNameHooks = {nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  ActionMap::getDeviceName,
                                  ActionMap::buildActionString,
                                  ActionMap::getKeyString};

// Builds a raw input event. The instance comes last and defaults to 0, the first device of its
// type; it shows up in the reported name, as in "wiimote1" for instance 1.
InputEvent input(U16 device, U16 objType, U16 code, U8 action, U32 instance = 0) {
  InputEvent e;
  e.deviceType = device;
  e.deviceInst = instance;
  e.objType = objType;
  e.objInst = code;
  e.action = action;
  return e;
}

TEST_F(GuiValues, InputControlReportsPressesAndModifierReleases) {
  // The hooks go in before any event is sent, because the control gets its device and action names
  // through them and takes nothing without them.
  GuiCanvas::setShellHooks(&kNameHooks);
  screen("new GuiInputCtrl(In) { extent = \"10 10\"; };");
  GuiInputCtrl* in = object<GuiInputCtrl>("In");
  ASSERT_TRUE(in);
  EXPECT_STREQ(in->getControlProfile()->getName(), "GuiInputCtrlProfile");
  // No click or focus call came before this: the control takes the mouse lock and the keyboard
  // focus on being shown.
  EXPECT_TRUE(in->isMouseLocked());
  EXPECT_EQ(Canvas->getFirstResponder(), in);

  const struct {
    InputEvent event;
    bool taken;
    const char* log;
  } cases[] = {
      {input(4, 2, 542, SI_MAKE, 1), true, "wiimote1 buttonOne 1;"},
      {input(4, 2, 542, SI_BREAK, 1), false, ""},
      {input(2, 10, 117, SI_MAKE), false, ""},
      {input(2, 10, 117, SI_BREAK), true, "keyboard lshift 0;"},
      {input(2, 10, 114, SI_BREAK), true, "keyboard rcontrol 0;"},
      {input(2, 10, 3, SI_MAKE), true, "keyboard return 1;"},
      {input(2, 10, 3, SI_BREAK), false, ""},
      {input(4, 3, 0, SI_MOVE), false, ""},
      {input(9, 2, 542, SI_MAKE), false, ""},  // a device type without a name
  };
  // Ordinary buttons and keys are reported on the press with state 1, and their release is not
  // taken. Modifiers are the other way round: the press of lshift passes untaken and its release
  // is reported with state 0. Moves and devices without a name are not taken.
  for (const auto& c : cases) {
    // Sent through the canvas and not straight to the control, so this also covers the routing to
    // the first responder. The action is cast to int so that a failure prints a number and not a
    // character.
    EXPECT_EQ(Canvas->processInputEvent(&c.event), c.taken)
        << c.event.deviceType << " " << c.event.objInst << " " << int(c.event.action);
    // Checked for untaken events as well, whose log must be empty, and the call clears the log for
    // the next case.
    EXPECT_EQ(take(), c.log) << c.event.deviceType << " " << c.event.objInst;
  }
  // Replacing the content puts the input control to sleep while the object itself lives on, so it
  // can still be questioned below.
  Canvas->setContentControl(nullptr);
  Con::evaluate("new GuiControl(Other);");
  Canvas->setContentControl(object<GuiControl>("Other"));
  EXPECT_FALSE(in->isAwake());
  EXPECT_EQ(Canvas->getMouseLockedControl(), nullptr) << "sleeping gives up the lock";
  EXPECT_NE(Canvas->getFirstResponder(), in);
}

// A profile that does not take the keyboard focus (here the default one) does not keep the input
// control from being the first responder: reporting raw input is its job.
TEST_F(GuiValues, InputControlTakesTheFocusWithAnyProfile) {
  GuiCanvas::setShellHooks(&kNameHooks);
  screen("new GuiInputCtrl(In) { profile = GuiDefaultProfile; extent = \"10 10\"; };");
  GuiInputCtrl* in = object<GuiInputCtrl>("In");
  ASSERT_TRUE(in);
  // Confirms the premise: if the default profile could take the focus, the next check would show
  // nothing special about the input control.
  EXPECT_FALSE(in->getControlProfile()->mCanKeyFocus);
  EXPECT_EQ(Canvas->getFirstResponder(), in);
  // The instance is left at 0, and the wiimote's name still carries its number, "wiimote0",
  // whereas the keyboard's name has none.
  const InputEvent press = input(4, 2, 542, SI_MAKE);
  EXPECT_TRUE(Canvas->processInputEvent(&press));
  EXPECT_EQ(take(), "wiimote0 buttonOne 1;");
}

TEST_F(GuiValues, InputControlWithoutTheShellsNamesTakesNothing) {
  screen("new GuiInputCtrl(In) { extent = \"10 10\"; };");
  const InputEvent press = input(4, 2, 542, SI_MAKE);
  // The control is called directly, which shows that the refusal is its own and not the canvas's.
  // The script handler exists here too, so the empty log means it was not called.
  EXPECT_FALSE(object<GuiInputCtrl>("In")->onInputEvent(press));
  EXPECT_EQ(take(), "");
}

// ---- Colour picker -------------------------------------------------------------------------------

TEST_F(GuiValues, DropperFollowsThePointerWithoutAPress) {
  screen("new GuiColorPickerCtrl(C) { position = \"10 10\"; DisplayMode = \"Dropper\";"
         "  altCommand = \"$alt++;\"; };");
  Con::setVariable("$alt", "0");
  GuiColorPickerCtrl* c = object<GuiColorPickerCtrl>("C");
  ASSERT_TRUE(c);
  // A move with no button held sets the selector to the pointer less the control's position, (60 -
  // 10, 20 - 10). The colour is not read yet, only marked as pending until a frame is drawn.
  c->onMouseMove(at(60, 20));
  EXPECT_EQ(eval("C.getSelectorPos()"), "50 10");
  EXPECT_TRUE(c->isReadPending());
  c->onMouseDown(at(70, 20));
  EXPECT_FALSE(c->isMouseLocked()) << "no press locks the pointer";
  EXPECT_EQ(eval("C.getSelectorPos()"), "50 10") << "the press itself moves nothing";
  // (80 - 10, 25 - 10) gives "70 15". The count of 1 after this step also shows that neither the
  // move nor the press ran AltCommand.
  c->onMouseDragged(at(80, 25));
  EXPECT_EQ(eval("C.getSelectorPos()"), "70 15");
  EXPECT_EQ(eval("$alt"), "1") << "AltCommand on the drag step";
  c->onMouseUp(at(80, 25));
  EXPECT_EQ(eval("$alt"), "2") << "and on the release";
  // Both coordinates are out of range and each is clamped separately: 500 to 139, the last column
  // of the 140-wide control, and -4 to 0.
  c->setSelectorPos(Point2I(500, -4));
  EXPECT_EQ(eval("C.getSelectorPos()"), "139 0") << "the dropper's area is the whole control";
  // Drawing the frame carries out the pending read, so the flag is checked before and after it and
  // the value only afterwards.
  Canvas->renderFrame(false, false);
  EXPECT_FALSE(c->isReadPending());
  // The pick is the frame buffer's pixel under the selector (alpha 1: the frame keeps none).
  EXPECT_EQ(eval("C.getValue()"), "0.000000 0.000000 0.000000 1.000000");
}

TEST_F(GuiValues, PickerTextsKeepTheComponentsTheyDoNotGive) {
  screen("new GuiColorPickerCtrl(C) { BaseColor = \"0.1 0.2 0.3 0.4\"; };");
  const struct {
    const char* value;
    const char* base;
    const char* position;
    const char* selector;
  } cases[] = {
      {"", "0.100000 0.200000 0.300000 0.400000", "", "1 1"},  // (0, 0) clamped
      {"1", "1.000000 0.200000 0.300000 0.400000", "7", "7 1"},
      {"1 0.5", "1.000000 0.500000 0.300000 0.400000", "7 9", "7 9"},
      {"x 0", "1.000000 0.500000 0.300000 0.400000", "x 3", "7 9"},
      {"0 0 0 1 9", "0.000000 0.000000 0.000000 1.000000", "20 21 22", "20 21"},
  };
  // The rows build on one another, since all go to the same picker: "1" changes red alone and "1
  // 0.5" then sets green. Reading stops at the first part that is no number, so "x 0" changes
  // nothing, not even green. Parts beyond the fourth of a colour or the second of a position are
  // ignored. Reordering the rows would change the expected texts.
  for (const auto& c : cases) {
    Con::evaluate((std::string("C.setValue(\"") + c.value + "\"); C.setSelectorPos(\"" +
                   c.position + "\");")
                      .c_str());
    EXPECT_EQ(eval("C.getValue()"), c.base) << c.value;
    EXPECT_EQ(eval("C.getSelectorPos()"), c.selector) << c.position;
  }
}

// Pure arithmetic, so it needs no fixture. The band width is span / (colors - 1), rounded down,
// and the last edge is set to the span itself: 140 / 6 gives 23, five bands end at 115 and the
// last takes 25. With span 3 and 7 colours the width is 0, so all edges but the last are 0.
TEST(GuiBlendBoxes, RangeBandsSplitTheSpanLastTakingTheRest) {
  const struct {
    S32 span;  // r - l
    U8 colors;
    std::vector<S32> edges;
  } cases[] = {
      {138, 7, {0, 23, 46, 69, 92, 115, 138}},  // a 140-wide picker: pick width 139
      {140, 7, {0, 23, 46, 69, 92, 115, 140}},  // pick width 141: the last band 25
      {28, 9, {0, 3, 6, 9, 12, 15, 18, 21, 28}},
      {3, 7, {0, 0, 0, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    // Nine entries match the largest colour count in the cases; a case with more colours needs a
    // larger array. The comparison takes in the first c.colors entries.
    S32 edges[9] = {};
    blendRangeBands(c.span, c.colors, edges);
    EXPECT_EQ(std::vector<S32>(edges, edges + c.colors), c.edges) << c.span;
  }
}

}  // namespace
