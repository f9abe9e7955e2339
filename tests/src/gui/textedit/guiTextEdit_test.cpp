// The text edit control through the canvas's key routing (InputEvents of the keyboard device, as
// journals carry them) and GuiEvents for the pointer, over the real console, sim and fonts.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "gui/guiCanvas.h"
#include "gui/guiTextEditCtrl.h"
#include "gui/guiTextEditSliderCtrl.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "sound/audio.h"

namespace {

// Key codes of the action maps.
enum : U16 { BACKSPACE = 1, TAB = 2, RET = 3, ESC = 9, END = 13, HOME = 14, LEFT = 15, UP = 16,
             RIGHT = 17, DOWN = 18, INSERT = 20, DEL = 21 };
// Bits for the modifier byte of an InputEvent.
enum : U8 { SHIFT = 1, CTRL = 4 };
// Letters run on from 33, so 'a' is 33 and 'z' is 58. Pass lower case only; charKey folds capitals
// first.
U16 letterKey(char c) { return U16(33 + (c - 'a')); }
// Gives the key that types a character: 'C' folds to 'c' and gives 35, '0' to '9' give 23 to 32. A
// character outside the table gives 0, so its event carries the character in ascii alone.
U16 charKey(U16 c) {
  if (c >= 'a' && c <= 'z') return letterKey(char(c));
  if (c >= 'A' && c <= 'Z') return letterKey(char(c - 'A' + 'a'));
  if (c >= '0' && c <= '9') return U16(23 + (c - '0'));
  if (c == '-') return 60;
  if (c == '.') return 68;
  return 0;
}

// Refusals heard since SetUp, which resets it for each test.
U32 gDenied = 0;
const AudioProfile* gDeniedProfile = nullptr;
// A plain function with its state in globals, since the audio tap takes a function pointer. The
// null check on profile keeps a call without a profile from matching a gDeniedProfile that was not
// found.
void countDenied(const AudioProfile* profile, U32, bool play) {
  if (!play && profile && profile == gDeniedProfile) gDenied++;
}

class GuiTextEdit : public ttest::Textures {
protected:
  // The order matters: the sim comes up before the script makes objects, and the denied sound is
  // looked up before the tap that compares against it is installed.
  void SetUp() override {
    ttest::Textures::SetUp();
    Sim::init();
    // NumberProfile and ReturnTabProfile copy EditProfile, so they keep its font, tab and
    // canKeyFocus and add one flag each.
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\";"
                  "  fontSize = 14; };"
                  "new GuiControlProfile(EditProfile) { fontType = \"Kalvo Sans\"; fontSize = 14;"
                  "  tab = true; canKeyFocus = true; };"
                  "new GuiControlProfile(NumberProfile : EditProfile) { numbersOnly = true; };"
                  "new GuiControlProfile(ReturnTabProfile : EditProfile) { returnTab = true; };"
                  "new AudioProfile(InputDeniedSound);");
    gDenied = 0;
    Sim::findObject("InputDeniedSound", gDeniedProfile);
    alxSetCallTap(&countDenied);
    GuiCanvas* c = new GuiCanvas;
    Canvas = c;
    ASSERT_TRUE(c->registerObject("Canvas"));
    c->setCursorON(true);  // the canvas tabs only while a pointer shows
  }
  // The tap goes first, because gDeniedProfile points at an object of the sim that is about to
  // shut down.
  void TearDown() override {
    alxSetCallTap(nullptr);
    Sim::shutdown();
    ttest::Textures::TearDown();
  }
  // Starts from null, so a lookup that sets nothing gives null for the caller to check.
  template <class T> static T* object(const char* name) {
    T* o = nullptr;
    Sim::findObject(name, o);
    return o;
  }
  // A content control holding the edit controls of `fields` (one per entry), the first focused.
  GuiTextEditCtrl* edit(const std::string& fields, const char* cls = "GuiTextEditCtrl") {
    // The given fields are pasted after the defaults, so they can override them: "profile =
    // NumberProfile;" wins over EditProfile. Each entry must be a full statement with its
    // semicolon. Ed2 is there so that tab has somewhere to go.
    const std::string script = "new GuiControl(Screen) { extent = \"640 480\";"
                               "  new " + std::string(cls) + "(Ed) { profile = EditProfile;"
                               "    position = \"10 10\"; extent = \"200 24\"; " + fields + " };"
                               "  new GuiTextEditCtrl(Ed2) { profile = EditProfile;"
                               "    position = \"10 50\"; extent = \"200 24\"; };"
                               "};";
    Con::evaluate(script.c_str());
    Canvas->setContentControl(object<GuiControl>("Screen"));
    GuiTextEditCtrl* e = object<GuiTextEditCtrl>("Ed");
    EXPECT_NE(e, nullptr);
    // Takes the focus explicitly, so the keys that follow reach Ed whichever control had it after
    // the screen woke.
    if (e) e->setFirstResponder();
    return e;
  }
  // Sends the press alone, with no release. Leave ascii at 0 for keys that type nothing, such as
  // arrows. The result tells whether the canvas took the event.
  static bool key(U16 code, U16 ascii = 0, U8 modifier = 0) {
    InputEvent ev;
    ev.deviceType = 2;  // keyboard
    ev.objInst = code;
    ev.ascii = ascii;
    ev.modifier = modifier;
    ev.action = 1;  // make
    return Canvas->processInputEvent(&ev);
  }
  static void type(const char* text) {
    // Sends one event per byte, so it suits ASCII text only; a wider character must go through
    // key() with its code in ascii.
    for (const char* p = text; *p; p++)
      key(charKey(U8(*p)), U8(*p), (*p >= 'A' && *p <= 'Z') ? SHIFT : 0);
  }
  // Reads through the script's getText, and so sees that call's size limit, which getEditText does
  // not have.
  static std::string text() { return Con::evaluate("return Ed.getText();"); }
};

