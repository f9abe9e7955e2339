// The platform message boxes over the demo disc's dialogs (disc/ui/messageBoxes.cs) on a real
// canvas, inside the real game object's event loop. The answers come from the test script: each
// box dialog's per-frame hook takes the next word of $Test::answers after two frames, and either
// runs the dialog's stored field through the disc's messageBoxAnswer (what a button does) or
// calls wiiGuiCallback with the word itself and pops the dialog.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "gui/guiBitmapFxCtrl.h"
#include "gui/guiBitmapTextExtCtrl.h"
#include "gui/guiCanvas.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"
#include "shell/shell_local.h"
#include "tests/sdk/nand/nandTestFolder.h"
#include "shellTestGame.h"

namespace {

const char* kAnswerScript =
    "function answerNext(%dlg) {"
    "  $Test::frames++;"
    "  $Test::seen = trim($Test::seen SPC %dlg.getName());"
    "  if ($Test::frames < 2) return;"
    "  $Test::frames = 0;"
    "  %w = getWord($Test::answers, 0);"
    "  if (%w $= \"\") return;"
    "  $Test::answers = restWords($Test::answers);"
    "  if (%w $= \"nested\") { $Test::inner = testOpenInner(); return; }"
    "  if (getSubStr(%w, 0, 1) $= \"=\") {"
    "    Canvas.popDialog(%dlg); wiiGuiCallback(getSubStr(%w, 1, 100)); return; }"
    "  messageBoxAnswer(%dlg, %w);"
    "}"
    "function MessageBoxOKDlg::onPreRender(%this) { answerNext(%this); }"
    "function MessageBoxYesNoDlg::onPreRender(%this) { answerNext(%this); }"
    "function MessageBoxOKCancelDlg::onPreRender(%this) { answerNext(%this); }"
    "function MessagePopupDlg::onPreRender(%this) { $Test::popupFrames++; }";

std::string eval(const char* script) { return Con::evaluate(script); }

S32 sInnerAnswer = -1;

}  // namespace

// Opens an OK box from inside the outer box's loop (a nested box).
ConsoleFunction(testOpenInner, S32, 1, 1, "") {
  sInnerAnswer = wiiGuiMessageBoxOk("Inner", "inner");
  return sInnerAnswer;
}

class WiiGuiBoxesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    startShellOnce();
    // The shell tests' entry script starts nothing: the dialogs come from the demo disc's file.
    Con::evaluate("$GUI::fontCacheDirectory = \"fonts\";"
                  "if (!isObject(MessageBoxOKDlg)) exec(\"ui/messageBoxes.cs\");");
    if (!Canvas) {
      Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\";"
                    " fontSize = 14; };");
      ASSERT_EQ(eval("return createCanvas(\"boxes\");"), "1");
      Con::evaluate("new GuiControl(Screen) { extent = \"640 480\"; }; Canvas.setContent(Screen);");
    }
    Con::evaluate(kAnswerScript);
  }
  // The boxes store their answer commands as dynamic fields of the dialogs; the dialogs go
  // before the process ends, so those fields are not left to the exit-time leak check (the field
  // pool is a static that is torn down before it).
  static void TearDownTestSuite() {
    Con::evaluate("MessageBoxOKDlg.delete(); MessageBoxOKCancelDlg.delete();"
                  "MessageBoxYesNoDlg.delete(); MessagePopupDlg.delete();");
  }
  void SetUp() override {
    resetRemotes();
    Con::evaluate("$Test::answers = \"\"; $Test::frames = 0; $Test::seen = \"\";");
  }
  void TearDown() override { EXPECT_EQ(wiiGuiOpenBoxes(), 0u); }
  static void answers(const char* words) {
    Con::setVariable("$Test::answers", words);
  }
};

TEST_F(WiiGuiBoxesTest, TheDiscDefinesEveryDialogAndTheDefaultCursor) {
  for (const char* name : {"MessageBoxOKDlg", "MessageBoxYesNoDlg", "MessageBoxOKCancelDlg",
                           "MessagePopupDlg", "DefaultCursor", "MBYesNoTextA", "MBYesNoTextB"})
    EXPECT_NE(Sim::findObject(name), nullptr) << name;
  EXPECT_NE(dynamic_cast<GuiBitmapFxCtrl*>(Sim::findObject("MBOKCancelFrame")), nullptr);
  EXPECT_NE(dynamic_cast<GuiBitmapTextExtCtrl*>(Sim::findObject("MessagePopText")), nullptr);
}

