// The player tests' set-up (playerTestWorld.h).
#include "playerTestWorld.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "core/resManager.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "sound/audioDataBlock.h"
#include "../../net/netTestSupport.h"

// Prepares the disc, the resource manager and the console tap around each player test, and offers
// helpers that build datablocks from script text and look them up by name. Shape files are written
// through a Python tool once per disc folder, and datablocks then refer to them by path. The
// printed lines and the played sound names collect in static lists: SetUp empties the first, while
// tests clear the second themselves. Objects get their datablock and transform before they are
// adopted into the world.
std::vector<std::string> PlayerTest::sLines;

namespace {

// The tap found at SetUp, kept so TearDown can put it back.
Con::PrintTap gSavedTap = nullptr;

// Lines of every level are kept, so errors and plain output can both be searched.
void printTap(ConsoleLogEntry::Level, const char* line) { PlayerTest::sLines.push_back(line); }

// One root node; `sequences` a list of names, each a still two-keyframe sequence of the root.
std::string stillShape(const std::vector<std::string>& sequences) {
  // The text stops inside the open sequences array, which the loop fills and the return closes.
  // The box is 2 high with its centre at z = 1, so it stands on z = 0.
  std::string json = R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["box"]}],
    "details": [{"name": "d2", "size": 2}],
    "meshes": {"box": {"generator": "box", "size": [1, 1, 2], "center": [0, 0, 1], "material": 0}},
    "materials": [{"name": "", "flags": 3}], "sequences": [)";
  for (size_t i = 0; i < sequences.size(); i++) {
    if (i)
      json += ",";
    // Names go in unescaped, so they must not contain quotes or backslashes.
    json += "{\"name\": \"" + sequences[i] +
            "\", \"keyframes\": 2, \"duration\": 1, \"translations\": {\"root\": [[0, 0, 0], [0, 0, 0]]}}";
  }
  return json + "]}";
}

bool writeShape(const std::string& world, const std::string& name, const std::string& json) {
  const std::string desc = world + "/" + name + ".json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(desc) << json;
  const std::string cmd = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                          "/tools/shapeWriter.py shape " + desc + " " + world + "/" + name +
                          ".dts";
  return system(cmd.c_str()) == 0;
}

// Once per test disc: the tests of this program share one disc folder (the shape objects'
// environment makes it), so the fixtures join it.
void writeFixtures() {
  static std::string done;
  const std::string world = std::string(hostSettings()->disc) + "/base/world";
  // Comparing the path rather than a plain flag means a different disc folder gets its own
  // fixtures.
  if (done == world)
    return;
  done = world;
  std::filesystem::create_directories(world);
  for (const char* file : {"player.dts", "player_suit.png", "player_head.png", "ground.dts",
                           "ground_grass.png", "crate.dts", "crate_wood.png"})
    std::filesystem::copy_file(std::string(KALVO_SOURCE_DIR) + "/disc/world/" + file,
                               world + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(writeShape(world, "plRunLookWave", stillShape({"run", "look", "wave"})));
  ASSERT_TRUE(writeShape(world, "plDeath", stillShape({"root", "Death1", "deat", "DEATHfall"})));
  ASSERT_TRUE(writeShape(world, "plSeated", stillShape({"root", "ScOuTrOoT"})));
  // More sequences than the action list holds: the 8 table names are absent, so 503 fit.
  std::vector<std::string> many;
  // With room for 503 of these 510 sequences, seven are left over.
  for (int i = 0; i < 510; i++)
    many.push_back("s" + std::to_string(i));
  ASSERT_TRUE(writeShape(world, "plMany", stillShape(many)));
  // Comes after all the writes so that the rescan finds the new files.
  hostDvdRescan();
}

}  // namespace

void PlayerTest::SetUp() {
  // The base set-up goes first because writeFixtures needs the disc folder from the host settings.
  GameTest::SetUp();
  ResManager::create();
  registerShapeResourceConstructor();
  ResourceManager->searchPath("base");
  writeFixtures();
  // Emptied before the tap goes in, so output from the set-up above is not counted.
  sLines.clear();
  gSavedTap = Con::getPrintTap();
  Con::setPrintTap(printTap);
}

