// The lighting system in the running program, on a local server and client of GameConnection.
// A case.cs beside this file (written by checkLightingFrames.py) picks what the run does; without
// one the run prints the script answers as "RESULT name: value" lines:
//   $case = "checks"  the lighting models, the preferences' defaults, and a mission lighting
//                     filter: only its client ghost joins "qvMissionLightingFilterSet"
//   $case = "dark"    a crate (world/crate.dts as a TSStatic at the origin) whose custom ambient
//                     light is black, and no other light: the frame stays black
//   $case = "lit"     the same, with a crate 4 units away on -x carrying a constant white image
//                     light of radius 10: the crate's face toward it is lit
//   $case = "shadow"  a crate (a StaticShape) on the demo ground under a Sun 35 degrees up from
//                     +y, seen from above on -y: its shadow falls toward the camera
//   $case = "noshadow" the same with $pref::LightManager::qvUseDynamicShadows false
//   $case = "decals"  over empty space: _qvDropDecal with a decal datablock and with an unknown
//                     name, then a qvDecalProjector pointing up; "RESULT" lines mark each step
// The camera at (-3, -6, 1) looks at the origin (the shadow cases: from (0, -10, 5), pitched
// down); the frame limit ends the run.
$stageCanvas = "Lighting";
exec("discStage.cs");  // $case, the black screen, the observer datablock
datablock StaticShapeData(LampCrateData) { shapeFile = "world/crate.dts"; };
datablock ShapeBaseImageData(WhiteLamp)
{
  shapeFile = "world/lamp.dts";
  mountPoint = 0;
  lightType = "ConstantLight";
  lightColor = "1 1 1 1";
  lightRadius = 10;
};
datablock StaticShapeData(ShadowCrateData) { shapeFile = "world/crate.dts"; };
datablock qvMissionLightingFilterData(TintData) { LightingFilter = "1 0.5 0.5 1"; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
$camera = new Camera(Observer) { dataBlock = ObserverData; };
$camera.setTransform("-3 -6 1 0 0 1 0.4636476");
LocalClientConnection.setControlObject($camera);

if ($case $= "checks")
{
  echo("RESULT models: " @ qvLightingModelCount());
  for (%i = -1; %i <= 6; %i++)
    echo("RESULT model " @ %i @ ": " @ qvLightingModelName(%i));
  echo("RESULT defaults: " @ $pref::LightManager::qvMaxBestLights SPC
       $pref::LightManager::qvDynamicLightingOcclusionQuality SPC $pref::Interior::qvDetailMaps SPC
       $SceneLighting::qvFilterRelightByDistanceRadius);
  $filter = new qvMissionLightingFilter(Tint) { dataBlock = TintData; position = "0 0 0"; };
  echo("RESULT server copy in the set: " @ qvMissionLightingFilterSet.getCount());
  $polls = 0;
  schedule(32, 0, waitForGhost);
}
else if ($case $= "decals")
{
  datablock DecalData(BarDecal) { textureName = "world/crate_wood"; };
  echo("RESULT step: drop");
  _qvDropDecal("0 0 5", "1 0 0", "0 0 1", "1 1 1", BarDecal);
  echo("RESULT step: unknown");
  _qvDropDecal("0 0 5", "1 0 0", "0 0 1", "1 1 1", NoSuchDecal);
  echo("RESULT step: projector");
  new qvDecalProjector(Up) { dataBlock = BarDecal; position = "0 0 1"; };
  LocalClientConnection.activateGhosting();
  schedule(1000, 0, echo, "RESULT step: end");
}
else if ($case $= "shadow" || $case $= "noshadow")
{
  $pref::LightManager::qvUseDynamicShadows = $case $= "shadow";
  $camera.setTransform("0 -10 5 1 0 0 0.46");
  new Sun(ShadowSun) { azimuth = 0; elevation = 35; color = "0.6 0.6 0.6 1";
    ambient = "0.4 0.4 0.4 1"; };
  new TSStatic(Ground) { shapeName = "world/ground.dts"; receiveShadows = true; };
  new StaticShape(Caster) { dataBlock = ShadowCrateData; position = "0 0 0"; };
  LocalClientConnection.activateGhosting();
  schedule(1000, 0, showView);
}
else
{
  if ($case $= "lit")
  {
    new StaticShape(LampCrate) { dataBlock = LampCrateData; position = "-4 0 0"; };
    LampCrate.mountImage(WhiteLamp, 0);
  }
  new TSStatic(Target) { shapeName = "world/crate.dts"; useCustomAmbientLighting = true;
    customAmbientLighting = "0 0 0 1"; };
  LocalClientConnection.activateGhosting();
  // A static shape keeps the lights of its first drawn frame: the view draws once every ghost
  // has long arrived.
  schedule(1000, 0, showView);
}

// The filter's ghost arrives after a few packets: poll for it (at most 3 s), then delete the
// server object and poll until the ghost has left the set.
function waitForGhost()
{
  if (qvMissionLightingFilterSet.getCount() == 0 && $polls++ < 100)
    return schedule(32, 0, waitForGhost);
  %ghost = qvMissionLightingFilterSet.getCount() == 1 ? qvMissionLightingFilterSet.getObject(0) : 0;
  echo("RESULT ghost in the set: " @ qvMissionLightingFilterSet.getCount() SPC
       (isObject(%ghost) && %ghost.getId() != $filter.getId()));
  $filter.delete();
  $polls = 0;
  schedule(32, 0, waitForGone);
}
function waitForGone()
{
  if (qvMissionLightingFilterSet.getCount() != 0 && $polls++ < 100)
    return schedule(32, 0, waitForGone);
  echo("RESULT after delete: " @ qvMissionLightingFilterSet.getCount());
}
if ($case $= "checks")
  LocalClientConnection.activateGhosting();

function showView()
{
  Screen.add(new GameTSCtrl(View) { extent = "640 480"; });
}
