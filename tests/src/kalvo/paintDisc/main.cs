// The paint projector in the running program: a local server and client of GameConnection, a
// Camera at (0, -30, 8) looking along +y as the client's control object in a full-screen
// GameTSCtrl, the paint wall (16 x 16 in the x-z plane at y = 0, facing -y) receiving shadows, the
// 4 x 4 x 4 brush at (0, -2, 8) and a Projector painting it from the light at (0, -10, 8) along +y
// (radius 8, reach 20, rate 100, the red / green pattern). The shapes and pictures are the demo
// disc's kalvo.game/shapes and kalvo.game/paint, copied beside this file by the build. A case.cs
// (written by checkPaintFrame.py for its run) picks the run:
//   $case = "checks"  the measurements, lines, fills, resets and modes; one RESULT line
//   $case = "shot"    the brush paints, painting stops and the brush leaves the picture
$case = "checks";
if (isFile("case.cs"))
  exec("case.cs");

$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}
function expect(%got, %want, %name)
{
  check(%got $= %want, %name @ ": expected " @ %want @ ", got " @ %got);
}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Paint");

datablock CameraData(ObserverData) { mass = 1; };
datablock StaticShapeData(WallData) { shapeFile = "kalvo.game/shapes/paintwall.dts"; };
datablock StaticShapeData(BrushData) { shapeFile = "kalvo.game/shapes/brush.dts"; };
datablock StaticShapeData(ProjectorData) { shapeFile = "kalvo.game/shapes/projector.dts"; };

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new GameTSCtrl(View) { extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");
// Grey ambient lights of their own (no sun lights the scene): the sides show their textures as they are.
$wall = new StaticShape(Wall) { dataBlock = WallData; position = "0 0 0"; receiveShadows = true;
  useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
$brush = new StaticShape(Brush) { dataBlock = BrushData; position = "0 -2 8";
  useCustomAmbientLighting = true; customAmbientLighting = "1 1 1 1"; };
$proj = new Projector(Paint) {
  dataBlock = ProjectorData;
  position = "0 -10 8";
  toolId = $brush.getId();
  lightPos = "0 -10 8";
  lightDir = "0 10 0";
  projRadius = 8;
  projDist = 20;
  projBitValue = 100;
  projPattern = "kalvo.game/paint/pattern.png";
  projMask = "kalvo.game/paint/saved.png";
  enabled = true;
};
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 -30 8 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

// ---- The checks --------------------------------------------------------------------------------

function afterPainting()
{
  expect($proj.testBrushAgainstRedPattern(), 528, "brush against red");
  expect($proj.testBrushAgainstGreenPattern(), 528, "brush against green");
  expect($proj.testBrushAgainstBluePattern(), 0, "brush against blue");
  expect($proj.testRedPattern(), 528, "painted against red");
  expect($proj.getFillPercentage(254), 6, "filled above 254");
  expect($proj.getProjectedPoint("0 0 8"), "64 64", "the light's centre in texels");
  expect($proj.getToolPosition(), "0 -2 8", "tool position");
  expect($proj.testPositionAgainstRedPattern() SPC $proj.testPositionAgainstGreenPattern(), "0 0",
         "the tool over no pattern");
  // Numbers missing from a text read as 0: the world origin is texel (64, 0).
  expect($proj.getProjectedPoint(""), "64 0", "a point without numbers");
  expect(getWord($proj.snapToGreenPattern("0 0 8", Wall), 0), 1, "a green texel near the centre");
  expect($proj.snapToGreenPattern("0 0 8", NoSuchObject), "0 0 0 0", "snap without an object");
  // A projector not ghosted yet has no client copy: neutral answers.
  %fresh = new Projector() { dataBlock = ProjectorData; position = "0 -10 20"; };
  expect(%fresh.snapToGreenPattern("0 0 8", Wall), "0 0 0 0", "snap without a client copy");
  expect(%fresh.getFillPercentage(0) SPC %fresh.getToolPosition(), "0 0 0 0",
         "measures without a client copy");
  %fresh.delete();
  $brush.setTransform("-1 -2 7 1 0 0 0");
  schedule(200, 0, afterMove);
}

function afterMove()
{
  expect($proj.testPositionAgainstRedPattern() SPC $proj.testPositionAgainstGreenPattern(), "1 1",
         "the tool over red and green");
  $proj.clear();
  $proj.drawLine("10 10", "100 10", 2, 255);
  expect($proj.testBrushAgainstRedPattern(), 270, "line against red");
  expect($proj.testRedPattern(), 270, "painted line against red");
  expect($proj.getFillPercentage(0), 2, "the line's share");
  $proj.fill(200);
  expect($proj.getFillPercentage(199) SPC $proj.getFillPercentage(200), "100 0", "fill 200");
  $proj.fill(300);
  expect($proj.getFillPercentage(43) SPC $proj.getFillPercentage(44), "100 0", "fill 300 is 44");
  $proj.reset();
  schedule(200, 0, afterReset);
}

function afterReset()
{
  expect($proj.getFillPercentage(43), 100, "reset keeps the paint");
  // Painting off on the server, so that the new projection stays as it starts.
  $proj.enabled = false;
  $proj.fullReset();
  schedule(200, 0, afterFullReset);
}

function afterFullReset()
{
  expect($proj.getFillPercentage(0), 0, "fullReset clears the paint");
  $proj.projMode = "Substractive";
  $proj.fullReset();
  schedule(200, 0, afterSubstractive);
}

function afterSubstractive()
{
  expect($proj.getFillPercentage() SPC $proj.getFillPercentage(0), "100 0", "substractive");
  $proj.enabled = true;
  $proj.reset();
  schedule(200, 0, afterEnable);
}

function afterEnable()
{
  $proj.disablePaint(true);
  expect($proj.enabled, 1, "disablePaint leaves the server's enabled");
  $proj.save();
  check(!isFile("kalvo.game/paint/saved.png"), "save writes nothing");
  if ($failed $= "")
    echo("RESULT paint: ok");
  else
    echo("RESULT paint: failed" @ $failed);
}

// ---- The picture -------------------------------------------------------------------------------

function stopPainting()
{
  $proj.disablePaint(true);
  $brush.setTransform("40 -2 8 1 0 0 0");
}

// Once the ghosting has settled, about frame 30.
if ($case $= "checks")
  schedule(476, 0, afterPainting);
if ($case $= "shot")
  schedule(476, 0, stopPainting);
