// The demo disc's 3D world: a local server and client of GameConnection, a flat ground
// (world/ground.dts, 40 x 40 at z = 0 round the origin) that receives the shadows of three crates
// (world/crate.dts, 2 x 2 x 2 standing on it), a player (world/player.dts) as the client's control
// object and an observer camera, still at its start pose, whose view a full-screen game view
// shows. Remote PLUS on the first screen enters it; the Nunchuk stick, or UP and DOWN, walk the
// player forward and back, the stick's sideways push, or LEFT and RIGHT, turn it, ONE and TWO
// pitch its head, A jumps, PLUS starts and ends the guided tour on a path camera, MINUS presses
// and releases the trigger of the lamp (world/lamp.dts) mounted on the first crate, Nunchuk Z
// switches to the player's third-person camera and back, and B goes back to the first screen
// (the bindings and the mission's own, ONE and Z at the buggy: missionInput.cs, mission.cs).
// Built when first entered, like the other screens, so that the first screen's objects and
// frames stay as they are.

// The camera's start pose: position, then pitch and yaw (radians); tests/demo's check projects
// the crates through it.
$World::startPosition = "0 -12 3";
$World::startPitch = 0;
$World::startYaw = 0;
// Radians a tick while LEFT, RIGHT, ONE or TWO is held (the stick's full push turns as fast).
$World::turnSpeed = 0.01;
// Where the player stands at each visit, facing +y: south of the building's entrance.
$World::playerStart = "13 0 0";

// The local server and client connection, shared by the world and the playable order
// (kalvo.game/order.cs): made by whichever is entered first. True when this call made it; the
// caller then activates ghosting once its objects are placed.
function demoConnectLocal(%who)
{
  if (isObject(ServerConnection))
    return false;
  new GameConnection(ServerConnection);
  %error = ServerConnection.connectLocal();
  if (%error !$= "")
    error(%who @ ": the local connection failed: " @ %error);
  return true;
}

// The client side of the local connection hears of the objects ghosted to it always: the
// world waits for nothing, as the local server has them all at once.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}

