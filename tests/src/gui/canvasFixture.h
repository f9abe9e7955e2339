// A canvas over the texture fixture, for control tests that draw: the suite's disc gets the
// pictures its Python script writes; each test runs on the stand-in's virtual clock with a fresh
// object model, a default profile and a registered "Canvas", and `content` makes a control by
// script and shows it as the canvas's content.
#pragma once

#include <gtest/gtest.h>

#include "../graphics/textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/guiCanvas.h"
#include "sdk/host/host.h"

namespace guitest {

class CanvasOnTextures : public ttest::Textures {
protected:
  // For the subclass's SetUpTestSuite: the texture fixture, then the pictures `fixtures` writes.
  static void setUpDisc(const char* fixtures) {
    ttest::Textures::SetUpTestSuite();
    ASSERT_EQ(btest::python(*disc, fixtures), 0) << "fixtures";
    disc->mount();
  }
  void SetUp() override {
    ttest::Textures::SetUp();
    hostSetVirtualClock(TRUE);
    Sim::init();
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile);");
    GuiCanvas* c = new GuiCanvas;
    Canvas = c;
    ASSERT_TRUE(c->registerObject("Canvas"));
  }
  void TearDown() override {
    Sim::shutdown();
    ttest::Textures::TearDown();
  }
  template <class T> static T* content(const char* script, const char* name) {
    Con::evaluate(script);
    T* ctrl = nullptr;
    Sim::findObject(name, ctrl);
    EXPECT_NE(ctrl, nullptr) << script;
    if (ctrl)
      Canvas->setContentControl(ctrl);
    return ctrl;
  }
};

}  // namespace guitest
