// The mouse-event control.
#include "gui/tools/guiMouseEventCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platform.h"

// Forwards pointer events to script. Each handler names its callback and hands the event to
// send(), which turns three event fields into text and calls the callback on this object. The left
// and right press handlers take the mouse lock before that call and the release handlers give it
// up before theirs, so a callback already runs with the new lock state.
IMPLEMENT_CONOBJECT(GuiMouseEventCtrl);

GuiMouseEventCtrl::GuiMouseEventCtrl() = default;
GuiMouseEventCtrl::~GuiMouseEventCtrl() = default;

void GuiMouseEventCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("lockMouse", TypeBool, Offset(mLockMouse, GuiMouseEventCtrl));
}

void GuiMouseEventCtrl::consoleInit() {
  // The combined entries are the OR of their left and right bits, such as CTRL 0x0C = 0x04 | 0x08,
  // so a script's bitwise test against one matches either key.
  static const struct {
    const char* name;
    S32 bits;
  } kModifiers[] = {{"$EventModifier::LSHIFT", 0x01}, {"$EventModifier::RSHIFT", 0x02},
                    {"$EventModifier::SHIFT", 0x03},  {"$EventModifier::LCTRL", 0x04},
                    {"$EventModifier::RCTRL", 0x08},  {"$EventModifier::CTRL", 0x0C},
                    {"$EventModifier::LALT", 0x10},   {"$EventModifier::RALT", 0x20},
                    {"$EventModifier::ALT", 0x30}};
  for (const auto& m : kModifiers)
    Con::setIntVariable(m.name, m.bits);
}

void GuiMouseEventCtrl::send(const char* callback, const GuiEvent& event) {
  // Two signed 32-bit numbers take at most 11 characters each, so with the space and the
  // terminator the position needs 24 of its 32 bytes.
  char modifier[16], position[32], clicks[16];
  dSprintf(modifier, sizeof(modifier), "%d", S32(event.modifier));
  dSprintf(position, sizeof(position), "%d %d", event.mousePoint.x, event.mousePoint.y);
  dSprintf(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
  // The 4 counts the callback name and its three arguments.
  Con::executef(this, 4, callback, modifier, position, clicks);
}

void GuiMouseEventCtrl::onMouseDown(const GuiEvent& event) {
  if (mLockMouse)
    mouseLock();
  send("onMouseDown", event);
}

void GuiMouseEventCtrl::onMouseUp(const GuiEvent& event) {
  if (mLockMouse)
    mouseUnlock();
  send("onMouseUp", event);
}

void GuiMouseEventCtrl::onMouseMove(const GuiEvent& event) { send("onMouseMove", event); }
void GuiMouseEventCtrl::onMouseDragged(const GuiEvent& event) { send("onMouseDragged", event); }
void GuiMouseEventCtrl::onMouseEnter(const GuiEvent& event) { send("onMouseEnter", event); }
void GuiMouseEventCtrl::onMouseLeave(const GuiEvent& event) { send("onMouseLeave", event); }

void GuiMouseEventCtrl::onRightMouseDown(const GuiEvent& event) {
  if (mLockMouse)
    mouseLock();
  send("onRightMouseDown", event);
}

void GuiMouseEventCtrl::onRightMouseUp(const GuiEvent& event) {
  if (mLockMouse)
    mouseUnlock();
  send("onRightMouseUp", event);
}

void GuiMouseEventCtrl::onRightMouseDragged(const GuiEvent& event) {
  send("onRightMouseDragged", event);
}
