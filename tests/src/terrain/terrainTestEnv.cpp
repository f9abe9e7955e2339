/*
 * Gives terrain tests a running engine over one temporary disc. A global gtest environment mounts
 * the disc and starts the console and net strings once per program; the fixtures create the sim,
 * scene graphs and resource manager before a test and take them down after it. Data flows from
 * terWriter's bytes through writeDiscFile, whose rescan lets the engine find the file, to
 * addBlock, which loads it by name. The disc helpers go through gDisc, so they work only between
 * the environment's SetUp and TearDown.
 */
#include "terrainTestEnv.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"
#include "../core/zip/zipFixture.h"
#include "../graphics/deviceStart.h"

namespace ttest {

namespace {

ztest::TempDisc* gDisc = nullptr;

class TerrainDisc : public ::testing::Environment {
public:
  void SetUp() override {
    ztest::startEngineBasics();
    gDisc = new ztest::TempDisc;
    std::filesystem::create_directories(gDisc->path("terrain"));
    gDisc->mount();
    Con::init();
    NetStringTable::create();
  }
  void TearDown() override {
    NetStringTable::destroy();
    Con::shutdown();
    delete gDisc;
    gDisc = nullptr;
  }
};

// Registered during static initialisation, before main runs the tests; gtest takes ownership and
// deletes it.
const ::testing::Environment* const kDisc = ::testing::AddGlobalTestEnvironment(new TerrainDisc);

}  // namespace

std::string discPath(const std::string& rel) { return gDisc->path(rel); }

void rescanDisc() {
  hostDvdRescan();
  // Null outside a fixture's lifetime; TerrainTest::SetUp searches the folder itself once the
  // manager exists.
  if (ResourceManager)
    ResourceManager->searchPath("terrain");
}

void writeDiscFile(const std::string& rel, const std::string& data) {
  gDisc->write(rel, data);
  rescanDisc();
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string terWriter(const std::string& args) {
  const std::string out = discPath("terrain/.writer.ter");
  const std::string cmd = std::string(KALVO_TEST_PYTHON) + " tools/terWriter.py " + args + " '" +
                          out + "'";
  // Removed first, so that a failed run cannot hand back the file of an earlier call.
  std::filesystem::remove(out);
  if (system(cmd.c_str()) != 0)
    return "";
  return readHostFile(out);
}

TerrainFile* readTerrain(const std::string& bytes) {
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return static_cast<TerrainFile*>(constructTerrainFile(s));
}

std::string writeTerrain(TerrainFile& file) {
  // Room for 1 MiB; the result is cut to the bytes actually written.
  std::vector<char> buf(1 << 20);
  MemStream s(U32(buf.size()), buf.data(), false, true);
  EXPECT_TRUE(file.write(s));
  return std::string(buf.data(), s.getPosition());
}

std::vector<std::string>& printed() {
  static std::vector<std::string> lines;
  return lines;
}

void tapOn() {
  printed().clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { printed().push_back(line); });
}

void tapOff() { Con::setPrintTap(nullptr); }

size_t countPrinted(const std::string& line) {
  size_t n = 0;
  for (const std::string& l : printed())
    n += l == line;
  return n;
}

TerrainBlock* addBlock(const std::string& file, S32 squareSize, bool tile,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
  TerrainBlock* block = new TerrainBlock;
  block->setDataField(StringTable->insert("terrainFile"), nullptr, file.c_str());
  block->setDataField(StringTable->insert("squareSize"), nullptr,
                      std::to_string(squareSize).c_str());
  block->setDataField(StringTable->insert("tile"), nullptr, tile ? "1" : "0");
  for (const auto& f : fields)
    block->setDataField(StringTable->insert(f.first.c_str()), nullptr, f.second.c_str());
  // The fields are set before registering, so the block already has its file and grid when it is
  // added. A refused block is deleted here.
  if (!block->registerObject()) {
    delete block;
    return nullptr;
  }
  return block;
}

void TerrainTest::SetUp() {
  Sim::init();
  SceneGraph::createGraphs();
  ResManager::create();
  // The manager is new for each test, so its loaders are registered again each time.
  registerTerrainResourceConstructor();
  registerBitmapResourceConstructors();
  ResourceManager->searchPath("terrain");
}

void TerrainTest::TearDown() {
  // The tap goes first, so the shutdown's own lines are not collected.
  tapOff();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  ResManager::destroy();
}

void TerrainDeviceTest::SetUp() {
  TerrainTest::SetUp();
  static bool started = false;
  if (!started) {
    started = true;
    deviceStart();
  }
  TextureManager::create();
}

void TerrainDeviceTest::TearDown() {
  // Reverse order of SetUp: textures go while the resource manager still exists.
  TextureManager::preDestroy();
  TextureManager::destroy();
  TerrainTest::TearDown();
}

}  // namespace ttest
