// Explosions in the running program over the local GameConnection pair, on two demo crates
// (world/crate.dts, 2 x 2 x 2 standing on z = 0, copied beside this file by the build): Near at
// y = 5 and Far at y = 10 behind it, seen from the origin. The answers are "RESULT name: value"
// lines; the datablock checks' warnings go to the console.
//
// A case.cs beside this file (written by checkExplosionFrames.py) sets $frameAt: the program then
// only shows the view from the origin along +y, on black, and sets off one bright additive burst
// 5 units ahead $frameAt milliseconds into the run; the frame limit ends the run. With
// $splashFreq set, a splash there instead: opaque-textured rings (world/lamp_glow.png) rising at
// that rate, a ring's strip drawn to the next ring.
$frameAt = -1;
$splashFreq = 0;
if (isFile("case.cs"))
  exec("case.cs");

function onDeviceConnected() {}

datablock StaticShapeData(Crate) { shapeFile = "world/crate.dts"; };
datablock CameraData(ObserverData) { mass = 1; };
datablock ParticleData(Flash)
{
  lifetimeMS = 400;
  windCoefficient = 0;
  colors[0] = "1 1 0.5 1";
  colors[1] = "1 1 0.5 1";
  sizes[0] = 0.6;
  sizes[1] = 0.6;
};
datablock ParticleEmitterData(FlashBurst)
{
  ejectionVelocity = 0;
  velocityVariance = 0;
  particles = "Flash";
};
datablock ExplosionData(Bright)
{
  particleEmitter = FlashBurst;
  particleDensity = 60;
  particleRadius = 0.5;
  lifetimeMS = 1000;
};

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("0 0 1 1 0 0 0");
LocalClientConnection.setControlObject($camera);

if ($frameAt >= 0)
{
  new GuiControlProfile(GuiDefaultProfile) { };
  new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
  createCanvas("Explosions");
  new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
  Canvas.setContent(Screen);
  Canvas.showCursor(0);
  // Made before the datablocks go to the client, which loads the texture.
  datablock SplashData(Rings) { texture[0] = "world/lamp_glow"; ejectionFreq = $splashFreq;
    lifetimeMS = 1000; ringLifetime = 1; numSegments = 16; startRadius = 0.5; velocity = 4;
    ejectionAngle = 30; };
  schedule(300, 0, showView);
  schedule($frameAt, 0, $splashFreq > 0 ? "splash" : "burst");
}
else
{
  datablock ExplosionData(Clamped)
  {
    debrisThetaMin = -5;
    playSpeed = 0.01;
    explosionScale = "0 1 1";
  };
  datablock ExplosionData(Life) { lifetimeMS = 1000; };
  datablock ExplosionData(Late) { lifetimeMS = 1000; delayMS = 2000; particleEmitter = FlashBurst; };
  echo("RESULT clamps: " @ Clamped.debrisThetaMin SPC Clamped.playSpeed SPC Clamped.explosionScale);
  new StaticShape(Near) { dataBlock = Crate; position = "0 5 0"; };
  new StaticShape(Far) { dataBlock = Crate; position = "0 10 0"; };
  %mask = $TypeMasks::StaticShapeObjectType;
  echo("RESULT open: " @ calcExplosionCoverage("5 10 1", Far.getId(), %mask));
  echo("RESULT behind: " @ calcExplosionCoverage("0 0 0.5", Far.getId(), %mask));
  echo("RESULT unknown: " @ calcExplosionCoverage("0 0 1", 99999, %mask));
  // Once the ghosts are made, nothing else registers objects: the late explosion's burst would
  // take the next id.
  schedule(600, 0, startLate);
}
LocalClientConnection.transmitDataBlocks(1);

function GameConnection::onDataBlocksDone(%this, %sequence)
{
  LocalClientConnection.activateGhosting();
}

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}

function burst()
{
  new Explosion() { dataBlock = Bright; position = "0 5 1"; };
}

function splash()
{
  new Splash() { dataBlock = Rings; position = "0 5 0"; };
}

function startLate()
{
  $late = new Explosion() { dataBlock = Late; position = "0 0 0"; };
  schedule(1100, 0, checkLate);
}

function checkLate()
{
  %probe = new ScriptObject();
  echo("RESULT late: " @ isObject($late) SPC (%probe.getId() - $late));
  %probe.delete();
  $life = new Explosion() { dataBlock = Life; position = "0 0 0"; };
  schedule(500, 0, checkLife, 1);
  schedule(1200, 0, checkLife, 2);
}

function checkLife(%step)
{
  echo("RESULT life " @ %step @ ": " @ isObject($life) SPC ServerConnection.isMember($life));
}