TEST_F(GuiTextEdit, MaxLengthRefusesWithTheDeniedSound) {
  GuiTextEditCtrl* e = edit("maxLength = 5;");
  ASSERT_NE(e, nullptr);
  type("abcde");
  EXPECT_EQ(gDenied, 0u);
  type("f");
  EXPECT_EQ(text(), "abcde");
  EXPECT_EQ(gDenied, 1u) << "a sixth character is refused";
  Con::evaluate("Ed.selectAllText();");
  type("x");
  EXPECT_EQ(text(), "") << "the selection goes, then the limit (of the length before) refuses";
  EXPECT_EQ(gDenied, 2u);
}

TEST_F(GuiTextEdit, NumbersOnlyAndOverwrite) {
  GuiTextEditCtrl* e = edit("profile = NumberProfile;");
  ASSERT_NE(e, nullptr);
  // Traced: "-12" goes in, the second minus is refused, "3" goes in, the full stop is refused, "4"
  // goes in.
  type("-12-3.4");
  EXPECT_EQ(text(), "-1234");
  EXPECT_EQ(gDenied, 2u) << "the second minus and the full stop";
  key(HOME);
  type("-");
  EXPECT_EQ(text(), "-1234") << "insert mode: one leading minus only";
  key(INSERT);
  EXPECT_FALSE(e->isInsertMode());
  key(HOME);
  // Overwriting at 0 replaces the minus, giving "51234"; the minus typed next then replaces the 5.
  type("5");
  key(HOME);
  type("-");
  EXPECT_EQ(text(), "-1234") << "overwrite at 0 replaces the leading digit with a minus";
  key(END);
  type("9");
  EXPECT_EQ(text(), "-12349") << "overwrite at the end appends";
}

