// The platform message boxes' dialogs. The engine finds them by these names, fills the text
// control (and, for the custom box, the two labels), stores the answer commands in the dialog's
// dynamic fields ("callback", "cancelCallback", "yesCallback", "noCallback") and pushes the dialog
// on the canvas's topmost layer; a button answers with messageBoxAnswer, which runs the stored
// command and pops the dialog. The frame grows around a text of several lines, centred on its
// old middle. Layout in the virtual 640 x 480 screen.

new GuiCursor(DefaultCursor) { bitmapName = "demo/cursor"; hotSpot = "0 0"; renderOffset = "0 0"; };

// A control takes pointer presses only when its profile is modal. These profiles are made before
// main.cs defines GuiDefaultProfile, so they inherit nothing from it and say so themselves.
new GuiControlProfile(MessageBoxFrameProfile) {
  modal = true; opaque = true; fillColor = "16 24 64 224";
  border = 1; borderColor = "200 200 255 255";
};
// The box texts are drawn in the 20-pixel bitmap font (disc/kalvo.game/fonts, made by
// tools/make_bmfont.py); the message's height follows its wrapped lines (autoSizeHeight). The
// profile font is the one the other profiles share (a text control holds its profile's font).
new GuiControlProfile(MessageBoxTextProfile) {
  fontType = "Kalvo Sans"; fontSize = 16; autoSizeHeight = true;
};
new GuiControlProfile(MessageBoxButtonProfile) {
  modal = true; fontType = "Kalvo Sans"; fontSize = 16; justify = "center"; border = 1;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255";
  fillColor = "50 70 110 255"; fillColorHL = "90 120 180 255";
  borderColor = "150 170 210 255"; borderColorHL = "255 255 255 255";
};
new GuiControlProfile(MessageBoxLabelProfile) { fontType = "Kalvo Sans"; fontSize = 16; };

// Runs the command stored in %field of %dialog and takes the dialog off the canvas.
function messageBoxAnswer(%dialog, %field)
{
  %command = %dialog.getFieldValue(%field);
  Canvas.popDialog(%dialog);
  if (%command !$= "")
    eval(%command);
}

// A dialog over the whole screen holding its frame at (120, %frameTop), 400 x %frameHeight, and
// the text control inside the frame; returns the frame, for the buttons and labels.
function newMessageBox(%dialog, %frame, %text, %frameTop, %frameHeight)
{
  %d = new GuiControl(%dialog) { extent = "640 480"; };
  // The frame's picture (disc/ui/messageFrame.png, made by tools/makeDemoScreen.py) stretched
  // over it, its alpha pulsing slowly between 0.85 and 1 (a wave of 0.25 cycles a second).
  %f = new GuiBitmapFxCtrl(%frame) {
    profile = "MessageBoxFrameProfile"; position = "120" SPC %frameTop;
    extent = "400" SPC %frameHeight; bitmap = "ui/messageFrame.png";
    AlphaFunction = "Sin"; AlphaBase = 0.85; AlphaAmplitude = 1; AlphaFrequency = 0.25;
  };
  %d.add(%f);
  %f.add(new GuiBitmapTextExtCtrl(%text) {
    profile = "MessageBoxTextProfile"; position = "20 38"; extent = "360 24"; minExtent = "0 0";
    font = "kalvo.game/fonts/KalvoSans20.fnt"; align = "center";
  });
  return %f;
}

// A button of %frame at (%x, 100) that answers %dialog with its stored field %field; it keeps
// its distance to the frame's bottom when the frame grows around a longer text.
function newMessageBoxButton(%frame, %dialog, %field, %x, %text)
{
  %b = new GuiButtonCtrl() {
    profile = "MessageBoxButtonProfile"; position = %x SPC 100; extent = "140 30";
    vertSizing = "top"; text = %text;
    command = "messageBoxAnswer(" @ %dialog @ ", \"" @ %field @ "\");";
  };
  %frame.add(%b);
  return %b;
}

%frame = newMessageBox(MessageBoxOKDlg, MBOKFrame, MBOKText, 170, 140);
newMessageBoxButton(%frame, MessageBoxOKDlg, "callback", 130, "OK");
%frame = newMessageBox(MessageBoxOKCancelDlg, MBOKCancelFrame, MBOKCancelText, 170, 140);
newMessageBoxButton(%frame, MessageBoxOKCancelDlg, "callback", 40, "OK");
newMessageBoxButton(%frame, MessageBoxOKCancelDlg, "cancelCallback", 220, "Cancel");
newMessageBox(MessagePopupDlg, MessagePopFrame, MessagePopText, 190, 100);
// The yes/no buttons carry the two labels, which the custom box replaces.
%frame = newMessageBox(MessageBoxYesNoDlg, MBYesNoFrame, MBYesNoText, 170, 140);
%yes = newMessageBoxButton(%frame, MessageBoxYesNoDlg, "yesCallback", 40, "");
%no = newMessageBoxButton(%frame, MessageBoxYesNoDlg, "noCallback", 220, "");
%yes.add(new GuiBitmapTextExtCtrl(MBYesNoTextA) {
  profile = "MessageBoxLabelProfile"; position = "0 3"; extent = "140 24"; minExtent = "0 0";
  font = "kalvo.game/fonts/KalvoSans20.fnt"; align = "center"; color = "1 1 0.63 1"; text = "Yes";
  canHit = false;
});
%no.add(new GuiBitmapTextExtCtrl(MBYesNoTextB) {
  profile = "MessageBoxLabelProfile"; position = "0 3"; extent = "140 24"; minExtent = "0 0";
  font = "kalvo.game/fonts/KalvoSans20.fnt"; align = "center"; color = "1 1 0.63 1"; text = "No";
  canHit = false;
});
