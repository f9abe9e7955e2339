// Canvas input routing: keys to the first responder, tab and accelerators; pointer buttons and
// moves per remote channel, click counts, the control under the pointer and the mouse lock.
//
// Event values read here (platform/event.h): device types 1 mouse, 2 keyboard, 4 remote; object
// type 2 button; actions 1 make, 2 break, 4 repeat; key 2 tab; buttons 256-258 mouse 0-2, 536
// the remote's A. Modifier pairs: 1|2 shift, 4|8 control, 16|32 alt.
#include "gui/guiCanvas.h"

#include "console/console.h"
#include "platform/event.h"
#include "platform/platform.h"

namespace {

enum : U32 {
  kDeviceMouse = 1,
  kDeviceKeyboard = 2,
  kDeviceRemote = 4,
  kObjectButton = 2,
  kActionMake = 1,
  kActionBreak = 2,
  kActionRepeat = 4,
  kKeyTab = 2,
  kMouseButton0 = 256,
  kMouseButton1 = 257,
  kMouseButton2 = 258,
  kRemoteButtonA = 536,
  kShift = 0x03,
  kControl = 0x0C,
  kAlt = 0x30,
};

// Sets both bits of a modifier pair when either is set, so either key of a pair matches an
// accelerator. For example 1|8 = 9 becomes 15, the full shift and control pairs. Bits outside the
// three pairs pass through and take part in the comparison.
U32 foldModifiers(U32 m) {
  if (m & kShift)
    m |= kShift;
  if (m & kControl)
    m |= kControl;
  if (m & kAlt)
    m |= kAlt;
  return m;
}

// Builds the event for enter and leave calls that the canvas makes by itself, with no input event
// at hand; only the position is filled in.
GuiEvent eventAt(const Point2I& p) {
  GuiEvent e;
  e.mousePoint = p;
  return e;
}

}  // namespace

// ---- Keys ----------------------------------------------------------------------------------------

void GuiCanvas::addAcceleratorKey(GuiControl* ctrl, U32 index, U32 keyCode, U32 modifier) {
  // Key code 0 stands for no key and is refused. Entries are kept in the order added, which
  // decides between two controls with the same key.
  if (!keyCode || !ctrl)
    return;
  mAcceleratorMap.push_back(AccKeyMap{ctrl, index, keyCode, modifier});
}