TEST_F(GuiTextEdit, ShiftSelectionAndUndo) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  type("abc");
  // The caret is at 3 after "abc". Each shift+left moves the start down by one, while the end
  // stays at 3.
  key(LEFT, 0, SHIFT);
  EXPECT_EQ(e->getSelStart(), 2u);
  EXPECT_EQ(e->getSelEnd(), 3u);
  key(LEFT, 0, SHIFT);
  EXPECT_EQ(e->getSelStart(), 1u);
  key(LEFT, 0, SHIFT);
  EXPECT_EQ(e->getSelStart(), 0u);
  EXPECT_EQ(e->getSelEnd(), 3u) << "all three";
  key(RIGHT, 0, SHIFT);
  EXPECT_EQ(e->getSelStart(), 1u) << "shift+right shrinks from the left";
  EXPECT_EQ(e->getSelEnd(), 3u);
  // With "bc" (1 to 3) selected, the X replaces both letters. The undo below brings them back in
  // one step, so removal and insertion count as one edit.
  type("X");
  EXPECT_EQ(text(), "aX");
  key(letterKey('z'), 0, CTRL);
  EXPECT_EQ(text(), "abc");
  key(letterKey('z'), 0, CTRL);
  EXPECT_EQ(text(), "aX") << "a second undo restores what the first undid";
  key(HOME);
  key(HOME, 0, SHIFT);
  EXPECT_EQ(e->getSelEnd(), 0u) << "shift+home at 0 selects nothing";
  // Ctrl+z while the pointer holds the control does nothing.
  GuiEvent press;
  // Inside Ed, which covers x 10 to 210 and y 10 to 34.
  press.mousePoint = Point2I(20, 20);
  press.mouseClickCount = 1;
  e->onMouseDown(press);
  key(letterKey('z'), 0, CTRL);
  EXPECT_EQ(text(), "aX");
  e->onMouseUp(press);
  // Ctrl+u clears all, ctrl+a / ctrl+e move like home and end.
  key(letterKey('a'), 0, CTRL);
  EXPECT_EQ(e->getCursorPos(), 0u);
  key(letterKey('e'), 0, CTRL);
  // The end of "aX", so the backspace below removes the X.
  EXPECT_EQ(e->getCursorPos(), 2u);
  key(BACKSPACE);
  EXPECT_EQ(text(), "a");
  key(letterKey('u'), 0, CTRL);
  EXPECT_EQ(text(), "");
}

// Four lines go into a history of three, so "one" drops out. Index 0 is the oldest entry and index
// 2 the newest.
TEST_F(GuiTextEdit, HistoryKeepsTheNewestLines) {
  GuiTextEditCtrl* e = edit("historySize = 3;");
  ASSERT_NE(e, nullptr);
  for (const char* line : {"one", "two", "three", "four"}) {
    type(line);
    key(RET);
    // Empties the edit so that the next line does not run on from this one.
    key(letterKey('u'), 0, CTRL);
  }
  EXPECT_EQ(e->getHistoryCount(), 3u);
  // "two" appears twice because the fourth press of up has nothing older to go to.
  const char* want[] = {"four", "three", "two", "two"};
  for (const char* w : want) {
    key(UP);
    EXPECT_EQ(text(), w) << "up recalls newest first and stops at the oldest";
  }
  // From "two", the first down gives "three" and the second "four".
  key(DOWN);
  key(DOWN);
  EXPECT_EQ(text(), "four");
  key(DOWN);
  EXPECT_EQ(text(), "") << "down past the newest clears";
  type("four");
  key(RET);
  EXPECT_EQ(e->getHistoryCount(), 3u);
  std::string newest;
  // Entries are zero-terminated strings of 16-bit units; the cast to char is enough for these
  // ASCII lines.
  for (const U16* p = e->getHistoryEntry(2); *p; p++) newest += char(*p);
  EXPECT_EQ(newest, "four") << "a line entered twice in a row is stored once";
  std::string second;
  for (const U16* p = e->getHistoryEntry(1); *p; p++) second += char(*p);
  EXPECT_EQ(second, "three");
}

TEST_F(GuiTextEdit, HistorySizeLimitsAndPasswords) {
  // Here lines is how many are entered and want how many are kept: a negative size keeps none, 600
  // is capped at 512 (514 lines overfill it), and a password control stores none whatever its
  // size.
  const struct { const char* fields; U32 lines; U32 want; } cases[] = {
      {"historySize = -4;", 1, 0},
      {"historySize = 600;", 514, 512},
      {"historySize = 2; password = true;", 2, 0},
  };
  for (const auto& c : cases) {
    // Removes the last round's controls first, so that the names Screen and Ed find the new ones.
    Con::evaluate("if (isObject(Screen)) Screen.delete();");
    GuiTextEditCtrl* e = edit(c.fields);
    ASSERT_NE(e, nullptr);
    for (U32 i = 0; i < c.lines; i++) {
      // Each round enters a different number, since a line repeated straight away would be stored
      // once and spoil the count.
      e->setScriptValue(std::to_string(i).c_str());
      key(RET);
    }
    EXPECT_EQ(e->getHistoryCount(), c.want) << c.fields;
  }
  // The last case entered "0" and then "1", so "1" is what remains in the edit.
  EXPECT_EQ(text(), "1") << "a password control still gives its text";
}