function worldBuild()
{
  new GuiControlProfile(WorldSkyProfile) { modal = true; opaque = true; fillColor = "40 60 96 255"; };
  datablock CameraData(WorldCameraData) { mass = 1; };
  // Static shapes cast shadows by default (shadowEnable).
  datablock StaticShapeData(WorldCrateData) { shapeFile = "world/crate.dts"; };
  worldLampBuild();

  %ghosting = demoConnectLocal("World");
  new TSStatic(WorldGround) { shapeName = "world/ground.dts"; receiveShadows = true; };
  // The terrain (world/world.ter: grass and rock blended by its alpha maps, a detail texture; the
  // pictures are tools/makeDemoWorld.py's): holes under the ground keep the crates on it.
  new TerrainBlock(Terrain) { terrainFile = "world/world.ter"; squareSize = 8;
    detailTexture = "world/terrain_detail";
    emptySquares = "425341 425597 425853 426109 426365 426621"; };
  // The pond: a water block over the terrain's bowl north of the ground, its surface at 4; still
  // water, so that a frame does not depend on when the world was entered.
  new WaterBlock(Water) { position = "-64 88 0"; scale = "128 128 4"; liquidType = "OceanWater";
    waveMagnitude = 0;
    surfaceTexture = "world/water_surface"; ShoreTexture = "world/water_shore";
    envMapOverTexture = "world/water_env"; envMapUnderTexture = "world/water_env"; };
  new StaticShape(WorldCrate0) { dataBlock = WorldCrateData; position = "-4 0 0"; };
  // On the crate's mount0, the middle of its lid.
  WorldCrate0.mountImage(WorldLampImage, 0);
  new StaticShape(WorldCrate1) { dataBlock = WorldCrateData; position = "0 0 0"; };
  new StaticShape(WorldCrate2) { dataBlock = WorldCrateData; position = "4 6 0"; };
  // The building (world/interiors/building.dif, tools/difWriter.py two-rooms) beside the crates,
  // its floors 0.05 over the ground, which would otherwise fight them for the same depth.
  new InteriorInstance(WorldBuilding) { interiorFile = "world/interiors/building.dif";
    position = "8 12 0.05"; };
  // The building's door "door1": its group, path, trigger and pathed interior (never drawn).
  datablock PathedInteriorData(PathedDefault) { category = "doors"; };
  datablock TriggerData(InteriorTrigger) { tickPeriodMS = 100; };
  WorldBuilding.magicButton();
  // The shed: a brush map (world/shed.map, a brick box 4 x 4 x 3) on the ground's north-west.
  new InteriorMap(WorldShed) { File = "world/shed.map"; position = "-12 8 0"; };
  worldMissionBuild();
  worldItemsBuild();
  worldFountainBuild();
  worldExplosionBuild();
  worldLampShotBuild();
  worldRigidBuild();
  // The player (world/player.dts), standing on the ground between the first two crates: it runs,
  // looks and lands with the shape's animations, its feet (0.15 either side) sound a soft step
  // (sound/footstep, made by tools/makeDemoSounds.py), and its third-person camera stays 4 units
  // behind its eye.
  datablock AudioDescription(WorldFootstepDescription) { volume = 0.6; is3D = true;
    referenceDistance = 3; maxDistance = 30; type = 1; };
  datablock AudioProfile(WorldFootstepSound) { filename = "sound/footstep.wav";
    description = WorldFootstepDescription; preload = true; };
  datablock PlayerData(WorldPlayerData) { shapeFile = "world/player.dts"; cameraMaxDist = 4;
    decalOffset = 0.15; FootSoftSound = WorldFootstepSound; FootHardSound = WorldFootstepSound; };
  new Player(WorldPlayer) { dataBlock = WorldPlayerData; position = $World::playerStart; };
  new Camera(WorldCamera) { dataBlock = WorldCameraData; };
  worldTourBuild();
  worldStartView();
  worldSkyBuild();
  worldGrassBuild();
  worldFlaresBuild();
  worldRainBuild();
  worldLightObjectsBuild();
  worldBuggyBuild();
  worldGuideBuild();
  missionBuild();
  missionStart();
  if (%ghosting)
    LocalClientConnection.activateGhosting();
  // The client copies of the replicators arrive with the first ghost packets.
  schedule(250, 0, worldReplicate);
  schedule(250, 0, worldLightScene);

  new GuiControl(WorldScreen) { profile = WorldSkyProfile; position = "0 0"; extent = "640 480";
    new GameTSCtrl(WorldView) { position = "0 0"; extent = "640 480"; horizSizing = "width";
      vertSizing = "height"; };
  };

  // The remote's bindings: missionInput.cs.
  missionInputBuild();
}

// The building's views: the Nunchuk's C puts the observer camera outside the entrance, the next
// C in room 1 facing the doorway, and so on in turn (building space (5, -8, 1.5) looking +y,
// (3, 5, 1.5) looking +x).
function worldBuildingView(%down)
{
  if (!%down)
    return;
  $World::buildingView = $World::buildingView == 1 ? 2 : 1;
  if ($World::buildingView == 1)
    WorldCamera.setTransform("13 4 1.55" SPC getWords(MatrixCreateFromEuler("0 0 0"), 3, 6));
  else
    WorldCamera.setTransform("11 17 1.55" SPC getWords(MatrixCreateFromEuler("0 0 -1.5707963"), 3, 6));
}

// Mission objects: the playable rectangle round the ground, and a trigger beside the crates
// (x 1.5 .. 4.5, y -4.5 .. -1.5, z 0 .. 3) where the pick-up rests; what enters and leaves it is
// logged.
function worldMissionBuild()
{
  new MissionArea(MissionArea) { area = "-20 -20 40 40"; };
  // A decal projector above the terrain beyond the lamp crate, pointing down: the server casts
  // its ray onto the terrain and every client lays the glow decal there.
  datablock DecalData(WorldGlowDecal) { textureName = "world/lamp_glow"; sizeX = 3; sizeY = 3;
    LifeSpan = 1000000000; };
  new qvDecalProjector(WorldProjector) { dataBlock = WorldGlowDecal; position = "-4 26 30";
    rotation = "1 0 0 180"; };
  datablock TriggerData(WorldTriggerData) { tickPeriodMS = 100; };
  new Trigger(WorldTrigger) { dataBlock = WorldTriggerData; position = "1.5 -1.5 0";
    scale = "3 3 3"; polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; };
}