// Returns true when the event was consumed. The first responder sees the raw event before anything
// else and can stop it there; the rest is sorted by device. `mLastEvent` is reused for all
// devices, so fields a branch does not set keep their values from earlier events.
bool GuiCanvas::processInputEvent(const InputEvent* event) {
  SimObjectPtr<GuiControl> responder(mFirstResponder);
  if (mFirstResponder && mFirstResponder->onInputEvent(*event))
    return true;

  if (event->deviceType == kDeviceKeyboard) {
    mLastEvent.ascii = event->ascii;
    mLastEvent.modifier = event->modifier;
    mLastEvent.keyCode = U8(event->objInst);
    // Only the accelerator comparison uses the folded bits; controls receive the modifiers as they
    // came.
    const U32 folded = foldModifiers(event->modifier);
    // The first match wins; the entry's control is read before the call, which may rebuild the
    // map.
    auto accelerator = [&](bool press) {
      for (U32 i = 0; i < mAcceleratorMap.size(); i++) {
        const AccKeyMap entry = mAcceleratorMap[i];
        if (entry.keyCode != event->objInst || entry.modifier != folded)
          continue;
        if (press)
          entry.ctrl->acceleratorKeyPress(entry.index, mLastEvent);
        else
          entry.ctrl->acceleratorKeyRelease(entry.index, mLastEvent);
        return true;
      }
      return false;
    };
    // A press is offered to the first responder, then to tab movement, then to the accelerators. A
    // text field can therefore keep a key that is also an accelerator.
    if (event->action == kActionMake) {
      if (mFirstResponder && mFirstResponder->onKeyDown(mLastEvent))
        return true;
      // `tabNext` and `tabPrev` read the last child without a check of their own, so the `size()`
      // test is required. If neither moves the focus, the key still goes on to the accelerators.
      if (isCursorON() && event->objInst == kKeyTab && size()) {
        if (event->modifier & kShift) {
          if (tabPrev())
            return true;
        } else if (event->modifier == 0) {
          if (tabNext())
            return true;
        }
      }
      return accelerator(true);
    }
    if (event->action == kActionBreak) {
      if (mFirstResponder && mFirstResponder->onKeyUp(mLastEvent))
        return true;
      return accelerator(false);
    }
    if (event->action == kActionRepeat) {
      // Held keys reverse the order of a press: the accelerators come first and get another press
      // call, and the responder hears the repeat only if none matched. The event counts as
      // consumed either way.
      if (!accelerator(true) && mFirstResponder)
        mFirstResponder->onKeyRepeat(mLastEvent);
      return true;
    }
    return false;
  }

  if (event->deviceType == kDeviceMouse && mCursorON) {
    const U32 channel = event->deviceInst & 0xFF;
    if (channel >= NumChannels)
      return false;
    mLastEvent.modifier = event->modifier;
    mLastEvent.channel = U8(channel);
    if (event->objType != kObjectButton)
      return false;
    // Button events carry no position of their own here; the channel's position from the last move
    // is used.
    mLastEvent.mousePoint = mChannels[channel].position;
    // Mouse buttons 0-2: left, right, middle.
    static void (GuiCanvas::*const kDown[3])(const GuiEvent&) = {
        &GuiCanvas::rootMouseDown, &GuiCanvas::rootRightMouseDown, &GuiCanvas::rootMiddleMouseDown};
    static void (GuiCanvas::*const kUp[3])(const GuiEvent&) = {
        &GuiCanvas::rootMouseUp, &GuiCanvas::rootRightMouseUp, &GuiCanvas::rootMiddleMouseUp};
    // This range test also protects the two tables below, which are indexed by the button number 0
    // to 2.
    if (event->objInst < kMouseButton0 || event->objInst > kMouseButton2)
      return false;
    const U32 button = event->objInst - kMouseButton0;
    // Any action other than a make is handled as a release.
    if (event->action == kActionMake) {
      countClick(button);
      (this->*kDown[button])(mLastEvent);
    } else {
      (this->*kUp[button])(mLastEvent);
    }
    return true;
  }

  if (event->deviceType == kDeviceRemote && mCursorON) {
    const U32 channel = event->deviceInst;
    if (channel >= NumChannels)
      return false;
    mLastEvent.modifier = event->modifier;
    // A remote's button works only while its pointer is both enabled and shown, whereas a move
    // needs only the enabled flag.
    if (!mChannels[channel].enabled || !mChannels[channel].shown)
      return false;
    mLastEvent.channel = U8(channel);
    if (event->objType != kObjectButton)
      return false;
    mLastEvent.mousePoint = mChannels[channel].position;
    if (event->objInst != kRemoteButtonA)
      return false;
    if (event->action == kActionMake) {
      countClick(0);
      rootMouseDown(mLastEvent);
    } else {
      rootMouseUp(mLastEvent);
    }
    GuiControl* ctrl = mMouseControl;
    // Unlike a mouse button, the remote's A is consumed only if the control under the pointer can
    // be hit. Otherwise the caller gets false and may use the press for something else, although
    // the root handler has already run.
    return ctrl && ctrl->canHit();
  }
  return false;
}

