// One frame of the default control rendering for the screenshot check (checkFrame.py): opaque
// fills, border kinds 1 to 5, a nine-piece bitmap frame and the pointer's cursor.
new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(BackProfile) { opaque = true; fillColor = "20 20 20 255"; };
new GuiControlProfile(FillProfile) { opaque = true; fillColor = "200 30 30 255"; };
new GuiControlProfile(Kind1) { opaque = true; fillColor = "30 200 30 255"; border = 1; borderColor = "0 0 255 255"; };
new GuiControlProfile(Kind2) { border = 2; bevelColorHL = "255 255 0 255"; borderColorNA = "0 255 255 255"; };
new GuiControlProfile(Kind3) { border = 3; bevelColorHL = "255 255 0 255"; fillColor = "255 0 0 255"; borderColorNA = "0 255 255 255"; bevelColorLL = "0 0 255 255"; };
new GuiControlProfile(Kind4) { border = 4; bevelColorHL = "255 255 0 255"; bevelColorLL = "0 0 255 255"; borderColor = "255 255 255 255"; };
new GuiControlProfile(Kind5) { border = 5; borderColor = "255 128 0 255"; fillColor = "128 0 255 255"; };
new GuiControlProfile(NineProfile) { border = -2; bitmap = "ninepiece"; };
new GuiCursor(Pointer) { bitmapName = "cursor"; hotSpot = "0 0"; renderOffset = "0 0"; };

createCanvas("Frame");
new GuiControl(Screen) { profile = BackProfile;
  new GuiControl() { profile = FillProfile; position = "10 10"; extent = "40 30"; };
  new GuiControl() { profile = Kind1; position = "60 10"; extent = "40 30"; };
  new GuiControl() { profile = Kind2; position = "110 10"; extent = "40 30"; };
  new GuiControl() { profile = Kind3; position = "160 10"; extent = "40 30"; };
  new GuiControl() { profile = Kind4; position = "210 10"; extent = "40 30"; };
  new GuiControl() { profile = Kind5; position = "260 10"; extent = "40 30"; };
  new GuiControl() { profile = NineProfile; position = "10 60"; extent = "100 80"; };
};
Canvas.setContent(Screen);
Canvas.setCursor(0, Pointer);
Canvas.showCursor(0);
echo("frame ready");

// With a journal on the disc, the pointer comes from it instead: a remote held upright
// (horizon (0, 1)) turns the cursor a quarter turn from the level remote's.
if (isFile("turn.jrn"))
  playJournal("turn.jrn");
