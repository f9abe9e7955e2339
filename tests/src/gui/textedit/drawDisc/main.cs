// Edit controls and a slider edit drawn once for a frame check (checkEditFrame.py): a password
// control beside a plain one that shows its mask text, a focused control with all its text
// selected and its caret shown, a control lower than its font, and a slider edit's arrows.
$GUI::fontCacheDirectory = "fonts";
new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(EditProfile) { fontType = "Kalvo Sans"; fontSize = 14; tab = true;
  canKeyFocus = true; opaque = true; fillColor = "255 255 255 255"; fontColor = "0 0 0 255";
  fillColorHL = "255 0 0 255"; fontColorHL = "0 255 0 255"; cursorColor = "0 0 255 255"; };
new GuiControlProfile(WhiteProfile) { opaque = true; fillColor = "255 255 255 255"; };
createCanvas("Draw");
new GuiControl(Screen) {
  profile = WhiteProfile;
  extent = "640 480";
  new GuiTextEditCtrl(Pass) { profile = EditProfile; position = "20 20"; extent = "200 24";
    password = true; passwordMask = "*"; text = "abc"; };
  new GuiTextEditCtrl(Plain) { profile = EditProfile; position = "20 60"; extent = "200 24";
    text = "***"; };
  new GuiTextEditCtrl(Sel) { profile = EditProfile; position = "20 100"; extent = "200 24";
    text = "Hello"; };
  new GuiTextEditCtrl(Low) { profile = EditProfile; position = "20 160"; extent = "200 4";
    text = "HHHH"; };
  new GuiTextEditSliderCtrl(Num) { profile = EditProfile; position = "300 20"; extent = "100 24"; };
};
Canvas.setContent(Screen);
Sel.makeFirstResponder(true);
Sel.selectAllText();
Sel.setCursorPos(2);
function onExit() {}