void GuiCanvas::countClick(U32 button) {
  const U32 now = Platform::getVirtualMilliseconds();
  // The time is measured from the previous press of any button on any channel, since count and
  // time are shared by all of them.
  const U32 since = now - mLastMouseDownTime;
  if (button == 0) {
    if (mLeftMouseLast)
      mLastMouseClickCount = since <= 500 ? U8(mLastMouseClickCount + 1) : 1;
    else
      mLastMouseClickCount = 1;
    mLeftMouseLast = true;
  } else if (button == 1) {
    if (mLeftMouseLast)
      mLastMouseClickCount = 1;
    else
      mLastMouseClickCount = since <= 50 ? U8(mLastMouseClickCount + 1) : 1;
    mLeftMouseLast = false;
  } else {
    if (mMiddleMouseLast)
      mLastMouseClickCount = 1;
    else
      mLastMouseClickCount = since <= 50 ? U8(mLastMouseClickCount + 1) : 1;
    mMiddleMouseLast = false;
  }
  mLastMouseDownTime = now;
  mLastEvent.mouseClickCount = mLastMouseClickCount;
}

// ---- Pointer moves -------------------------------------------------------------------------------

void GuiCanvas::processMouseMoveEvent(const MouseMoveEvent* event) {
  if (!mCursorON)
    return;
  const U32 channel = event->deviceInst & 0xFF;
  // The second test looks at the whole device number, because the mask alone would let 256 pass as
  // channel 0.
  if (channel >= NumChannels || event->deviceInst >= NumChannels ||
      !mChannels[channel].enabled)
    return;
  Channel& ch = mChannels[channel];
  mLastEvent.channel = U8(channel);
  mLastEvent.modifier = event->modifier;
  ch.position = Point2I(event->xPos, event->yPos);
  ch.direction[0] = event->horizonX;
  ch.direction[1] = event->horizonY;
  // Clamping happens only when the variable is set to false; by default the position may lie
  // outside the canvas. In an 800 wide canvas x = 805 becomes 799. The lower bound is applied
  // last, so the result is never negative, even for an empty canvas.
  if (!Con::getBoolVariable("$pref::Gui::noClampPelzorCursorToWindow", true)) {
    if (ch.position.x > mBounds.extent.x - 1)
      ch.position.x = mBounds.extent.x - 1;
    if (ch.position.x < 0)
      ch.position.x = 0;
    if (ch.position.y > mBounds.extent.y - 1)
      ch.position.y = mBounds.extent.y - 1;
    if (ch.position.y < 0)
      ch.position.y = 0;
  }
  mLastEvent.mousePoint = ch.position;
  // With several buttons held on one channel the move is a drag of just one: left before right
  // before middle.
  if (mMouseButtonDown[channel])
    rootMouseDragged(mLastEvent);
  else if (mMouseRightButtonDown[channel])
    rootRightMouseDragged(mLastEvent);
  else if (mMouseMiddleButtonDown[channel])
    rootMiddleMouseDragged(mLastEvent);
  else
    rootMouseMove(mLastEvent);
}

// ---- Root handlers -------------------------------------------------------------------------------

void GuiCanvas::rootMouseDown(const GuiEvent& event) {
  mMouseButtonDown[event.channel] = true;
  // The lock holder gets the press wherever the pointer is, with no hit test.
  if (GuiControl* locked = mMouseCapturedControl) {
    locked->onMouseDown(event);
    return;
  }
  // The children are searched from the top down. A hit that is neither active nor modal lets the
  // search continue into the child below, so a passive overlay does not block the controls under
  // it, while a modal one does.
  for (U32 i = size(); i-- > 0;) {
    if (i >= size())
      continue;
    GuiControl* child = static_cast<GuiControl*>((*this)[i]);
    GuiControl* hit = child->findHitControl(event.mousePoint, -1);
    if (hit && (hit->isActive() || (hit->getControlProfile() && hit->getControlProfile()->mModal))) {
      hit->onMouseDown(event);
      // Leaving at once matters, because the handler may have changed the child list.
      return;
    }
  }
}