TEST_F(GuiTextEdit, ScriptsOnChangeEscapeReturnAndFocus) {
  Con::evaluate("$Seen = \"\"; $Val = \"old\"; $ThisControl = \"none\"; $Esc = 0; $Valid = 0;"
                "function Ed::onValidate(%this) { $OnValid++; }");
  // The command appends $Val to $Seen each time it runs, which records what the variable held at
  // that moment.
  GuiTextEditCtrl* e = edit("variable = \"$Val\"; command = \"$Seen = $Seen @ $Val @ \\\",\\\";\";"
                            "escapeCommand = \"$Esc++;\"; validate = \"$Valid++;\";");
  ASSERT_NE(e, nullptr);
  Con::evaluate("$Valid = 0; $OnValid = 0;");  // waking the screen may move the focus
  // Clears the text without running the command or writing $Val: the first typed letter still
  // finds "old" there.
  e->setScriptValue("");
  type("ab");
  // Typing a runs the command with "old" and then stores "a"; typing b runs it with "a" and then
  // stores "ab".
  EXPECT_EQ(std::string(Con::getVariable("$Seen")), "old,a,") << "command sees the old value";
  EXPECT_EQ(std::string(Con::getVariable("$Val")), "ab");
  // A marker value, so that any write by the escape command would show.
  Con::setVariable("$ThisControl", "none");
  EXPECT_TRUE(key(ESC));
  EXPECT_EQ(Con::getIntVariable("$Esc"), 1);
  EXPECT_EQ(std::string(Con::getVariable("$ThisControl")), "none")
      << "escape's command leaves $ThisControl alone";
  key(TAB);  // the canvas moves the focus on
  EXPECT_EQ(Canvas->getFirstResponder(), object<GuiControl>("Ed2"));
  // Losing the focus runs both the validate string and the onValidate method, once each, and sets
  // $ThisControl to this control's id.
  EXPECT_EQ(Con::getIntVariable("$Valid"), 1);
  EXPECT_EQ(Con::getIntVariable("$OnValid"), 1);
  EXPECT_EQ(Con::getIntVariable("$ThisControl"), S32(e->getId()));
  // Ed2 has no escape command: passed on, so the canvas does not take it.
  EXPECT_FALSE(key(ESC));
}

TEST_F(GuiTextEdit, ReturnTabMovesTheFocus) {
  GuiTextEditCtrl* e = edit("profile = ReturnTabProfile; validate = \"$RV++;\";");
  ASSERT_NE(e, nullptr);
  // Reset after edit(), because validate may already have run while the screen woke and the focus
  // moved.
  Con::setIntVariable("$RV", 0);
  key(RET);
  EXPECT_EQ(Canvas->getFirstResponder(), object<GuiControl>("Ed2"));
  // At least one run is required; the exact number is left open.
  EXPECT_GE(Con::getIntVariable("$RV"), 1);
}

TEST_F(GuiTextEdit, ScriptValueKeepsTheTypedCase) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  // Puts the capitals in the string table first: a value interned without regard to case would
  // then come back as "BOB".
  StringTable->insert("BOB");
  type("bob");
  EXPECT_STREQ(e->getScriptValue(), "bob");
}

TEST_F(GuiTextEdit, GetTextCutsOnACharacterBoundary) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  std::string longText(1023, 'a');
  // 1023 + 2 + 1 = 1026 bytes, but 1025 characters, as the accented letter takes two bytes.
  e->setScriptValue((longText + "\xC3\xA9z").c_str());
  EXPECT_EQ(e->getEditText().length(), 1025u) << "the edit text itself is whole";
  EXPECT_EQ(text(), longText) << "the two-byte character would cross 1,024 bytes";
}

