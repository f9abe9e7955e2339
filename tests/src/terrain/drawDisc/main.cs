// The terrain drawn in the running program: a local server and client of GameConnection, one
// TerrainBlock over "field.ter" (written beside this file before the run), a Camera as the
// client's control object and a full-screen GameTSCtrl over a pure magenta fill: wherever the
// terrain leaves a crack or a hole, the fill shows. A case.cs beside this file (written by
// checkTerrainFrames.py) gives the camera ($position; $pitch in radians, negative looks down),
// the block's tile flag ($tile), the texture detail bias ($texDetail) and an optional white
// point light ($light: "x y z radius") with the terrain's dynamic lights on or off
// ($dynamicLights).
$position = "0 0 20";
$pitch = -1.4;
$tile = true;
$texDetail = 0;
$light = "";
$dynamicLights = true;

if (isFile("case.cs"))
  exec("case.cs");

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(MagentaProfile) { opaque = true; fillColor = "255 0 255 255"; };
createCanvas("Terrain");
datablock CameraData(ObserverData) { mass = 1; };
new GuiControl(Screen) { profile = MagentaProfile; extent = "640 480";
  new GameTSCtrl(View) { extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

$pref::Terrain::texDetail = $texDetail;
$pref::Terrain::dynamicLights = $dynamicLights;
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new TerrainBlock(Terrain) { terrainFile = "field.ter"; squareSize = 8; tile = $tile; };
if ($light !$= "") {
  datablock fxLightData(TestLightData) { Radius = getWord($light, 3); Colour = "1 1 1 1"; };
  new fxLight(TestLight) { dataBlock = TestLightData; position = getWords($light, 0, 2); };
}
$camera = new Camera(Observer) { dataBlock = ObserverData; };
%t = MatrixCreateFromEuler($pitch SPC "0 0");
$camera.setTransform($position SPC getWords(%t, 3, 6));
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