// Items and markers: the rotating gem resting in the trigger, a way point and a spawn sphere.
function worldItemsBuild()
{
  datablock ItemData(WorldGemData) { shapeFile = "world/gem.dts"; pickUpName = "a gem";
    elasticity = 0.2; friction = 0.6; lightType = "ConstantLight"; lightColor = "0.1 0.3 0.2 1";
    lightRadius = 1.5; };
  new Item(WorldGem) { dataBlock = WorldGemData; position = "3 -3 0"; rotate = true; static = true; };
  datablock MissionMarkerData(WorldMarkerData) { shapeFile = "world/gem.dts"; };
  new WayPoint(WorldWayPoint) { dataBlock = WorldMarkerData; position = "0 -6 0"; name = "Gem";
    team = 1; };
  new SpawnSphere(WorldSpawn) { dataBlock = WorldMarkerData; position = "-2 -4 0"; radius = 3; };
}

// The fountain left of the crates: a particle emitter node at (-9, 3, 0) throwing sparks (additive,
// white to orange to red, falling back) and smoke puffs (inverse alpha, a four-frame animated
// picture) upwards from a circle of radius 0.5. Its pictures are tools/makeDemoWorld.py's.
function worldFountainBuild()
{
  datablock ParticleData(WorldFountainSpark) { textureName = "world/fountain_spark";
    lifetimeMS = 1200; lifetimeVarianceMS = 200; gravityCoefficient = 0.6; dragCoefficient = 0.2;
    windCoefficient = 0; colors[0] = "1 1 0.9 1"; colors[1] = "1 0.8 0.3 0.9";
    colors[2] = "1 0.4 0.1 0.6"; colors[3] = "0.8 0.1 0 0"; sizes[0] = 0.25; sizes[1] = 0.3;
    sizes[2] = 0.25; sizes[3] = 0.15; times[0] = 0; times[1] = 0.3; times[2] = 0.7; times[3] = 1; };
  datablock ParticleData(WorldFountainSmoke) { animTexName[0] = "world/fountain_smoke0";
    animTexName[1] = "world/fountain_smoke1"; animTexName[2] = "world/fountain_smoke2";
    animTexName[3] = "world/fountain_smoke3"; animateTexture = true; framesPerSec = 6;
    useInvAlpha = true; lifetimeMS = 2000; gravityCoefficient = -0.1; dragCoefficient = 0.5;
    windCoefficient = 0; colors[0] = "0.6 0.6 0.6 0.5"; colors[1] = "0.6 0.6 0.6 0";
    sizes[0] = 0.6; sizes[1] = 1.4; times[0] = 0; times[1] = 1; };
  datablock ParticleEmitterData(WorldFountainEmitter) { ejectionPeriodMS = 30;
    ejectionVelocity = 4; velocityVariance = 0.5; thetaMin = 0; thetaMax = 15;
    particles = "WorldFountainSpark WorldFountainSmoke"; };
  datablock ParticleEmitterNodeData(WorldFountainNodeData) { timeMultiple = 1; };
  new ParticleEmitterNode(WorldFountain) { dataBlock = WorldFountainNodeData;
    emitter = WorldFountainEmitter; position = "-9 3 0"; sourceType = "Circle";
    sourceParam1 = 0.5; };
}

// The grass ring round the crates (radius 6 .. 16 round (0, 2)): 400 swaying billboards of
// tools/makeDemoWorld.py's blades, and six small crates scattered by a shape replicator right of
// the start view, beside the camera and behind it (radius 1 .. 3 round (14, -15)), clear of the
// mission's walks and drive. Both place by the same seeded rays on server
// and clients; the clients' copies build when worldReplicate starts them.
function worldGrassBuild()
{
  new fxFoliageReplicator(WorldGrass) { FoliageFile = "world/grass_blades.png"; Seed = 7;
    FoliageCount = 400; InnerRadiusX = 6; InnerRadiusY = 6; OuterRadiusX = 16;
    OuterRadiusY = 16; CullResolution = 8; MinWidth = 0.4; MaxWidth = 0.6; MinHeight = 0.3;
    MaxHeight = 0.5; ViewDistance = 40; FadeInRegion = 5; AlphaCutoff = 0.2; SwayOn = true;
    SwayMagSide = 0.05; SwayMagFront = 0.05; MinSwayTime = 2; MaxSwayTime = 4;
    AllowOnTerrain = false; AllowOnInteriors = false; position = "0 2 0"; };
  new fxShapeReplicator(WorldSmallCrates) { ShapeFile = "world/crate.dts"; Seed = 3;
    ShapeCount = 6; InnerRadiusX = 1; InnerRadiusY = 1; OuterRadiusX = 3; OuterRadiusY = 3;
    ShapeScaleMin = "0.3 0.3 0.3"; ShapeScaleMax = "0.5 0.5 0.5"; ShapeRotateMax = "0 0 90";
    AllowOnTerrain = false; AllowOnInteriors = false; position = "14 -15 0"; };
}

