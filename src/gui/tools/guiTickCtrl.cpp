// Tick controls and the vector-field transition.
#include "gui/tools/guiTickCtrl.h"

#include "console/console.h"
#include "graphics/wiigl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiTickCtrl);
IMPLEMENT_CONOBJECT(GuiVectorFieldCtrl);

GuiTickCtrl::GuiTickCtrl() = default;
GuiTickCtrl::~GuiTickCtrl() = default;
void GuiTickCtrl::interpolateTick(F32) {}
void GuiTickCtrl::processTick() {}
void GuiTickCtrl::advanceTime(F32) {}

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3, "") {
  object->setProcessTicks(argc > 2 ? dAtob(argv[2]) : true);
}

GuiVectorFieldCtrl::GuiVectorFieldCtrl() = default;
GuiVectorFieldCtrl::~GuiVectorFieldCtrl() = default;
bool GuiVectorFieldCtrl::onAdd() { return Parent::onAdd(); }
void GuiVectorFieldCtrl::onRemove() { Parent::onRemove(); }
void GuiVectorFieldCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  Parent::resize(newPosition, newExtent);
}
void GuiVectorFieldCtrl::interpolateTick(F32) {}
void GuiVectorFieldCtrl::processTick() {}
void GuiVectorFieldCtrl::advanceTime(F32) {}

// The device has no constant blend colour, so the tint's strength is carried by the vertex
// alpha: untextured, source alpha over one, added. The children are never drawn.
void GuiVectorFieldCtrl::onRender(Point2I offset, const RectI&) {
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglBlendEquationEXT(GL_FUNC_ADD);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglColor4ub(0, TintGreen, 0, TintAlpha);
  wiiglRecti(offset.x, offset.y, offset.x + mBounds.extent.x, offset.y + mBounds.extent.y);
  wiiglDisable(GL_BLEND);
}
