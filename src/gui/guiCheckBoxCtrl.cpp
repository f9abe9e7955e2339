/*
 * Adds a box-and-label look and an optional third state to the button base. While
 * mUseInactiveState is off, pointer presses, actions, state changes and script values go on to the
 * base class; while it is on, the code here works out the new state itself. mActive and mStateOn
 * are the shared state: onAction and setStateOn write them, boxPiece turns them into a piece index
 * for onRender, and getScriptValue reports them. The base wake must succeed before the bitmap
 * pieces are built.
 */
#include "gui/guiCheckBoxCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiCheckBoxCtrl);

GuiCheckBoxCtrl::GuiCheckBoxCtrl() {
  mBounds.extent.set(140, 30);
  mButtonType = ButtonTypeCheck;
}

GuiCheckBoxCtrl::~GuiCheckBoxCtrl() = default;

void GuiCheckBoxCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("useInactiveState", TypeBool, Offset(mUseInactiveState, GuiCheckBoxCtrl));
}

bool GuiCheckBoxCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mProfile->constructBitmapArray();
  return true;
}

S32 GuiCheckBoxCtrl::boxPiece() const {
  if (!mProfile || mProfile->mBitmapArrayRects.size() < 4)
    return -1;
  // Inactive wins over the other flags, so an inactive box gives 2 even when mStateOn is set. An
  // active box that is on and pressed gives 1 + 2 = 3.
  S32 index = mStateOn ? 1 : 0;
  if (!mActive)
    index = 2;
  else if (mDepressed)
    index += 2;
  return index;
}

void GuiCheckBoxCtrl::onRender(Point2I offset, const RectI& updateRect) {
  dglClearBitmapModulation();
  S32 labelStart = 0;
  const S32 piece = boxPiece();
  if (piece >= 0) {
    const Vector<RectI>& rects = mProfile->mBitmapArrayRects;
    // The box is centred on the control's height: a piece 14 high in a control 30 high starts 8
    // pixels down. Piece 0 sets the size for every state, so box and label do not shift when the
    // state changes.
    const Point2I at(offset.x, offset.y + (mBounds.extent.y - rects[0].extent.y) / 2);
    dglDrawBitmapSR(mProfile->mTextureHandle, at, rects[piece]);
    labelStart = rects[0].extent.x + 2;
  }
  if (mButtonText && mButtonText[0]) {
    guiSetModulation(mMouseOver ? mProfile->mFontColors[1] : mProfile->mFontColors[0]);
    renderJustifiedText(Point2I(offset.x + labelStart, offset.y),
                        Point2I(mBounds.extent.x - mBounds.extent.y, mBounds.extent.y),
                        mButtonText);
  }
  renderChildControls(offset, updateRect);
}

void GuiCheckBoxCtrl::onMouseDown(const GuiEvent& event) {
  if (mUseInactiveState)
    pressUnchecked();
  else
    Parent::onMouseDown(event);
}

void GuiCheckBoxCtrl::onMouseUp(const GuiEvent& event) {
  if (mUseInactiveState)
    releaseUnchecked();
  else
    Parent::onMouseUp(event);
}

void GuiCheckBoxCtrl::onAction() {
  if (!mUseInactiveState) {
    Parent::onAction();
    return;
  }
  if (mButtonType == ButtonTypeCheck) {
    if (!mActive) {
      setActive(true);
      mStateOn = true;
    } else if (mStateOn) {
      mStateOn = false;
    } else {
      // mStateOn is already false on this path, so the console variable receives false for both
      // off and inactive.
      setActive(false);
    }
    if (mConsoleVariable && mConsoleVariable[0])
      Con::setBoolVariable(mConsoleVariable, mStateOn);
    if (mConsoleCommand && mConsoleCommand[0]) {
      Con::setVariable("$ThisControl", getIdString());
      // The command may delete this control. The object pointer then reads null, and the method
      // leaves before touching a member.
      SimObjectPtr<GuiCheckBoxCtrl> self(this);
      Con::evaluate(mConsoleCommand, false, nullptr);
      if (self.isNull())
        return;
    }
  }
  setUpdate();
  if (isMethod("onClick"))
    Con::executef(this, 1, "onClick");
}

void GuiCheckBoxCtrl::setStateOn(S32 state) {
  if (!mUseInactiveState) {
    Parent::setStateOn(state != 0);
    return;
  }
  if (state >= 1) {
    setActive(true);
    mStateOn = true;
  } else if (state == 0) {
    setActive(true);
    mStateOn = false;
  } else {
    // mStateOn keeps its old value here. boxPiece and getScriptValue test mActive first, so the
    // old value does not show.
    setActive(false);
  }
  setUpdate();
}

const char* GuiCheckBoxCtrl::getScriptValue() {
  if (mUseInactiveState && !mActive)
    return "-1";
  return Parent::getScriptValue();
}

ConsoleMethod(GuiCheckBoxCtrl, setStateOn, void, 3, 3, "") {
  const char* value = argv[2];
  S32 state;
  if (!dStricmp(value, "true"))
    state = 1;
  else if (!dStricmp(value, "false"))
    state = 0;
  else
    state = dAtoi(value);
  object->setStateOn(state);
}
