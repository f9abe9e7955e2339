// One frame of the scene layer in the running program (checkScene.py reads the RESULT lines and
// the exit screenshot): boxes made on the server side reach the client through a TestConnection
// pair, scoped by the "Eye" box; a full-screen TestSceneView at the origin looking along +y (fov
// 90) draws the client scene graph with fog colour 0.5, fog distance 50 and visible distance 100.
// Box centres (half size 2 unless noted), in screen terms x right, y forward, z up:
//   opaque, upper row (z 8):  o0 (-15, 30) red, sort type 0; o2 (-5, 30) green, type 2;
//                             o3a (5, 30) blue, type 3 key 1; o3b (15, 30) yellow, type 3 key 5;
//                             o5 (25, 40) cyan, opaque type 5 (after every other opaque type)
//   opaque white (0, 75, 0), half size 3: 75 away, inside the haze
//   translucent, lower row:   t7 (-15, 30, -12) magenta, type 7; t6 (15, 30, -12) orange, type 6;
//                             the point images red (-2, 40, -12) half 3 and blue (-4, 30, -9),
//                             both alpha 0.5, red behind blue
//   far (30, 99, -20) half 1: its nearest point 103.9 away, beyond the visible distance
new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Scene");

$pref::visibleDistanceMod = 2;
sceneSetFog("0.5 0.5 0.5", 50, 100);

$c = new TestConnection(ServerConnection);
$c.connectLocal();
new TestSceneBox(Eye) { position = "0 0 0"; typeMask = 256; scopeRange = 1000; label = "eye"; };
// Made in a scrambled order: the drawing order is the sort's, not the insertion's (except for
// the translucent types drawn in insertion order, each alone in its list here).
new TestSceneBox() { position = "0 75 0"; box = "-3 -3 -3 3 3 3"; sortKey = 3; color = "1 1 1 1"; label = "white"; };
new TestSceneBox() { position = "15 30 8"; box = "-2 -2 -2 2 2 2"; sortKey = 5; color = "1 1 0 1"; label = "o3b"; };
new TestSceneBox() { position = "-4 30 -9"; box = "-2 -2 -2 2 2 2"; translucent = 1; sortType = 4; color = "0 0 1 0.5"; label = "blue"; };
new TestSceneBox() { position = "15 30 -12"; box = "-2 -2 -2 2 2 2"; translucent = 1; sortType = 6; color = "1 0.5 0 1"; label = "t6"; };
new TestSceneBox() { position = "25 40 8"; box = "-2 -2 -2 2 2 2"; sortType = 5; color = "0 1 1 1"; label = "o5"; };
new TestSceneBox() { position = "-2 40 -12"; box = "-3 -3 -3 3 3 3"; translucent = 1; sortType = 4; color = "1 0 0 0.5"; label = "red"; };
new TestSceneBox() { position = "-5 30 8"; box = "-2 -2 -2 2 2 2"; sortType = 2; color = "0 1 0 1"; label = "o2"; };
new TestSceneBox() { position = "30 99 -20"; box = "-1 -1 -1 1 1 1"; color = "1 1 1 1"; label = "far"; };
new TestSceneBox() { position = "-15 30 -12"; box = "-2 -2 -2 2 2 2"; translucent = 1; sortType = 7; color = "1 0 1 1"; label = "t7"; };
new TestSceneBox() { position = "5 30 8"; box = "-2 -2 -2 2 2 2"; sortKey = 1; color = "0 0 1 1"; label = "o3a"; };
new TestSceneBox() { position = "-15 30 8"; box = "-2 -2 -2 2 2 2"; sortType = 0; color = "1 0 0 1"; label = "o0"; };
LocalClientConnection.setScopeObject(Eye);
LocalClientConnection.activateGhosting();

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new TestSceneView(View) { extent = "640 480"; cameraPos = "0 0 0"; cameraYaw = 0; fov = 90;
                            nearPlane = 0.5; farPlane = 1000; renderMask = 1;
    new GuiControl(Ticker) { position = "0 0"; extent = "1 1"; };
  };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

$frame = 0;
function Ticker::onPreRender(%this)
{
  $frame++;
  if ($frame == 30)
  {
    echo("RESULT drawn: " @ $TestScene::drawn);
    echo("RESULT visibleDistanceMod: " @ $pref::visibleDistanceMod);
    echo("RESULT ghosts: " @ ServerConnection.getGhostsActive());
  }
}
