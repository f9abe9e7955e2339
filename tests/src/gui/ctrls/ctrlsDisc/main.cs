// The text, button, check-box and bitmap controls in the running program: values, cuts, the
// bound variable, clicks and radio groups from script, then pointer presses from the recorded
// input script (input.txt) through the game's event path. Every check prints nothing when it
// passes; the last line counts them. The disc's fonts and pictures are copied in at test time.
exec("discChecks.cs");
new GuiControlProfile(AutoHeightProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; autoSizeHeight = true; };
createCanvas("Controls");

$Max5 = "abcdefgh";
$Follow = "Hello";
$Tog = 1;
$NoId = -1;
new GuiControl(Screen) {
  new GuiTextCtrl(LongText) { position = "0 0"; extent = "100 20"; text = "start"; };
  new GuiTextCtrl(Max5Text) { position = "0 20"; extent = "100 20"; variable = "$Max5"; maxLength = 5; };
  new GuiTextCtrl(FollowText) { position = "0 40"; extent = "100 20"; variable = "$Follow"; };
  new GuiTextCtrl(FreshText) { position = "0 60"; extent = "100 20"; variable = "$NoSuchVariable"; text = "start"; };
  new GuiTextCtrl(AutoText) { profile = AutoHeightProfile; position = "0 80"; extent = "100 50"; text = "Auto"; };
  new GuiButtonCtrl(PushP) { position = "100 100"; extent = "100 40"; text = "Push"; };
  new GuiButtonCtrl(Ordered) { command = "$log = $log @ \"command \" @ $ThisControl.getName() @ \";\";"; };
  new GuiButtonCtrl(NoCommand);
  new GuiButtonCtrl(Tog) { buttonType = "ToggleButton"; variable = "$Tog"; text = "Toggle"; };
  new GuiControl(RadioBox) {
    new GuiButtonCtrl(R1) { buttonType = "RadioButton"; groupNum = 5; };
    new GuiButtonCtrl(R2) { buttonType = "RadioButton"; groupNum = 5; };
    new GuiRadioCtrl(R3) { groupNum = 5; };
    new GuiButtonCtrl(R6) { buttonType = "RadioButton"; groupNum = 6; };
  };
  new GuiCheckBoxCtrl(Tri) { useInactiveState = true; };
  new GuiCheckBoxCtrl(TriP) { position = "100 200"; useInactiveState = true; text = "Three"; };
  new GuiCheckBoxCtrl(Plain) { text = "Plain"; };
  new GuiBitmapCtrl(BmP) { position = "300 100"; extent = "64 64"; bitmap = "bm/button"; };
  new GuiBitmapCtrl(BmExt) { position = "400 100"; extent = "64 64"; bitmap = "bm/plain.png"; };
  // The state images in the last frame (checkCtrlsFrame.py): normal, over, on, inactive, and a
  // 100-pixel tiling of a 64-pixel image (red left half, blue right half) from start point 32.
  new GuiBitmapCtrl(BmNormal) { position = "20 300"; extent = "32 32"; bitmap = "bm/button"; };
  new GuiBitmapCtrl(BmOver) { position = "60 300"; extent = "32 32"; bitmap = "bm/button"; };
  new GuiBitmapCtrl(BmOn) { position = "100 300"; extent = "32 32"; bitmap = "bm/button"; };
  new GuiBitmapCtrl(BmInactive) { position = "140 300"; extent = "32 32"; bitmap = "bm/button"; };
  new GuiBitmapCtrl(BmWrap) { position = "200 300"; extent = "100 32"; wrap = true; bitmap = "bm/halves.png"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

// ---- Text control ------------------------------------------------------------------------------
%ten = "0123456789";
%long = "";
for (%i = 0; %i < 200; %i++)
  %long = %long @ %ten;
check(strlen(%long), 2000, "the long text");
LongText.setText(%long);
check(strlen(LongText.getValue()), 1024, "setText keeps 1,024 bytes");
check(strlen(LongText.text), 1024, "the text field reads the display text");
check(getSubStr(LongText.getValue(), 1020, 4), "0123", "the cut keeps the first bytes");
%a = "";
for (%i = 0; %i < 1023; %i++)
  %a = %a @ "a";
LongText.setText(%a @ "ä");
check(strlen(LongText.getValue()), 1023, "a cut inside a UTF-8 sequence drops the sequence");
check(Max5Text.getValue(), "abcde", "maxLength 5 at wake");
check($Max5, "abcde", "the cut value is written back");
check(FollowText.getValue(), "Hello", "the variable at wake");
check(FreshText.getValue(), "", "a missing variable gives an empty text");
check(AutoText.getExtent(), "100 21", "autoSizeHeight is the font height + 4");
FollowText.setTextID("$NoId");
FollowText.setTextID("$NoSuchId");
check(FollowText.getValue() @ "|" @ FollowText.textID, "Hello|", "setTextID with -1 or unset changes nothing");

// ---- Buttons from script -----------------------------------------------------------------------
function Ordered::onClick(%this) { $log = $log @ "onClick " @ %this.getName() @ ";"; }
$log = "";
Ordered.performClick();
check($log, "onClick Ordered;command Ordered;", "onClick runs before the command, with $ThisControl");
function NoCommand::onAction(%this) { $log = "onAction"; }
NoCommand.performClick();
check($log, "onAction", "an empty command calls onAction");

check(Tog.getValue(), 1, "a toggle wakes with its variable");
Tog.performClick();
check(Tog.getValue() @ $Tog, "00", "a click flips the toggle and its variable");
Tog.performClick();
check(Tog.getValue() @ $Tog, "11", "and back");
Tog.setActive(false);
Tog.setStateOn(false);
check(Tog.getValue(), 1, "setStateOn on an inactive button changes nothing");
Tog.setActive(true);
Tog.setTextID("$NoId");
check(Tog.getText(), "Toggle", "a button's setTextID with -1 keeps the text");

R6.performClick();
R1.performClick();
check(R1.getValue() @ R2.getValue() @ R3.getValue() @ R6.getValue(), "1001", "radio R1 of group 5");
R3.performClick();
check(R1.getValue() @ R2.getValue() @ R3.getValue() @ R6.getValue(), "0011", "radio R3 switches R1 off");
R2.setStateOn(true);
check(R1.getValue() @ R2.getValue() @ R3.getValue() @ R6.getValue(), "0101", "setStateOn of a radio button");

// ---- Check boxes -------------------------------------------------------------------------------
check(Tri.getValue(), 0, "a three-state box starts off");
Tri.performClick();
%states = Tri.getValue();
Tri.performClick();
%states = %states SPC Tri.getValue();
Tri.performClick();
%states = %states SPC Tri.getValue();
check(%states, "-1 1 0", "three clicks from off: inactive, on, off");
Plain.setStateOn("TRUE");
check(Plain.getValue(), 1, "setStateOn(\"TRUE\")");
Plain.setStateOn("false");
check(Plain.getValue(), 0, "setStateOn(\"false\")");
Tri.setStateOn("-1");
check(Tri.getValue() @ Tri.isActive(), "-10", "setStateOn(\"-1\") makes a three-state box inactive");
TriP.setStateOn(-1);

// ---- Bitmap control ----------------------------------------------------------------------------
check(BmP.getState() @ BmP.isActive(), "01", "a bitmap with a highlight image is active, normal");
BmExt.setState(2);
check(BmExt.getState(), 2, "setState");
BmOver.setState(1);
BmOn.setState(2);
BmInactive.setActive(false);
check(BmOver.getState() @ BmOn.getState() @ BmInactive.getState(), "123", "the states shown");
BmWrap.setValue(0, 0);

// ---- The pointer, frame by frame ---------------------------------------------------------------
$pushClicks = 0;
function PushP::onClick(%this) { $pushClicks++; echo("click PushP frame " @ $frame); }
function BmP::onClick(%this) { $bmClicks++; echo("click BmP frame " @ $frame); }
function TriP::onClick(%this) { echo("click TriP frame " @ $frame @ " value " @ %this.getValue()); }

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  if ($frame == 2)
  {
    $Max5 = "abcdefgh";
    $Follow = "HELLO";
  }
  if ($frame == 3)
  {
    check(Max5Text.getValue(), "abcdefgh", "following the variable is not limited by maxLength");
    check(FollowText.getValue(), "Hello", "a change of case alone is not followed");
    $Follow = "World";
  }
  if ($frame == 4)
    check(FollowText.getValue(), "World", "another value is followed");
  if (BmP.getState() !$= $bmState)
    echo("BmP state " @ BmP.getState() @ " frame " @ $frame);
  $bmState = BmP.getState();
  if ($frame == 50)
  {
    check($pushClicks, 1, "drag off and release does not click; off and back on does");
    check(TriP.getValue(), 1, "an inactive three-state box clicks to on");
    check($bmClicks, 1, "the bitmap clicked once");
    echo("ctrl checks: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
