// The platform message boxes' dialogs. The engine finds them by these names, fills the text
// control (and, for the custom box, the two labels), stores the answer commands in the dialog's
// dynamic fields ("callback", "cancelCallback", "yesCallback", "noCallback") and pushes the dialog
// on the canvas's topmost layer; a button answers with messageBoxAnswer, which runs the stored
// command and pops the dialog. The frame grows around a text of several lines, centred on its
// old middle. Layout in the virtual 640 x 480 screen.

new GuiCursor(DefaultCursor) { hotSpot = "0 0"; renderOffset = "0 0"; };

new GuiControlProfile(MessageBoxFrameProfile) {
  opaque = true; fillColor = "16 24 64 224";
  border = 1; borderColor = "200 200 255 255";
};
new GuiControlProfile(MessageBoxTextProfile) {
  fontType = "Kalvo Sans"; fontSize = 16; fontColor = "255 255 255 255"; justify = "center";
};
new GuiControlProfile(MessageBoxLabelProfile) {
  fontType = "Kalvo Sans"; fontSize = 16; fontColor = "255 255 160 255"; justify = "center";
};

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
  %f = new GuiBitmapFxCtrl(%frame) {
    profile = "MessageBoxFrameProfile"; position = "120" SPC %frameTop;
    extent = "400" SPC %frameHeight;
  };
  %d.add(%f);
  %f.add(new GuiBitmapTextExtCtrl(%text) {
    profile = "MessageBoxTextProfile"; position = "20 40"; extent = "360 20";
  });
  return %f;
}

newMessageBox(MessageBoxOKDlg, MBOKFrame, MBOKText, 170, 140);
newMessageBox(MessageBoxOKCancelDlg, MBOKCancelFrame, MBOKCancelText, 170, 140);
newMessageBox(MessagePopupDlg, MessagePopFrame, MessagePopText, 190, 100);
%frame = newMessageBox(MessageBoxYesNoDlg, MBYesNoFrame, MBYesNoText, 170, 140);
%frame.add(new GuiBitmapTextExtCtrl(MBYesNoTextA) {
  profile = "MessageBoxLabelProfile"; position = "40 100"; extent = "140 20"; text = "Yes";
});
%frame.add(new GuiBitmapTextExtCtrl(MBYesNoTextB) {
  profile = "MessageBoxLabelProfile"; position = "220 100"; extent = "140 20"; text = "No";
});