function worldReplicate()
{
  StartClientReplication();
  StartFoliageReplication();
}

// The lamp's explosion: each firing sets one off over the third crate. A fireball
// (world/explosion.dts, tools/makeDemoShapes.py's, growing and shrinking in its "ambient"
// sequence over its 1.2 s life), a burst of the fountain's sparks, two emitters of sparks and
// smoke while it burns, a second burst 0.3 s later (a sub-explosion), an orange light fading out
// and the click (disc/sound) where it goes off. Explosions are the client's own objects: the
// local client's copy of the world makes it.
function worldExplosionBuild()
{
  datablock AudioDescription(WorldExplosionDescription) { volume = 1.0; is3D = true;
    referenceDistance = 5; maxDistance = 60; type = 1; };
  datablock AudioProfile(WorldExplosionSound) { filename = "sound/click.wav";
    description = WorldExplosionDescription; preload = true; };
  datablock ParticleEmitterData(WorldExplosionBurst) { ejectionVelocity = 5;
    velocityVariance = 1.5; thetaMin = 0; thetaMax = 180; particles = "WorldFountainSpark"; };
  datablock ParticleEmitterData(WorldExplosionSparks) { ejectionPeriodMS = 25;
    ejectionVelocity = 3; velocityVariance = 1; thetaMin = 0; thetaMax = 60;
    particles = "WorldFountainSpark"; };
  datablock ParticleEmitterData(WorldExplosionSmoke) { ejectionPeriodMS = 50;
    ejectionVelocity = 1; velocityVariance = 0.5; thetaMin = 0; thetaMax = 45;
    particles = "WorldFountainSmoke"; };
  datablock ExplosionData(WorldExplosionAfter) { delayMS = 300; lifetimeMS = 1000;
    particleEmitter = WorldExplosionBurst; particleDensity = 30; particleRadius = 0.4; };
  datablock ExplosionData(WorldExplosion) { explosionShape = "world/explosion.dts";
    soundProfile = WorldExplosionSound; particleEmitter = WorldExplosionBurst;
    particleDensity = 40; particleRadius = 0.5; emitter[0] = WorldExplosionSparks;
    emitter[1] = WorldExplosionSmoke; subExplosion[0] = WorldExplosionAfter;
    lightStartRadius = 8; lightEndRadius = 2; lightStartColor = "1 0.55 0.15 1";
    lightEndColor = "0.8 0.3 0 1"; };
}

// Over the middle of the third crate's lid, pointing up.
function worldExplode()
{
  new Explosion() { dataBlock = WorldExplosion; position = "4 6 3"; };
}

function WorldTriggerData::onEnterTrigger(%db, %trigger, %obj)
{
  echo("World: " @ (%obj.getName() $= "" ? %obj : %obj.getName()) @ " enters the trigger");
}

function WorldTriggerData::onLeaveTrigger(%db, %trigger, %obj)
{
  echo("World: " @ (%obj.getName() $= "" ? %obj : %obj.getName()) @ " leaves the trigger");
}

// The lamp: it wakes up (Activate, 0.5 s), then waits in Ready; its trigger down fires it (Fire,
// 0.2 s: the "fire" sequence at a random flash position, onFire), then it
// stays in Reload until the trigger is up again.
function worldLampBuild()
{
  datablock ShapeBaseImageData(WorldLampImage)
  {
    shapeFile = "world/lamp.dts";
    mountPoint = 0;
    // The lamp's light: constant, so the light manager lights the crates near it in every frame.
    lightType = "ConstantLight";
    lightColor = "1 0.8 0.3 1";
    lightRadius = 4;
    stateName[0] = "Activate";
    stateTimeoutValue[0] = 0.5;
    stateTransitionOnTimeout[0] = "Ready";
    stateName[1] = "Ready";
    stateTransitionOnTriggerDown[1] = "Fire";
    stateName[2] = "Fire";
    stateFire[2] = true;
    stateTimeoutValue[2] = 0.2;
    stateTransitionOnTimeout[2] = "Reload";
    stateScript[2] = "onFire";
    stateSequence[2] = "fire";
    stateSequenceRandomFlash[2] = true;
    stateName[3] = "Reload";
    stateTransitionOnTriggerUp[3] = "Ready";
  };
}