// The locked control's handler, else the handler of the control under the pointer.
void GuiCanvas::routeToPointer(const GuiEvent& event, PointerHandler handler) {
  if (GuiControl* locked = mMouseCapturedControl) {
    (locked->*handler)(event);
    return;
  }
  // Finding the control first delivers any leave and enter events before the handler runs. The
  // pointer is then read again from the member, which is empty if one of those calls deleted the
  // control.
  findMouseControl(event);
  if (GuiControl* ctrl = mMouseControl)
    (ctrl->*handler)(event);
}

// A move or drag: while locked, the locked control hears of leaving and re-entering first.
void GuiCanvas::routeMove(const GuiEvent& event, PointerHandler handler) {
  if (mMouseCapturedControl)
    checkLockMouseMove(event);
  routeToPointer(event, handler);
}

void GuiCanvas::rootMouseUp(const GuiEvent& event) {
  // The held flag is cleared before routing, so a handler that asks for the button state already
  // sees it released.
  mMouseButtonDown[event.channel] = false;
  routeToPointer(event, &GuiControl::onMouseUp);
}
void GuiCanvas::rootMouseMove(const GuiEvent& event) { routeMove(event, &GuiControl::onMouseMove); }
void GuiCanvas::rootMouseDragged(const GuiEvent& event) {
  routeMove(event, &GuiControl::onMouseDragged);
}
void GuiCanvas::rootRightMouseDown(const GuiEvent& event) {
  mMouseRightButtonDown[event.channel] = true;
  routeToPointer(event, &GuiControl::onRightMouseDown);
}
void GuiCanvas::rootRightMouseUp(const GuiEvent& event) {
  mMouseRightButtonDown[event.channel] = false;
  routeToPointer(event, &GuiControl::onRightMouseUp);
}
void GuiCanvas::rootRightMouseDragged(const GuiEvent& event) {
  routeMove(event, &GuiControl::onRightMouseDragged);
}
void GuiCanvas::rootMiddleMouseDown(const GuiEvent& event) {
  mMouseMiddleButtonDown[event.channel] = true;
  routeToPointer(event, &GuiControl::onMiddleMouseDown);
}
void GuiCanvas::rootMiddleMouseUp(const GuiEvent& event) {
  mMouseMiddleButtonDown[event.channel] = false;
  routeToPointer(event, &GuiControl::onMiddleMouseUp);
}
void GuiCanvas::rootMiddleMouseDragged(const GuiEvent& event) {
  routeMove(event, &GuiControl::onMiddleMouseDragged);
}

// A wheel turn: the locked control's answer, else that of the control under the pointer.
bool GuiCanvas::routeWheel(const GuiEvent& event, WheelHandler handler) {
  if (GuiControl* locked = mMouseCapturedControl)
    return (locked->*handler)(event);
  findMouseControl(event);
  GuiControl* ctrl = mMouseControl;
  // With no control under the pointer the wheel turn is reported as unused.
  return ctrl ? (ctrl->*handler)(event) : false;
}

bool GuiCanvas::rootMouseWheelUp(const GuiEvent& event) {
  return routeWheel(event, &GuiControl::onMouseWheelUp);
}
bool GuiCanvas::rootMouseWheelDown(const GuiEvent& event) {
  return routeWheel(event, &GuiControl::onMouseWheelDown);
}

// ---- The control under the pointer and the lock --------------------------------------------------

void GuiCanvas::findMouseControl(const GuiEvent& event) {
  if (!size()) {
    mMouseControl = nullptr;
    return;
  }
  GuiControl* hit = findHitControl(event.mousePoint, -1);
  // Enter and leave are sent only on a change, so moving within one control causes neither. The
  // old control hears of leaving while it is still the current one.
  if (hit == mMouseControl)
    return;
  if (GuiControl* old = mMouseControl)
    old->onMouseLeave(event);
  mMouseControl = hit;
  // The leave handler may have deleted the new control.
  if (GuiControl* now = mMouseControl)
    now->onMouseEnter(event);
}

