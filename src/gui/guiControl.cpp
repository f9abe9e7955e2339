// The control base: fields, tree changes, wake and sleep, geometry, time, hit testing, focus,
// accelerators and commands. Drawing is in guiControlRender.cpp, script methods in
// guiControlMethods.cpp.
#include "gui/guiControl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "sound/audio.h"

IMPLEMENT_CONOBJECT(GuiControl);

// Set by onMouseEnter and cleared by onMouseLeave, sleep and forgetReferences, so it does not
// outlive the control's stay in the tree.
GuiControl* GuiControl::smUnderMouse = nullptr;
// Scratch for the backward tab searches: the last suitable control passed so far. The recursion
// shares it through this static, so an outermost call resets it with firstCall.
GuiControl* GuiControl::smPrevResponder = nullptr;
// Scratch for the forward tab searches: null until the walk has passed the current responder,
// after which the next suitable control is the answer.
GuiControl* GuiControl::smCurResponder = nullptr;

namespace {

// The stored value goes straight into sizeAxis as its rule number, so these enum values and the
// cases there must stay in step.
const EnumTable::Enums kHorizEnums[] = {
    {GuiControl::horizResizeRight, "right"},   {GuiControl::horizResizeWidth, "width"},
    {GuiControl::horizResizeLeft, "left"},     {GuiControl::horizResizeCenter, "center"},
    {GuiControl::horizResizeRelative, "relative"}};
// The count is written by hand and must match the number of rows; the same holds for the tables
// below.
const EnumTable gHorizSizingTable(5, kHorizEnums);

const EnumTable::Enums kVertEnums[] = {
    {GuiControl::vertResizeBottom, "bottom"},  {GuiControl::vertResizeHeight, "height"},
    {GuiControl::vertResizeTop, "top"},        {GuiControl::vertResizeCenter, "center"},
    {GuiControl::vertResizeRelative, "relative"}};
const EnumTable gVertSizingTable(5, kVertEnums);

// Curve type 9 of the easing has no name here.
const EnumTable::Enums kEasingEnums[] = {
    {0, "None"},      {1, "Linear"},      {2, "Quadratic"},   {3, "Cubic"},
    {4, "Quartic"},   {5, "Quintic"},     {6, "Sinusoidal"},  {7, "Exponential"},
    {8, "Circular"},  {10, "Back"},       {11, "Bounce"}};
const EnumTable gEasingTable(11, kEasingEnums);

const EnumTable::Enums kEasingDirEnums[] = {{0, "None"}, {1, "InOut"}, {2, "In"}, {3, "Out"}};
const EnumTable gEasingDirTable(4, kEasingDirEnums);

bool isSet(StringTableEntry s) { return s && s[0]; }

// The per-axis sizing rule (see parentResized).
void sizeAxis(S32 rule, S32 oldParent, S32 newParent, S32& pos, S32& ext) {
  // Rule 0 and unknown rules change nothing, so the control keeps its distance from the near edge.
  // For a parent growing from 100 to 150 and a control at 20 with size 30, rule 1 makes the size
  // 80, rule 2 moves it to 70 and rule 3 centres it at 60.
  const S32 delta = newParent - oldParent;
  switch (rule) {
  case 1:
    ext += delta;
    break;
  case 2:
    pos += delta;
    break;
  case 3:
    pos = (newParent - ext) >> 1;
    break;
  case 4:
    // A parent that had no size gives no ratio, so the control is left alone. Both edges are
    // scaled and the size is their difference, which keeps neighbours touching despite integer
    // truncation: from 100 to 150, position 10 and size 15 become 15 and 22, and a neighbour that
    // began at 25 also begins at 37.
    if (oldParent != 0) {
      const S32 start = pos * newParent / oldParent;
      const S32 end = (pos + ext) * newParent / oldParent;
      pos = start;
      ext = end - start;
    }
    break;
  default:
    break;
  }
}

}  // namespace

void GuiControl::playProfileSound(AudioProfile* sound) {
  if (!sound)
    return;
  const U32 handle = alxCreateSource(sound, nullptr);
  if (handle != 0)
    alxPlay(handle);
}

// ---- Child snapshot ------------------------------------------------------------------------------

GuiChildSnapshot::GuiChildSnapshot(GuiControl* parent) : mParent(parent), mCount(parent->size()) {
  // Ids are stored instead of pointers because the calls made while looping can run script that
  // deletes, moves or reorders children. Small lists stay inside the object; only a count above
  // InPlace uses mMore, and get repeats the same test to choose the storage.
  U32* ids = mInPlace;
  if (mCount > InPlace) {
    mMore.setSize(mCount);
    ids = mMore.address();
  }
  for (U32 i = 0; i < mCount; i++)
    ids[i] = (*parent)[i]->getId();
}

// Gives null for a child that has been deleted, is being removed or has moved to another group
// since the snapshot, so callers must check each result. Children added later are not visited.
GuiControl* GuiChildSnapshot::get(U32 index) const {
  SimObject* obj = Sim::findObject(mCount > InPlace ? mMore[index] : mInPlace[index]);
  if (!obj || obj->isRemoved() || obj->getGroup() != mParent)
    return nullptr;
  return dynamic_cast<GuiControl*>(obj);
}

// ---- Construction and fields ---------------------------------------------------------------------

GuiControl::GuiControl() {
  mClassName = StringTable->insert("");
  mSuperClassName = StringTable->insert("");
  mLangTableName = StringTable->insert("");
  mConsoleVariable = StringTable->insert("");
  mConsoleCommand = StringTable->insert("");
  mAltConsoleCommand = StringTable->insert("");
  mAcceleratorKey = StringTable->insert("");
  mTooltip = StringTable->insert("");
  mEase.set(0, 0, 0.0f);
  // Controls are written with their persistent fields only.
  setCanSaveDynamicFields(false);
}

GuiControl::~GuiControl() = default;

