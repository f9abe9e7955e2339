// The button base: fields, wake, the pointer, accelerator and key paths to a click, toggle and
// radio state, and the script methods.
#include "gui/guiButtonBaseCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"
#include "sound/audio.h"

IMPLEMENT_CONOBJECT(GuiButtonBaseCtrl);

namespace {

const EnumTable::Enums kButtonTypeEnums[] = {{GuiButtonBaseCtrl::ButtonTypePush, "PushButton"},
                                             {GuiButtonBaseCtrl::ButtonTypeCheck, "ToggleButton"},
                                             {GuiButtonBaseCtrl::ButtonTypeRadio, "RadioButton"}};
// The count must match the entries of kButtonTypeEnums; a new button type needs both changed.
const EnumTable gButtonTypeTable(3, kButtonTypeEnums);

// Calls the script method only if the object has one. The script may delete the object, so a
// caller that goes on using it needs a safe pointer, as in onAction.
void callback(SimObject* object, const char* name) {
  if (object->isMethod(name))
    Con::executef(object, 1, name);
}

}  // namespace

GuiButtonBaseCtrl::GuiButtonBaseCtrl() {
  mButtonText = StringTable->insert("Button", true);
  mButtonTextID = StringTable->insert("");
  mActive = true;
}

GuiButtonBaseCtrl::~GuiButtonBaseCtrl() = default;

void GuiButtonBaseCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiButtonBaseCtrl C;
  addGroup("GuiButtonBaseCtrl");
  addField("text", TypeCaseString, Offset(mButtonText, C));
  addField("textID", TypeString, Offset(mButtonTextID, C));
  addField("buttonType", TypeEnum, Offset(mButtonType, C), 1, &gButtonTypeTable);
  addField("groupNum", TypeS32, Offset(mRadioGroup, C));
  addField("useMouseEvents", TypeBool, Offset(mUseMouseEvents, C));
  endGroup("GuiButtonBaseCtrl");
}

// A held modifier disqualifies the key, so Shift+Space goes on to Parent.
bool GuiButtonBaseCtrl::isClickKey(const GuiEvent& event) {
  return event.modifier == 0 && (event.keyCode == kKeyReturn || event.keyCode == kKeySpace);
}

bool GuiButtonBaseCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // The console variable overrides the state kept from before; with no such variable the button
  // wakes up off.
  if (mConsoleVariable && mConsoleVariable[0])
    mStateOn = Con::getBoolVariable(mConsoleVariable, false);
  // mButtonTextID holds the name of a console variable whose value is the string id; -1 stands for
  // "not set" and leaves the text alone.
  if (mButtonTextID && mButtonTextID[0] && Con::getIntVariable(mButtonTextID, -1) != -1)
    setTextID(mButtonTextID);
  return true;
}

// ---- Text ----------------------------------------------------------------------------------------

void GuiButtonBaseCtrl::setText(const char* text) {
  mButtonText = StringTable->insert(text ? text : "", true);
}

void GuiButtonBaseCtrl::setTextID(const char* variableName) {
  S32 id;
  // A failed lookup returns before anything is stored, so the old name and text both stay.
  if (!guiTextIdOf(variableName, &id))
    return;
  mButtonTextID = StringTable->insert(variableName);
  setTextID(id);
}

void GuiButtonBaseCtrl::setTextID(S32 id) {
  if (const char* s = getGUIString(id))
    setText(s);
}

// ---- State ---------------------------------------------------------------------------------------

void GuiButtonBaseCtrl::setStateOn(bool on) {
  // Unlike onAction, this neither writes the console variable nor calls onClick. A push button
  // keeps its state and is only redrawn.
  if (!mActive)
    return;
  if (mButtonType == ButtonTypeCheck) {
    mStateOn = on;
  } else if (mButtonType == ButtonTypeRadio) {
    // The group is told first and the own state assigned last, so `on` decides whatever the
    // message did; passing false leaves the whole group off.
    messageSiblings(mRadioGroup);
    mStateOn = on;
  }
  setUpdate();
}

const char* GuiButtonBaseCtrl::getScriptValue() { return mStateOn ? "1" : "0"; }

