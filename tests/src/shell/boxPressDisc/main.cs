// The platform message boxes answered by pointer presses in the running program, over the demo
// disc's dialogs (its ui folder and fonts are copied next to this file at test time). The save
// set-up finds a profile cut short (boxPress.sh) and asks through the boxes: the OK box of the
// corrupted file, "Continue without saving/loading" answered No, "Delete file" answered Yes, after
// which it re-creates the save files. Each box reports its text on its first frame.
$GUI::fontCacheDirectory = "fonts";
// In the demo disc's order: the dialogs' profiles are made before GuiDefaultProfile exists, so
// they inherit nothing from it and must make their own controls hittable.
exec("ui/messageBoxes.cs");
new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; };
createCanvas("Boxes");
new GuiControl(Screen) { extent = "640 480"; };
Canvas.setContent(Screen);

function MessageBoxOKDlg::onSleep(%this) { $shown[%this] = false; }
function MessageBoxYesNoDlg::onSleep(%this) { $shown[%this] = false; }
function reportBox(%dialog, %text)
{
  if ($shown[%dialog])
    return;
  $shown[%dialog] = true;
  echo("box " @ %dialog.getName() @ ": " @ %text.getValue());
}
function MessageBoxOKDlg::onPreRender(%this) { reportBox(%this, MBOKText); }
function MessageBoxYesNoDlg::onPreRender(%this) { reportBox(%this, MBYesNoText); }

function afterBoxes() { echo("after the boxes: open " @ MessageBoxOKDlg.isAwake() SPC MessageBoxYesNoDlg.isAwake()); }
FlashStreamInit();
schedule(500, 0, afterBoxes);
