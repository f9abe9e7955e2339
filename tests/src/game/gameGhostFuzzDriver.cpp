#include "gameGhostFuzzDriver.h"

#include "console/console.h"
#include "console/simDatablock.h"
#include "platform/platform.h"
#include "core/bitStream.h"
#include "game/gameBase.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "scene/sceneGraph.h"
#include "../net/netTestSupport.h"

namespace {

const char* const kClasses[] = {"GameBase", "ShapeBase", "StaticShape", "ScopeAlwaysShape",
                                "Camera", "PathCamera", "ObjectDummy", "TSStatic",
                                "Projector", "ParticleEmitterNode", "fxShapeReplicator",
                                "fxFoliageReplicator", "fxLight", "fxSunLight", "Splash",
                                "Lightning", "WeatherLightning", "Precipitation",
                                "fxRenderObject", "Player", "VehicleBlocker", "TestVehicle",
                                "RigidShape", "WheeledVehicle", "DRUVVehicle", "HoverVehicle",
                                "FlyingVehicle"};
constexpr U32 kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

U32 sFuzzDataId = 0;
bool (*sGhostCheck)(NetObject*, std::string*) = nullptr;

// The engine's refusals of a damaged update: every "Invalid packet" text (some name their
// reader: "Invalid packet GameBase::unpackUpdate()", "Invalid packet (polyhedron).") and the
// terrain's, the water's and the sky's own ("TerrainBlock::unpackUpdate: invalid empty-square
// count N", "TerrainBlock: invalid squareSize N", "WaterBlock::unpackUpdate: invalid scale ...",
// "Sky::unpackUpdate: invalid fog volume count N").
bool acceptable(const char* error) {
  // A ghost that names a disc file the client lacks (a terrain or water block's) fails the
  // connection with the engine's own text, as it would in a game.
  // An interior's ghost that names a file that is not there, or not an interior, the same.
  static const char kMissing[] = "You are missing a file needed to play this mission: ";
  static const char kNoInterior[] = "Unable to load interior: ";
  return !error[0] || !dStrncmp(error, "Invalid packet", 14) ||
         !dStrncmp(error, "TerrainBlock::unpackUpdate: ", 28) ||
         !dStrncmp(error, "TerrainBlock: invalid squareSize ", 33) ||
         !dStrncmp(error, "WaterBlock::unpackUpdate: ", 26) ||
         !dStrncmp(error, "Sky::unpackUpdate: ", 19) ||
         !dStrncmp(error, kMissing, sizeof(kMissing) - 1) ||
         !dStrncmp(error, kNoInterior, sizeof(kNoInterior) - 1);
}

}  // namespace