TEST_F(GuiTextEdit, TypedUnicodeReadsBackAsUtf8) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  // Key code 0 with the character in ascii: text input does not depend on a known key. U+00E9 is
  // C3 A9 in UTF-8.
  key(0, 0x00E9);
  EXPECT_EQ(text(), "\xC3\xA9");
}

TEST_F(GuiTextEdit, PointerSelectsAndScrolls) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  type("hello");
  GuiEvent ev;
  ev.mousePoint = Point2I(30, 20);
  ev.mouseClickCount = 2;
  e->onMouseDown(ev);
  e->onMouseUp(ev);
  EXPECT_EQ(e->getSelStart(), 0u);
  EXPECT_EQ(e->getSelEnd(), 5u) << "a double click selects all";
  // Replaces the whole selection; with "abcd" after it the text is "zabcd", five characters long.
  type("z");
  EXPECT_EQ(text(), "z");
  type("abcd");
  Canvas->renderFrame(false);  // places the text's origin
  ev.mouseClickCount = 1;
  // One pixel inside the control and left of the first letter, so the press puts the caret at 0.
  ev.mousePoint = Point2I(11, 20);
  e->onMouseDown(ev);
  EXPECT_EQ(e->getCursorPos(), 0u);
  ev.mousePoint = Point2I(400, 20);  // right of the control
  e->onMouseDragged(ev);
  // The drag itself may move the caret, so the frames are measured from here and not from 0.
  const U32 before = e->getCursorPos();
  e->onPreRender();
  EXPECT_EQ(e->getCursorPos(), before + 1) << "one character per frame";
  e->onPreRender();
  EXPECT_EQ(e->getCursorPos(), before + 2);
  // More frames than there are characters left, to show that the scroll stops at the end.
  for (int i = 0; i < 10; i++) e->onPreRender();
  EXPECT_EQ(e->getCursorPos(), 5u) << "not beyond the end";
  e->onMouseUp(ev);
  e->onPreRender();
  EXPECT_EQ(e->getCursorPos(), 5u);
}

TEST_F(GuiTextEdit, CaretBlinksAfter500MsAndThreeFrames) {
  GuiTextEditCtrl* e = edit("");
  ASSERT_NE(e, nullptr);
  // The caret may start shown or hidden, so the checks compare with this and assume neither.
  const bool start = e->isCursorVisible();
  Platform::advanceTime(600);
  for (int i = 0; i < 3; i++) e->onPreRender();
  EXPECT_EQ(e->isCursorVisible(), start) << "three frames are not enough";
  e->onPreRender();
  EXPECT_NE(e->isCursorVisible(), start) << "the fourth frame after 500 ms flips";
  // The count begins again at the flip. Six frames satisfy the frame condition, so time alone
  // holds the caret back until one more millisecond makes 501.
  Platform::advanceTime(500);
  for (int i = 0; i < 6; i++) e->onPreRender();
  EXPECT_NE(e->isCursorVisible(), start) << "500 ms is not more than 500";
  Platform::advanceTime(1);
  e->onPreRender();
  EXPECT_EQ(e->isCursorVisible(), start);
}

TEST_F(GuiTextEdit, JustifyPlacesAndScrollsTheText) {
  Con::evaluate("new GuiControlProfile(RightProfile : EditProfile) { justify = \"right\"; };"
                "new GuiControlProfile(CenterProfile : EditProfile) { justify = \"center\"; };");
  const struct { const char* profile; } cases[] = {{"EditProfile"}, {"CenterProfile"},
                                                   {"RightProfile"}};
  // Each round rebuilds the screen with another profile; cases and want share the index k.
  for (int k = 0; k < 3; k++) {
    Con::evaluate("if (isObject(Screen)) Screen.delete();");
    GuiTextEditCtrl* e = edit(std::string("profile = ") + cases[k].profile + "; text = \"abc\";");
    ASSERT_NE(e, nullptr);
    GFont* font = e->getControlProfile()->mFont;
    ASSERT_NE(font, nullptr);
    Canvas->renderFrame(false);
    const S32 w = S32(font->getStrWidth("abc"));
    // The control starts at x 10, is 200 wide and has a margin of 3. For a text 24 wide, left
    // gives 13, centre 98 and right 183.
    const S32 want[] = {10 + 3, 10 + (200 - w) / 2, 10 + 200 - w - 3};
    EXPECT_EQ(e->getTextOrigin().x, want[k]) << cases[k].profile << ": a text that fits";
    // A text longer than the control, caret at its end: its end stays inside the right edge.
    e->setScriptValue(std::string(60, 'm').c_str());
    // Several frames are drawn to let the scroll settle before the origin is read.
    for (int i = 0; i < 8; i++) Canvas->renderFrame(false);
    const S32 lw = S32(font->getStrWidth(std::string(60, 'm').c_str()));
    const S32 end = e->getTextOrigin().x + lw;
    EXPECT_LE(end, 10 + 200 - 3) << cases[k].profile << ": scrolled to show the caret";
    // The end must lie above 207 - 50 - 16 = 141 and at most at 207, so the text may not be
    // scrolled much further than the caret needs.
    EXPECT_GT(end, 10 + 200 - 3 - 200 / 4 - 16) << cases[k].profile;
  }
}