// How often the lamp has fired; each firing is logged (tests/demo reads the line).
$World::lampFired = 0;
function WorldLampImage::onFire(%db, %obj, %slot)
{
  $World::lampFired++;
  echo("World: the lamp fires (" @ $World::lampFired @ ")");
  worldExplode();
  worldLampShoot(%obj, %slot);
}

// The lamp's shot: each firing throws a small gem (world/gem.dts at half its size) from the
// lamp's top in an arc over the second crate onto the ground before the third (near (2.5, 3),
// 1.2 s of flight), where it bursts in sparks and throws two gem pieces up that fall back.
function worldLampShotBuild()
{
  // The pieces bounce on terrain, interiors and water only: they fall through the ground's shape
  // and out of sight, and are gone 1.5 s after the burst.
  datablock DebrisData(WorldShotPieces) { shapeFile = "world/gem.dts"; lifetime = 1.5;
    lifetimeVariance = 0; minSpinSpeed = 90; maxSpinSpeed = 180; };
  datablock ExplosionData(WorldShotBurst) { particleEmitter = WorldExplosionBurst;
    particleDensity = 20; particleRadius = 0.3; debris = WorldShotPieces; debrisNum = 2;
    debrisNumVariance = 0; debrisThetaMin = 20; debrisThetaMax = 60; debrisVelocity = 4;
    debrisVelocityVariance = 1; lightStartRadius = 4; lightEndRadius = 0;
    lightStartColor = "1 0.7 0.3 1"; lightEndColor = "0.6 0.3 0 1"; };
  datablock ProjectileData(WorldLampShot) { projectileShapeName = "world/gem.dts";
    scale = "0.5 0.5 0.5"; explosion = WorldShotBurst; isBallistic = true; gravityMod = 1;
    armingDelay = 0; lifetime = 4000; fadeDelay = 4000; };
}

// %obj is the crate carrying the lamp in its image slot %slot: the shot's source.
function worldLampShoot(%obj, %slot)
{
  new Projectile() { dataBlock = WorldLampShot; initialPosition = "-4 0 3";
    initialVelocity = "5.4 2.5 3.4"; sourceObject = %obj; sourceSlot = %slot; };
}

// Sky and sun: the sky box and one cloud layer of world/sky.dml (tools/makeDemoWorld.py writes
// it and its pictures) over a pale blue-grey fog from 150 units, nothing seen past 450, and a
// thin ground fog (up to 1.5 units); the clouds stand still, so every visit starts with the same
// picture. The mission's directional light comes from the south-west, 50 degrees up, so that
// the faces the start camera sees (towards -y) are lit; colour and ambient give the ground
// (facing up, 0.77 of the colour) the shade it had under its former grey ambient. Made before
// ghosting starts, so the first update carries them.
function worldSkyBuild()
{
  new Sky(Sky) { materialList = "world/sky.dml"; fogColor = "0.62 0.7 0.8 1";
    fogDistance = 150; visibleDistance = 450; fogVolume1 = "120 0 1.5";
    fogVolumeColor1 = "0.62 0.7 0.8 1"; cloudHeightPer[0] = 0.35; cloudSpeed1 = 0; };
  new Sun(WorldSun) { azimuth = 210; elevation = 50; color = "0.25 0.25 0.25 1";
    ambient = "0.378 0.378 0.378 1"; };
}

// The flares: an fx light over the lamp on the first crate whose brightness pulses ("AZA" over
// 2 s) and scales its soft white flare (world/flare_soft.png, additive), and the sun's flare low
// over the horizon behind the crates, where the view from the start pose finds it just above the
// third crate. Both fade out while a crate hides them from the camera.
function worldFlaresBuild()
{
  // The light's own reach is tiny, so that its pulse lights nothing the frames compare; its
  // colour's luminance scales the white flare.
  datablock fxLightData(WorldLampFlareData) { Colour = "0.3 0.25 0.15 1"; Radius = 0.05;
    AnimBrightness = true; BrightnessKeys = "AZA"; BrightnessTime = 2; MinBrightness = 0.3;
    MaxBrightness = 1; FlareOn = true; FlareBitmap = "world/flare_soft"; LinkFlare = false;
    FlareColour = "1 1 1 1"; LinkFlareSize = true; NearSize = 2; FarSize = 1.2;
    NearDistance = 5; FarDistance = 40; FadeTime = 0.5; BlendMode = 0; };
  new fxLight(WorldLampFlare) { dataBlock = WorldLampFlareData; position = "-4 0 3.6"; };
  new fxSunLight(WorldSunFlare) { LockToRealSun = false; SunAzimuth = 10; SunElevation = 6;
    LocalFlareBitmap = "world/flare_soft"; RemoteFlareBitmap = "world/flare_soft";
    Colour = "1 0.95 0.85 1"; FlareSize = 0.15; FadeTime = 1; BlendMode = 0; };
}

