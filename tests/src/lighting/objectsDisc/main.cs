// The light objects in the running program, on a local server and client of GameConnection.
// A case.cs beside this file (written by checkLightObjectFrames.py) picks what the run does;
// without one the run prints script answers as "RESULT name: value" lines:
//   $case = "checks"  the volume light's setters and their usage text, and a qvLightObject
//                     attached to a crate: the client copy follows the crate's mount 0 after
//                     Crate.setTransform
//   $case = "red"     a crate (world/crate.dts as a TSStatic at the origin) whose custom ambient
//                     light is black, beside a dynamic red light object of radius 10 at -4 on x
//   $case = "off"     the same light with LightOn false
//   $case = "bakedonly" the same light static without EffectsDTSObjects (it lights a relight
//                     only)
//   $case = "shaft"   a volume light with a white texture (white.png) facing the camera 20 units
//                     ahead; "foot" the same with SubdivideU 0
// The crate cases' camera at (-3, -6, 1) looks at the origin; the shaft cases' at the origin
// looks along +y. The frame limit ends the run.
$stageCanvas = "LightObjects";
exec("discStage.cs");  // $case, the black screen, the observer datablock
datablock StaticShapeData(CrateData) { shapeFile = "world/crate.dts"; };
datablock qvLightObjectData(RedLight)
{
  LightOn = $case !$= "off";
  StaticLight = $case $= "bakedonly";
  EffectsDTSObjects = false;
  Colour = "1 0.2 0.2 1";
  Radius = 10;
};
datablock qvLightObjectData(ShaftLight) { LightOn = false; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("-3 -6 1 0 0 1 0.4636476");
LocalClientConnection.setControlObject($camera);

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}

if ($case $= "checks")
{
  %v = new volumeLight(Shaft) { dataBlock = ShaftLight; position = "0 20 0"; };
  %v.setSubdivideU(5);
  %v.setfootColour(1, 0, 0, 0.5);
  %v.setXextent(3);
  echo("RESULT fields: " @ %v.SubdivideU @ "|" @ %v.FootColour @ "|" @ %v.Xextent);
  %v.setSubdivideU();
  %v.setSubdivideU(-3);
  echo("RESULT negative: " @ %v.SubdivideU);
  %v.settailColour(0, 1, 0, 1);
  echo("RESULT colours: " @ %v.FootColour @ "|" @ %v.TailColour);

  new StaticShape(Crate) { dataBlock = CrateData; position = "0 0 0"; };
  new qvLightObject(Lamp) { dataBlock = RedLight; position = "9 9 9"; };
  Lamp.attachToObject(Crate);
  Lamp.attachToObject(NoSuchObject);
  LocalClientConnection.activateGhosting();
  // The client copy follows its mount when the lights are registered, that is when a view draws.
  showView();
  schedule(500, 0, moveCrate);
}
else if ($case $= "shaft" || $case $= "foot")
{
  $camera.setTransform("0 0 0 1 0 0 0");
  new volumeLight(Shaft) { dataBlock = ShaftLight; position = "0 20 0"; rotation = "1 0 0 -90";
    Texture = "white.png"; SubdivideU = $case $= "foot" ? 0 : 32; };
  LocalClientConnection.activateGhosting();
  schedule(1000, 0, showView);
}
else
{
  new qvLightObject(Lamp) { dataBlock = RedLight; position = "-4 0 0"; };
  new TSStatic(Target) { shapeName = "world/crate.dts"; useCustomAmbientLighting = true;
    customAmbientLighting = "0 0 0 1"; };
  LocalClientConnection.activateGhosting();
  // A static shape keeps the lights of its first drawn frame: the view draws once every ghost
  // has long arrived.
  schedule(1000, 0, showView);
}

function clientCopy(%obj)
{
  return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%obj));
}

function moveCrate()
{
  %copy = clientCopy(Lamp);
  echo("RESULT ghost: " @ isObject(%copy) SPC (%copy != Lamp.getId()));
  Crate.setTransform("5 6 0 0 0 1 0");
  schedule(500, 0, reportLamp);
}

// The client copy's position against the crate's mount 0 (the server copy stays where it was).
function reportLamp()
{
  %copy = clientCopy(Lamp);
  %mount = getWords(Crate.getSlotTransform(0), 0, 2);
  %at = getWords(%copy.getTransform(), 0, 2);
  echo("RESULT follows: " @ (VectorLen(VectorSub(%at, %mount)) < 0.01) SPC
       (VectorLen(VectorSub(getWords(Lamp.getTransform(), 0, 2), "9 9 9")) < 0.01));
}
