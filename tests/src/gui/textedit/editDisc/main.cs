// Edit controls in tab order, driven by a journal of keyboard and pointer events (edit.jrn,
// written by makeEditJournal.py). Every frame the script prints the text of each control whose
// text changed, and the scripts of the controls print what they see.
$GUI::fontCacheDirectory = "fonts";
new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(EditProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; tab = true;
  canKeyFocus = true; opaque = true; fillColor = "255 255 255 255"; fontColor = "0 0 0 255"; };
new GuiControlProfile(NumberProfile : EditProfile) { numbersOnly = true; };
new GuiControlProfile(ReturnTabProfile : EditProfile) { returnTab = true; };
new AudioProfile(InputDeniedSound);
createCanvas("Edit");

$v1 = "old";
new GuiControl(Screen) {
  extent = "640 480";
  new GuiTextEditCtrl(Ed1) { profile = EditProfile; position = "20 20"; extent = "200 24";
    maxLength = 5; variable = "$v1"; command = "echo(\"command \" @ $v1 @ \" -> \" @ Ed1.getText());"; };
  new GuiTextEditCtrl(Ed2) { profile = NumberProfile; position = "20 60"; extent = "200 24";
    validate = "echo(\"validate \" @ $ThisControl.getName());"; };
  new GuiTextEditCtrl(Ed3) { profile = EditProfile; position = "20 100"; extent = "200 24";
    historySize = 3; escapeCommand = "echo(\"escape \" @ ($ThisControl == Ed2.getId() ? \"kept\" : \"set\"));"; };
  new GuiTextEditCtrl(Ed4) { profile = ReturnTabProfile; position = "20 140"; extent = "200 24"; };
  new GuiTextEditCtrl(Ed5) { profile = EditProfile; position = "20 180"; extent = "60 24";
    text = "abcdefghijklmnopqrstuvwxyz"; };
};
function Ed2::onValidate(%this) { echo("onValidate Ed2"); }
Canvas.setContent(Screen);
Canvas.cursorOn();
Canvas.showCursor(0);  // channel 0 points without a connected remote
Ed1.makeFirstResponder(true);
Ed1.setText("");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  for (%i = 1; %i <= 5; %i++)
  {
    %t = ("Ed" @ %i).getText();
    if (%t !$= $shown[%i])
      echo("Ed" @ %i @ " \"" @ %t @ "\" frame " @ $frame);
    $shown[%i] = %t;
  }
  %c = Ed5.getCursorPos();
  if (%c != $cursor5)
    echo("Ed5 caret " @ %c @ " frame " @ $frame);
  $cursor5 = %c;
}

function onExit() {}

if (isFile("edit.jrn"))
  playJournal("edit.jrn");
