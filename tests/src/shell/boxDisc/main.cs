// The missing-remote popup in the running program, over the demo disc's dialogs (its ui folder
// is copied next to this file at test time): remote 0 is required, goes away and comes back
// (input.txt). The popup's frames report its text once, and the sim time on its first and last
// frames; a check after it reports the popup gone.
$GUI::fontCacheDirectory = "fonts";
new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Sans"; fontSize = 14; };
exec("ui/messageBoxes.cs");
createCanvas("Boxes");
new GuiControl(Screen) { extent = "640 480"; };
Canvas.setContent(Screen);
setWiiMoteRequired(0, true);

$popupFrames = 0;
function MessagePopupDlg::onPreRender(%this)
{
  $popupFrames++;
  if ($popupFrames == 1)
  {
    echo("popup: " @ MessagePopText.getValue());
    $popupFirst = getSimTime();
  }
  $popupLast = getSimTime();
}

function check()
{
  echo("popup frames: " @ $popupFrames);
  echo("popup sim time: " @ $popupFirst SPC $popupLast);
  echo("popup awake: " @ MessagePopupDlg.isAwake());
}
schedule(6000, 0, check);
