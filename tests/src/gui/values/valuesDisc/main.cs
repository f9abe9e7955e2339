// The value controls in the running program (KALVO_TV=ntsc-progressive, 640 x 480, Kalvo Mono
// 14: font height 17): the slider, the progress bar, the mouse-event control and the colour
// picker, driven by the pointer of input.txt and by script; values are logged as they change.
// The last line is the RESULT; checkValuesFrame.py checks the last frame (the progress bar, the
// tick marks, the vector field's tint and the picker's bands). Input frame N is handled before
// this screen's pre-render N - 3.
exec("discChecks.cs");

new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "40 40 40 255"; };
new GuiControlProfile(SliderProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "255 255 255 255"; fillColor = "0 0 200 255"; bevelColorHL = "0 0 250 255";
  bevelColorLL = "0 0 100 255"; borderColor = "0 0 0 255"; };
new GuiControlProfile(BarProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fillColor = "200 50 50 255"; border = 1; borderColor = "255 255 0 255"; };
new GuiControlProfile(PickerProfile) { modal = true; border = 1; borderColor = "0 0 0 255"; };
new GuiControlProfile(RedProfile) { modal = true; opaque = true; fillColor = "255 0 0 255"; };
createCanvas("Values");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiSliderCtrl(S1) { profile = SliderProfile; position = "100 110"; extent = "110 20";
    range = "0 1"; value = 0.3; variable = "$s1"; altCommand = "$alt++;";
    command = "$cmd = $cmd @ $ThisControl @ \";\";"; };
  new GuiSliderCtrl(S5) { profile = SliderProfile; position = "100 160"; extent = "110 20";
    range = "0 5"; variable = "$s5"; altCommand = "$alt5++;"; };
  new GuiSliderCtrl(V) { profile = SliderProfile; position = "300 0"; extent = "20 120";
    range = "0 1"; variable = "$v"; };
  new GuiSliderCtrl(T3) { profile = SliderProfile; position = "100 300"; extent = "120 20";
    range = "0 1"; ticks = 3; value = 0; };
  new GuiSliderCtrl(T0) { profile = SliderProfile; position = "100 340"; extent = "120 20";
    range = "0 1"; ticks = 0; value = 0.5; };
  new GuiProgressCtrl(P) { profile = BarProfile; position = "100 200"; extent = "101 20"; };
  new GuiProgressCtrl(PV) { profile = BarProfile; position = "100 240"; extent = "101 20";
    variable = "$pv"; };
  new GuiMouseEventCtrl(M) { position = "400 320"; extent = "100 50"; lockMouse = true; };
  new GuiVectorFieldCtrl(VF) { position = "400 200"; extent = "100 40";
    new GuiControl() { profile = RedProfile; position = "10 10"; extent = "20 20"; };
  };
  new GuiColorPickerCtrl(C) { profile = PickerProfile; position = "300 400"; extent = "140 30";
    DisplayMode = "HorizColor"; };
  new GuiColorPickerCtrl(Pal) { profile = PickerProfile; position = "500 400"; extent = "60 30";
    BaseColor = "0.5 0.25 1 1"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

$log = "";
$alt = 0;
$alt5 = 0;
$cmd = "";
function S1::onMouseDragged(%this) { $log = $log @ "drag " @ $s1 @ ";"; }
function M::onMouseDown(%this, %mod, %pos, %clicks)
{
  $log = $log @ "down " @ %mod @ "|" @ %pos @ "|" @ %clicks @ ";";
}
function M::onMouseUp(%this, %mod, %pos, %clicks) { $log = $log @ "up " @ %clicks @ ";"; }
function Pal::onAction(%this) { $log = $log @ "pal " @ %this.getValue() @ ";"; }

function take()
{
  %s = $log;
  $log = "";
  return %s;
}

// Script checks before the first frame.
check($alt, 0, "waking a slider runs no AltCommand");
S5.setValue(7);
check(S5.getValue() SPC $s5 SPC $alt5, "5 5 1", "setValue 7 on range 0 5: 5 and AltCommand");
P.setValue(1.5);
check(P.getValue(), "1", "progress 1.5 stores 1");
P.setValue(-2);
check(P.getValue(), "0", "progress -2 stores 0");
P.setValue("abc");
check(P.getValue(), "0", "a progress text that is no number reads 0");
P.setValue(0.5);
$pv = 0.25;
C.setSelectorPos("500 -4");
check(C.getSelectorPos(), "137 1", "the selector is kept inside (1, 1, w - 3, h - 2)");
check(C.getValue(), "0.000000 0.000000 0.000000 1.000000", "PickColor before a frame");
check($EventModifier::SHIFT SPC $EventModifier::CTRL SPC $EventModifier::ALT, "3 12 48",
      "the modifier variables");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 2:
      check(C.getValue(), "0.023529 0.000000 0.000000 1.000000",
            "after a frame the pick reads the frame buffer's pixel under the selector");
      check(PV.getValue(), "0.25", "the bar follows its variable");
      $pv = 3;
    case 3:
      check(PV.getValue(), "1", "a variable of 3 gives 1");
      $pv = 0.5;
    case 24:
      check($s1 SPC $alt SPC $cmd, "0 1 " @ S1.getId() @ ";", "A at x 5: 0, Command on release");
    case 44:
      check($s1 SPC $alt, "0.5 2", "A at x 55: 0.5");
    case 64:
      check($s1 SPC $alt, "1 3", "A at x 105: 1");
    case 84:
      check($s1 SPC $alt, "0 4", "A at x 0: -0.05 clamped to 0");
      check(take(), "", "no drags by clicks");
    case 104:
      check(take() SPC $s1 SPC $alt, "drag 0.5;drag 0.75; 1 7",
            "drag 55 -> 80 -> 105: two onMouseDragged, each before its value");
      %id = S1.getId() @ ";";
      check($cmd, %id @ %id @ %id @ %id @ %id, "Command once per release");
    case 124:
      check($v, "0", "vertical: A at y 0 gives 0");
    case 144:
      check($v, "0.5", "vertical: A at y 60 gives 0.5");
    case 194:
      check(take(), "down 0|450 345|1;up 1;down 0|450 345|2;up 2;",
            "mouse events: modifier, position, click counts 1 and 2");
    case 210:
      check(take(), "", "a Pallet picker: no action on the press");
    case 224:
      check(take(), "pal 0.500000 0.250000 1.000000 1.000000;",
            "a Pallet picker: onAction once, on release, with BaseColor");
    case 240:
      echo("RESULT values: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