// Called after the tree changes, since a different control may now lie under a pointer that has
// not moved. Only channel 0 is considered.
void GuiCanvas::refreshMouseControl() { findMouseControl(eventAt(mChannels[0].position)); }

// Tracks the pointer during a lock but tells only the lock holder. Dragging off a pressed button
// sends it a leave event, and dragging back sends an enter event; the controls passed on the way
// hear nothing, though `mMouseControl` follows them.
void GuiCanvas::checkLockMouseMove(const GuiEvent& event) {
  GuiControl* hit = findHitControl(event.mousePoint, -1);
  if (hit == mMouseControl)
    return;
  GuiControl* locked = mMouseCapturedControl;
  if (mMouseControl == locked && locked)
    locked->onMouseLeave(event);
  else if (hit == locked && locked)
    locked->onMouseEnter(event);
  mMouseControl = hit;
}

void GuiCanvas::mouseLock(GuiControl* lockingControl) {
  // The first lock stands until its holder releases it; a second request is ignored, even from the
  // same control.
  if (mMouseCapturedControl || !lockingControl)
    return;
  mMouseCapturedControl = lockingControl;
  GuiControl* ctrl = mMouseControl;
  // Another control under the pointer is told that the pointer left, since it will get no pointer
  // events during the lock.
  if (ctrl && ctrl != lockingControl)
    ctrl->onMouseLeave(eventAt(mChannels[0].position));
}

void GuiCanvas::mouseUnlock(GuiControl* lockingControl) {
  // Only the holder can release the lock, so a control may call this without knowing whether it
  // got one.
  if (!lockingControl || mMouseCapturedControl != lockingControl)
    return;
  const GuiEvent event = eventAt(mChannels[0].position);
  GuiControl* hit = findHitControl(event.mousePoint, -1);
  // If the pointer ended up over another control, that one gets the enter event it was denied
  // during the lock. The lock is still set while its handler runs, so a `mouseLock` made there is
  // refused.
  if (hit != lockingControl) {
    mMouseControl = hit;
    if (GuiControl* ctrl = mMouseControl)
      ctrl->onMouseEnter(event);
  }
  mMouseCapturedControl = nullptr;
}

// ---- Tab order and focus -------------------------------------------------------------------------

bool GuiCanvas::tabNext() {
  // Only the topmost child is searched, which keeps tabbing inside the top dialog. The canvas must
  // have a child.
  GuiControl* top = static_cast<GuiControl*>((*this)[size() - 1]);
  GuiControl* current = mFirstResponder;
  GuiControl* next = top->findNextTabable(current, true);
  // Past the last control the search wraps to the first. If that is the one already focused, the
  // result is false and the key is not consumed.
  if (!next)
    next = top->findFirstTabable();
  if (next && next != current) {
    next->setFirstResponder();
    return true;
  }
  return false;
}

bool GuiCanvas::tabPrev() {
  GuiControl* top = static_cast<GuiControl*>((*this)[size() - 1]);
  GuiControl* current = mFirstResponder;
  GuiControl* prev = top->findPrevTabable(current, true);
  // Wraps from the first control to the last.
  if (!prev)
    prev = top->findLastTabable(true);
  if (prev && prev != current) {
    SimObjectPtr<GuiControl> former(current);
    prev->setFirstResponder();
    if (GuiControl* old = former)
      old->onLoseFirstResponder();
    return true;
  }
  return false;
}

void GuiCanvas::setFirstResponder(GuiControl* newResponder) {
  // The old responder is held through an object pointer because the change of focus may delete it.
  // It is told of the loss only afterwards, when `mFirstResponder` is already the new one, and not
  // at all if the responder stayed the same.
  SimObjectPtr<GuiControl> old(mFirstResponder);
  Parent::setFirstResponder(newResponder);
  if (GuiControl* prev = old)
    if (prev != mFirstResponder)
      prev->onLoseFirstResponder();
}
