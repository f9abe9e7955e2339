// Test support: the world that interior instances are placed in by the instance, door, mirror
// and relight tests: the GL-like device, the console, the tool's files as the disc, the
// simulation, the scene graphs and the instances' hooks, started and stopped in the one order
// the engine's teardown needs (the resources go before the light map manager and textures).
// The including target defines KALVO_TEST_PYTHON and KALVO_SOURCE_DIR.
#ifndef KALVO_TESTS_INTERIOR_INSTANCEWORLD_H
#define KALVO_TESTS_INTERIOR_INSTANCEWORLD_H

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "graphics/textureManager.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interiorFixtures.h"
#include "scene/sceneGraph.h"
#include "../graphics/deviceStart.h"

namespace itest {

// tools/difWriter.py run in the disc folder with `args`; the shell's exit status.
inline int runDifWriter(const std::string& args) {
  return ToolFiles::folder->run(std::string(KALVO_TEST_PYTHON) + " '" + KALVO_SOURCE_DIR +
                                "/tools/difWriter.py' " + args);
}

// Once for a suite: the device, the console's classes (kept for the rest of the program) and the
// tool's textures written into the disc folder.
inline void startInstanceSuite() {
  deviceStart();
  Con::init();
  ASSERT_EQ(runDifWriter("textures ."), 0);
}

// For a test: the disc, the simulation and the scene graphs; `beforeHooks` (when given) runs
// just before the instances' hooks go in.
inline void startInstanceWorld(void (*beforeHooks)() = nullptr) {
  startToolDisc();
  Sim::init();
  SceneGraph::createGraphs();
  if (beforeHooks)
    beforeHooks();
  InteriorInstance::installHooks();
}

// The reverse: `afterSim` (when given) runs once the simulation's objects are gone, and
// `afterResources` once the resource manager has let go of the interiors, before the light map
// manager and the texture manager go.
inline void stopInstanceWorld(void (*afterSim)() = nullptr, void (*afterResources)() = nullptr) {
  Sim::shutdown();
  if (afterSim)
    afterSim();
  SceneGraph::destroyGraphs();
  InteriorInstance::removeHooks();
  ResManager::destroy();
  if (afterResources)
    afterResources();
  InteriorLMManager::destroy();
  TextureManager::destroy();
  gDGLRender = false;
}

}  // namespace itest

#endif  // KALVO_TESTS_INTERIOR_INSTANCEWORLD_H