void GuiControl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiControl C;
  addGroup("Parent");
  addField("class", TypeString, Offset(mClassName, C), "Script Class of object.");
  addField("superclass", TypeString, Offset(mSuperClassName, C), "Script SuperClass of object.");
  addField("Profile", TypeGuiProfile, Offset(mProfile, C));
  addField("HorizSizing", TypeEnum, Offset(mHorizSizing, C), 1, &gHorizSizingTable);
  addField("VertSizing", TypeEnum, Offset(mVertSizing, C), 1, &gVertSizingTable);
  addField("Position", TypePoint2I, Offset(mBounds.point, C));
  addField("Extent", TypePoint2I, Offset(mBounds.extent, C));
  addField("MinExtent", TypePoint2I, Offset(mMinExtent, C));
  addField("canSave", TypeBool, Offset(mCanSave, C));
  addField("Visible", TypeBool, Offset(mVisible, C));
  addField("CanHit", TypeBool, Offset(mCanHit, C));
  addField("UpdateDelta", TypeF32, Offset(mUpdateDelta, C));
  addDepricatedField("Modal");
  addDepricatedField("SetFirstResponder");
  addField("Variable", TypeString, Offset(mConsoleVariable, C));
  addField("Command", TypeString, Offset(mConsoleCommand, C));
  addField("AltCommand", TypeString, Offset(mAltConsoleCommand, C));
  addField("Accelerator", TypeString, Offset(mAcceleratorKey, C));
  endGroup("Parent");
  addGroup("ToolTip");
  addField("tooltipprofile", TypeGuiProfile, Offset(mTooltipProfile, C));
  addField("tooltip", TypeString, Offset(mTooltip, C));
  addField("hovertime", TypeS32, Offset(mTipHoverTime, C));
  endGroup("ToolTip");
  addGroup("I18N");
  addField("langTableMod", TypeString, Offset(mLangTableName, C));
  endGroup("I18N");
  addGroup("Easing");
  addField("Type", TypeEnum, Offset(mEase.type, C), 1, &gEasingTable);
  addField("Direction", TypeEnum, Offset(mEase.direction, C), 1, &gEasingDirTable);
  addField("Start", TypePoint2F, Offset(mEaseStart, C));
  addField("End", TypePoint2F, Offset(mEaseEnd, C));
  // Progress gained per second: preRender multiplies it by the elapsed seconds, so a value of 2
  // finishes the move in half a second.
  addField("Velocity", TypeF32, Offset(mEase.value, C));
  endGroup("Easing");
}

// ---- Registration --------------------------------------------------------------------------------

bool GuiControl::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Builds the script lookup chain from general to specific: engine class, superclass, class,
  // object name. Each link that succeeds becomes the base for the next, and one that fails is
  // skipped. The namespace is set to the most specific end, and this must happen before the script
  // onAdd is looked up.
  const char* current = StringTable->insert(getClassName());
  if (isSet(mSuperClassName) && Con::linkNamespaces(current, mSuperClassName))
    current = mSuperClassName;
  if (isSet(mClassName) && Con::linkNamespaces(current, mClassName))
    current = mClassName;
  if (isSet(getName()) && Con::linkNamespaces(current, getName()))
    current = getName();
  setNamespace(Con::lookupNamespace(current));
  if (Sim::gGuiGroup)
    Sim::gGuiGroup->addObject(this);
  if (isMethod("onAdd"))
    Con::executef(this, 1, "onAdd");
  return true;
}

void GuiControl::onRemove() {
  // Runs before the namespaces are unlinked and the references dropped, so the script method can
  // still use its inherited methods and its place in the tree.
  if (isMethod("onRemove"))
    Con::executef(this, 1, "onRemove");
  // Undoes the links of onAdd in the opposite order, from specific to general. child holds the
  // most specific name still linked and moves up one step after each successful unlink, so a link
  // that onAdd skipped is skipped here too.
  const char* engineClass = StringTable->insert(getClassName());
  const char* child = nullptr;
  if (isSet(getName())) {
    child = getName();
    if (isSet(mClassName) && Con::unlinkNamespaces(mClassName, child))
      child = mClassName;
  } else if (isSet(mClassName)) {
    child = mClassName;
  } else if (isSet(mSuperClassName)) {
    child = mSuperClassName;
  }
  if (child) {
    // The names are compared as pointers, which works for strings from the string table. The test
    // keeps the superclass from being unlinked from itself when it is the only name set.
    if (child != mSuperClassName && isSet(mSuperClassName) &&
        Con::unlinkNamespaces(mSuperClassName, child))
      child = mSuperClassName;
    Con::unlinkNamespaces(engineClass, child);
  }
  clearFirstResponder();
  // Children deleted with this control leave the tree without sleeping: drop every reference
  // to the subtree while it still hangs together.
  forgetReferences();
  // Taken before the base removal, after which the group may no longer be known. The parent is
  // told only once that removal has run.
  GuiControl* parent = getParent();
  Parent::onRemove();
  if (parent)
    parent->onChildRemoved(this);
}

void GuiControl::inspectPreApply() {
  // onSleep releases the current profile and the focus before fields are edited. It is called
  // directly, so the children stay awake. mAwake is then set again as a mark for inspectPostApply
  // that the control has to be woken.
  if (mAwake && this != Canvas) {
    onSleep();
    mAwake = true;
  }
}

void GuiControl::inspectPostApply() {
  if (mAwake && this != Canvas) {
    // onWake refuses a control that is already awake, so the mark left by inspectPreApply is
    // cleared first. The wake then takes a reference on whichever profile the edit has left in
    // place.
    mAwake = false;
    onWake();
  }
}

// One control with canSave off keeps itself and everything below it from being written, since the
// check climbs through all ancestors.
void GuiControl::write(Stream& stream, U32 tabStop, U32 flags) {
  if (getCanSaveParent())
    Parent::write(stream, tabStop, flags);
}

bool GuiControl::getCanSaveParent() const {
  for (const GuiControl* c = this; c; c = c->getParent())
    if (!c->mCanSave)
      return false;
  return true;
}