TEST(GuiSliderFormat, OnlyOneFloatingConversionIsUsed) {
  // Exactly one conversion of the e, f, g or a kind passes, with flags if wanted; %% is plain text
  // and does not count. A star, a length letter, a lone % at the end or no conversion at all
  // fails. In "%0099f" the zeros are flags, leaving the width 99.
  const struct { const char* format; bool ok; } cases[] = {
      {"%3.2f", true}, {"%-+ #08.3e", true}, {"%g%%", true}, {"x = %A units", true},
      {"%s", false}, {"%n", false}, {"%f %f", false}, {"%d", false}, {"%*f", false},
      {"%lf", false}, {"100%", false}, {"none", false}, {"", false},
      // Width and precision: two digits each at most (the value has 19 bytes of room; more
      // digits only make the C library build a huge number first).
      {"%99.99f", true}, {"%0099f", true}, {"%.f", true}, {"%100f", false}, {"%.100e", false},
      {"%.9999999f", false}, {"%.999999999f", false}, {"%999999999g", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(guiIsFloatFormat(c.format), c.ok) << c.format;
}

class GuiTextEditSlider : public GuiTextEdit {
protected:
  // The cast holds because edit() creates Ed with the class named here.
  GuiTextEditSliderCtrl* slider(const std::string& fields) {
    return static_cast<GuiTextEditSliderCtrl*>(edit(fields, "GuiTextEditSliderCtrl"));
  }
  // A press at (x, y) inside or beside the control at (10, 10) 200 x 24.
  static GuiEvent at(S32 x, S32 y) {
    GuiEvent e;
    e.mousePoint = Point2I(x, y);
    e.mouseClickCount = 1;
    return e;
  }
  static std::string text() { return Con::evaluate("return Ed.getText();"); }
};

TEST_F(GuiTextEditSlider, ArrowsClampAndFormat) {
  GuiTextEditSliderCtrl* s = slider("range = \"0 1\"; increment = 1;");
  ASSERT_NE(s, nullptr);
  s->setText("1");
  EXPECT_EQ(text(), "1.00");
  // The control spans y 10 to 34, so its middle is 22: 12 is in the upper half and 30 in the
  // lower. x 205 is close to the right edge at 210.
  s->onMouseDown(at(205, 12));  // upper half of the arrow strip
  EXPECT_EQ(s->getHitArea(), 2);
  EXPECT_EQ(text(), "1.00") << "clamped at the top of the range";
  s->onMouseUp(at(205, 12));
  s->onMouseDown(at(205, 30));
  EXPECT_EQ(s->getHitArea(), 3);
  // One step down from 1, which is also the bottom of the range.
  EXPECT_EQ(text(), "0.00");
  s->onMouseUp(at(205, 30));
  // A format from script that is not one floating conversion falls back; a huge value is cut.
  Con::evaluate("Ed.format = \"%s%n\"; Ed.range = \"0 1e30\";");
  s->setText("0.5");
  EXPECT_EQ(text(), "0.50");
  Con::evaluate("Ed.format = \"%f\";");
  // In full this prints 31 digits, a point and 6 decimals, 38 characters. The range was raised to
  // 1e30 above so that clamping does not shorten it first.
  s->setText("1e30");
  EXPECT_EQ(text().size(), 19u) << "cut to the 20-byte buffer";
  // A precision too long to print quickly is refused like any other bad format.
  Con::evaluate("Ed.format = \"%.999999999f\"; Ed.setText(\"0.5\");");
  EXPECT_EQ(text(), "0.50") << "falls back to %3.2f";
}

TEST_F(GuiTextEditSlider, HeldArrowRepeatsFasterWithTime) {
  Con::evaluate("$Cmd = 0;");
  GuiTextEditSliderCtrl* s =
      slider("range = \"0 1000\"; increment = 1; command = \"$Cmd++;\"; variable = \"$SV\";");
  ASSERT_NE(s, nullptr);
  s->setText("0");
  s->onMouseDown(at(205, 12));
  EXPECT_EQ(s->getValue(), 1.0f) << "one step on the press";
  const RectI all(0, 0, 640, 480);
  // Steps of 16 ms stop at 736, since 752 would pass the 750 ms limit.
  const U32 frame = 16;
  U32 held = 0;
  // Through 750 ms: no further steps.
  while (held + frame <= 750) {
    Sim::advanceTime(frame);
    held += frame;
    // Repeats are worked out while drawing, so the test calls onRender itself, once per simulated
    // frame.
    s->onRender(Point2I(10, 10), all);
  }
  EXPECT_EQ(s->getValue(), 1.0f);
  // After 750 ms: 0.15 per frame, one step about every 7 frames.
  Sim::advanceTime(752 - held);
  held = 752;
  // Seven frames add 7 x 0.15 = 1.05, just over one step; six would give 0.9.
  for (int i = 0; i < 7; i++)
    s->onRender(Point2I(10, 10), all);
  EXPECT_EQ(s->getValue(), 2.0f);
  EXPECT_FLOAT_EQ(s->getRate(), 0.15f);
  // 1501 ms is past the second 750 ms, and the rate goes up by another 0.15.
  Sim::advanceTime(1501 - held);
  s->onRender(Point2I(10, 10), all);
  EXPECT_FLOAT_EQ(s->getRate(), 0.30f) << "faster after every further 750 ms";
  EXPECT_EQ(Con::getIntVariable("$Cmd"), 0) << "the command waits for the release";
  s->onMouseUp(at(205, 12));
  EXPECT_EQ(Con::getIntVariable("$Cmd"), 1) << "once per release";
  // By the release the variable holds the formatted text, the same string the control shows.
  EXPECT_EQ(std::string(Con::getVariable("$SV")), text());
}

// In these cases the rate is the distance outside the control divided by 100, at most 1, positive
// above and negative below: y 150 is 50 above the top, giving 0.5, and y 274 is 50 below the
// bottom, giving -0.5.
TEST_F(GuiTextEditSlider, DragRatesAboveAndBelow) {
  GuiTextEditSliderCtrl* s = slider("range = \"-100 100\"; position = \"10 200\";");
  ASSERT_NE(s, nullptr);
  // The control's top is at 200 and its bottom at 224; the screen is 480 high (256 below).
  const struct { S32 y; F32 rate; } cases[] = {
      {150, 0.5f}, {100, 1.0f}, {0, 1.0f}, {274, -0.5f}, {324, -1.0f}, {212, 0.0f}};
  for (const auto& c : cases) {
    // Pressed in the text part, away from the arrows, so that the drag sets the rate.
    s->onMouseDown(at(50, 210));
    s->onMouseDragged(at(50, c.y));
    EXPECT_FLOAT_EQ(s->getRate(), c.rate) << "pointer at y " << c.y;
    // Hit area 1 stands while the pointer is above or below; back inside, at y 212, it is 0.
    EXPECT_EQ(s->getHitArea(), c.rate == 0.0f ? 0 : 1);
    s->onMouseUp(at(50, c.y));
  }
  // A drag that starts on an arrow does not change the rate.
  s->onMouseDown(at(205, 205));
  s->onMouseDragged(at(205, 100));
  // Still the arrow's own starting rate, although the pointer is 100 above the control, where a
  // drag from the text would give 1.
  EXPECT_FLOAT_EQ(s->getRate(), 0.15f);
  s->onMouseUp(at(205, 100));
}

}  // namespace
