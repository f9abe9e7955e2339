// The game viewport, dummy objects, screen-projected controls and the clock in the running
// program (KALVO_TV=ntsc-progressive, 640 x 480): a local server and client of GameConnection,
// a wall (shapes/wall.dts: 20 x 1 x 16, its front face the plane y = 0, standing on z = 0 at the
// origin), the demo crate as the brush at (0, -2, 8), a Camera at (0, -30, 8) looking along +y as
// the client's control object, and a full-screen GuiViewport on black. Remote 1 points at the
// centre, remote 4 at the top left corner (input.txt). A case.cs beside this file (written by
// checkViewportFrames.py) picks what the run does:
//   $case = "checks"    the script answers; one RESULT line
//   $case = "camera"    the view through the camera (the wall fills the middle)
//   $case = "nocamera"  the view's Camera names the wall after the first frames: no world
$case = "checks";
if (isFile("case.cs"))
  exec("case.cs");

exec("discChecks.cs");
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Viewport");

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(WallData) { shapeFile = "shapes/wall.dts"; };
datablock StaticShapeData(BrushData) { shapeFile = "world/crate.dts"; };
datablock ObjectDummyData(MarkerData) { shapeFile = "kalvo.game/shapes/marker.dts"; };

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new GuiViewport(View) { extent = "640 480"; };
  new GuiViewport(Unset) { extent = "10 10"; visible = false; };
  new GuiClockHud(Clock) { position = "0 0"; extent = "60 20"; visible = false; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal(), "", "connected");
