// The script methods every control inherits, and "getGuiUnderMouse". Integers are read with
// dAtoi, floats with dAtof, booleans with dAtob; "x y" results are built in a 64-byte return
// buffer. Registered in this order.
#include "console/console.h"
#include "gui/guiControl.h"
#include "platform/platform.h"

namespace {

// Both numbers always fit: a 32-bit integer prints in at most 11 characters, so two of them, the
// space and the terminator need 24 of the 64 bytes. The text lives in the console's return buffer,
// so a method can hand it straight back to script.
const char* pointText(const Point2I& p) {
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%d %d", p.x, p.y);
  return ret;
}

// Reads two consecutive arguments, so the caller's registered argument count must cover both.
// Methods pass `argv + 2` because the first two slots hold the method name and the object.
Point2I pointArg(const char** argv) { return Point2I(dAtoi(argv[0]), dAtoi(argv[1])); }

}  // namespace

ConsoleMethod(GuiControl, setCanSave, void, 3, 3, "") { object->setCanSave(dAtob(argv[2])); }

// The point is in the parent's coordinates, the same space as the control's own position.
ConsoleMethod(GuiControl, pointInControl, bool, 4, 4, "") {
  return object->pointInControl(pointArg(argv + 2));
}

// The typed lookup fails for an unknown object or one that is not a GuiControl, and the call then
// does nothing.
ConsoleMethod(GuiControl, addGuiControl, void, 3, 3, "") {
  GuiControl* ctrl = nullptr;
  if (Sim::findObject(argv[2], ctrl))
    object->addObject(ctrl);
}

// Answers 0 when no control is under the mouse, so script can test the result as a boolean.
ConsoleFunction(getGuiUnderMouse, S32, 1, 1, "") {
  return GuiControl::smUnderMouse ? S32(GuiControl::smUnderMouse->getId()) : 0;
}

// Both arguments go through dAtoi and must therefore be numeric ids; an object name, which
// addGuiControl accepts, does not work here. Nothing moves unless both lookups succeed.
ConsoleMethod(GuiControl, reorderChild, void, 4, 4, "") {
  GuiControl* first = nullptr;
  GuiControl* second = nullptr;
  if (Sim::findObject(U32(dAtoi(argv[2])), first) && Sim::findObject(U32(dAtoi(argv[3])), second))
    object->reOrder(first, second);
}

ConsoleMethod(GuiControl, getParent, S32, 2, 2, "") {
  GuiControl* parent = object->getParent();
  return parent ? S32(parent->getId()) : 0;
}

ConsoleMethod(GuiControl, setValue, void, 3, 3, "") { object->setScriptValue(argv[2]); }

// A null value becomes an empty string, so script always receives valid text.
ConsoleMethod(GuiControl, getValue, const char*, 2, 2, "") {
  const char* value = object->getScriptValue();
  return value ? value : "";
}

ConsoleMethod(GuiControl, setActive, void, 3, 3, "") { object->setActive(dAtob(argv[2])); }
ConsoleMethod(GuiControl, isActive, bool, 2, 2, "") { return object->isActive(); }
ConsoleMethod(GuiControl, setVisible, void, 3, 3, "") { object->setVisible(dAtob(argv[2])); }

ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3, "") {
  object->makeFirstResponder(dAtob(argv[2]));
}

ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "") { return object->isVisible(); }
ConsoleMethod(GuiControl, setCanHit, void, 3, 3, "") { object->setCanHit(dAtob(argv[2])); }
ConsoleMethod(GuiControl, canHit, bool, 2, 2, "") { return object->canHit(); }
ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "") { return object->isAwake(); }

// A name or id that finds no profile leaves the current one in place.
ConsoleMethod(GuiControl, setProfile, void, 3, 3, "") {
  GuiControlProfile* profile = nullptr;
  if (Sim::findObject(argv[2], profile))
    object->setControlProfile(profile);
}

// Takes x, y, width and height, in that order.
ConsoleMethod(GuiControl, resize, void, 6, 6, "") {
  object->resize(pointArg(argv + 2), pointArg(argv + 4));
}

ConsoleMethod(GuiControl, getPosition, const char*, 2, 2, "") {
  return pointText(object->getPosition());
}

// The centre is in the parent's coordinates, and halves are truncated: position 10 20 with extent
// 65 30 gives 42 35.
ConsoleMethod(GuiControl, getCenter, const char*, 2, 2, "") {
  const Point2I& p = object->getPosition();
  const Point2I& e = object->getExtent();
  return pointText(Point2I(p.x + e.x / 2, p.y + e.y / 2));
}

