// The bitmap button's state pictures and their fallbacks, a refused long name, and its pictures
// kept over a sleep, over the real console, sim, texture manager and device.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/guiBitmapButtonCtrl.h"
#include "gui/guiCanvas.h"

namespace {

// Each picture has its own width, so bitmapWidth alone tells which file a state ended up with.
const char* kButtonFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/pb", exist_ok=True)
Image.new("RGB", (16, 16), (200, 40, 40)).save("tm/pb/ok_n.png")
Image.new("RGB", (8, 8), (40, 200, 40)).save("tm/pb/ok_h.png")
Image.new("RGB", (4, 4), (40, 40, 200)).save("tm/pb/all.png")
Image.new("RGB", (6, 6), (40, 40, 200)).save("tm/pb/all_i.png")
)PY";

class PictureButtons : public ttest::Textures {
protected:
  // The script runs before mount(), so the pictures are in place when the disc is mounted.
  static void SetUpTestSuite() {
    ttest::Textures::SetUpTestSuite();
    ASSERT_EQ(btest::python(*disc, kButtonFixtures), 0) << "fixtures";
    disc->mount();
  }
  // The sim must be running before any object is made, and the default profile is created before
  // the canvas registers.
  void SetUp() override {
    ttest::Textures::SetUp();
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
  // The button gets its bitmap before it registers, and becoming the canvas's content wakes it.
  // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  static GuiBitmapButtonCtrl* awakeButton(const char* bitmap) {
    GuiBitmapButtonCtrl* b = new GuiBitmapButtonCtrl;
    b->setBitmap(bitmap);
    EXPECT_TRUE(b->registerObject());
    Canvas->setContentControl(b);
    return b;
  }
};

// A state without its own picture borrows one: for ok, depressed shows _h (8 wide) and inactive
// shows _n (16 wide).
TEST_F(PictureButtons, StatePicturesFallBack) {
  typedef GuiBitmapButtonCtrl B;
  const struct {
    const char* base;
    U32 normal, highlight, depressed, inactive;  // picture widths, 0 for none
  } cases[] = {
      {"tm/pb/ok", 16, 8, 8, 16},   // only _n and _h
      {"tm/pb/all", 4, 4, 4, 6},    // the base itself, and _i
      {"tm/pb/none", 0, 0, 0, 0},   // nothing: the push button draws
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    B* b = awakeButton(c.base);
    const B::State states[] = {B::Normal, B::Highlight, B::Depressed, B::Inactive};
    const U32 want[] = {c.normal, c.highlight, c.depressed, c.inactive};
    for (U32 s = 0; s < 4; s++) {
      TextureObject* t = b->stateTexture(states[s]);
      // A null texture counts as width 0, which no fixture picture has.
      EXPECT_EQ(t ? t->bitmapWidth : 0u, want[s]) << c.base << " state " << s;
    }
    b->deleteObject();
  }
}

TEST_F(PictureButtons, LongNamesAreRefusedAndSleepKeepsPictures) {
  // 1022 characters and a two-character suffix such as _n come to 1024, before the terminating
  // zero.
  const std::string longName(1022, 'n');
  GuiBitmapButtonCtrl* b = awakeButton(longName.c_str());
  EXPECT_EQ(b->stateTexture(GuiBitmapButtonCtrl::Normal), nullptr) << "no room for a suffix";
  b->setBitmap("tm/pb/ok");
  // Kept so the later checks can compare addresses, which tells a kept texture from an equal one
  // loaded again.
  TextureObject* normal = b->stateTexture(GuiBitmapButtonCtrl::Normal);
  ASSERT_NE(normal, nullptr);
  Canvas->setContentControl(nullptr);
  b->sleep();
  EXPECT_EQ(b->stateTexture(GuiBitmapButtonCtrl::Normal), normal) << "kept while asleep";
  b->awaken();
  EXPECT_EQ(b->stateTexture(GuiBitmapButtonCtrl::Normal), normal) << "not reloaded";
  GuiEvent e;
  // No release follows the press below, so the pointer is inside and the button is held at the
  // last check.
  b->onMouseEnter(e);
  EXPECT_EQ(b->currentState(), GuiBitmapButtonCtrl::Highlight);
  b->onMouseDown(e);
  EXPECT_EQ(b->currentState(), GuiBitmapButtonCtrl::Depressed) << "pressed wins over the pointer";
}

}  // namespace
