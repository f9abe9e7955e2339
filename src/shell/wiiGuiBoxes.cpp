// The platform message boxes: modal dialogs that the game's scripts define under fixed names
// (see the table below), filled and pushed on the canvas's topmost layer by the platform code,
// which runs its own loop of platform steps, event processing and frames until the box is
// answered through the script function "wiiGuiCallback".
//
// Invariants:
//   - the box stack holds one entry per open box; only opening a box pushes, only an answer
//     (wiiGuiCallback), the end of a popup or a box whose dialog was deleted drops, always from
//     the top;
//   - boxes nest: each loop runs while the stack is at least as deep as when its box opened, so
//     an inner answer never ends an outer loop, and only the end of the outermost box (the
//     stack empty again) restores the sound, the remembered cursors and the clock;
//   - while any box is open every event is taken (wiiGuiProcessEvent): input and pointer moves
//     go to the canvas, the rest (time, console, quit, connection) is dropped, so game time
//     stands still.
//
// A box whose dialog, frame or text object does not exist shows nothing and answers the
// previous result at once; the popup then returns without asking its text function again.
//
// Main thread only; the loops run inside their caller (often a platform step), so steps nest.
#include <string.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/tVector.h"
#include "gui/guiBitmapFxCtrl.h"
#include "gui/guiBitmapTextExtCtrl.h"
#include "gui/guiCanvas.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/os/os.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/systemMessages.h"
#include "shell/wiiInput.h"

namespace {

// The highest canvas layer: the boxes stay above every game dialog.
const S32 kBoxLayer = 2147483647;

struct TWiiGuiControl {
  SimObjectPtr<GuiControl> dialog;
  SimObjectPtr<GuiBitmapTextExtCtrl> text;
  SimObjectPtr<GuiBitmapFxCtrl> frame;
};

Vector<TWiiGuiControl> sBoxes;
// 0 none, 1 OK or yes, 2 cancel or no; kept across boxes (a box that cannot open answers it).
S32 sResult = 0;
// The cursors that "DefaultCursor" replaced when the first box opened, per pointer channel.
SimObjectPtr<GuiCursor> sSavedCursors[GuiCanvas::NumChannels];
bool sHaveSavedCursor[GuiCanvas::NumChannels] = {};

ShellMessageBoxes sOverride = {};

void dropTop() {
  if (!sBoxes.empty())
    sBoxes.pop_back();
}

// Sets the box's text and keeps the frame around it: the frame grows by the text's change in
// height and moves up by half of it (halved toward zero), staying on its old middle.
void setBoxText(TWiiGuiControl& box, const char* message) {
  GuiBitmapTextExtCtrl* text = box.text;
  if (!text)
    return;
  text->setEncoding(kFontTextSingleByte);  // the message tables are single-byte text
  const S32 before = text->getExtent().y;
  text->setText(message);
  const S32 dy = text->getExtent().y - before;
  if (GuiBitmapFxCtrl* frame = box.frame) {
    const Point2I at(frame->getPosition().x, frame->getPosition().y - dy / 2);
    frame->resize(at, Point2I(frame->getExtent().x, frame->getExtent().y + dy));
  }
}

// Opens a box: its dialog when the dialog, frame and text all exist, else null (nothing shown).
GuiControl* wiiGuiInit(const char* dialogName, const char* frameName, const char* textName,
                       const char* message) {
  GuiControl* dialog = dynamic_cast<GuiControl*>(Sim::findObject(dialogName));
  GuiBitmapFxCtrl* frame =
      dialog ? dynamic_cast<GuiBitmapFxCtrl*>(Sim::findObject(frameName)) : nullptr;
  GuiBitmapTextExtCtrl* text =
      frame ? dynamic_cast<GuiBitmapTextExtCtrl*>(Sim::findObject(textName)) : nullptr;
  if (!text || !Canvas) {
    WPADControlMotor(0, WPAD_MOTOR_STOP);
    return nullptr;
  }
  Canvas->pushDialogControl(dialog, kBoxLayer);
  if (sBoxes.empty()) {
    GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject("DefaultCursor"));
    for (S32 c = 0; c < S32(GuiCanvas::NumChannels); c++) {
      sHaveSavedCursor[c] = cursor != nullptr;
      sSavedCursors[c] = cursor ? Canvas->getChannelCursor(c) : nullptr;
      if (cursor)
        Canvas->setCursor(c, cursor);
    }
  }
  TWiiGuiControl box;
  box.dialog = dialog;
  box.text = text;
  box.frame = frame;
  sBoxes.push_back(box);
  setBoxText(sBoxes.last(), message);
  wiiFreezeTime();
  WPADControlMotor(0, WPAD_MOTOR_STOP);
  return dialog;
}