// ---- Tree ----------------------------------------------------------------------------------------

GuiControl* GuiControl::getParent() const { return dynamic_cast<GuiControl*>(getGroup()); }

// Returns the global canvas even for a control that does not hang below it, and null while there
// is no canvas.
GuiCanvas* GuiControl::getRoot() const { return Canvas; }

bool GuiControl::isSelfOrAncestor(GuiControl* object) const {
  for (const GuiControl* c = this; c; c = c->getParent())
    if (c == object)
      return true;
  return false;
}

void GuiControl::addObject(SimObject* object) {
  GuiControl* ctrl = dynamic_cast<GuiControl*>(object);
  // Objects that are not controls are dropped silently, which is what lets the loops in this code
  // cast children with static_cast. Adding a control to the parent it already has changes nothing.
  if (!ctrl || ctrl->getGroup() == this)
    return;
  // The control itself or one of its ancestors below it would make a cycle; the canvas is the
  // root and hangs below nothing.
  if (isSelfOrAncestor(ctrl) || ctrl == (GuiControl*)Canvas)
    return;
  SimObjectPtr<GuiControl> child(ctrl);
  Parent::addObject(object);
  if (mAwake && !ctrl->isAwake())
    ctrl->awaken();
  // Waking may have deleted the child (a failed wake) or moved it.
  if (child.isNull())
    return;
  // The parent is read again because waking can move the child; the notice goes to the parent it
  // has now.
  if (GuiControl* parent = ctrl->getParent())
    parent->onChildAdded(ctrl);
}

void GuiControl::removeObject(SimObject* object) {
  GuiControl* ctrl = dynamic_cast<GuiControl*>(object);
  // The child sleeps while it is still attached, because onSleep climbs the parent chain to clear
  // the focus references that point into its subtree.
  if (mAwake && ctrl && ctrl->isAwake())
    ctrl->sleep();
  Parent::removeObject(object);
}

// ---- Wake and sleep ------------------------------------------------------------------------------

void GuiControl::awaken() {
  // Wakes children before the control itself. By the time onWake looks for a first responder the
  // children are awake, which findFirstTabable requires of a control it picks. Script run by a
  // child can delete this control, hence the check on self after each one.
  if (mAwake)
    return;
  SimObjectPtr<GuiControl> self(this);
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (child && !child->isAwake())
      child->awaken();
    if (self.isNull())
      return;
  }
  // Script run by a child's wake may already have woken this control, and onWake would report that
  // as a failure and lead to deletion.
  if (mAwake)
    return;
  if (!onWake()) {
    Con::errorf("GuiControl::awaken: failed onWake for obj: %s", getName() ? getName() : "");
    // A derived wake can fail after the base wake took its reference and focus: put the control
    // to sleep first so nothing is left behind.
    if (!self.isNull() && mAwake) {
      sleep();
    } else if (!self.isNull()) {
      // The control never became awake, so its own sleep would return at once; the children woken
      // above are put to sleep directly. In either case a control that failed to wake is then
      // deleted.
      GuiChildSnapshot woken(this);
      for (U32 i = 0; i < woken.size() && !self.isNull(); i++)
        if (GuiControl* child = woken.get(i))
          child->sleep();
    }
    if (!self.isNull())
      deleteObject();
  }
}

void GuiControl::sleep() {
  if (!mAwake)
    return;
  if (smUnderMouse == this)
    smUnderMouse = nullptr;
  SimObjectPtr<GuiControl> self(this);
  // Children go to sleep before the control, each while its ancestors are still in place. A
  // child's script may put this control to sleep or delete it, so both are checked before onSleep
  // is called.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (child && child->isAwake())
      child->sleep();
    if (self.isNull())
      return;
  }
  if (mAwake)
    onSleep();
}

bool GuiControl::onWake() {
  if (mAwake)
    return false;
  // Find the profile before anything changes: without one the control cannot wake.
  GuiControlProfile* profile = mProfile;
  if (!profile) {
    const char* cls = getClassName();
    // Derives a profile name from the class name by replacing everything from "Ctrl" on:
    // GuiCheckBoxCtrl looks for GuiCheckBoxProfile, while GuiControl, which has no "Ctrl" in it,
    // looks for GuiControlProfile. If that object is not found, GuiDefaultProfile is tried, and
    // without it the wake fails with nothing changed.
    const char* ctrl = strstr(cls, "Ctrl");
    char name[256];
    name[0] = 0;
    if (!ctrl)
      dSprintf(name, sizeof(name), "%sProfile", cls);
    else if (ctrl != cls)
      dSprintf(name, sizeof(name), "%.*sProfile", S32(ctrl - cls), cls);
    if (name[0])
      Sim::findObject(name, profile);
    if (!profile)
      Sim::findObject("GuiDefaultProfile", profile);
    if (!profile)
      return false;
  }
  // Drops the cached table so that getGUILangTable looks the name up again after each wake.
  mLangTable = nullptr;
  mProfile = profile;
  // Must be set before the focus steps below, since findFirstTabable and setFirstResponder pass
  // over a control that is not awake.
  mAwake = true;
  mDeltaTime = 0.0f;
  // Both clocks restart here, so the first update and the first frame do not count the time spent
  // asleep.
  mLastPreRender = mLastUpdate = Platform::getVirtualMilliseconds();
  GuiControl* parent = getParent();
  if (parent && parent != Canvas)
    mLayer = parent->mLayer;
  if (!mFirstResponder)
    mFirstResponder = findFirstTabable();
  if (mProfile->mTabable && mProfile->mCanKeyFocus)
    setFirstResponder();
  // A reference is held only while awake. onSleep gives it back, and setControlProfile moves it
  // when the profile changes.
  mProfile->incRefCount();
  // Progress 1 means finished, so without an easing type preRender does not move the control. With
  // a type, the move starts again at each wake.
  if (mEase.type != 0) {
    mEaseProgress = 0.0f;
    mEasePosition = mEaseStart;
  } else {
    mEaseProgress = 1.0f;
    mEasePosition = mEaseEnd;
  }
  mEaseReversed = false;
  if (isMethod("onWake"))
    Con::executef(this, 1, "onWake");
  return true;
}

