// The bitmap, icon and toolbox buttons in the running program: script checks (the last line
// counts them), the recorded input script input.txt (clicks on two tool buttons, then the pointer
// over a bitmap button), and the last frame checked by checkPicbtnFrame.py. The pictures are
// made by ImageMagick at test time.
exec("discChecks.cs");
new GuiControlProfile(PushProfile) { modal = true; opaque = true; border = 1;
  fillColor = "20 20 200 255"; borderColor = "20 20 200 255"; fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(IconProfile) { modal = true; opaque = true; fillColor = "100 100 100 255";
  fontColor = "255 255 255 255"; fontType = "Kalvo Sans"; fontSize = 14; };
createCanvas("Picture buttons");

new GuiControl(Screen) {
  new GuiBitmapButtonCtrl(OkN) { position = "20 20"; extent = "40 30"; bitmap = "pb/ok"; };
  new GuiBitmapButtonCtrl(OkOver) { position = "100 20"; extent = "40 30"; bitmap = "pb/ok"; };
  new GuiBitmapButtonCtrl(OkInactive) { position = "180 20"; extent = "40 30"; bitmap = "pb/ok"; };
  new GuiBitmapButtonCtrl(OkMissing) { profile = PushProfile; position = "260 20"; extent = "40 30"; bitmap = "pb/none"; };
  new GuiBitmapButtonTextCtrl(OkText) { position = "340 20"; extent = "40 30"; bitmap = "pb/ok"; };
  new GuiIconButtonCtrl(Icon) { profile = IconProfile; position = "20 100"; extent = "140 30";
    iconBitmap = "pb/icon"; iconLocation = "Right"; buttonMargin = "4 4"; text = "Label"; };
  new GuiIconButtonCtrl(IconCenter) { profile = IconProfile; position = "200 100"; extent = "140 30";
    iconLocation = "None"; textLocation = "Center"; text = "Mid"; };
  new GuiControl(Tools) { position = "20 200"; extent = "200 48";
    new GuiToolboxButtonCtrl(T1) { position = "0 0"; loweredBitmap = "pb/low"; };
    new GuiToolboxButtonCtrl(T2) { position = "60 0"; loweredBitmap = "pb/low"; };
    new GuiToolboxButtonCtrl(T3) { position = "120 0"; loweredBitmap = "pb/low"; };
  };
};
OkN.setActive(0);
Icon.setActive(0);
T3.setActive(0);
Canvas.setContent(Screen);
Canvas.showCursor(0);
OkInactive.setActive(0);

check(OkN.isActive(), "1", "a bitmap button made inactive before waking is active after");
check(Icon.isActive(), "1", "so is an icon button");
check(T3.isActive(), "1", "and a tool button");
check(OkN.getExtent(), "40 30", "the extent given");
check(Icon.textLocation, "Left", "the icon button's default text location");
check(T1.getExtent(), "48 48", "the tool button's extent");
check(T1.buttonType, "RadioButton", "tool buttons are radio buttons");
check(T1.hoverBitmap, "sceneeditor/client/images/buttonup", "the default hover picture");
check(T1.loweredBitmap, "pb/low", "the lowered picture given");
%b = new GuiBitmapButtonCtrl();
check(%b.getExtent(), "140 30", "a bitmap button's own extent");
%b.delete();

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  if ($frame == 50)
  {
    check(T1.getValue(), "0", "the first tool is off after the second is clicked");
    check(T2.getValue(), "1", "the clicked tool is on");
    echo("picbtn checks: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