void GuiButtonBaseCtrl::setScriptValue(const char* value) {
  mStateOn = dAtob(value);
  if (mConsoleVariable && mConsoleVariable[0])
    Con::setBoolVariable(mConsoleVariable, mStateOn);
  setUpdate();
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiButtonBaseCtrl::pressUnchecked() {
  if (mProfile->mCanKeyFocus)
    setFirstResponder();
  playProfileSound(mProfile->mSoundButtonDown);
  mouseLock();
  mDepressed = true;
  setUpdate();
}

// A release clicks only while mDepressed is still set. onMouseLeave clears it under the lock and
// onMouseEnter sets it again, so dragging off before letting go cancels the click and dragging
// back restores it.
void GuiButtonBaseCtrl::releaseUnchecked() {
  mouseUnlock();
  setUpdate();
  if (mDepressed)
    onAction();
  mDepressed = false;
}

void GuiButtonBaseCtrl::onMouseDown(const GuiEvent&) {
  if (mActive)
    pressUnchecked();
}

void GuiButtonBaseCtrl::onMouseUp(const GuiEvent&) {
  if (mActive)
    releaseUnchecked();
}

void GuiButtonBaseCtrl::onMouseEnter(const GuiEvent&) {
  setUpdate();
  if (mUseMouseEvents)
    callback(this, "onMouseEnter");
  // Coming back with the lock held resumes the press, without the hover sound.
  if (isMouseLocked()) {
    mDepressed = true;
  } else if (mActive) {
    playProfileSound(mProfile->mSoundButtonOver);
  }
  mMouseOver = true;
}

void GuiButtonBaseCtrl::onMouseLeave(const GuiEvent&) {
  setUpdate();
  if (mUseMouseEvents)
    callback(this, "onMouseLeave");
  if (isMouseLocked())
    mDepressed = false;
  mMouseOver = false;
}

void GuiButtonBaseCtrl::onRightMouseUp(const GuiEvent& event) {
  callback(this, "onRightClick");
  Parent::onRightMouseUp(event);
}

// ---- Accelerator and keys ------------------------------------------------------------------------

void GuiButtonBaseCtrl::acceleratorKeyPress(U32, const GuiEvent&) {
  if (!mActive)
    return;
  // Takes no mouse lock; the flag alone links this press to acceleratorKeyRelease, which clicks
  // only if it is set.
  mDepressed = true;
  if (mProfile->mTabable)
    setFirstResponder();
}

void GuiButtonBaseCtrl::acceleratorKeyRelease(U32, const GuiEvent&) {
  if (!mActive)
    return;
  if (mDepressed) {
    mDepressed = false;
    onAction();
  }
  setUpdate();
}

bool GuiButtonBaseCtrl::onKeyDown(const GuiEvent& event) {
  // Returning true counts the key as handled, so an inactive button does not pass it to Parent.
  if (!mActive)
    return true;
  if (isClickKey(event)) {
    playProfileSound(mProfile->mSoundButtonDown);
    return true;
  }
  return Parent::onKeyDown(event);
}

bool GuiButtonBaseCtrl::onKeyUp(const GuiEvent& event) {
  if (!mActive)
    return true;
  if (isClickKey(event) && mDepressed) {
    // Cleared before onAction because the onClick script may delete the button; nothing here
    // touches a member afterwards.
    mDepressed = false;
    onAction();
    return true;
  }
  return Parent::onKeyUp(event);
}

// ---- Click and radio groups ----------------------------------------------------------------------

void GuiButtonBaseCtrl::onAction() {
  if (!mActive)
    return;
  // State and variable change before onClick runs, so the script already reads the new value.
  if (mButtonType == ButtonTypeCheck) {
    mStateOn = !mStateOn;
    if (mConsoleVariable && mConsoleVariable[0])
      Con::setBoolVariable(mConsoleVariable, mStateOn);
  } else if (mButtonType == ButtonTypeRadio) {
    mStateOn = true;
    // Handling the group message may delete this button; the safe pointer then turns null and the
    // click ends without onClick.
    SimObjectPtr<GuiButtonBaseCtrl> self(this);
    messageSiblings(mRadioGroup);
    if (self.isNull())
      return;
  }
  setUpdate();
  // Guards again, now against onClick deleting the button before Parent::onAction is reached.
  SimObjectPtr<GuiButtonBaseCtrl> self(this);
  callback(this, "onClick");
  if (!self.isNull())
    Parent::onAction();
}

void GuiButtonBaseCtrl::onMessage(GuiControl* sender, S32 msg) {
  Parent::onMessage(sender, msg);
  // The message number is the group number. If a radio button of group 3 is clicked, another radio
  // button receiving 3 sees a different sender and turns off, while a toggle button with groupNum
  // 3 ignores it.
  if (msg == mRadioGroup && mButtonType == ButtonTypeRadio) {
    setUpdate();
    mStateOn = (sender == this);
  }
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "") { object->onAction(); }
ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
// The argument is a console variable's name, not a number: argv[2] selects the string overload,
// which looks up the id.
ConsoleMethod(GuiButtonBaseCtrl, setTextID, void, 3, 3, "") { object->setTextID(argv[2]); }
ConsoleMethod(GuiButtonBaseCtrl, getText, const char*, 2, 2, "") { return object->getText(); }
ConsoleMethod(GuiButtonBaseCtrl, setStateOn, void, 3, 3, "") {
  object->setStateOn(dAtob(argv[2]));
}
ConsoleMethod(GuiButtonBaseCtrl, setOver, void, 3, 3, "") { object->setMouseOver(dAtob(argv[2])); }