// Light objects: a warm static light in the building's first room, for a relight to bake (with
// EffectsDTSObjects it also lights the shapes in the room, and only there: the ground outside is
// one shape, which it would tint whole); a short red dynamic light a unit
// over the lamp crate's mount 0 (attached on the server, followed by the client's copy) that
// tints the lid and casts no shadow, so the crates' shadows stay the sun's and the lamp's; and a shaft of light falling
// in through the building's entrance (world/flare_soft.png, makeDemoWorld.py's).
function worldLightObjectsBuild()
{
  datablock qvLightObjectData(WorldRoomLightData) { StaticLight = true; EffectsDTSObjects = true;
    Colour = "1 0.85 0.6 1"; Radius = 5; Brightness = 0.8; DiffuseRestrictZone = true; };
  new qvLightObject(WorldRoomLight) { dataBlock = WorldRoomLightData; position = "13 17 2.5"; };
  datablock qvLightObjectData(WorldCrateLightData) { Colour = "1 0.2 0.2 1"; Radius = 1.5;
    MountPosition = "0 0 1"; CastsShadows = false; };
  new qvLightObject(WorldCrateLight) { dataBlock = WorldCrateLightData; position = "-4 0 2"; };
  WorldCrateLight.attachToObject(WorldCrate0);
  datablock qvLightObjectData(WorldShaftData) { LightOn = false; };
  new volumeLight(WorldShaft) { dataBlock = WorldShaftData; position = "7.5 16.5 2";
    rotation = "0 1 0 90"; Texture = "world/flare_soft"; Xextent = 2.5; Yextent = 2.5;
    ShootDistance = 6; lpDistance = 10; SubdivideU = 16; SubdivideV = 16;
    FootColour = "1 0.9 0.7 0.25"; TailColour = "0 0 0 0"; };
}

// The guided tour: a path camera "Tour" round the crates at 8 units a second, waiting at its
// first knot. PLUS in the world makes it the client's control object and view from that knot;
// PLUS again hands control back to the player, seen from the observer camera. At either end of
// its path it turns round.
function worldTourBuild()
{
  datablock PathCameraData(WorldTourData) { mass = 1; };
  new PathCamera(Tour) { dataBlock = WorldTourData; position = $World::startPosition; };
  Tour.reset(8);
  Tour.setState("stop");
  // Position, then an axis and angle (radians, as in setTransform's text) that look at the crates.
  Tour.pushBack("10 -6 3 0 0 1 -1.03", 8, "Normal", "Spline");
  Tour.pushBack("12 8 3 0 0 1 -2.03", 8, "Normal", "Spline");
  Tour.pushBack("0 16 3 0 0 1 -3.14159", 8, "Normal", "Spline");
  Tour.pushBack("-10 8 3 0 0 1 -4.17", 8, "Normal", "Spline");
}

function WorldTourData::onNode(%db, %tour, %node)
{
  if (%node == 4)
    %tour.setState("backward");
  else if (%node == 0)
    %tour.setState("forward");
}

function worldTour(%down)
{
  if (!%down)
    return;
  if (LocalClientConnection.getControlObject() == WorldPlayer.getId())
  {
    worldStopMoving();
    Tour.setPosition(0);
    Tour.setState("forward");
    LocalClientConnection.clearCameraObject();
    LocalClientConnection.setFirstPerson(true);
    LocalClientConnection.setControlObject(Tour);
  }
  else
  {
    Tour.setState("stop");
    worldControlPlayer();
  }
}

