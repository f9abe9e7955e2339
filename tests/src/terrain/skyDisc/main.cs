// The sky in the running program: a local server and client, a Sky whose material list
// (sky/faces.dml, written by checkSkyFrame.py) holds seven solid-colour 16 x 16 faces and no
// cloud material, a fog colour of 0.5 0.25 0.75 without fog volumes, and an observer camera at
// (0, 0, 2) looking along +y (pitch 0) in a full-screen game view. A case.cs beside this file
// picks the run:
//   $case = "box"    as described; RESULT lines for the wind methods
//   $case = "solid"  the same with $pref::SkyOn off (the box in SkySolidColor)
//   $case = "far"    a visibleDistance of 3000: RESULT line with the value the server keeps
//   $case = "missing" sky/missing.dml names a face without a picture: the client's copy is
//                    refused
//   $case = "clouds1", "clouds2", "clouds5"  sky/clouds.dml: the faces and two cloud
//                    materials (solid red and green), $pref::NumCloudLayers 1, 2 or 5
$case = "box";
if (isFile("case.cs"))
  exec("case.cs");

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Sky");
datablock CameraData(ObserverData) { mass = 1; };
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new GameTSCtrl(View) { extent = "640 480"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

if ($case $= "solid")
  $pref::SkyOn = false;
%visible = 500;
%list = "sky/faces.dml";
if ($case $= "missing")
  %list = "sky/missing.dml";
if (getSubStr($case, 0, 6) $= "clouds")
{
  %list = "sky/clouds.dml";
  $pref::NumCloudLayers = getSubStr($case, 6, 1);
}
if ($case $= "far")
  %visible = 3000;

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new Sky(TheSky) { materialList = %list; cloudHeightPer[0] = 0.5; cloudHeightPer[1] = 0.5; fogColor = "0.5 0.25 0.75 1";
  SkySolidColor = "0.3 0.6 0.9 1"; visibleDistance = %visible; };
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 2 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

// The server's sky is named "Sky" whatever the script called it.
echo("RESULT wind: " @ Sky.getWindVelocity());
Sky.setWindVelocity(2, 3, 0);
echo("RESULT wind set: " @ Sky.getWindVelocity());

function report() { echo("RESULT visible: " @ Sky.visibleDistance); }
schedule(1000, 0, report);
