// The GUI core seen from script in the running program: canvas content and dialogs, sizing
// rules, the virtual layout, wake and sleep order, method lookup, the control methods, and
// script hooks that change the tree while it is walked. Every check prints nothing when it
// passes; the last line counts them.
$pass = 0;
$fail = 0;
function check(%got, %want, %what)
{
  if (%got $= %want)
    $pass++;
  else
  {
    $fail++;
    echo("FAIL " @ %what @ ": expected \"" @ %want @ "\", got \"" @ %got @ "\"");
  }
}

check(createCanvas("GUI checks"), 1, "createCanvas");
check(isObject(Canvas), 1, "the canvas is registered as Canvas");

// ---- No profile at all: the control refuses to wake and is deleted ------------------------------
new GuiControl(NoProfile);
Canvas.setContent(NoProfile);
check(isObject(NoProfile), 0, "a control that finds no profile is deleted");
check(Canvas.getContent(), -1, "and is not the content");

new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(GuiModalProfile) { modal = true; };
new GuiControlProfile(GuiFocusProfile) { tab = true; canKeyFocus = true; modal = true; };

// ---- Content and dialogs ------------------------------------------------------------------------
new GuiControl(ScreenA);
new GuiControl(ScreenB);
new GuiControl(Dlg0);
new GuiControl(Dlg1);
new GuiControl(DlgE1);
new GuiControl(DlgE2);
new GuiControl(DlgF);

Canvas.setContent(ScreenA);
check(Canvas.getContent(), ScreenA.getId(), "setContent");
check(ScreenA.isAwake(), 1, "the content wakes");
check(ScreenA.getExtent(), Canvas.getExtent(), "the content covers the canvas");
echo("canvas: " @ Canvas.getExtent());
Canvas.setContent(ScreenA);
check(Canvas.getCount(), 1, "setting the same content again adds nothing");
Canvas.setContent("");
check(Canvas.getContent(), ScreenA.getId(), "an empty argument changes nothing");
Canvas.setContent(NoSuchControl);
check(Canvas.getContent(), ScreenA.getId(), "an unknown control changes nothing");

Canvas.pushDialog(Dlg0);
Canvas.pushDialog(Dlg1, 1);
Canvas.setContent(ScreenB);
check(Canvas.getCount(), 2, "setContent drops every layer-0 child");
check(Canvas.getObject(0).getId(), ScreenB.getId(), "new content first");
check(Canvas.getObject(1).getId(), Dlg1.getId(), "the layer-1 dialog stays above");
check(Dlg0.isAwake() @ ScreenA.isAwake(), "00", "dropped children sleep");
check(Dlg0.getGroup().getName(), "GuiGroup", "and go back to the GUI group");

Canvas.pushDialog(DlgE1, 2);
Canvas.pushDialog(DlgE2, 2);
check(Canvas.getObject(3).getId(), DlgE2.getId(), "the second dialog of a layer lies above");
Canvas.pushDialog(DlgF);
check(Canvas.getObject(1).getId(), DlgF.getId(), "a later layer-0 dialog stays below layer 1");
check(DlgF.getParent(), Canvas.getId(), "getParent of a dialog");

Canvas.popLayer(7);
check(Canvas.getCount(), 5, "popLayer of an unused layer does nothing");
Canvas.popDialog();
check(DlgF.isAwake(), 0, "popDialog pops the topmost of layer 0");
Canvas.popLayer(2);
check(DlgE2.isAwake() @ DlgE1.isAwake(), "01", "popLayer pops the topmost of its layer");
Canvas.popDialog(DlgE1);
Canvas.popDialog(Dlg1);
Canvas.popDialog(NoSuchControl);
check(Canvas.getCount(), 1, "an unknown dialog changes nothing");
Canvas.popDialog();
check(Canvas.getContent(), -1, "with only the content on layer 0, popDialog pops it");
Canvas.setContent(ScreenB);

// A control cannot hang below itself.
Canvas.pushDialog(Canvas);
check(Canvas.getCount(), 1, "pushDialog(Canvas) is refused");
new GuiControl(Outer) { new GuiControl(Inner) { new GuiControl(Innermost); }; };
Innermost.addGuiControl(Outer);
check(Outer.getParent(), 0, "addGuiControl of an ancestor is refused");
Innermost.addGuiControl(Innermost);
check(Innermost.getParent(), Inner.getId(), "addGuiControl of itself is refused");
check(Outer.getParent(), 0, "getParent in the GUI group is 0");