void GuiControl::onSleep() {
  if (!mAwake)
    return;
  // The profile can be null here, because forgetProfile clears it even on awake controls.
  if (mProfile)
    mProfile->decRefCount();
  clearFirstResponder();
  if (Canvas)
    Canvas->mouseUnlock(this);
  forgetReferences();
  if (isMethod("onSleep"))
    Con::executef(this, 1, "onSleep");
  mAwake = false;
}

void GuiControl::forgetReferences() {
  if (smUnderMouse && ControlIsChild(smUnderMouse))
    smUnderMouse = nullptr;
  // Climbs all the way up, unlike clearFirstResponder, which stops at the first mismatch: an
  // ancestor may name a control deeper in this subtree even when a nearer one does not.
  for (GuiControl* a = getParent(); a; a = a->getParent())
    if (a->mFirstResponder && ControlIsChild(a->mFirstResponder))
      a->mFirstResponder = nullptr;
  if (mFirstResponder && mFirstResponder != this)
    mFirstResponder = nullptr;
  if (Canvas && Canvas != this)
    Canvas->forgetControl(this);
}

// ---- Profile -------------------------------------------------------------------------------------

void GuiControl::setControlProfile(GuiControlProfile* profile) {
  if (!profile || profile == mProfile)
    return;
  // Only an awake control holds a reference, so the old profile is released and the new one taken
  // only in that state. A null profile is ignored and the current one stays.
  if (mAwake && mProfile)
    mProfile->decRefCount();
  mProfile = profile;
  if (mAwake)
    mProfile->incRefCount();
}

// Clears both profile pointers in every control found from the root group, whether awake or not.
// No reference is released, and onSleep skips its release when the pointer is null.
void GuiControl::forgetProfile(GuiControlProfile* profile) {
  SimGroup* root = Sim::getRootGroup();
  if (!root)
    return;
  SimSetIterator it(root);
  for (SimObject* obj = *it; obj; obj = ++it) {
    GuiControl* ctrl = dynamic_cast<GuiControl*>(obj);
    if (!ctrl)
      continue;
    if (ctrl->mProfile == profile)
      ctrl->mProfile = nullptr;
    if (ctrl->mTooltipProfile == profile)
      ctrl->mTooltipProfile = nullptr;
  }
}

// ---- Geometry ------------------------------------------------------------------------------------

void GuiControl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  // Each axis is raised to the minimum separately: asking for 5 by 40 with a minimum of 8 by 8
  // gives 8 by 40.
  Point2I ext(newExtent.x < mMinExtent.x ? mMinExtent.x : newExtent.x,
              newExtent.y < mMinExtent.y ? mMinExtent.y : newExtent.y);
  // Marks the old area for redrawing; the call at the end marks the new one. Without the first,
  // what was drawn at the old place could stay on screen.
  setUpdate();
  // Children are laid out from the old and new extents before this control's own bounds change.
  // The old extent is copied first because each child's resize calls back into this control
  // through childResized.
  const Point2I oldExtent = mBounds.extent;
  GuiChildSnapshot children(this);
  SimObjectPtr<GuiControl> self(this);
  for (U32 i = 0; i < children.size(); i++) {
    if (GuiControl* child = children.get(i))
      child->parentResized(oldExtent, ext);
    if (self.isNull())
      return;
  }
  mBounds.point = newPosition;
  mBounds.extent = ext;
  if (GuiControl* parent = getParent())
    parent->childResized(this);
  setUpdate();
}

void GuiControl::setPosition(const Point2I& p) { resize(p, mBounds.extent); }
void GuiControl::setExtent(const Point2I& e) { resize(mBounds.point, e); }
void GuiControl::setBounds(const RectI& r) { resize(r.point, r.extent); }
void GuiControl::setLeft(S32 v) { resize(Point2I(v, mBounds.point.y), mBounds.extent); }
void GuiControl::setTop(S32 v) { resize(Point2I(mBounds.point.x, v), mBounds.extent); }
void GuiControl::setWidth(S32 v) { resize(mBounds.point, Point2I(v, mBounds.extent.y)); }
void GuiControl::setHeight(S32 v) { resize(mBounds.point, Point2I(mBounds.extent.x, v)); }
void GuiControl::childResized(GuiControl*) {}

// Works out the new bounds per axis and passes them to resize, so the minimum extent applies and
// the change carries on down to the grandchildren.
void GuiControl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) {
  Point2I pos = mBounds.point;
  Point2I ext = mBounds.extent;
  sizeAxis(mHorizSizing, oldParentExtent.x, newParentExtent.x, pos.x, ext.x);
  sizeAxis(mVertSizing, oldParentExtent.y, newParentExtent.y, pos.y, ext.y);
  resize(pos, ext);
}

void GuiControl::setSizing(S32 horz, S32 vert) {
  mHorizSizing = horz;
  mVertSizing = vert;
}

void GuiControl::setPositionVirtual(Point2I p) {
  // Positions are expressed for a window 480 high, so at that height no scaling is needed. Both
  // branches write the point directly, without the redraw and the parent notice that resize gives.
  if (Platform::getWindowSize().y == 480) {
    mBounds.point = p;
    return;
  }
  F32 fx, fy;
  Video::getVirtualResolutionFactor(&fx, &fy);
  mBounds.point = Point2I(S32(F32(p.x) * fx), S32(F32(p.y) * fy));
}

// The inverse of setPositionVirtual, but both truncate, so a round trip can lose a unit: with a
// factor of 1.25, 10 is stored as 12 and read back as 9.
Point2I GuiControl::getPositionVirtual() const {
  if (Platform::getWindowSize().y == 480)
    return mBounds.point;
  F32 fx, fy;
  Video::getVirtualResolutionFactor(&fx, &fy);
  return Point2I(S32(F32(mBounds.point.x) / fx), S32(F32(mBounds.point.y) / fy));
}