void PlayerTest::TearDown() {
  // Restored first, so lines printed while the world is torn down are not recorded. The resource
  // manager goes last, after the base class has finished with the world.
  Con::setPrintTap(gSavedTap);
  GameTest::TearDown();
  ResManager::destroy();
}

PlayerData* PlayerTest::playerData(const char* name, const char* shape, const char* fields) {
  Con::evaluatef("datablock PlayerData(%s) { shapeFile = \"base/world/%s.dts\"; %s };", name,
                 shape, fields);
  // Starts as null, so a datablock that cannot be found is returned as null for the test to assert
  // on.
  PlayerData* db = nullptr;
  Sim::findObject(name, db);
  return db;
}

TestPlayer* PlayerTest::player(PlayerData* data, const Point3F& pos, bool client) {
  TestPlayer* p = new TestPlayer;
  // The ghost flag must be set before adopt registers the player, since it settles on which side
  // the object is added.
  if (client)
    p->makeClientObject();
  p->setDataBlock(data);
  MatrixF mat(true);
  mat.setColumn(3, pos);
  p->setTransform(mat);
  adopt(p);
  return p;
}

U32 PlayerTest::printed(const char* text) {
  U32 n = 0;
  // The comparison adds 0 or 1, so a line that holds the text twice still counts once.
  for (const std::string& line : sLines)
    n += line.find(text) != std::string::npos;
  return n;
}

ClientVehicle::ClientVehicle() {
  // A plain assignment: the ghost flag replaces any network flags set by the base, while the type
  // bit below is added to the existing mask.
  mNetworkFlags = GhostFlag;
  mTypeMask |= VehicleObjectType;
}

bool ClientVehicle::onAdd() {
  // If the base refuses, the object never enters the scene.
  if (!ShapeBase::onAdd())
    return false;
  addToScene();
  return true;
}

void ClientVehicle::onRemove() {
  // Leaves the scene before the base class takes the object apart, the reverse of onAdd.
  removeFromScene();
  ShapeBase::onRemove();
}

ClientVehicle* ClientVehicle::onTheGround() {
  Con::evaluate("datablock ShapeBaseData(PlayerTestCar) { shapeFile = \"base/world/crate.dts\"; };");
  ShapeBaseData* data = nullptr;
  Sim::findObject("PlayerTestCar", data);
  ClientVehicle* car = new ClientVehicle;
  car->setDataBlock(data);
  MatrixF at(true);
  at.setColumn(3, Point3F(0, 0, -2));  // the crate stands on its origin, 2 high
  car->setTransform(at);
  adopt(car);
  return car;
}

std::vector<std::string>& playedSounds() {
  // Returned by reference, so callers can clear the same list the tap appends to.
  static std::vector<std::string> played;
  return played;
}

void recordPlays(const AudioProfile* profile, U32, bool) {
  // A call without a profile is skipped; a profile without a name adds an empty string, so the
  // play still shows in the record.
  if (profile)
    playedSounds().push_back(profile->getName() ? profile->getName() : "");
}

PlayerData* PlayerTest::soundData(const char* name, const std::vector<const char*>& slots,
                                  const char* more) {
  // Made first because the profiles below refer to it by name.
  Con::evaluate("new AudioDescription(PlayerSoundDesc) { volume = 1; is3D = true; };");
  std::string fields = more;
  for (const char* slot : slots) {
    Con::evaluate((std::string("new AudioProfile(") + slot +
                   "P) { filename = \"base/none.wav\"; description = PlayerSoundDesc; };")
                      .c_str());
    // For the slot impactHardSound this adds " impactHardSound = impactHardSoundP;", and the
    // leading space parts it from the text in more. The profiles exist by the time the datablock
    // that names them is evaluated.
    fields += std::string(" ") + slot + " = " + slot + "P;";
  }
  return playerData(name, "player", fields.c_str());
}
