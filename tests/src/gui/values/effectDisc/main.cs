// The effect canvas in the running program: "createEffectCanvas" installs a GuiEffectCanvas as
// "Canvas" and refuses a second call; an awake GuiInputCtrl reports the remote's button 1. The
// same disc with a file "plain.txt" opens the ordinary canvas instead, and its frame must equal
// the effect canvas's (checkEffectFrames.py). The last line is the RESULT.
exec("discChecks.cs");

new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "30 60 90 255"; };
new GuiControlProfile(SliderProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "255 255 255 255"; fillColor = "0 0 200 255"; bevelColorHL = "0 0 250 255";
  bevelColorLL = "0 0 100 255"; borderColor = "0 0 0 255"; };
new GuiControlProfile(BarProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "255 255 255 255"; fillColor = "200 50 50 255"; border = 1;
  borderColor = "255 255 0 255"; };
// The profile an input control takes when it has none: it must take the keyboard focus.
new GuiControlProfile(GuiInputCtrlProfile) { modal = true; canKeyFocus = true; };

if (isFile("plain.txt"))
  check(createCanvas("Effect"), 1, "the ordinary canvas opens");
else
{
  check(createEffectCanvas("Effect"), 1, "createEffectCanvas opens the canvas");
  check(Canvas.getClassName(), "GuiEffectCanvas", "Canvas is the effect canvas");
  check(createEffectCanvas("Again"), 0, "a second createEffectCanvas is refused");
}

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiTextCtrl() { profile = BarProfile; position = "40 40"; extent = "300 20";
    text = "Effect canvas"; };
  new GuiSliderCtrl() { profile = SliderProfile; position = "40 100"; extent = "200 36";
    value = 0.25; };
  new GuiProgressCtrl() { profile = BarProfile; position = "40 160"; extent = "200 20";
    text = "Loading"; };
  new GuiVectorFieldCtrl() { position = "0 0"; extent = "640 80"; };
  new GuiInputCtrl(In) { position = "0 0"; extent = "10 10"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);
Screen.getObject(2).setValue(0.6);

$log = "";
function In::onInputEvent(%this, %device, %input, %state)
{
  $log = $log @ %device SPC %input SPC %state @ ";";
}

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 2:
      check(In.isAwake(), 1, "the input control is awake");
    case 30:
      check($log, "wiimote0 buttonOne 1;", "the remote's 1: one onInputEvent, none on release");
      echo("RESULT effect: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