// Grey ambient lights of their own (no sun lights the scene): the sides show their textures as they are.
$wall = new StaticShape(Wall) { dataBlock = WallData; position = "0 0 0";
  useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
$brush = new StaticShape(Brush) { dataBlock = BrushData; position = "0 -2 8";
  useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 -30 8 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();
View.Camera = $camera.getId();
View.setRayLenght(200);

// Every word of %got within %tolerance of the word of %want at the same place.
function near(%got, %want, %tolerance)
{
  if (getWordCount(%got) != getWordCount(%want))
    return false;
  for (%i = 0; %i < getWordCount(%want); %i++)
    if (mAbs(getWord(%got, %i) - getWord(%want, %i)) > %tolerance)
      return false;
  return true;
}

function checkNear(%got, %want, %tolerance, %what)
{
  check(near(%got, %want, %tolerance) ? "near" : %got, "near", %what @ " (want " @ %want @ ")");
}

// ---- The checks --------------------------------------------------------------------------------

function viewChecks()
{
  // A new viewport has no camera; with a camera but no ray length the answer is "0" too.
  check(Unset.Camera, "0", "a new viewport's Camera");
  Unset.setRayLenght(200);
  check(Unset.testShapeOverMouse(Wall), "0", "no camera");
  Unset.setRayLenght(0);
  Unset.Camera = $camera.getId();
  check(Unset.testShapeOverMouse(Wall), "0", "ray length 0");

  // The server camera's client copy looks through the centre: the wall's front face.
  %hit = View.testShapeOverMouse(Wall, 0);
  check(getWord(%hit, 0), $wall.getId(), "the hit object: " @ %hit);
  checkNear(getWords(%hit, 1), "0 0 8 0 -1 0", 0.0001, "the hit point and normal");
  // The exact test hits the wall's triangles at the same point; a triangle's normal is not
  // normalised (twice its area long), so only its direction is compared.
  %exact = View.testShapeOverMouse(Wall, 0, true);
  check(getWord(%exact, 0), $wall.getId(), "the exact hit object: " @ %exact);
  checkNear(getWords(%exact, 1, 3), "0 0 8", 0.0001, "the exact hit point");
  checkNear(getWord(%exact, 4) SPC getWord(%exact, 6), "0 0", 0.0001, "the exact normal's x, z");
  check(getWord(%exact, 5) < 0, 1, "the exact normal points at the camera: " @ %exact);
  checkNear(getWords(View.testShapeOverMouse(Wall, -2), 1), "0 0 8 0 -1 0", 0.0001,
            "channel -2 is channel 0");
  // Channel 7 is channel 3: remote 4 points at the corner, past the wall.
  check(View.testShapeOverMouse(Wall, 7), "0", "channel 7 (remote 4, at the corner)");
  check(View.testShapeOverMouse(NoSuchShape), "0", "no such object");
  check(View.testShapeOverMouse(ServerConnection), "0", "not a shape object");
  // The ray runs along the brush's lower edge (z = 8) into its front face (y = -3): the face's
  // normal (0, -1, 0) is taken to world space as a point, so the brush's position is added.
  %brushHit = View.testShapeOverMouse(Brush);
  check(getWord(%brushHit, 0), $brush.getId(), "the brush under the pointer: " @ %brushHit);
  checkNear(getWords(%brushHit, 1), "0 -3 8 0 -3 8", 0.0001, "the normal moved as a point");

  // The Camera field naming a shape that is not a camera: no camera, the ray keeps its ends.
  View.Camera = $wall.getId();
  check(View.testShapeOverMouse(Wall), "0", "Camera naming the wall");
  View.Camera = $camera.getId();
}

function dummyChecks()
{
  %m = new ObjectDummy(Marker) { dataBlock = MarkerData; };
  %m.setTransform("10 0 0 0 0 1 1.5707963");
  check(%m.getDummyPosition("start"), "11 0 0", "the start node: the rotation not applied");
  check(%m.getDummyPosition("START"), "11 0 0", "node names without letter case");
  checkNear(%m.getDummyForwardVector("start"), %m.getForwardVector(), 0.00001,
            "the node's forward vector is the object's");
  %t = %m.getDummyTransform("cam");
  checkNear(getWords(%t, 0, 2) SPC getWord(%t, 6), "10 -30 8 0", 0.00001,
            "the cam node's transform: " @ %t);
  check(%m.existsDummy("cam") SPC %m.existsDummy("nosuch"), "1 0", "existsDummy");
  check(%m.getDummyPosition("nosuch") @ %m.getDummyForwardVector("nosuch") @
        %m.getDummyTransform("nosuch"), "", "no such node");
  %m.delete();
}

function projectionChecks()
{
  new Gui3DProjectionCtrl(Label) { extent = "100 20"; hAlign = 2; vAlign = 0; autoDelete = false; };
  new Gui3DProjectionCtrl(Centred) { extent = "101 20"; };
  new Gui3DProjectionCtrl(Renamed) { extent = "10 10"; };
  View.add(Label);
  View.add(Centred);
  View.add(Renamed);
  Label.setAttachedTo($brush.getId());
  Centred.setAttachedTo($brush.getId());
  Renamed.setAttachedTo($brush.getId());
  check(Label.getAttachedTo(), $brush.getId(), "attached");
  Renamed.setAttachedTo(Brush);
  check(Renamed.getAttachedTo(), "0", "a name reads as id 0 and detaches");
  schedule(200, 0, afterProjection);
}

function afterProjection()
{
  check(Label.getPosition(), "220 240", "top right corner at the brush");
  check(Centred.getPosition(), "270 230", "a 101-wide control centred");
  $brush.delete();
  check(isObject(Label) SPC Label.getAttachedTo(), "1 0", "autoDelete false: alive, detached");
  check(isObject(Centred), "0", "autoDelete true: deleted");
  schedule(100, 0, afterDelete);
}

function afterDelete()
{
  check(Label.getPosition(), "220 240", "the detached control stays");
  Clock.setTime(3725);
  $clockStart = getSimTime();
  schedule(500, 0, clockCheck);
}

function clockCheck()
{
  %want = 3725 + (getSimTime() - $clockStart) / 1000;
  checkNear(Clock.getTime(), %want, 0.05, "the clock counts on from 3725");
  echo("RESULT viewport: " @ $pass @ " passed, " @ $fail @ " failed");
}

function runChecks()
{
  viewChecks();
  dummyChecks();
  projectionChecks();
}

function noCamera() { View.Camera = $wall.getId(); }

// Once the ghosting has settled, about frame 30.
if ($case $= "checks")
  schedule(476, 0, runChecks);
if ($case $= "nocamera")
  schedule(476, 0, noCamera);
