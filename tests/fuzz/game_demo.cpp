// Game demo files into playback: the input is written as the disc file demo/gamefuzz.dem and
// played with playDemo into a fresh GameConnection (the game's start block: datablocks, camera
// state, moves, "demo" fields, the connection layer's block, control and camera ghosts; then
// packet, send-tick and move blocks). Oracles: no crash; a refused file leaves no connection; a
// playback ends within one block per two bytes with its connection gone; only "demo" fields are
// made on the connection.
#include <filesystem>
#include <fstream>
#include <string>

#include "console/simFieldDictionary.h"
#include "core/resManager.h"
#include "fuzzHarness.h"
#include "game/gameConnection.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "tests/src/net/netFuzzDriver.h"

namespace {
void fail(const char* what) {
  fprintf(stderr, "fuzz: game_demo: %s\n", what);
  abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  NetFuzzDriver::start();
  Sim::init();
  const bool ownGraphs = !gClientSceneGraph;
  if (ownGraphs)
    SceneGraph::createGraphs();
  // Datablocks the start block may update in place.
  Con::evaluate("datablock StaticShapeData(FuzzDemoStatic) { mass = 1; };"
                "datablock CameraData(FuzzDemoCamera) { mass = 1; };",
                false, nullptr);

  const std::filesystem::path dir = std::filesystem::path(hostSettings()->disc) / "demo";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "gamefuzz.dem", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  hostDvdRescan();
  if (ResourceManager)
    ResourceManager->searchPath("demo");

  GameConnection* c = new GameConnection;
  c->registerObject();
  Sim::getRootGroup()->addObject(c);
  const U32 id = c->getId();
  if (c->playDemo("demo/gamefuzz.dem")) {
    for (SimFieldDictionaryIterator it(c->getFieldDictionary()); *it; ++it)
      if (dStrnicmp((*it)->slotName, "demo", 4) != 0)
        fail("a field that is not a demo field");
    const size_t bound = size / 2 + 2;
    size_t calls = 0;
    while (calls <= bound && c->processNextBlock())
      calls++;
    if (calls > bound)
      fail("playback did not end");
  }
  if (Sim::findObject(id))
    fail("the connection was left behind");
  while (NetConnection* left = NetConnection::getConnectionList())
    left->deleteObject();
  SimDataBlock::deleteAll();
  if (ownGraphs)
    SceneGraph::destroyGraphs();
  Sim::shutdown();
  return 0;
}