TEST_F(WiiGuiBoxesTest, ButtonsAnswerThroughTheStoredFields) {
  struct Case {
    const char* answer;
    int kind;  // 0 OK, 1 yes/no, 2 OK/cancel, 3 custom
    S32 result;
    const char* dialog;
  } cases[] = {
      {"callback", 0, 1, "MessageBoxOKDlg"},
      {"yesCallback", 1, 1, "MessageBoxYesNoDlg"},
      {"noCallback", 1, 2, "MessageBoxYesNoDlg"},
      {"callback", 2, 1, "MessageBoxOKCancelDlg"},
      {"cancelCallback", 2, 2, "MessageBoxOKCancelDlg"},
      {"noCallback", 3, 2, "MessageBoxYesNoDlg"},
      {"=ok", 0, 1, "MessageBoxOKDlg"},   // without regard to case
      {"=Yes", 1, 0, "MessageBoxYesNoDlg"},  // neither OK nor CANCEL: 0, and still closes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Con::evaluate("$Test::seen = \"\";");
    answers(c.answer);
    S32 r = -1;
    switch (c.kind) {
      case 0: r = wiiGuiMessageBoxOk("t", "Text"); break;
      case 1: r = wiiGuiMessageBoxYesNo("t", "Text"); break;
      case 2: r = wiiGuiMessageBoxOkCancel("t", "Text"); break;
      default: r = wiiGuiMessageBoxCustom("t", "Text", "Save", "Quit"); break;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(eval("return getWord($Test::seen, 0);"), c.dialog);
    // The script popped the dialog; nothing of the box stays on the canvas.
    EXPECT_FALSE(static_cast<GuiControl*>(Sim::findObject(c.dialog))->isAwake());
    if (c.kind == 3) {
      EXPECT_EQ(eval("return MBYesNoTextA.getValue();"), "Save");
      EXPECT_EQ(eval("return MBYesNoTextB.getValue();"), "Quit");
    }
  }
  EXPECT_EQ(eval("return MessageBoxYesNoDlg.yesCallback;"), "wiiGuiCallback(OK);");
  EXPECT_EQ(eval("return MessageBoxOKCancelDlg.cancelCallback;"), "wiiGuiCallback(CANCEL);");
}

TEST_F(WiiGuiBoxesTest, AMissingDialogAnswersThePreviousResultAtOnce) {
  answers("noCallback");
  ASSERT_EQ(wiiGuiMessageBoxYesNo("t", "Text"), 2);
  Con::evaluate("MessageBoxOKDlg.setName(\"MessageBoxOKDlgAway\");");
  const U32 framesBefore = U32(dAtoi(eval("return $Test::frames;").c_str()));
  EXPECT_EQ(wiiGuiMessageBoxOk("t", "Text"), 2);
  EXPECT_EQ(U32(dAtoi(eval("return $Test::frames;").c_str())), framesBefore);
  Con::evaluate("MessageBoxOKDlgAway.setName(\"MessageBoxOKDlg\");");
}

TEST_F(WiiGuiBoxesTest, AThreeLineTextGrowsTheFrameByTwoLinesAndMovesItUpOne) {
  GuiControl* frame = static_cast<GuiControl*>(Sim::findObject("MBOKFrame"));
  GuiBitmapTextExtCtrl* text = static_cast<GuiBitmapTextExtCtrl*>(Sim::findObject("MBOKText"));
  // One line first, so the text control is one line high when the long text comes.
  answers("callback callback");
  wiiGuiMessageBoxOk("t", "One line");
  const RectI before = frame->getBounds();
  const S32 lineHeight = text->getExtent().y;
  EXPECT_EQ(lineHeight, 24) << "one line of the 20-pixel bitmap font";
  wiiGuiMessageBoxOk("t", "A text long enough to need a second line of the box and then a third "
                          "line as well, in ISO \xe9 8859-1.");
  ASSERT_EQ(text->getLines().size(), 3u);
  EXPECT_EQ(text->getExtent().y, 3 * lineHeight);
  EXPECT_EQ(frame->getExtent().y, before.extent.y + 2 * lineHeight);
  EXPECT_EQ(frame->getPosition().y, before.point.y - lineHeight);
  EXPECT_EQ(frame->getPosition().x, before.point.x);
  EXPECT_EQ(frame->getExtent().x, before.extent.x);
  EXPECT_EQ(text->getEncoding(), kFontTextSingleByte);
  // Back to one line: the frame shrinks back where it was.
  answers("callback");
  wiiGuiMessageBoxOk("t", "One line");
  EXPECT_EQ(frame->getBounds(), before);
}

TEST_F(WiiGuiBoxesTest, CursorsAreSetAndRestoredAndChannelZeroEnabledDuringTheBox) {
  Con::evaluate("new GuiCursor(GameCursor) {}; Canvas.setCursor(0, GameCursor); Canvas.setCursor(1, \"\");"
                "Canvas.disableCursor(0);");
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) {"
                "  $Test::during = Canvas.isCursorEnabled(0) SPC Canvas.isCursorShown(0);"
                "  answerNext(%this); }");
  GuiCursor* game = static_cast<GuiCursor*>(Sim::findObject("GameCursor"));
  ASSERT_EQ(Canvas->getChannelCursor(0), game);
  const bool shown = Canvas->isCursorShown(0);
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) {"
                "  $Test::during = Canvas.isCursorEnabled(0) SPC Canvas.isCursorShown(0)"
                "    SPC (Canvas.getChannelCursorForTest(0) == DefaultCursor.getId());"
                "  answerNext(%this); }");
  answers("callback");
  wiiGuiMessageBoxOk("t", "Text");
  EXPECT_EQ(eval("return $Test::during;"), "1 1 1");
  EXPECT_FALSE(Canvas->isCursorEnabled(0));
  EXPECT_EQ(Canvas->isCursorShown(0), shown);
  // Each channel has its own cursor back, none included.
  EXPECT_EQ(Canvas->getChannelCursor(0), game);
  EXPECT_EQ(Canvas->getChannelCursor(1), nullptr);
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) { answerNext(%this); }"
                "Canvas.enableCursor(0);");
}