// ---- Sizing rules on both axes ------------------------------------------------------------------
new GuiControl(SizeParent) { position = "0 0"; extent = "100 100";
  new GuiControl(SRight) { position = "10 20"; extent = "30 40"; horizSizing = "right"; vertSizing = "bottom"; };
  new GuiControl(SWidth) { position = "10 20"; extent = "30 40"; horizSizing = "width"; vertSizing = "height"; };
  new GuiControl(SLeft) { position = "10 20"; extent = "30 40"; horizSizing = "left"; vertSizing = "top"; };
  new GuiControl(SCenter) { position = "10 20"; extent = "103 40"; horizSizing = "center"; vertSizing = "center"; };
  new GuiControl(SRel) { position = "10 20"; extent = "30 40"; horizSizing = "relative"; vertSizing = "relative"; };
};
SizeParent.resize(0, 0, 100, 100);
check(SCenter.getPosition(), "-2 30", "center: 3 px too wide gives -2");
SizeParent.resize(0, 0, 200, 150);
check(SRight.getPosition() SPC SRight.getExtent(), "10 20 30 40", "right/bottom keep");
check(SWidth.getPosition() SPC SWidth.getExtent(), "10 20 130 90", "width/height grow");
check(SLeft.getPosition() SPC SLeft.getExtent(), "110 70 30 40", "left/top move");
check(SCenter.getPosition(), "48 55", "center");
check(SRel.getPosition() SPC SRel.getExtent(), "20 30 60 60", "relative scales");
SizeParent.resize(0, 0, 1, 1);
check(SizeParent.getExtent(), "8 2", "resize keeps MinExtent");
SizeParent.resize(-5, -7, 100, 100);
check(SizeParent.getPosition(), "-5 -7", "negative positions are kept");
new GuiControl(ZeroParent) { extent = "0 0";
  new GuiControl(ZRel) { position = "3 4"; extent = "10 10"; horizSizing = "relative"; vertSizing = "relative"; };
};
ZeroParent.resize(0, 0, 200, 100);
check(ZRel.getPosition() SPC ZRel.getExtent(), "3 4 10 10", "relative from 0 leaves the axes");

// ---- The virtual layout -------------------------------------------------------------------------
new GuiControl(Virt);
Virt.setPositionVirtual(100, 240);
echo("virtual: " @ Virt.getPosition() @ " back: " @ Virt.getPositionVirtual());

// ---- Wake and sleep order: children first -------------------------------------------------------
$order = "";
function WParent::onWake(%this) { $order = $order @ " P"; }
function WChild::onWake(%this) { $order = $order @ " C"; }
function WGrand::onWake(%this) { $order = $order @ " G"; }
function WParent::onSleep(%this) { $order = $order @ " p"; }
function WChild::onSleep(%this) { $order = $order @ " c"; }
function WGrand::onSleep(%this) { $order = $order @ " g"; }
new GuiControl(WParent) { new GuiControl(WChild) { new GuiControl(WGrand); }; };
ScreenB.addGuiControl(WParent);
check($order, " G C P", "children wake first");
$order = "";
ScreenA.addGuiControl(WParent);
check($order, " g c p", "children sleep first");

// More children than a walk keeps in place.
new GuiControl(Many);
for (%i = 0; %i < 20; %i++)
  Many.addGuiControl(new GuiControl());
ScreenB.addGuiControl(Many);
check(Many.getObject(0).isAwake() @ Many.getObject(19).isAwake(), "11", "twenty children wake");
ScreenA.addGuiControl(Many);
check(Many.getObject(19).isAwake(), 0, "and sleep");

// ---- Methods: the name, then "class", then "superclass" -----------------------------------------
function SupA::a(%this) { return "super"; }
function ClsA::a(%this) { return "class"; }
function Named::a(%this) { return "name"; }
function SupA::b(%this) { return "super"; }
function ClsA::b(%this) { return "class"; }
function SupA::c(%this) { return "super"; }
new GuiControl(Named) { class = "ClsA"; superclass = "SupA"; };
check(Named.a() @ " " @ Named.b() @ " " @ Named.c(), "name class super", "method lookup order");
Named.delete();

