// An emitter node in the running program, drawn: a pure red additive particle without texture
// (the device's white default) thrown at rest from a node 5 units in front of the camera, on
// black. A case.cs beside this file (written by checkParticleFrames.py) sets $source: "Point"
// keeps every particle at the node, "Line" with sourceParam1 4 spreads them over 8 units of the
// node's x axis. The camera at the origin looks along +y; the frame limit ends the run.
$source = "Point";
if (isFile("case.cs"))
  exec("case.cs");

function onDeviceConnected() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Particles");
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
datablock ParticleData(RedDot)
{
  lifetimeMS = 500;
  windCoefficient = 0;
  colors[0] = "1 0 0 1";
  colors[1] = "1 0 0 1";
  sizes[0] = 0.4;
  sizes[1] = 0.4;
};
datablock ParticleEmitterData(RedStream)
{
  ejectionPeriodMS = 5;
  ejectionVelocity = 0;
  velocityVariance = 0;
  particles = "RedDot";
};
datablock ParticleEmitterNodeData(PlainNode) { timeMultiple = 1; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 0 1 0 0 0");
LocalClientConnection.setControlObject($camera);
new ParticleEmitterNode(Dot)
{
  dataBlock = PlainNode;
  emitter = RedStream;
  position = "0 5 0";
  rotation = "1 0 0 90";
  sourceType = $source;
  sourceParam1 = 4;
};
LocalClientConnection.activateGhosting();
schedule(500, 0, showView);

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