// The end of a box's loop: the outermost box gives back the sound, the cursors and the clock.
void endBox() {
  if (!sBoxes.empty())
    return;
  volumeSoundOn();
  for (S32 c = 0; c < S32(GuiCanvas::NumChannels); c++) {
    if (sHaveSavedCursor[c] && Canvas)
      Canvas->setCursor(c, sSavedCursors[c]);
    sHaveSavedCursor[c] = false;
    sSavedCursors[c] = nullptr;
  }
  wiiUnfreezeTime();
}

// A box whose dialog was deleted can never be answered by its buttons: it is dropped, so its
// loop cannot wait for ever.
void dropDeletedBoxes() {
  while (!sBoxes.empty() && sBoxes.last().dialog.isNull())
    sBoxes.pop_back();
}

// The modal loop of the box that opened at stack depth `depth`.
void wiiGuiProcess(U32 depth) {
  bool changed = false, wasEnabled = false, wasShown = false;
  if (Canvas) {
    wasEnabled = Canvas->isCursorEnabled(0);
    wasShown = Canvas->isCursorShown(0);
    if (!wasEnabled || !wasShown) {
      changed = true;
      Canvas->enableCursor(0, true);
      Canvas->showCursor(0, true);
    }
  }
  while (sBoxes.size() >= depth) {
    volumeSoundOff();
    if (Canvas)
      Canvas->renderFrame(false, true);
    Platform::process();
    if (Game)
      Game->processEvents();
    dropDeletedBoxes();
  }
  if (changed && Canvas) {
    Canvas->showCursor(0, wasShown);
    Canvas->enableCursor(0, wasEnabled);
  }
  endBox();
}

S32 runButtonBox(const char* dialogName, const char* frameName, const char* textName,
                 const char* message, const char* labelA, const char* labelB,
                 const char* const* fields) {
  GuiControl* dialog = wiiGuiInit(dialogName, frameName, textName, message);
  if (!dialog)
    return sResult;
  const U32 depth = sBoxes.size();
  if (labelA) {
    if (auto* a = dynamic_cast<GuiBitmapTextExtCtrl*>(Sim::findObject("MBYesNoTextA")))
      a->setText(labelA);
    if (auto* b = dynamic_cast<GuiBitmapTextExtCtrl*>(Sim::findObject("MBYesNoTextB")))
      b->setText(labelB);
  }
  for (U32 i = 0; fields[i]; i += 2)
    dialog->setDataField(StringTable->insert(fields[i]), nullptr, fields[i + 1]);
  wiiGuiProcess(depth);
  return sResult;
}

const char* const kOkFields[] = {"callback", "wiiGuiCallback(OK);", nullptr};
const char* const kYesNoFields[] = {"yesCallback", "wiiGuiCallback(OK);", "noCallback",
                                    "wiiGuiCallback(CANCEL);", nullptr};
const char* const kOkCancelFields[] = {"callback", "wiiGuiCallback(OK);", "cancelCallback",
                                       "wiiGuiCallback(CANCEL);", nullptr};

}  // namespace

void shellSetMessageBoxes(const ShellMessageBoxes* boxes) {
  sOverride = boxes ? *boxes : ShellMessageBoxes{};
}