// Adds this control's own position and that of each ancestor. A point (1, 1) in a control at (10,
// 5) whose parent sits at (100, 50) with nothing above it becomes (111, 56).
Point2I GuiControl::localToGlobalCoord(const Point2I& p) const {
  Point2I r = p;
  for (const GuiControl* c = this; c; c = c->getParent()) {
    r.x += c->mBounds.point.x;
    r.y += c->mBounds.point.y;
  }
  return r;
}

Point2I GuiControl::globalToLocalCoord(const Point2I& p) const {
  Point2I r = p;
  for (const GuiControl* c = this; c; c = c->getParent()) {
    r.x -= c->mBounds.point.x;
    r.y -= c->mBounds.point.y;
  }
  return r;
}

void GuiControl::getScrollLineSizes(U32* rowHeight, U32* columnWidth) {
  *rowHeight = 30;
  *columnWidth = 30;
}

void GuiControl::setUpdate() { setUpdateRegion(Point2I(0, 0), mBounds.extent); }

void GuiControl::setUpdateRegion(Point2I pos, Point2I ext) {
  // The region is given in this control's coordinates and converted for the canvas. Without a
  // canvas the request is dropped.
  if (Canvas)
    Canvas->addUpdateRegion(localToGlobalCoord(pos), ext);
}

// ---- Time ----------------------------------------------------------------------------------------

void GuiControl::onAdvanceTime(U32) {}
void GuiControl::resizeDuringRender() {}

void GuiControl::advanceTime(U32 elapsedMs) {
  if (!mAwake)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  // The control measures its own time and only passes elapsedMs on to its children. The
  // subtraction is unsigned, so it stays right when the millisecond counter wraps.
  const F32 elapsed = F32(now - mLastUpdate) * 0.001f;
  SimObjectPtr<GuiControl> self(this);
  // mLastUpdate moves only after onUpdate has run, so short frames add up: with an UpdateDelta of
  // 0.1 and frames of 40 ms, the call comes on the third frame with about 0.12.
  if (elapsed > mUpdateDelta && isMethod("onUpdate")) {
    char text[32];
    dSprintf(text, sizeof(text), "%g", elapsed);
    Con::executef(this, 2, "onUpdate", text);
    if (self.isNull())
      return;
    mLastUpdate = now;
  }
  GuiChildSnapshot children(this);
  // Stops as soon as script puts this control to sleep, since the remaining children belong to a
  // branch that is no longer awake.
  for (U32 i = 0; i < children.size() && mAwake; i++) {
    if (GuiControl* child = children.get(i))
      child->advanceTime(elapsedMs);
    if (self.isNull())
      return;
  }
}

void GuiControl::preRender() {
  const U32 now = Platform::getVirtualMilliseconds();
  mDeltaTime = F32(now - mLastPreRender) * 0.001f;
  if (mDeltaTime > 0.0f)
    mLastPreRender = now;
  if (!mAwake)
    return;
  if (mEaseEnabled && mEaseProgress < 1.0f &&
      (mEaseStart.x != mEaseEnd.x || mEaseStart.y != mEaseEnd.y)) {
    // Progress 0 marks a move that has not advanced yet, which is the moment for the start sound.
    if (mEaseProgress == 0.0f && mProfile)
      playProfileSound(mEaseReversed ? mProfile->mSoundEaseOut : mProfile->mSoundEaseIn);
    mEaseProgress += mDeltaTime * mEase.value;
    if (mEaseProgress > 1.0f)
      mEaseProgress = 1.0f;
    if (mEaseProgress < 0.0f)
      mEaseProgress = 0.0f;
    // The eased value weights the two ends: from 0 to 200 a value of 0.25 gives 50, and with the
    // ends swapped for a reversed move it gives 150.
    const F32 t = mEase.getValue(mEaseProgress, 0.0f, 1.0f, 1.0f);
    const Point2F& a = mEaseReversed ? mEaseEnd : mEaseStart;
    const Point2F& b = mEaseReversed ? mEaseStart : mEaseEnd;
    mEasePosition = Point2F(b.x * t + a.x * (1.0f - t), b.y * t + a.y * (1.0f - t));
    // The reverse flag lasts for one move only, so the next one runs forward unless it is set
    // again.
    if (mEaseProgress >= 1.0f)
      mEaseReversed = false;
    setPositionVirtual(Point2I(S32(mEasePosition.x), S32(mEasePosition.y)));
  }
  SimObjectPtr<GuiControl> self(this);
  // Children are prepared after this control has taken its eased position and before its own
  // onPreRender, which can therefore rely on them being up to date.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    if (GuiControl* child = children.get(i))
      child->preRender();
    if (self.isNull())
      return;
  }
  onPreRender();
}

void GuiControl::onPreRender() {
  if (mAwake && isMethod("onPreRender"))
    Con::executef(this, 1, "onPreRender");
}

bool GuiControl::isEasing() {
  for (U32 i = 0; i < size(); i++)
    if (static_cast<GuiControl*>((*this)[i])->isEasing())
      return true;
  return mEaseEnabled && mEase.type != 0 && mEaseProgress < 1.0f;
}

void GuiControl::setPositionEase(S32 direction, S32 type, F32 velocity, const Point2F& start,
                                 const Point2F& end) {
  // Only sets up the move. The control stays where it is until preRender runs with easing enabled.
  mEaseProgress = 0.0f;
  mEaseStart = start;
  mEaseEnd = end;
  mEasePosition = start;
  mEase.set(direction, type, velocity);
}