// Truncates the half extent just as getCenter does, so feeding that result back restores the
// position: 42 35 with extent 65 30 gives 10 20. It moves the control through the virtual
// setPosition, so a subclass's override runs.
ConsoleMethod(GuiControl, setCenter, void, 4, 4, "") {
  const Point2I& e = object->getExtent();
  const Point2I c = pointArg(argv + 2);
  object->setPosition(Point2I(c.x - e.x / 2, c.y - e.y / 2));
}

ConsoleMethod(GuiControl, getGlobalCenter, const char*, 2, 2, "") {
  const Point2I g = object->localToGlobalCoord(Point2I(0, 0));
  const Point2I& e = object->getExtent();
  return pointText(Point2I(g.x + e.x / 2, g.y + e.y / 2));
}

ConsoleMethod(GuiControl, getGlobalPosition, const char*, 2, 2, "") {
  return pointText(object->localToGlobalCoord(Point2I(0, 0)));
}

// With an own position of 10 20 and a global one of 110 70, the ancestors contribute 100 50, so a
// request for 300 200 stores 200 150. `own` refers to the live position, but the new point is
// complete before it is overwritten.
ConsoleMethod(GuiControl, setPositionGlobal, void, 4, 4, "") {
  // The ancestors' positions are what localToGlobalCoord adds beyond the control's own.
  const Point2I global = object->localToGlobalCoord(Point2I(0, 0));
  const Point2I& own = object->getPosition();
  const Point2I p = pointArg(argv + 2);
  object->setPositionDirect(Point2I(p.x - (global.x - own.x), p.y - (global.y - own.y)));
}

// Writes the position alone, unlike setCenter: the virtual setPosition is not called, so there is
// no resize, repaint region or notification.
ConsoleMethod(GuiControl, setPosition, void, 4, 4, "") {
  object->setPositionDirect(pointArg(argv + 2));
}

ConsoleMethod(GuiControl, setPositionVirtual, void, 4, 4, "") {
  object->setPositionVirtual(pointArg(argv + 2));
}

ConsoleMethod(GuiControl, getPositionVirtual, const char*, 2, 2, "") {
  return pointText(object->getPositionVirtual());
}

ConsoleMethod(GuiControl, setPositionStart, void, 4, 4, "") {
  object->setPositionStart(Point2F(dAtof(argv[2]), dAtof(argv[3])));
}

ConsoleMethod(GuiControl, setPositionEnd, void, 4, 4, "") {
  object->setPositionEnd(Point2F(dAtof(argv[2]), dAtof(argv[3])));
}

ConsoleMethod(GuiControl, getExtent, const char*, 2, 2, "") {
  return pointText(object->getExtent());
}

ConsoleMethod(GuiControl, setExtent, void, 4, 4, "") { object->setExtent(pointArg(argv + 2)); }

ConsoleMethod(GuiControl, getMinExtent, const char*, 2, 2, "") {
  return pointText(object->getMinExtent());
}

ConsoleMethod(GuiControl, getDeltaTime, F32, 2, 2, "") { return object->getDeltaTime(); }

// Argument order is direction, type, velocity, start x and y, then end x and y.
ConsoleMethod(GuiControl, setPositionEase, void, 9, 9, "") {
  object->setPositionEase(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]),
                          Point2F(dAtof(argv[5]), dAtof(argv[6])),
                          Point2F(dAtof(argv[7]), dAtof(argv[8])));
}

ConsoleMethod(GuiControl, getPositionEaseType, S32, 2, 2, "") {
  return object->getPositionEaseType();
}

ConsoleMethod(GuiControl, setPositionEaseType, void, 3, 3, "") {
  object->setPositionEaseType(dAtoi(argv[2]));
}

// Both flags are optional. The count passed first lets the control tell an omitted flag from an
// explicit false: a call with just "true" passes 1, true, false. Each `argc` test must stay ahead
// of its `argv` read, which would otherwise run past the arguments given.
ConsoleMethod(GuiControl, setPositionEaseReverse, void, 2, 4, "") {
  object->setPositionEaseReverse(argc - 2, argc >= 3 && dAtob(argv[2]),
                                 argc >= 4 && dAtob(argv[3]));
}

ConsoleMethod(GuiControl, setPositionEaseEnable, void, 3, 3, "") {
  object->setPositionEaseEnable(dAtob(argv[2]));
}

ConsoleMethod(GuiControl, isEasing, bool, 2, 2, "") { return object->isEasing(); }

// Calls the overload without arguments, which makes this control itself the target; the one taking
// a control is not exposed here.
ConsoleMethod(GuiControl, setFirstResponder, void, 2, 2, "") { object->setFirstResponder(); }