namespace GameGhostFuzzDriver {

U32 fuzzDataId() { return sFuzzDataId; }
void setGhostCheck(bool (*check)(NetObject*, std::string*)) { sGhostCheck = check; }

bool feed(const U8* data, size_t size, std::string* why) {
  if (size == 0)
    return true;
  if (!GNet)
    new DemoNetInterface;
  const bool ownGraphs = !gClientSceneGraph;
  if (ownGraphs)
    SceneGraph::createGraphs();
  Con::evaluate("datablock GameBaseData(FuzzData) { category = \"\"; };", false, nullptr);
  // Ids 4 to 7 for the shape classes (no shape file: nothing is read from the disc); the
  // projector takes the static shape's.
  Con::evaluate("datablock ShapeBaseData(FuzzShapeData) { mass = 1; };"
                "datablock StaticShapeData(FuzzStaticData) { mass = 1; };"
                "datablock CameraData(FuzzCameraData) { mass = 1; };"
                "datablock PathCameraData(FuzzPathData) { mass = 1; };",
                false, nullptr);
  // Id 8: a mounted image with a small state machine (made natively: without a shape file a
  // script datablock would not preload; a slot then holds the image without a shape instance).
  if (SimDataBlock* image =
          dynamic_cast<SimDataBlock*>(ConsoleObject::create("ShapeBaseImageData"))) {
    const char* const fields[][3] = {
        {"stateName", "0", "Ready"},       {"stateTransitionOnTriggerDown", "0", "Fire"},
        {"stateName", "1", "Fire"},        {"stateFire", "1", "1"},
        {"stateTimeoutValue", "1", "0.1"}, {"stateTransitionOnTimeout", "1", "Ready"},
        {"lightType", "", "WeaponFireLight"}};
    for (const auto& f : fields)
      image->setDataField(StringTable->insert(f[0]), f[1][0] ? f[1] : nullptr, f[2]);
    image->assignId();
    if (image->registerObject())
      Sim::getDataBlockGroup()->addObject(image);
    else
      delete image;
  }
  // Id 9, in programs that link the game's own classes: a dummy object's datablock.
  if (AbstractClassRep::findClassRep("ObjectDummyData"))
    Con::evaluate("datablock ObjectDummyData(FuzzDummyData) { mass = 1; };", false, nullptr);
  // Next, in programs that link the effects: a particle, an emitter and an emitter node datablock
  // (the node's first update names the emitter by id).
  if (AbstractClassRep::findClassRep("ParticleEmitterNodeData"))
    Con::evaluate("datablock ParticleData(FuzzParticle) { lifetimeMS = 100; };"
                  "datablock ParticleEmitterData(FuzzEmitter) { particles = \"FuzzParticle\"; };"
                  "datablock ParticleEmitterNodeData(FuzzNodeData) { timeMultiple = 1; };",
                  false, nullptr);
  // Next, in programs that link the fx lights: a light datablock whose keys animate every
  // channel (the light's update names it by id).
  if (AbstractClassRep::findClassRep("fxLightData"))
    Con::evaluate("datablock fxLightData(FuzzLightData) { AnimColour = 1; AnimBrightness = 1;"
                  "AnimRadius = 1; AnimOffsets = 1; AnimRotation = 1; };",
                  false, nullptr);
  // Next, in programs that link the splashes: a splash datablock (a splash ghost's first update
  // names it by id; the driver's client is no game connection, so the ghost is then refused).
  if (AbstractClassRep::findClassRep("SplashData"))
    Con::evaluate("datablock SplashData(FuzzSplashData) { category = \"\"; };", false, nullptr);
  // Next, the two storms' datablocks.
  if (AbstractClassRep::findClassRep("WeatherLightningData"))
    Con::evaluate("datablock LightningData(FuzzLightningData) { category = \"\"; };"
                  "datablock WeatherLightningData(FuzzWeatherData) { category = \"\"; };",
                  false, nullptr);
  // Next, the precipitation's datablock (its first update names it by id).
  if (AbstractClassRep::findClassRep("PrecipitationData"))
    Con::evaluate("datablock PrecipitationData(FuzzPrecipData) { category = \"\"; };", false,
                  nullptr);
  // Next, in programs that link the player and have its shape at world/player.dts (the fuzz
  // target copies the demo disc's): a player datablock.
  if (AbstractClassRep::findClassRep("PlayerData"))
    Con::evaluate("if (isFile(\"world/player.dts\"))"
                  "  datablock PlayerData(FuzzPlayerData) { shapeFile = \"world/player.dts\"; };",
                  false, nullptr);
  // Next, in programs that link the test vehicle kind: its datablock (no shape file).
  if (AbstractClassRep::findClassRep("TestVehicleData"))
    Con::evaluate("datablock TestVehicleData(FuzzVehicleData) { mass = 1; };", false, nullptr);
  // Next, a rigid shape datablock (no shape file).
  if (AbstractClassRep::findClassRep("RigidShapeData"))
    Con::evaluate("datablock RigidShapeData(FuzzRigidShapeData) { mass = 1; dragForce = 1; };",
                  false, nullptr);
  // Next, a tire, a spring and the wheeled and DRUV vehicle datablocks on the demo buggy when
  // the target copied it to world/buggy.dts (four wheels), else without a shape (none).
  if (AbstractClassRep::findClassRep("WheeledVehicleData"))
    Con::evaluate("datablock WheeledVehicleTire(FuzzTire) { radius = 0.4; };"
                  "datablock WheeledVehicleSpring(FuzzSpring) { length = 0.5; };"
                  "$fuzzBuggy = isFile(\"world/buggy.dts\") ? \"world/buggy.dts\" : \"\";"
                  "datablock WheeledVehicleData(FuzzWheeledData) { mass = 1;"
                  "  shapeFile = $fuzzBuggy; };"
                  "datablock DRUVVehicleData(FuzzDruvData) { mass = 1; shapeFile = $fuzzBuggy; };",
                  false, nullptr);
  // Next, the hover and the flying vehicle's datablocks (no shape file).
  if (AbstractClassRep::findClassRep("HoverVehicleData"))
    Con::evaluate("datablock HoverVehicleData(FuzzHoverData) { mass = 1; dragForce = 1; };",
                  false, nullptr);
  if (AbstractClassRep::findClassRep("FlyingVehicleData"))
    Con::evaluate("datablock FlyingVehicleData(FuzzFlyingData) { mass = 1; };", false, nullptr);
  GameBaseData* db = nullptr;
  Sim::findObject("FuzzData", db);
  sFuzzDataId = db ? db->getId() : 0;

  TestConnection* client = new TestConnection;
  client->registerObject();
  Sim::getRootGroup()->addObject(client);
  const U32 clientId = client->getId();
  client->connectLocal();
  client = dynamic_cast<TestConnection*>(Sim::findObject(clientId));
  NetConnection* server = client ? client->getRemoteConnection() : nullptr;
  bool ok = true;
  if (!server) {
    *why = "no local pair";
    ok = false;
  } else {
    server->activateGhosting();
    netStep(64);
    const char* className = kClasses[data[0] % kClassCount];
    const AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
    // A program without the shape objects linked has only the first class.
    if (!rep)
      rep = AbstractClassRep::findClassRep(kClasses[0]);
    const U32 group = client->getNetClassGroup();
    // The ghost section of one packet: one new ghost at index 0 of the class, then the update.
    U8 buffer[4096];
    BitStream stream(buffer, sizeof(buffer));
    stream.writeFlag(true);
    stream.writeInt(0, 4);  // index width: the minimum
    stream.writeFlag(true);
    stream.writeInt(0, NetConnection::MinGhostIndexBits);
    stream.writeFlag(false);  // no kill
    stream.writeClassId(U32(rep->getClassId(group)), NetClassTypeObject, group);
    const size_t rest = size - 1 < sizeof(buffer) - 64 ? size - 1 : sizeof(buffer) - 64;
    stream.writeBits(S32(rest * 8), data + 1);
    const U32 bytes = stream.getPosition();
    BitStream reader(buffer, S32(bytes));
    NetConnection::setLastError("%s", "");
    const S32 recordsBefore = gNetGhostUpdates;
    client->ghostReadPacket(&reader);
    const S32 records = gNetGhostUpdates - recordsBefore;
    const char* error = NetConnection::getLastError();
    NetObject* ghost = client->resolveGhost(0);
    if (!acceptable(error)) {
      *why = std::string("unexpected error: ") + error;
      ok = false;
    } else if (error[0] && ghost && records == 1) {
      // The error came from the new ghost's own record. (The rest of the input reads as further
      // records; one of them failing leaves the complete ghost made before it, and the
      // connection fails with it.)
      *why = "a ghost kept after an error";
      ok = false;
    } else if (!error[0]) {
      GameBase* game = dynamic_cast<GameBase*>(ghost);
      if (game && !game->getDataBlock()) {
        *why = "a game ghost without a datablock";
        ok = false;
      } else if (ghost && sGhostCheck && !sGhostCheck(ghost, why)) {
        ok = false;
      } else if (ghost && !dStrcmp(ghost->getClassName(), "fxLight")) {
        // The light's animation step of what arrived (it registers with no manager).
        ghost->registerLights(nullptr, false);
        ghost->registerLights(nullptr, false);
      }
      // A replicator ghost then builds from what it read, as once replication has started.
      if (ghost && !dStrcmp(ghost->getClassName(), "fxShapeReplicator"))
        Con::evaluate("StartClientReplication();", false, nullptr);
      if (ghost && !dStrcmp(ghost->getClassName(), "fxFoliageReplicator"))
        Con::evaluate("StartFoliageReplication();", false, nullptr);
    }
  }
  while (NetConnection* c = NetConnection::getConnectionList())
    c->deleteObject();
  // Every datablock goes and the id counter restarts, so FuzzData keeps its id input after input.
  SimDataBlock::deleteAll();
  if (ownGraphs)
    SceneGraph::destroyGraphs();
  return ok;
}

}  // namespace GameGhostFuzzDriver