void GuiControl::setPositionEaseReverse(S32 argc, bool reverse, bool jump) {
  // Without arguments the direction flips; otherwise it is set from reverse. Both restart the move
  // from its beginning.
  if (argc == 0) {
    mEaseReversed = !mEaseReversed;
    mEaseProgress = 0.0f;
  } else {
    mEaseReversed = reverse;
    mEaseProgress = 0.0f;
    if (argc >= 2 && jump) {
      // Picks the destination of the chosen direction, which is the start point when reversed.
      // Progress 1 then keeps preRender from moving the control again.
      const Point2F& p = mEaseReversed ? mEaseStart : mEaseEnd;
      setPositionVirtual(Point2I(S32(p.x), S32(p.y)));
      mEaseProgress = 1.0f;
    }
  }
  mEase.set(mEase.direction, mEase.type, mEase.value);
}

void GuiControl::setPositionEaseEnable(bool enable) {
  mEaseProgress = 0.0f;
  mEasePosition = mEaseReversed ? mEaseEnd : mEaseStart;
  mEaseEnabled = enable;
}

// ---- Hit testing and pointer ---------------------------------------------------------------------

bool GuiControl::pointInControl(const Point2I& p) {
  // The point is in the parent's coordinates. The right and bottom edges are outside, so a control
  // at 10 with width 20 covers 10 to 29 and neighbours do not both claim the shared edge.
  return p.x >= mBounds.point.x && p.y >= mBounds.point.y &&
         p.x < mBounds.point.x + mBounds.extent.x && p.y < mBounds.point.y + mBounds.extent.y;
}

GuiControl* GuiControl::findHitControl(const Point2I& pt, S32 initialLayer) {
  // Later children are tried first, so they take the hit over earlier ones they overlap. The point
  // is in this control's coordinates, and when no child accepts it the control itself is the
  // answer.
  for (U32 i = size(); i-- > 0;) {
    // The calls made on a child are virtual and could shorten the list, so the index is checked
    // again before use.
    if (i >= size())
      continue;
    GuiControl* child = static_cast<GuiControl*>((*this)[i]);
    // A negative layer means no limit. The limit applies to direct children only, because the
    // recursive call passes -1.
    if (initialLayer >= 0 && child->mLayer > initialLayer)
      continue;
    if (!child->mVisible || !child->mCanHit || !child->pointInControl(pt))
      continue;
    GuiControl* hit = child->findHitControl(
        Point2I(pt.x - child->mBounds.point.x, pt.y - child->mBounds.point.y), -1);
    // A hit counts only when its profile is modal; otherwise the search goes on to the siblings
    // beneath, letting the pointer through.
    if (hit && hit->mProfile && hit->mProfile->mModal)
      return hit;
  }
  return this;
}

bool GuiControl::cursorInControl() {
  if (!Canvas)
    return false;
  const Point2I p = Canvas->getCursorPos(0);
  const Point2I g = localToGlobalCoord(Point2I(0, 0));
  // Compares bounds only, so a control covered by another one still counts as being under the
  // cursor.
  return p.x >= g.x && p.y >= g.y && p.x < g.x + mBounds.extent.x &&
         p.y < g.y + mBounds.extent.y;
}

bool GuiControl::isMouseLocked() { return Canvas && Canvas->getMouseLockedControl() == this; }
void GuiControl::mouseLock() {
  if (Canvas)
    Canvas->mouseLock(this);
}
void GuiControl::mouseLock(GuiControl* lockingControl) {
  if (Canvas)
    Canvas->mouseLock(lockingControl);
}
void GuiControl::mouseUnlock() {
  if (Canvas)
    Canvas->mouseUnlock(this);
}

void GuiControl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent&) {
  cursor = nullptr;
  showCursor = true;
}

void GuiControl::onMouseUp(const GuiEvent&) {}
void GuiControl::onMouseDown(const GuiEvent&) {}
void GuiControl::onMouseDragged(const GuiEvent&) {}
void GuiControl::onRightMouseDown(const GuiEvent&) {}
void GuiControl::onRightMouseUp(const GuiEvent&) {}
void GuiControl::onRightMouseDragged(const GuiEvent&) {}
void GuiControl::onMiddleMouseDown(const GuiEvent&) {}
void GuiControl::onMiddleMouseUp(const GuiEvent&) {}
void GuiControl::onMiddleMouseDragged(const GuiEvent&) {}

void GuiControl::onMouseMove(const GuiEvent& event) {
  if (!mVisible || !mAwake)
    return;
  // Moves climb the parent chain until some control overrides this method; a hidden or sleeping
  // control ends the climb.
  if (GuiControl* parent = getParent())
    parent->onMouseMove(event);
}

void GuiControl::onMouseEnter(const GuiEvent&) {
  if (mActive && mCanHit && mVisible)
    smUnderMouse = this;
}

void GuiControl::onMouseLeave(const GuiEvent&) { smUnderMouse = nullptr; }

bool GuiControl::onMouseWheelUp(const GuiEvent& event) {
  // Returning true claims the event, so a hidden or sleeping control keeps it from its ancestors.
  // False comes back only when the climb reaches the top with no taker.
  if (!mVisible || !mAwake)
    return true;
  GuiControl* parent = getParent();
  return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const GuiEvent& event) {
  if (!mVisible || !mAwake)
    return true;
  GuiControl* parent = getParent();
  return parent ? parent->onMouseWheelDown(event) : false;
}

bool GuiControl::onMouseDownEditor(const GuiEvent&, Point2I) { return false; }
bool GuiControl::onMouseUpEditor(const GuiEvent&, Point2I) { return false; }
bool GuiControl::onRightMouseDownEditor(const GuiEvent&, Point2I) { return false; }
bool GuiControl::onMouseDraggedEditor(const GuiEvent&, Point2I) { return false; }

// ---- Keys and focus ------------------------------------------------------------------------------

bool GuiControl::onInputEvent(const InputEvent&) { return false; }