TEST_F(WiiGuiBoxesTest, NestedBoxesEndInnerFirstAndOnlyTheOutermostRestores) {
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) {"
                "  $Test::innerCursor = Canvas.isCursorEnabled(0); answerNext(%this); }");
  // The yes/no box opens an OK box from its frame hook, which the next answer closes; only then
  // does the yes/no box take its own answer.
  Con::evaluate("function MessageBoxYesNoDlg::onPreRender(%this) {"
                "  $Test::outerOpen = wiiGuiOpenBoxesForTest(); answerNext(%this); }");
  answers("nested callback yesCallback");
  sInnerAnswer = -1;
  EXPECT_EQ(wiiGuiMessageBoxYesNo("t", "Outer"), 1);
  EXPECT_EQ(sInnerAnswer, 1);
  U16 m, a, b, c;
  EXPECT_FALSE(shellMutedVolumes(&m, &a, &b, &c));  // the outermost end restored the sound
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) { answerNext(%this); }"
                "function MessageBoxYesNoDlg::onPreRender(%this) { answerNext(%this); }");
}

ConsoleMethod(GuiCanvas, getChannelCursorForTest, S32, 3, 3, "") {
  GuiCursor* c = object->getChannelCursor(dAtoi(argv[2]));
  return c ? S32(c->getId()) : 0;
}

ConsoleFunction(wiiGuiOpenBoxesForTest, S32, 1, 1, "") { return S32(wiiGuiOpenBoxes()); }

