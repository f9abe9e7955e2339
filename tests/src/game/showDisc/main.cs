// The viewer tools in the running program: the shape viewer, the debug view, the speedometer and
// the player view, on the demo disc's crate and lamp (world/crate.dts, world/lamp.dts), its
// environment map (emap.bmp) and its fonts, copied beside this file by checkShowTools.py. A
// case.cs beside this file picks what the run does:
//   $case = "checks"  the "show" functions and the named controls; one RESULT line
//   $case = "frame"   one frame of all four, for the picture checks:
//                       a full-screen ShowTSCtrl (black) with the crate at its centre,
//                       a DebugView at (0, 0) with red "abc" on line 0 and white "ab" on line 2,
//                       a GuiSpeedometerHud at (480, 16), 128 x 64, with the crate's wood as its
//                       dial and the observer camera as control object (draws nothing),
//                       a GuiPlayerView at (16, 270), 160 x 200, holding the crate and the lamp,
//                       a GameTSCtrl at (400, 300), 200 x 150, seeing through the camera with a
//                       120 degree field of view, "Collision::renderAlways" set: the test box's
//                       wire cube around the camera (its far face's coloured edges).
$case = "checks";
if (isFile("case.cs"))
  exec("case.cs");
$GUI::fontCacheDirectory = "fonts";

$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Sans"; fontSize = 14;
                                           fontColor = "255 255 255 255"; };
createCanvas("Show");

new GuiControl(Screen) { extent = "640 480";
  new ShowTSCtrl(ShowView) { extent = "640 480"; };
  new GuiTextListCtrl(threadList) { position = "0 0"; extent = "1 1"; visible = false; };
  new GuiTextListCtrl(sequenceList) { position = "0 0"; extent = "1 1"; visible = false; };
  new GuiSliderCtrl(showDetailSlider) { position = "0 0"; extent = "1 1"; visible = false; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

function rows(%list)
{
  %text = "";
  for (%i = 0; %i < %list.rowCount(); %i++)
    %text = %text @ (%i ? "," : "") @ %list.getRowText(%i);
  return %text;
}

if ($case $= "checks")
{
  check(isObject(ShowView) && ShowView.getClassName() $= "ShowTSCtrl", "ShowTSCtrl is a class");
  check($showMovementSpeed == 1 && $showPitch == 0, "the viewer's variables exist");
  showShapeLoad("world/crate.dts");
  check(isObject(showSet) && showSet.getCount() == 1, "one shape in showSet");
  check(rows(threadList) $= "0", "one thread: " @ rows(threadList));
  check(rows(sequenceList) $= "open,spin,Damage", "the crate's sequences: " @ rows(sequenceList));
  check(threadList.getSelectedRow() == 0 && sequenceList.getSelectedRow() == 0,
        "thread 0 and its sequence selected");
  showNewThread();
  check(rows(threadList) $= "0,1", "a second thread: " @ rows(threadList));
  showPlay(5);
  check(rows(threadList) $= "0,1", "showPlay(5) changes nothing");
  showSetDetailSlider();
  check(showDetailSlider.range $= "0 2.99" && showDetailSlider.ticks == 3
        && showDetailSlider.value == 0,
        "detail slider: " @ showDetailSlider.range @ " / " @ showDetailSlider.ticks @ " / "
        @ showDetailSlider.value);
  showDeleteThread(1);
  check(rows(threadList) $= "0", "thread 1 deleted: " @ rows(threadList));
  showDeleteThread(7);
  check(rows(threadList) $= "0", "thread 7 ignored");

  // A file name is data: nothing in it runs as script.
  $hit = 0;
  showSequenceLoad("x\";$hit=1;\"");
  showSequenceLoad("x\";$hit=1;\"", "y\";$hit=1;\"");
  check($hit == 0, "showSequenceLoad ran no script text");
  check(rows(sequenceList) $= "open,spin,Damage", "no sequence added from a missing file");

  // A companion script outside the disc is never run; one inside it is.
  $companion = 0;
  showShapeLoad("../escape.dts");
  check($companion == 0 && showSet.getCount() == 1, "no companion outside the disc");
  showShapeLoad("companion.dts");
  check($companion == 1, "the companion script beside a shape name runs");
  check(showSet.getCount() == 1, "a shape that does not load is deleted");

  showSet.getObject(0).delete();
  check(threadList.rowCount() == 0 && sequenceList.rowCount() == 0,
        "removing the shape clears the lists");
  showPlay();
  showSetScale(0, 2);
  showSetCamera("t");

  if ($failed $= "")
    echo("RESULT show: ok");
  else
    echo("RESULT show: failed" @ $failed);
}
else
{
  datablock CameraData(ObserverData) { mass = 1; };
  new GameConnection(ServerConnection);
  ServerConnection.connectLocal();
  $camera = new Camera(Observer) { dataBlock = ObserverData; };
  $camera.setTransform("0 -10 1 1 0 0 0");
  LocalClientConnection.setControlObject($camera);
  LocalClientConnection.activateGhosting();

  showShapeLoad("world/crate.dts");
  Screen.add(new DebugView(Debug) { position = "0 0"; extent = "200 100"; });
  Debug.setText(0, "abc", "1 0 0");
  Debug.setText(2, "ab");
  Screen.add(new GuiSpeedometerHud(Speedo) { position = "480 16"; extent = "128 64";
                                             bitmap = "world/crate_wood.png"; });
  Screen.add(new GuiPlayerView(Player) { position = "16 270"; extent = "160 200"; });
  Player.setModel("world/crate.dts", "red");
  Screen.add(new GameTSCtrl(World) { position = "400 300"; extent = "200 150"; forceFOV = 120; });
  $Collision::renderAlways = 1;
}