bool GuiControl::onKeyDown(const GuiEvent& event) {
  // Keys climb from the focused control to its ancestors, and false from the topmost one means
  // that none handled the key.
  GuiControl* parent = getParent();
  return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyUp(const GuiEvent& event) {
  GuiControl* parent = getParent();
  return parent ? parent->onKeyUp(event) : false;
}

// A held key goes through the virtual onKeyDown, so a class that overrides only that method also
// receives repeats.
bool GuiControl::onKeyRepeat(const GuiEvent& event) { return onKeyDown(event); }

bool GuiControl::isFirstResponder() { return Canvas && Canvas->getFirstResponder() == this; }

// Whether `c` may become a first responder: its profile takes the keyboard focus, or it takes
// raw input by its nature.
static bool mayRespond(const GuiControl* c) {
  const GuiControlProfile* profile = c->getControlProfile();
  return (profile && profile->mCanKeyFocus) || c->takesRawInput();
}

void GuiControl::setFirstResponder(GuiControl* firstResponder) {
  // Each ancestor records the responder on the way up. A null or unsuitable control changes
  // nothing here but is still passed on, so null does not clear the focus; clearFirstResponder
  // does that.
  if (firstResponder && mayRespond(firstResponder))
    mFirstResponder = firstResponder;
  if (GuiControl* parent = getParent())
    parent->setFirstResponder(firstResponder);
}

void GuiControl::setFirstResponder() {
  if (!mAwake || !mVisible)
    return;
  // Starts at the parent, so the ancestors hold the reference and a control without a parent
  // cannot take the focus this way.
  GuiControl* parent = getParent();
  if (mayRespond(this) && parent)
    parent->setFirstResponder(this);
  setUpdate();
}

void GuiControl::makeFirstResponder(bool value) {
  if (value)
    setFirstResponder();
  else
    clearFirstResponder();
}

void GuiControl::clearFirstResponder() {
  // Follows the chain of ancestors that name this control and stops at the first that names
  // another, leaving that focus alone.
  for (GuiControl* a = getParent(); a; a = a->getParent()) {
    if (a->mFirstResponder != this)
      break;
    a->mFirstResponder = nullptr;
  }
}

void GuiControl::onLoseFirstResponder() { setUpdate(); }

// A control counts as its own child, so forgetReferences also clears references to the control
// itself. Null gives false.
bool GuiControl::ControlIsChild(GuiControl* child) {
  for (GuiControl* c = child; c; c = c->getParent())
    if (c == this)
      return true;
  return false;
}

GuiControl* GuiControl::findFirstTabable() {
  // Searches depth first and children before the control, so a tabable container yields to a
  // tabable control inside it. Each level that finds one below it also records it in
  // mFirstResponder, so this is more than a query.
  for (U32 i = 0; i < size(); i++) {
    GuiControl* tab = static_cast<GuiControl*>((*this)[i])->findFirstTabable();
    if (tab) {
      mFirstResponder = tab;
      return tab;
    }
  }
  if (mProfile && mProfile->mTabable && mAwake && mVisible)
    return this;
  return nullptr;
}

GuiControl* GuiControl::findNextTabableInside(GuiControl* curResponder, bool firstCall) {
  if (firstCall)
    smCurResponder = nullptr;
  // Keeps tabbing inside this control. A responder outside it gives null; one inside leads to the
  // next suitable control, and past the last one the search wraps to the first tabable.
  if (!ControlIsChild(curResponder))
    return nullptr;
  GuiControl* tab = nullptr;
  for (U32 i = 0; i < size() && !tab; i++)
    tab = static_cast<GuiControl*>((*this)[i])->findNextTabable(curResponder, false);
  if (!tab)
    tab = findFirstTabable();
  mFirstResponder = tab;
  return tab;
}

GuiControl* GuiControl::findPrevTabableInside(GuiControl* curResponder, bool firstCall) {
  if (firstCall)
    smPrevResponder = nullptr;
  if (!ControlIsChild(curResponder))
    return nullptr;
  GuiControl* tab = nullptr;
  for (U32 i = 0; i < size() && !tab; i++)
    tab = static_cast<GuiControl*>((*this)[i])->findPrevTabable(curResponder, false);
  // Nothing comes before the current responder, so the search wraps to the last tabable control.
  // Passing true resets the scratch pointer left by the failed walk.
  if (!tab)
    tab = findLastTabable(true);
  mFirstResponder = tab;
  return tab;
}

GuiControl* GuiControl::findLastTabable(bool firstCall) {
  if (firstCall)
    smPrevResponder = nullptr;
  // Visits the control before its children and lets each tabable one overwrite the scratch
  // pointer, so the value left after the outermost call is the last in tab order.
  if (mProfile && mProfile->mTabable)
    smPrevResponder = this;
  for (U32 i = 0; i < size(); i++)
    static_cast<GuiControl*>((*this)[i])->findLastTabable(false);
  mFirstResponder = smPrevResponder;
  return smPrevResponder;
}

GuiControl* GuiControl::findNextTabable(GuiControl* curResponder, bool firstCall) {
  if (firstCall)
    smCurResponder = nullptr;
  // With siblings A, B and C and A current, A sets the scratch pointer and finds nothing inside
  // itself, then B sees it set and returns itself. The current control's own children are tried
  // before its siblings.
  if (curResponder == this)
    smCurResponder = this;
  else if (smCurResponder && mProfile && mProfile->mTabable && mAwake && mVisible && mActive)
    return this;
  GuiControl* tab = nullptr;
  for (U32 i = 0; i < size() && !tab; i++)
    tab = static_cast<GuiControl*>((*this)[i])->findNextTabable(curResponder, false);
  mFirstResponder = tab;
  return tab;
}

GuiControl* GuiControl::findPrevTabable(GuiControl* curResponder, bool firstCall) {
  if (firstCall)
    smPrevResponder = nullptr;
  // With siblings A, B and C and C current, A and then B are stored in the scratch pointer, and
  // reaching C returns B. If the current control is the first suitable one, the result is null and
  // the caller wraps.
  if (curResponder == this)
    return smPrevResponder;
  if (mProfile && mProfile->mTabable && mAwake && mVisible && mActive)
    smPrevResponder = this;
  GuiControl* tab = nullptr;
  for (U32 i = 0; i < size() && !tab; i++)
    tab = static_cast<GuiControl*>((*this)[i])->findPrevTabable(curResponder, false);
  mFirstResponder = tab;
  return tab;
}

// ---- Accelerators, actions, variables ------------------------------------------------------------

void GuiControl::addAcceleratorKey() {
  // Turning the key text into a code and modifiers is left to the shell hook. Without the hook, a
  // canvas or a key text nothing is registered, and the same happens when the hook rejects the
  // text.
  if (!isSet(mAcceleratorKey) || !Canvas || !GuiCanvas::shellHooks().describeKey)
    return;
  U32 keyCode = 0, modifiers = 0;
  if (GuiCanvas::shellHooks().describeKey(mAcceleratorKey, &keyCode, &modifiers))
    Canvas->addAcceleratorKey(this, 0, keyCode, modifiers);
}

void GuiControl::buildAcceleratorMap() {
  addAcceleratorKey();
  for (U32 i = 0; i < size(); i++)
    static_cast<GuiControl*>((*this)[i])->buildAcceleratorMap();
}

void GuiControl::acceleratorKeyPress(U32, const GuiEvent&) { onAction(); }
void GuiControl::acceleratorKeyRelease(U32, const GuiEvent&) {}

void GuiControl::onAction() {
  if (!mActive)
    return;
  // A command string replaces the script onAction. $ThisControl is set first so the command can
  // find its sender. No member is used after either call, so the script may delete this control.
  if (isSet(mConsoleCommand)) {
    Con::setVariable("$ThisControl", getIdString());
    Con::evaluate(mConsoleCommand, false, nullptr);
  } else {
    Con::executef(this, 1, "onAction");
  }
}

void GuiControl::onMessage(GuiControl*, S32) {}

void GuiControl::messageSiblings(S32 message) {
  GuiControl* parent = getParent();
  if (!parent)
    return;
  GuiChildSnapshot siblings(parent);
  // A sibling's handler may delete the sender, so this is checked before the next sibling is told;
  // the snapshot covers siblings that disappear during the loop.
  SimObjectPtr<GuiControl> self(this);
  for (U32 i = 0; i < siblings.size(); i++) {
    GuiControl* sibling = siblings.get(i);
    if (sibling && sibling != this)
      sibling->onMessage(this, message);
    if (self.isNull())
      return;
  }
}

void GuiControl::onDialogPush() {
  if (isMethod("onDialogPush"))
    Con::executef(this, 1, "onDialogPush");
}

void GuiControl::onDialogPop() {
  if (isMethod("onDialogPop"))
    Con::executef(this, 1, "onDialogPop");
}

void GuiControl::onChildRemoved(GuiControl*) {}
void GuiControl::onChildAdded(GuiControl*) {}
const char* GuiControl::getScriptValue() { return nullptr; }
void GuiControl::setScriptValue(const char*) {}

void GuiControl::setConsoleVariable(const char* variable) {
  // Null is stored as the empty string, which isSet treats as no variable, so the accessors below
  // then do nothing or return their defaults.
  mConsoleVariable = StringTable->insert(variable ? variable : "");
}

void GuiControl::setConsoleCommand(const char* command) {
  mConsoleCommand = StringTable->insert(command ? command : "");
}

void GuiControl::setVariable(const char* value) {
  if (isSet(mConsoleVariable))
    Con::setVariable(mConsoleVariable, value);
}

void GuiControl::setIntVariable(S32 value) {
  if (isSet(mConsoleVariable))
    Con::setIntVariable(mConsoleVariable, value);
}

void GuiControl::setFloatVariable(F32 value) {
  if (isSet(mConsoleVariable))
    Con::setFloatVariable(mConsoleVariable, value);
}

const char* GuiControl::getVariable() {
  // Null means that no variable is bound, which differs from a bound variable holding an empty
  // value. The numeric versions return 0 in both of their unbound cases.
  return isSet(mConsoleVariable) ? Con::getVariable(mConsoleVariable) : nullptr;
}

S32 GuiControl::getIntVariable() {
  return isSet(mConsoleVariable) ? Con::getIntVariable(mConsoleVariable, 0) : 0;
}

F32 GuiControl::getFloatVariable() {
  return isSet(mConsoleVariable) ? Con::getFloatVariable(mConsoleVariable, 0.0f) : 0.0f;
}

// ---- Visibility and activity ---------------------------------------------------------------------

void GuiControl::setVisible(bool value) {
  mVisible = value;
  setUpdate();
  // Runs on showing as well as hiding, and gives up focus held by a direct child.
  for (U32 i = 0; i < size(); i++)
    static_cast<GuiControl*>((*this)[i])->clearFirstResponder();
  // The size has not changed, but a parent that arranges its children through childResized gets
  // the chance to do so again.
  if (GuiControl* parent = getParent())
    parent->childResized(this);
}

void GuiControl::setActive(bool value) {
  mActive = value;
  // An inactive control gives up the focus that its ancestors record for it; activating it again
  // does not restore that focus.
  if (!value)
    clearFirstResponder();
  if (mVisible && mAwake)
    setUpdate();
}

// ---- Language strings ----------------------------------------------------------------------------

LangTable* GuiControl::getGUILangTable() {
  if (mLangTable)
    return mLangTable;
  // Only a table named by this control is cached. An inherited one is asked for on every call, so
  // it follows a change of parent or of the parent's table.
  if (isSet(mLangTableName)) {
    mLangTable = getModLangTable(mLangTableName);
    return mLangTable;
  }
  GuiControl* parent = getParent();
  return parent ? parent->getGUILangTable() : nullptr;
}

const char* GuiControl::getGUIString(S32 id) {
  LangTable* table = getGUILangTable();
  // Null means that neither this control nor any ancestor supplied a table, so callers must be
  // ready for it.
  return table ? table->getString(U32(id)) : nullptr;
}