TEST_F(WiiGuiBoxesTest, EveryEventIsTakenWhileABoxIsOpen) {
  TimeEvent t;
  t.elapsedTime = 100;
  EXPECT_FALSE(shellGuiProcessEvent(&t));  // no box: the game gets it
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) {"
                "  $Test::taken = wiiGuiTakesATimeEventForTest(); answerNext(%this); }");
  answers("callback");
  wiiGuiMessageBoxOk("t", "Text");
  EXPECT_EQ(eval("return $Test::taken;"), "1");
  Con::evaluate("function MessageBoxOKDlg::onPreRender(%this) { answerNext(%this); }");
}

ConsoleFunction(wiiGuiTakesATimeEventForTest, bool, 1, 1, "") {
  TimeEvent t;
  t.elapsedTime = 100;
  const U32 before = Sim::getCurrentTime();
  Game->processEvent(&t);
  return Sim::getCurrentTime() == before && shellGuiProcessEvent(&t);
}

namespace {
int sPopupAsks = 0;
const char* popupText() {
  sPopupAsks++;
  if (sPopupAsks <= 3)
    return "Remote missing";
  if (sPopupAsks <= 5)
    return "REMOTE MISSING";  // the same text without regard to case: not set again
  if (sPopupAsks <= 7)
    return "A remote needs its Nunchuk";
  return nullptr;
}
}  // namespace

TEST_F(WiiGuiBoxesTest, ThePopupShowsItsTextUntilTheFunctionHasNone) {
  sPopupAsks = 0;
  Con::evaluate("$Test::popupFrames = 0;");
  wiiGuiMessageBoxPopup("t", popupText);
  EXPECT_EQ(sPopupAsks, 8);
  EXPECT_EQ(eval("return $Test::popupFrames;"), "7");
  EXPECT_EQ(eval("return MessagePopText.getValue();"), "A remote needs its Nunchuk");
  EXPECT_FALSE(static_cast<GuiControl*>(Sim::findObject("MessagePopupDlg"))->isAwake());
  // A function with nothing to say shows nothing.
  sPopupAsks = 100;
  wiiGuiMessageBoxPopup("t", popupText);
  EXPECT_EQ(sPopupAsks, 101);
}

// The save set-up's dialogs in the real boxes: no room on a fresh console, then a corrupt set.
TEST_F(WiiGuiBoxesTest, TheFlashSetUpsDialogsAreAnsweredInTheBoxes) {
  static const char* const kProfiles[] = {"prof01.dat", "prof02.dat", "prof03.dat"};
  const std::string home = useNewNandFolder("kalvo-boxes");
  static const FlashProfileHooks hooks = {kProfiles, 3, 32768, [] {}, nullptr};
  flashSetProfileHooks(&hooks);
  auto init = [] {
    Vector<FlashStreamEntry> v;
    for (const char* n : kProfiles)
      v.push_back(FlashStreamEntry{n, 32768});
    FlashStream::smSizeCheckState = 0;
    FlashStream::smEntryList.clear();
    return FlashStream::init(v);
  };
  // No room: the OK box, then "Continue without saving": yes.
  hostNandSetFreeSpace(9, 100);
  answers("callback yesCallback");
  EXPECT_FALSE(init());
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
  EXPECT_EQ(eval("return $Test::seen;"),
            "MessageBoxOKDlg MessageBoxOKDlg MessageBoxYesNoDlg MessageBoxYesNoDlg");
  EXPECT_EQ(readHostFile(home + "/prof01.dat"), "<missing>");
  // A good set made, then one file cut short: the corruption box, then "Continue without
  // saving/loading": no, "Delete file": yes, and the set is made anew.
  hostNandReset();
  ASSERT_TRUE(init());
  ASSERT_TRUE(writeHostFile(home + "/prof02.dat", "short"));
  Con::evaluate("$Test::seen = \"\";");
  answers("callback noCallback yesCallback");
  EXPECT_TRUE(init());
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
  EXPECT_EQ(eval("return getWordCount($Test::seen);"), "6");
  EXPECT_EQ(readHostFile(home + "/prof02.dat"), std::string(32768, '\0'));
  EXPECT_EQ(eval("return MBYesNoText.getValue();"), wiiGetNANDMessage(12));
  flashSetProfileHooks(nullptr);
  removeNandFolder();
  FlashStream::smSizeCheckState = 0;
  FlashStream::smEntryList.clear();
}