S32 wiiGuiMessageBoxOk(const char* title, const char* text) {
  if (sOverride.ok)
    return sOverride.ok(title, text);
  return runButtonBox("MessageBoxOKDlg", "MBOKFrame", "MBOKText", text, nullptr, nullptr,
                      kOkFields);
}

S32 wiiGuiMessageBoxYesNo(const char* title, const char* text) {
  if (sOverride.yesNo)
    return sOverride.yesNo(title, text);
  return runButtonBox("MessageBoxYesNoDlg", "MBYesNoFrame", "MBYesNoText", text, nullptr,
                      nullptr, kYesNoFields);
}

S32 wiiGuiMessageBoxOkCancel(const char*, const char* text) {
  return runButtonBox("MessageBoxOKCancelDlg", "MBOKCancelFrame", "MBOKCancelText", text,
                      nullptr, nullptr, kOkCancelFields);
}

S32 wiiGuiMessageBoxCustom(const char*, const char* text, const char* labelA,
                           const char* labelB) {
  return runButtonBox("MessageBoxYesNoDlg", "MBYesNoFrame", "MBYesNoText", text,
                      labelA ? labelA : "", labelB ? labelB : "", kYesNoFields);
}

void wiiGuiMessageBoxPopup(const char* title, const char* (*textFunction)()) {
  if (sOverride.popup) {
    sOverride.popup(title, textFunction);
    return;
  }
  if (!textFunction)
    return;
  const char* text = textFunction();
  if (!text)
    return;
  GuiControl* dialog = wiiGuiInit("MessagePopupDlg", "MessagePopFrame", "MessagePopText", text);
  if (!dialog)
    return;
  const U32 depth = sBoxes.size();
  TWiiGuiControl box = sBoxes.last();
  while (text) {
    volumeSoundOff();
    if (Game)
      Game->processEvents();
    if (Canvas)
      Canvas->renderFrame(false, true);
    checkShutdownState();
    text = textFunction();
    // The shown text is the control's own copy: text functions reuse one buffer.
    if (text && box.text && dStricmp(text, box.text->getText()) != 0)
      setBoxText(box, text);
    Input::processHomeButtonOnly();
    OSSleepTicks(OSMillisecondsToTicks(OSTime(10)));
  }
  // The popup's own dialog and entry go, even when a script answered a box meanwhile.
  if (Canvas && !box.dialog.isNull())
    Canvas->popDialogControl(static_cast<GuiControl*>(box.dialog));
  while (sBoxes.size() >= depth)
    sBoxes.pop_back();
  endBox();
}

void wiiGuiSetText(const char* text) {
  if (!sBoxes.empty())
    setBoxText(sBoxes.last(), text);
}

bool shellGuiProcessEvent(Event* event) {
  if (sBoxes.empty())
    return false;
  if (Canvas) {
    if (event->type == InputEventType)
      Canvas->processInputEvent(static_cast<InputEvent*>(event));
    else if (event->type == MouseMoveEventType)
      Canvas->processMouseMoveEvent(static_cast<MouseMoveEvent*>(event));
  }
  return true;
}

U32 wiiGuiOpenBoxes() { return sBoxes.size(); }

void TestMessageNAND() {
  const char* title = getTitleName();
  char text[512];
  wiiGuiMessageBoxOk(title, wiiGetNANDMessage(0));
  dSprintf(text, sizeof(text), wiiGetNANDMessage(1), 1);
  wiiGuiMessageBoxOk(title, text);
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(2));
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(3));
  wiiGuiMessageBoxOk(title, wiiGetNANDMessage(4));
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(5));
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(6));
  wiiGuiMessageBoxOk(title, wiiGetNANDMessage(10));
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(11));
  wiiGuiMessageBoxYesNo(title, wiiGetNANDMessage(12));
  wiiGuiMessageBoxOk(title, wiiGetNANDMessage(13));
}

ConsoleFunction(wiiGuiCallback, void, 2, 2, "") {
  sResult = !dStricmp(argv[1], "OK") ? 1 : !dStricmp(argv[1], "CANCEL") ? 2 : 0;
  dropTop();
}