function worldForward(%down) { $mvForwardAction = %down; }
function worldBackward(%down) { $mvBackwardAction = %down; }
function worldYawLeft(%down) { $mvYawLeftSpeed = %down ? $World::turnSpeed : 0; }
function worldYawRight(%down) { $mvYawRightSpeed = %down ? $World::turnSpeed : 0; }
function worldPitchUp(%down) { $mvPitchUpSpeed = %down ? $World::turnSpeed : 0; }
function worldPitchDown(%down) { $mvPitchDownSpeed = %down ? $World::turnSpeed : 0; }
// The Nunchuk stick, -1..1 each way (ryaxis is negative pushed forward): forward and back walk,
// sideways turns at up to turnSpeed.
function worldStickX(%x)
{
  $mvYawRightSpeed = %x > 0 ? %x * $World::turnSpeed : 0;
  $mvYawLeftSpeed = %x < 0 ? -%x * $World::turnSpeed : 0;
}
function worldStickY(%y)
{
  $mvForwardAction = %y < 0 ? -%y : 0;
  $mvBackwardAction = %y > 0 ? %y : 0;
}
// Trigger 2 (the jump) is held while its count is odd: one step on the press, one on the release.
function worldJump(%down) { $mvTriggerCount2++; }
// The lamp's image trigger, set on the server's crate; its client copy follows by ghost update.
function worldLampTrigger(%down) { WorldCrate0.setImageTrigger(0, %down); }

function worldStopMoving()
{
  $mvForwardAction = 0;
  $mvBackwardAction = 0;
  $mvYawLeftSpeed = 0;
  $mvYawRightSpeed = 0;
  $mvPitchUpSpeed = 0;
  $mvPitchDownSpeed = 0;
  if ($mvTriggerCount2 % 2)
    $mvTriggerCount2++;
}

// Every visit starts at the start view with the player on its spot, at rest: a player walked off,
// or a tour under way, is not where the next visit begins.
function worldStartView()
{
  %t = MatrixCreateFromEuler($World::startPitch SPC 0 SPC $World::startYaw);
  WorldCamera.setTransform($World::startPosition SPC getWords(%t, 3, 6));
  $World::buildingView = 0;
  Tour.setState("stop");
  WorldPlayer.setTransform($World::playerStart SPC "1 0 0 0");
  WorldPlayer.setVelocity("0 0 0");
  worldControlPlayer();
  if (isObject(MissionMap))
    missionStart();
}

// The moves go to the player; the view stays the observer camera's (not the player's eye).
function worldControlPlayer()
{
  LocalClientConnection.setControlObject(WorldPlayer);
  LocalClientConnection.setCameraObject(WorldCamera);
  LocalClientConnection.setFirstPerson(false);
}

// The player's camera: Nunchuk Z switches the view between the still observer camera and the
// player's own third-person camera, behind and above its eye at its datablock's distance.
function worldPlayerCamera(%down)
{
  if (!%down || LocalClientConnection.getControlObject() != WorldPlayer.getId())
    return;
  if (LocalClientConnection.getCameraObject() == WorldCamera.getId())
    LocalClientConnection.clearCameraObject();
  else
    LocalClientConnection.setCameraObject(WorldCamera);
}

function worldShow(%down)
{
  if (!%down)
    return;
  if (!isObject(WorldScreen))
    worldBuild();
  else
  {
    worldStartView();
    worldLightScene();
  }
  DemoScreenMap.pop();
  MissionMap.push();
  // No pointer over the world: the player is walked with the stick and the buttons.
  $World::cursorWasOn = Canvas.isCursorOn();
  Canvas.cursorOff();
  Canvas.setContent(WorldScreen);
}

function worldBack(%down)
{
  if (!%down)
    return;
  worldStopMoving();
  // MissionMap is popped: MINUS's release would not reach the lamp.
  WorldCrate0.setImageTrigger(0, 0);
  MissionMap.pop();
  DemoScreenMap.push();
  if ($World::cursorWasOn)
    Canvas.cursorOn();
  Canvas.setContent(DemoScreen);
}

DemoScreenMap.bind(wiimote0, buttonPlus, worldShow);