// ---- Control methods ----------------------------------------------------------------------------
new GuiControl(M) { position = "10 10"; extent = "65 40"; };
check(M.getCenter(), "42 30", "getCenter halves by integer division");
M.setCenter(100, 100);
check(M.getPosition(), "68 80", "setCenter");
check(M.pointInControl(68, 80) @ M.pointInControl(133, 80), "10", "right edge outside");
M.setProfile(NoSuchProfile);
M.setProfile(GuiModalProfile);
M.setProfile(NoSuchProfile);
check(M.profile, "GuiModalProfile", "an unknown profile leaves the profile");
ScreenB.addGuiControl(M);
M.setPosition(5, 6);
check(M.getGlobalPosition(), "5 6", "setPosition");
new GuiControl(MKid) { position = "1 2"; };
M.addGuiControl(MKid);
MKid.setPositionGlobal(20, 30);
check(MKid.getPosition() SPC MKid.getGlobalPosition(), "15 24 20 30", "setPositionGlobal");
check(MKid.getGlobalCenter(), "52 62", "getGlobalCenter");
check(M.getMinExtent(), "8 2", "getMinExtent");
M.setExtent(70, 50);
check(M.getExtent(), "70 50", "setExtent");
new GuiControl(R1);
new GuiControl(R2);
M.addGuiControl(R1);
M.addGuiControl(R2);
M.reorderChild(R2.getId(), MKid.getId());
check(M.getObject(0).getId(), R2.getId(), "reorderChild by ids");
M.reorderChild("R1", "R2");
check(M.getObject(0).getId(), R2.getId(), "reorderChild ignores names");
M.setActive(true);
check(M.isActive() @ M.isVisible() @ M.canHit() @ M.isAwake(), "1111", "flags");
M.setVisible(false);
M.setCanHit(false);
check(M.isVisible() @ M.canHit(), "00", "flags cleared");
M.setValue("x");
check(M.getValue(), "", "the base has no value");

// Easing: reverse with a jump lands on Start at once and ends the easing.
M.setPositionEase(1, 1, 2.0, 0, 0, 300, 200);
check(M.isEasing(), 1, "easing configured");
check(M.getPositionEaseType(), 1, "ease type");
M.setPositionEaseReverse(1, 1);
check(M.getPositionVirtual() SPC M.isEasing(), "0 0 0", "reverse with a jump");
M.setPositionEaseType(0);
check(M.isEasing(), 0, "type 0 is idle");

// Commands run with $ThisControl set; the action needs an active control.
new GuiControl(Cmd) { command = "$ran = $ThisControl;"; };
$ran = "";
Cmd.setActive(true);
Cmd.setCanSave(false);
check(Cmd.isActive(), 1, "active");
check(getGuiUnderMouse(), 0, "nothing under the mouse");

// ---- Script hooks that change the tree while it is walked ---------------------------------------
function Deleter::onWake(%this) { if (isObject(Victim)) Victim.delete(); }
function SelfDeleter::onPreRender(%this) { %this.delete(); }
function ParentDeleter::onUpdate(%this, %dt) { if (isObject(DoomedParent)) DoomedParent.delete(); }
function Mover::onPreRender(%this) { if (isObject(Moved)) ScreenA.addGuiControl(Moved); }
new GuiControl(HookScreen) {
  new GuiControl(Deleter);
  new GuiControl(Victim);
  new GuiControl(SelfDeleter);
  new GuiControl(DoomedParent) { new GuiControl(ParentDeleter); new GuiControl(AfterDoomed); };
  new GuiControl(Mover);
  new GuiControl(Moved);
};
Canvas.setContent(HookScreen);
check(isObject(Victim), 0, "a wake hook deleted a sibling");
check(Deleter.isAwake(), 1, "the walk went on");

function finish()
{
  check(isObject(SelfDeleter), 0, "a pre-render hook deleted itself");
  check(isObject(DoomedParent) @ isObject(ParentDeleter), "00", "an update hook deleted its parent");
  check(Moved.getParent(), ScreenA.getId(), "a pre-render hook moved a sibling");
  check(Moved.isAwake(), 0, "the moved control sleeps");
  check(Mover.isAwake(), 1, "the screen is still live");
  echo("gui checks: " @ $pass @ " passed, " @ $fail @ " failed");
}
// The checks end after a few frames of the live screen.
function HookScreen::onPreRender(%this)
{
  $frames++;
  if ($frames == 5)
    finish();
}
