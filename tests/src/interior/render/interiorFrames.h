// Test support of the interior drawing tests: a fixture with the GL-like device, the scene
// graphs, the lighting system's hooks and the tool's pictures on the disc (the tool's building
// and every preset from interiorFixtures.h), a client copy of the two-room building at the
// origin, and one headless frame of the client scene from a camera, read back.
#ifndef KALVO_TESTS_INTERIOR_RENDER_INTERIORFRAMES_H
#define KALVO_TESTS_INTERIOR_RENDER_INTERIORFRAMES_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "../../graphics/deviceStart.h"
#include "../../graphics/goldenFrame.h"
#include "../interiorFixtures.h"
#include "../interiorGhost.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "lighting/lightManager.h"
#include "lighting/lightingInstall.h"
#include "scene/sceneGraph.h"
#include "interiorFrame.h"

namespace itest {

// A pixel colour and its checks: each channel within the tolerance; "(r, g, b)" for messages.
struct Rgb {
  int r, g, b;
};
inline bool near(const U8* p, Rgb c, int tolerance = 4) {
  return abs(p[0] - c.r) <= tolerance && abs(p[1] - c.g) <= tolerance &&
         abs(p[2] - c.b) <= tolerance;
}
inline std::string str(const U8* p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
         ")";
}

class InteriorFrames : public InteriorTest {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      deviceStart();
      GL_Init();  // the device's capabilities, as the display device's start records them
      Con::init();
      lightingInstallSceneHooks();
      lightingInstallInteriorHooks();
      ASSERT_EQ(ToolFiles::folder->run(std::string(KALVO_TEST_PYTHON) + " '" + KALVO_SOURCE_DIR +
                                       "/tools/difWriter.py' textures . && mkdir -p common && "
                                       "cp -r '" + KALVO_SOURCE_DIR +
                                       "/disc/common/lighting' common/ && "
                                       "cp brick.png skinwall.winter.png"),
                0);
    }
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    startToolDisc();
    Sim::init();
    SceneGraph::createGraphs();
    InteriorInstance::installHooks();
    InteriorInstance::init();
    InteriorInstance::smRenderDynamicLights = true;
  }
  void TearDown() override {
    Sim::shutdown();
    SceneGraph::destroyGraphs();
    InteriorInstance::destroy();
    InteriorInstance::removeHooks();
    ResManager::destroy();
    InteriorLMManager::destroy();
    TextureManager::destroy();
    gDGLRender = false;
    InteriorTest::TearDown();
  }

  // The client copy of a server instance of the two-room building at the origin.
  GhostInstance* building() {
    InteriorInstance* server = new InteriorInstance;
    server->setDataField(StringTable->insert("interiorFile"), nullptr, "two-rooms.dif");
    if (!server->registerObject()) {
      delete server;
      return nullptr;
    }
    return ghostOf(server);
  }

  static MatrixF cameraAt(const Point3F& eye, const Point3F& forward) {
    return itest::cameraAt(eye, forward);
  }

  // One frame of the client scene seen from the camera: 640 x 480, 90 degrees across.
  static golden::Picture shoot(const Point3F& eye, const Point3F& forward) {
    beginFrame(eye, forward);
    gClientSceneGraph->renderScene(0xFFFFFFFFu);
    return endFrame();
  }

  static void beginFrame(const Point3F& eye, const Point3F& forward) {
    beginViewFrame(eye, forward);
  }
  static golden::Picture endFrame() {
    finishViewFrame();
    return golden::frame();
  }
};

}  // namespace itest

#endif
