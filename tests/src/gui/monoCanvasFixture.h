// A canvas with the engine's mono font (Kalvo Mono 14), for control tests driven by synthetic
// events: the suite's disc gets the pictures its Python script writes and the font; each test
// gets fresh resource and texture managers, a fresh object model, the font cache folder, the
// profiles it evaluates and a registered "Canvas". Start-up is a fraction of a second (no
// texture-fixture pictures).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../graphics/bitmapFixture.h"
#include "../graphics/deviceTestUtil.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/guiCanvas.h"

namespace guitest {

class MonoFontCanvas : public ::testing::Test {
protected:
  static inline btest::TempDir* disc = nullptr;

  // For the subclass's SetUpTestSuite: `pictures` run in the disc folder, then the font copied.
  static void setUpDisc(const char* pictures) {
    btest::startEngineBasics();
    deviceReset();
    disc = new btest::TempDir;
    ASSERT_EQ(btest::python(*disc, pictures), 0) << "pictures";
    std::filesystem::create_directories(disc->path("tm/fonts"));
    std::filesystem::copy_file(KALVO_SOURCE_DIR "/disc/fonts/Kalvo Mono 14 (ansi).uft",
                               disc->path("tm/fonts/Kalvo Mono 14 (ansi).uft"),
                               std::filesystem::copy_options::overwrite_existing);
    disc->mount();
    Con::init();
  }
  static void TearDownTestSuite() {
    Con::shutdown();
    delete disc;
    disc = nullptr;
  }
  // For the subclass's SetUp: `profiles` is evaluated before the canvas is made.
  static void startCanvas(const char* profiles) {
    ResManager::create();
    registerBitmapResourceConstructors();
    registerFontResourceConstructors();
    TextureManager::create();
    gDGLRender = true;
    Sim::init();
    Con::setVariable("$GUI::fontCacheDirectory", "tm/fonts");
    Con::evaluate(profiles);
    GuiCanvas* c = new GuiCanvas;
    Canvas = c;
    ASSERT_TRUE(c->registerObject("Canvas"));
  }
  void TearDown() override {
    Sim::shutdown();
    TextureManager::destroy();
    ResManager::destroy();
  }
  template <class T> static T* object(const char* name) {
    T* o = nullptr;
    Sim::findObject(name, o);
    return o;
  }
  // `inside` in a 640 x 480 content control, awake on the canvas.
  static void screen(const std::string& inside) {
    Con::evaluate(("new GuiControl(Screen) { extent = \"640 480\"; " + inside + " };").c_str());
    Canvas->setContentControl(object<GuiControl>("Screen"));
  }
};

}  // namespace guitest
