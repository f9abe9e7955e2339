// The input control.
#include "gui/tools/guiInputCtrl.h"

#include "console/console.h"
#include "console/simBase.h"
#include "gui/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiInputCtrl);

namespace {

// Object types of input events and the modifier keys' codes (left and right control, alt,
// shift).
enum : U16 { kObjButton = 2, kObjAxis = 3, kObjKey = 10, kFirstModifierKey = 113,
             kLastModifierKey = 118 };

bool isModifierKey(const InputEvent& event) {
  return event.objType == kObjKey && event.objInst >= kFirstModifierKey &&
         event.objInst <= kLastModifierKey;
}

}  // namespace

// It takes the focus while awake even with a profile that does not (the default profile's): a
// press it does not see would reach the screen's own bindings instead.
GuiInputCtrl::GuiInputCtrl() { mTakesRawInput = true; }
GuiInputCtrl::~GuiInputCtrl() = default;

bool GuiInputCtrl::onWake() {
  if (!mProfile) {
    GuiControlProfile* profile = nullptr;
    if (Sim::findObject("GuiInputCtrlProfile", profile))
      setControlProfile(profile);
  }
  if (!Parent::onWake())
    return false;
  mouseLock();
  setFirstResponder();
  return true;
}

void GuiInputCtrl::onSleep() {
  Parent::onSleep();
  mouseUnlock();
  clearFirstResponder();
}

bool GuiInputCtrl::onInputEvent(const InputEvent& event) {
  const GuiShellHooks& hooks = GuiCanvas::shellHooks();
  if (event.action == SI_MAKE &&
      (event.objType == kObjButton || event.objType == kObjAxis || event.objType == kObjKey) &&
      !isModifierKey(event)) {
    char device[32];
    if (!hooks.getDeviceName || !hooks.buildActionString ||
        !hooks.getDeviceName(event.deviceType, event.deviceInst, device, sizeof(device)))
      return false;
    // The action string lives in console return space: copied before the callback runs.
    char input[128];
    dStrncpy(input, hooks.buildActionString(&event), sizeof(input) - 1);
    input[sizeof(input) - 1] = 0;
    Con::executef(this, 4, "onInputEvent", device, input, "1");
    return true;
  }
  if (event.action == SI_BREAK && isModifierKey(event)) {
    char key[32];
    if (!hooks.getKeyString || !hooks.getKeyString(event.objInst, key, sizeof(key)))
      return false;
    Con::executef(this, 4, "onInputEvent", "keyboard", key, "0");
    return true;
  }
  return false;
}
