// The bubble text control: opening and closing the bubble (see the header).
#include "gui/guiBubbleTextCtrl.h"

#include <string.h>

#include "gui/guiCanvas.h"

IMPLEMENT_CONOBJECT(GuiBubbleTextCtrl);

namespace {

// Sets a field as a script assignment would, but only a non-empty value of a field the class
// has. A profile name that names no profile gives "GuiDefaultProfile" through the field type.
void setBubbleField(SimObject* obj, const char* field, const char* value) {
  StringTableEntry slot = StringTable->insert(field);
  if (value && value[0] && obj->findField(slot))
    obj->setDataField(slot, nullptr, value);
}

}  // namespace

GuiBubbleTextCtrl::~GuiBubbleTextCtrl() {
  if (mBubbleUp)
    closeBubble();
}

void GuiBubbleTextCtrl::onMouseDown(const GuiEvent& event) {
  if (mBubbleUp)
    closeBubble();
  else
    openBubble(event);
}

void GuiBubbleTextCtrl::onSleep() {
  if (mBubbleUp)
    closeBubble();
  Parent::onSleep();
}

void GuiBubbleTextCtrl::openBubble(const GuiEvent& event) {
  if (!Canvas)
    return;
  GuiControl* dialog = new GuiControl;
  setBubbleField(dialog, "profile", "GuiModelessDialogProfile");
  setBubbleField(dialog, "horizSizing", "width");
  setBubbleField(dialog, "vertSizing", "height");
  setBubbleField(dialog, "extent", "640 480");

  GuiControl* panel = new GuiControl;
  setBubbleField(panel, "profile", "GuiBubblePopupProfile");

  GuiMLTextCtrl* text = new GuiMLTextCtrl;
  setBubbleField(text, "profile", "GuiBubbleTextProfile");
  setBubbleField(text, "position", "2 2");
  setBubbleField(text, "extent", "296 51");
  text->setText(mText, U32(strlen(mText)));

  // A control that fails to register (no profile at all) leaves nothing behind: the registered
  // ones are deleted through the sim, the others directly.
  const bool textIn = text->registerObject();
  const bool panelIn = textIn && panel->registerObject();
  const bool dialogIn = panelIn && dialog->registerObject();
  if (!dialogIn) {
    textIn ? text->deleteObject() : delete text;
    panelIn ? panel->deleteObject() : delete panel;
    delete dialog;
    return;
  }
  panel->addObject(text);
  dialog->addObject(panel);
  panel->resize(event.mousePoint, Point2I(kPanelWidth, kPanelHeight));

  mBubbleDialog = dialog;
  mBubblePanel = panel;
  mBubbleText = text;
  Canvas->pushDialogControl(dialog, 0);
  mouseLock();
  mBubbleUp = true;
}

void GuiBubbleTextCtrl::closeBubble() {
  mBubbleUp = false;
  mouseUnlock();
  if (Canvas && !mBubbleDialog.isNull())
    Canvas->popDialogControl(mBubbleDialog.getObject());
  // Taken apart first so that deleting one never reaches into another; any of them may be gone
  // already if a script deleted it.
  if (!mBubblePanel.isNull() && !mBubbleText.isNull() && mBubbleText->getGroup() == mBubblePanel.getObject())
    mBubblePanel->removeObject(mBubbleText);
  if (!mBubbleDialog.isNull() && !mBubblePanel.isNull() && mBubblePanel->getGroup() == mBubbleDialog.getObject())
    mBubbleDialog->removeObject(mBubblePanel);
  if (GuiMLTextCtrl* text = mBubbleText)
    text->deleteObject();
  if (GuiControl* panel = mBubblePanel)
    panel->deleteObject();
  if (GuiControl* dialog = mBubbleDialog)
    dialog->deleteObject();
  mBubbleText = nullptr;
  mBubblePanel = nullptr;
  mBubbleDialog = nullptr;
}