// Rain: light rain round the camera, 1500 drops in a box 40 wide and 20 high, falling 15 to 22
// units a second onto the ground and the crates, where each leaves a short splash (the two
// atlases are tools/pngWriter.py's "rain"); and a square of the gem's facets turning over the
// second crate. Drops are placed by Platform::getRandom, seeded, on the virtual clock.
function worldRainBuild()
{
  datablock PrecipitationData(WorldRainData) { dropTexture = "world/rain_drops";
    splashTexture = "world/rain_splash"; dropSize = 0.12; splashSize = 0.25; splashMS = 250;
    useTrueBillboards = false; };
  new Precipitation(WorldRain) { dataBlock = WorldRainData; numDrops = 1500; boxWidth = 40;
    boxHeight = 20; minSpeed = 0.12; maxSpeed = 0.18; doCollision = true;
    useTurbulence = false; };
  new fxRenderObject(WorldSpinner) { position = "0 0 3.4"; QuadSize = 1.2; QuadRotateSpeed = 90;
    Texture = "world/gem_facet"; };
}

// Scene lighting: the sun and the building's static room light baked into the building's light
// maps and the terrain's light map by a stepped relight over the client's copies (they arrive
// with the first ghost packets), which repaints the canvas after each step; the 3D view draws
// nothing until it completes. The relight keeps its cache ("world/world.ml") in the title's
// flash, so a later entry loads it instead of lighting again.
$Client::MissionFile = "world/world.mis";
function worldLightScene()
{
  lightScene("worldLit");
}

function worldLit()
{
  echo("World: scene lighting done");
}

// ---- The buggy: parked on its springs at the mission's place ($Mission::buggyPark) ----
// A wheeled vehicle (world/buggy.dts, hubs at (+-1, +-1.3, 0.4)) on four tires (world/tire.dts,
// radius 0.4) and four springs of 0.5 travel; the front wheels steer, the rear wheels drive. It
// stands at the height where its springs carry it (two thirds extended); each visit turns it to
// $Mission::buggyTurn (mission.cs missionStart).
function worldBuggyBuild()
{
  datablock WheeledVehicleTire(WorldBuggyTire) { shapeFile = "world/tire.dts";
    staticFriction = 1; kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 800;
    longitudinalForce = 6000; longitudinalDamping = 800; };
  datablock WheeledVehicleSpring(WorldBuggySpring) { length = 0.5; force = 3000; damping = 500;
    antiSwayForce = 100; };
  datablock WheeledVehicleData(WorldBuggyData) { shapeFile = "world/buggy.dts"; mass = 200;
    maxSteeringAngle = 0.6; engineTorque = 300; engineBrake = 100; brakeTorque = 2000;
    maxWheelSpeed = 30; cameraMaxDist = 6; };
  new WheeledVehicle(WorldBuggy) { dataBlock = WorldBuggyData; position = $Mission::buggyPark; };
  for (%i = 0; %i < WorldBuggy.getWheelCount(); %i++) {
    WorldBuggy.setWheelTire(%i, WorldBuggyTire);
    WorldBuggy.setWheelSpring(%i, WorldBuggySpring);
    WorldBuggy.setWheelPowered(%i, %i >= 2);
  }
}

// The guide: an AI player on the player's shape, left of the start view; the mission
// (mission.cs) walks it to its marker at each visit.
function worldGuideBuild()
{
  datablock PlayerData(WorldGuideData : WorldPlayerData) { cameraMaxDist = 4; };
  new AIPlayer(WorldGuide) { dataBlock = WorldGuideData; position = $Mission::guideStart; };
}

// Rigid crates: free bodies on world/crate.dts, without shadows (a rigid shape's default). One
// is dropped tilted 30 degrees in front of the third crate, right of the gem: it lands on an
// edge, bounces, rocks back (its mass centre is the shape's origin, the middle of its base) and
// comes to rest upright on the ground. The other falls into the pond (its surface at 4, the
// bowl's floor at 0) and floats half under water (density 0.5 of the water's 1), its bobbing
// damped by the water's drag.
function worldRigidBuild()
{
  datablock RigidShapeData(WorldRigidCrateData) { shapeFile = "world/crate.dts"; mass = 20;
    bodyRestitution = 0.3; bodyFriction = 0.5; dragForce = 0.05; minImpactSpeed = 5;
    density = 0.5; drag = 10; };
  new RigidShape(WorldRigidCrate) { dataBlock = WorldRigidCrateData; position = "6.5 -3 4";
    rotation = "1 1 0 30"; };
  new RigidShape(WorldFloatingCrate) { dataBlock = WorldRigidCrateData; position = "0 130 6";
    rotation = "0 0 1 20"; };
}

// ---- The mission: its objects and callbacks, and its action map ----
exec("world/mission.cs");
exec("world/missionInput.cs");
