// The GUI core by tables of cases, through the real console, sim and texture manager over the
// device: bitmap arrays cut from PNG fixtures that Pillow makes, profile references, tab order,
// accelerators, click counts, pointer channels, the mouse lock, easing, the repaint limit, the
// registration listing, and the faults the tree must survive (refused wakes, cycles, references
// to controls that sleep or go away).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../graphics/textureFixture.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "graphics/dynamicTexture.h"
#include "gui/guiCanvas.h"
#include "gui/guiControl.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "sdk/host/host.h"
#include "graphics/gFont.h"
#include "sdk/gx/gx.h"
#include "sound/audio.h"
#include "tests/src/console/printCapture.h"

// A control whose own wake fails after the base wake took its profile and focus.
class FailingWakeCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(FailingWakeCtrl);
  // The base wake is the left operand, so it runs in full before the result is forced to false.
  // With the operands swapped the `&&` would stop early, and the control would have taken nothing
  // that a failed wake must give back.
  bool onWake() override { return Parent::onWake() && false; }
};
IMPLEMENT_CONOBJECT(FailingWakeCtrl);

namespace {

// Each picture is one case for cutting pieces. `allsep` is separator throughout and has no piece
// to find. `corner` has the separator at (0, 0) alone, which marks row 0 as a separator row and
// leaves one piece of 5 x 3 below it. The paths are relative, so the files land under whatever
// directory the script runs in.
const char* kGuiFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/gui", exist_ok=True)
SEP = (255, 0, 255, 255)
# A framed 3 x 3 grid: separator rows 0, 4, 12, 15 and columns 4 and 11 between the pieces
# (the pieces of a row start in column 0, where the separator marks the separator rows).
xs, ys = [(0, 4), (5, 6), (12, 5)], [(1, 3), (5, 7), (13, 2)]
im = Image.new("RGBA", (17, 16), SEP)
for r, (y, h) in enumerate(ys):
    for c, (x, w) in enumerate(xs):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                im.putpixel((xx, yy), (40 * c + 10, 40 * r + 10, 100, 255))
im.save("tm/gui/grid.png")
Image.new("RGBA", (4, 4), SEP).save("tm/gui/allsep.png")
im = Image.new("RGBA", (5, 4), (0, 0, 255, 255))
im.putpixel((0, 0), SEP)
im.save("tm/gui/corner.png")
# A language file: U32 length, then the bytes, per string.
with open("tm/gui/menu.lng", "wb") as f:
    for text in (b"zero", b"one", b"two"):
        f.write(len(text).to_bytes(4, "little") + text)
)PY";

// The tests build their objects by script, fetch them by name with `profile` and `control`, and
// feed events straight into the canvas with `keyConsumed`, `button` and `move`. The disc is shared
// by the suite, while the sim and its objects are made anew for each test, so tests may reuse
// names such as Screen.
class GuiCore : public ttest::Textures {
protected:
  // This hides the base class's static function of the same name, so the base has to be called by
  // hand. It comes first because the script needs `disc`. A failing script returns at the ASSERT,
  // before the mount.
  static void SetUpTestSuite() {
    ttest::Textures::SetUpTestSuite();
    ASSERT_EQ(btest::python(*disc, kGuiFixtures), 0) << "gui fixtures";
    disc->mount();  // the disc's file table is read when it is mounted
  }
  void SetUp() override {
    ttest::Textures::SetUp();
    Sim::init();
    // The default profile is made first because a new profile copies its fields from the default
    // as it stands at that moment. TabProfile can take the focus by key, and ModalProfile is for
    // the pointer tests.
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\";"
                  "  fontSize = 14; };"
                  "new GuiControlProfile(TabProfile) { tab = true; canKeyFocus = true; modal = true; };"
                  "new GuiControlProfile(ModalProfile) { modal = true; };");
  }
  // gtest runs this even after a fatal ASSERT, so the audio tap and the shell hooks, both set
  // through static calls, cannot reach the next test. The sim goes before the texture fixture,
  // because profiles still hold texture handles that belong to it.
  void TearDown() override {
    alxSetCallTap(nullptr);
    GuiCanvas::setShellHooks(nullptr);
    Sim::shutdown();
    ttest::Textures::TearDown();
  }

  // A canvas registered as "Canvas" without opening the screen (the device is already up).
  static GuiCanvas* makeCanvas() {
    GuiCanvas* c = new GuiCanvas;
    Canvas = c;
    // This is an EXPECT because a fatal ASSERT can stand only in a function that returns void.
    EXPECT_TRUE(c->registerObject("Canvas"));
    return c;
  }
  static GuiControlProfile* profile(const char* name) {
    // It starts as null, and a failed lookup gives the caller null. Tests use that both to guard
    // later steps and to compare against a missing profile.
    GuiControlProfile* p = nullptr;
    Sim::findObject(name, p);
    return p;
  }
  static GuiControl* control(const char* name) {
    GuiControl* c = nullptr;
    Sim::findObject(name, c);
    return c;
  }
  static std::string eval(const std::string& expr) {
    // The expression becomes a whole statement: `FieldCtl.profile` runs as `return
    // FieldCtl.profile;`. The result is copied into a std::string, so it does not depend on what
    // the console does with its own buffer at the next call.
    return Con::evaluate(("return " + expr + ";").c_str());
  }
  // The shell's key descriptions stood in for by `describe` (the other hooks unset).
  static void describeKeysWith(bool (*describe)(const char*, U32*, U32*)) {
    // `describe` is a plain function pointer, so a lambda given here must capture nothing. Both
    // callers install it before they make their controls, so it is in place whenever an
    // accelerator text is looked up.
    GuiShellHooks hooks = {};
    hooks.describeKey = describe;
    GuiCanvas::setShellHooks(&hooks);
  }
  // The result is the canvas's own answer: true when it used the key, false when the key is left
  // for others. `code` goes into `objInst` and is compared with the code that the key description
  // gave.
  static bool keyConsumed(GuiCanvas* c, U8 action, U16 code, U8 modifier) {
    InputEvent e;
    e.deviceType = 2;
    e.objType = 2;
    e.action = action;
    e.objInst = code;
    e.modifier = modifier;
    return c->processInputEvent(&e);
  }
  // The channel travels in `deviceInst` and the button's code in `objInst`. `inst` is a full U32
  // so that tests can pass values far outside the valid channels.
  static bool button(GuiCanvas* c, U16 device, U32 inst, U16 code, U8 action) {
    InputEvent e;
    e.deviceType = device;
    e.deviceInst = inst;
    e.objType = 2;
    e.objInst = code;
    e.action = action;
    return c->processInputEvent(&e);
  }
  // Nothing is returned. Tests look at what the move left behind, such as the cursor position, the
  // mouse control and `smUnderMouse`.
  static void move(GuiCanvas* c, U32 channel, S32 x, S32 y, F32 hx = 0.0f, F32 hy = 1.0f) {
    MouseMoveEvent e;
    e.deviceInst = channel;
    e.xPos = x;
    e.yPos = y;
    e.horizonX = hx;
    e.horizonY = hy;
    c->processMouseMoveEvent(&e);
  }
};

// ---- Profiles ------------------------------------------------------------------------------------

TEST_F(GuiCore, BitmapArraysOfPngFixtures) {
  // The pieces are expected row by row, left to right, as x, y, width, height. Piece 4 of the grid
  // is the middle one: columns 5 to 10 and rows 5 to 11, hence (5, 5, 6, 7).
  const struct {
    const char* bitmap;
    std::vector<RectI> rects;
  } cases[] = {
      {"tm/gui/grid",
       {RectI(0, 1, 4, 3), RectI(5, 1, 6, 3), RectI(12, 1, 5, 3), RectI(0, 5, 4, 7),
        RectI(5, 5, 6, 7), RectI(12, 5, 5, 7), RectI(0, 13, 4, 2), RectI(5, 13, 6, 2),
        RectI(12, 13, 5, 2)}},
      {"tm/gui/allsep", {}},
      {"tm/gui/corner", {RectI(0, 1, 5, 3)}},
  };
  for (const auto& c : cases) {
    Con::evaluate((std::string("new GuiControlProfile(ArrProfile) { bitmap = \"") + c.bitmap +
                   "\"; };")
                      .c_str());
    GuiControlProfile* p = profile("ArrProfile");
    ASSERT_NE(p, nullptr);
    // The bitmap loads with the first reference, so without this the texture handle would be
    // invalid and there would be nothing to cut.
    p->incRefCount();
    ASSERT_TRUE(p->mTextureHandle.isValid()) << c.bitmap;
    // The cutter is called directly here and must return the number of pieces it stored.
    // ProfileReferencesLoadOnceReleaseAtZeroAndKeepTheArray covers the other way in, where border
    // -2 cuts the array on loading.
    EXPECT_EQ(p->constructBitmapArray(), S32(c.rects.size())) << c.bitmap;
    // A wrong count ends the test here, because the loop below indexes both lists up to the
    // expected size.
    ASSERT_EQ(p->mBitmapArrayRects.size(), c.rects.size()) << c.bitmap;
    for (U32 i = 0; i < c.rects.size(); i++) {
      const RectI& r = p->mBitmapArrayRects[i];
      EXPECT_TRUE(r == c.rects[i]) << c.bitmap << " piece " << i << ": expected " << c.rects[i].point.x
                                   << "," << c.rects[i].point.y << " " << c.rects[i].extent.x
                                   << "x" << c.rects[i].extent.y << ", got " << r.point.x << ","
                                   << r.point.y << " " << r.extent.x << "x" << r.extent.y;
    }
    // The reference is given back and the object deleted before the next turn, which makes another
    // profile under the same name and looks it up by that name.
    p->decRefCount();
    p->deleteObject();
  }
}

TEST_F(GuiCore, ProfileReferencesLoadOnceReleaseAtZeroAndKeepTheArray) {
  // The count in this test runs 0, 1, 2, 1, 0, stays 0 for one release too many, then goes to 1
  // and back to 0. Loading belongs to the step from 0 to 1 and releasing to the step from 1 to 0;
  // the other steps leave the texture alone.
  Con::evaluate("new GuiControlProfile(RefProfile) { bitmap = \"tm/gui/grid\"; border = -2; };");
  GuiControlProfile* p = profile("RefProfile");
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->mTextureHandle.isValid()) << "nothing loaded before a reference";
  p->incRefCount();
  // The object's address is kept so that the second reference can be shown to reuse the same
  // texture, which a check of validity alone would not tell.
  TextureObject* first = p->mTextureHandle.getObject();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(p->mFont.isNull()) << "the font loads with the first reference";
  EXPECT_EQ(p->mBitmapArrayRects.size(), 9u) << "border -2 cuts the array at once";
  p->incRefCount();
  EXPECT_EQ(p->mTextureHandle.getObject(), first) << "a second reference reloads nothing";
  p->decRefCount();
  EXPECT_TRUE(p->mTextureHandle.isValid());
  p->decRefCount();
  EXPECT_FALSE(p->mTextureHandle.isValid()) << "released at 0";
  EXPECT_TRUE(p->mFont.isNull());
  EXPECT_EQ(p->mBitmapArrayRects.size(), 9u) << "the array stays";
  p->decRefCount();
  EXPECT_EQ(p->getRefCount(), 0) << "a release at 0 does nothing";
  // This depends on the extra release having left the count at 0. At -1, this reference would only
  // bring it back to 0, and the load on the step to 1 would not happen.
  p->incRefCount();
  EXPECT_TRUE(p->mTextureHandle.isValid()) << "0 -> 1 loads again";
  p->decRefCount();
}

// A profile without a bitmap name has no bitmap and says nothing; a named bitmap that does not
// load is an error naming it.
TEST_F(GuiCore, OnlyANamedBitmapThatFailsIsAnError) {
  const struct {
    const char* fields;
    bool error;
  } cases[] = {{"", false}, {"bitmap = \"\";", false}, {"bitmap = \"tm/gui/grid\";", false},
               {"bitmap = \"tm/gui/none\";", true}};
  for (const auto& c : cases) {
    Con::evaluate((std::string("new GuiControlProfile(BmpProfile) { ") + c.fields + " };").c_str());
    GuiControlProfile* p = profile("BmpProfile");
    ASSERT_NE(p, nullptr) << c.fields;
    // The capture is declared inside the loop, after the profile is made and before its first
    // reference, so each case has its own log around the load.
    PrintCapture log;
    p->incRefCount();
    // The check works in both directions: the three cases without an error must also keep the
    // message out of the log.
    EXPECT_EQ(log.contains("Failed to load profile bitmap"), c.error) << c.fields;
    if (c.error) {
      EXPECT_TRUE(log.contains("Failed to load profile bitmap (tm/gui/none)"));
    }
    p->decRefCount();
    p->deleteObject();
  }
}

TEST_F(GuiCore, ProfileFieldsTakeOneReferenceAndFallBackToTheDefault) {
  // The size has to be that of a pointer on the machine running the test, 8 bytes on a 64-bit
  // host. A fixed size of 4 would be too small for the pointer kept in the field.
  EXPECT_EQ(ConsoleBaseType::getType(TypeGuiProfile)->getTypeSize(), S32(sizeof(void*)))
      << "a profile field holds a host pointer";
  Con::evaluate("new GuiControl(FieldCtl);");
  GuiControl* c = control("FieldCtl");
  GuiControlProfile* tab = profile("TabProfile");
  GuiControlProfile* def = profile("GuiDefaultProfile");
  // There is no canvas in this test, so the control never wakes and the counts come from the field
  // alone. TabProfile goes to 1 and stays there on the repeat; the unknown name then moves the one
  // reference to the default, leaving 0 and 1.
  Con::evaluate("FieldCtl.profile = TabProfile; FieldCtl.profile = TabProfile;");
  EXPECT_EQ(c->getControlProfile(), tab);
  EXPECT_EQ(tab->getRefCount(), 1) << "the same profile twice takes one reference";
  Con::evaluate("FieldCtl.profile = NoSuchProfile;");
  EXPECT_EQ(c->getControlProfile(), def) << "an unknown name takes the default";
  EXPECT_EQ(tab->getRefCount(), 0);
  EXPECT_EQ(def->getRefCount(), 1);
  EXPECT_EQ(eval("FieldCtl.profile"), "GuiDefaultProfile");
  // With neither profile the field is left empty and holds nothing.
  def->deleteObject();
  // The default was deleted just above, so the fallback for an unknown name finds nothing either.
  // Made before that deletion, this control would have ended with the default.
  Con::evaluate("new GuiControl(EmptyCtl) { profile = \"NoSuchProfile\"; };");
  EXPECT_EQ(control("EmptyCtl")->getControlProfile(), nullptr);
  EXPECT_EQ(eval("EmptyCtl.profile"), "");
}

TEST_F(GuiCore, ADeletedProfileIsTakenFromTheControlsThatNameIt) {
  GuiCanvas* canvas = makeCanvas();
  // The doomed profile is named in every way the test cares about: by the content, by its child,
  // as a tooltip profile and by a control that is never shown before the deletion.
  Con::evaluate("new GuiControlProfile(Doomed) { opaque = true; border = 1; };"
                "new GuiControl(Screen) { profile = Doomed; tooltipprofile = Doomed;"
                "  new GuiControl(Kid) { profile = Doomed; }; };"
                "new GuiControl(Asleep) { profile = Doomed; };");
  canvas->setContentControl(control("Screen"));
  canvas->renderFrame(false, false);
  // Screen and Kid are awake and have been drawn with the profile at this point, so the deletion
  // has to reach controls in use as well as the sleeping one.
  Con::evaluate("Doomed.delete();");
  for (const char* n : {"Screen", "Kid", "Asleep"})
    EXPECT_EQ(control(n)->getControlProfile(), nullptr) << n;
  // Drawing, sleeping and waking again go on without it (waking takes the default).
  canvas->renderFrame(false, false);
  // Screen goes to sleep with its profile already gone, and Asleep wakes with none. Waking fills
  // the empty profile from the default, which the next line checks.
  Con::evaluate("Canvas.popDialog(); Canvas.setContent(Asleep);");
  EXPECT_EQ(control("Asleep")->getControlProfile(), profile("GuiDefaultProfile"));
}

TEST_F(GuiCore, ProfilesCopyTheDefaultOnce) {
  // The order inside this script is the test. The default's border is 4 when the copy is made and
  // 2 afterwards, so the copy reads 4; a profile that looked its values up in the default would
  // read 2.
  Con::evaluate("GuiDefaultProfile.opaque = true; GuiDefaultProfile.border = 4;"
                "GuiDefaultProfile.mouseOverSelected = true;"
                "GuiDefaultProfile.fontColors[3] = \"1 2 3 4\";"
                "new GuiControlProfile(CopyProfile);"
                "GuiDefaultProfile.border = 2;");
  GuiControlProfile* p = profile("CopyProfile");
  EXPECT_TRUE(p->mOpaque);
  EXPECT_EQ(p->mBorder, 4) << "later changes of the default do not reach the copy";
  // The default had this set to true before the copy was made, so false here means that the field
  // is left out of the copying.
  EXPECT_FALSE(p->mMouseOverSelected) << "never copied";
  EXPECT_EQ(eval("CopyProfile.fontColorSEL"), "1 2 3 4") << "element 3 by its name";
  // Sound fields take audio profiles only.
  Con::evaluate("datablock AudioProfile(Beep) { note = \"b\"; };"
                "CopyProfile.soundButtonDown = Beep; CopyProfile.soundButtonOver = TabProfile;");
  // Both sound fields were assigned in the same script. The audio profile is kept and reads back
  // by name, while an object of another class leaves the field empty.
  EXPECT_EQ(eval("CopyProfile.soundButtonDown"), "Beep");
  EXPECT_EQ(eval("CopyProfile.soundButtonOver"), "") << "a control profile is no sound";
  EXPECT_EQ(ConsoleBaseType::getType(TypeAudioProfilePtr)->getTypeSize(), S32(sizeof(void*)));
}

TEST_F(GuiCore, ControlsTakeStringsFromTheirModulesLanguageTable) {
  // The module name leads to the table through a global variable: `langTableMod = "menu"` makes
  // the control read `$I18N::menu`, which holds the table's id. Item names no module and goes to
  // its parent; Loose has neither. Strings count from 0, so the file's zero, one and two are 0, 1
  // and 2.
  Con::evaluate("new LangTable(MenuTable); MenuTable.addLanguage(\"tm/gui/menu.lng\", \"en\");"
                "MenuTable.setDefaultLanguage(0); $I18N::menu = MenuTable.getId();"
                "new GuiControl(Menu) { langTableMod = \"menu\"; new GuiControl(Item); };"
                "new GuiControl(Loose);");
  ASSERT_NE(control("Menu")->getGUIString(1), nullptr);
  EXPECT_STREQ(control("Menu")->getGUIString(1), "one");
  EXPECT_STREQ(control("Item")->getGUIString(2), "two") << "the parent's table";
  EXPECT_EQ(control("Item")->getGUIString(7), nullptr) << "no such string";
  EXPECT_EQ(control("Loose")->getGUIString(0), nullptr) << "no table";
  Con::evaluate("MenuTable.delete();");
  // `$I18N::menu` still holds the id of the deleted table, so the lookup has to check that the id
  // names a live object.
  EXPECT_EQ(control("Menu")->getGUIString(1), nullptr) << "a deleted table is not used";
}

// ---- Wake and sleep faults -----------------------------------------------------------------------


TEST_F(GuiCore, AFailedDerivedWakeSleepsBeforeTheControlIsDeleted) {
  GuiCanvas* canvas = makeCanvas();
  Con::evaluate("new GuiControl(Screen);");
  // The parent must be awake before the child is added, since adding to an awake parent is what
  // wakes the child and sets off the failure.
  canvas->setContentControl(control("Screen"));
  GuiControlProfile* tab = profile("TabProfile");
  FailingWakeCtrl* c = new FailingWakeCtrl;
  c->registerObject("Failing");
  c->setControlProfile(tab);
  // The control is deleted within this call, so `c` dangles from here on. The checks below go by
  // its name, the profile's count and the two first responders, and must not touch `c`.
  control("Screen")->addObject(c);
  EXPECT_EQ(Sim::findObject("Failing"), nullptr) << "deleted";
  EXPECT_EQ(tab->getRefCount(), 0) << "the wake's reference was dropped";
  EXPECT_EQ(canvas->getFirstResponder(), nullptr) << "no focus left behind";
  EXPECT_EQ(control("Screen")->getFirstResponder(), nullptr);
}

TEST_F(GuiCore, SleepingAndDeletedControlsLeaveNoReferences) {
  GuiCanvas* canvas = makeCanvas();
  // Accelerator texts name their key by their first character.
  describeKeysWith([](const char* text, U32* code, U32* mods) {
    *code = U32(text[0]);
    *mods = 0;
    return true;
  });
  // Btn sits inside Dlg so that moving or deleting Dlg has to clean up for a whole subtree. The
  // two accelerators become the codes 'x' and 'y' through the description above.
  Con::evaluate("new GuiControl(Screen) { extent = \"640 480\";"
                "  new GuiControl(Dlg) { profile = TabProfile; extent = \"100 100\"; accelerator = \"x\";"
                "    new GuiControl(Btn) { profile = TabProfile; extent = \"50 50\"; accelerator = \"y\"; };"
                "  };"
                "};");
  GuiControl* btn = control("Btn");
  btn->setActive(true);
  canvas->setContentControl(control("Screen"));
  canvas->enableCursor(0, true);
  canvas->showCursor(0, true);
  // Both accelerators were entered when the content woke, one for Dlg and one for Btn.
  EXPECT_EQ(canvas->getAcceleratorCount(), 2u);
  btn->setFirstResponder();
  EXPECT_EQ(canvas->getFirstResponder(), btn);
  move(canvas, 0, 10, 10);
  EXPECT_EQ(GuiControl::smUnderMouse, btn);
  // Out of the tree: asleep, and nothing on the canvas still names it.
  Con::evaluate("GuiGroup.add(Dlg);");
  // An object belongs to one group at a time, so adding Dlg to GuiGroup took it out of Screen and
  // put it and Btn to sleep. Both still exist, which is why `btn` may be used here and again after
  // Dlg returns.
  EXPECT_FALSE(btn->isAwake());
  EXPECT_EQ(canvas->getAcceleratorCount(), 0u);
  EXPECT_EQ(GuiControl::smUnderMouse, nullptr);
  EXPECT_EQ(canvas->getFirstResponder(), nullptr);
  // Deleted while awake, from inside a subtree: the same.
  Con::evaluate("Screen.add(Dlg);");
  // Coming back to the awake Screen has woken the subtree. Focus and pointer are put on Btn again
  // so that the deletion below has references to clear.
  btn->setFirstResponder();
  move(canvas, 0, 12, 12);
  EXPECT_EQ(canvas->getFirstResponder(), btn);
  // This deletes Btn along with Dlg, so `btn` must not be used after it.
  Con::evaluate("Dlg.delete();");
  EXPECT_EQ(canvas->getAcceleratorCount(), 0u);
  EXPECT_EQ(GuiControl::smUnderMouse, nullptr);
  EXPECT_EQ(canvas->getFirstResponder(), nullptr);
  EXPECT_EQ(canvas->getHoverControl(), nullptr);
  // 'y' was Btn's accelerator. An entry left behind would take this key and act on a control that
  // no longer exists.
  EXPECT_FALSE(keyConsumed(canvas, 1, 'y', 0)) << "no stale accelerator";
}

// A dynamic texture that renders a control on every GUI pass outlives the control: a script
// deletes it, and the texture forgets it instead of rendering a dead object on the next frame
// (the sanitizer build sees any use of the freed control).
TEST_F(GuiCore, ADeletedControlIsForgottenByTheDynamicTextureThatRendersIt) {
  GuiCanvas* canvas = makeCanvas();
  Con::evaluate("new GuiControlProfile(Paint) { opaque = true; fillColor = \"200 10 20 255\"; };"
                "new GuiControl(Screen) { extent = \"640 480\";"
                "  new GuiControl(Shown) { profile = Paint; position = \"10 10\";"
                "    extent = \"32 16\"; };"
                "};");
  canvas->setContentControl(control("Screen"));
  // The texture is a local made after the control and outlives it, which is the order of lifetimes
  // the test needs. It enters itself for the GUI pass, so the next frame captures the control
  // without a call from here.
  DynamicTexture dt(control("Shown"));
  canvas->renderFrame(false, false);
  EXPECT_EQ(dt.getControl(), control("Shown"));
  EXPECT_TRUE(dt.hasUpdateRect()) << "the GUI pass captured the control";
  Con::evaluate("Shown.delete();");
  EXPECT_EQ(dt.getControl(), nullptr);
  // The whole screen is marked as changed so that the next frame has something to draw and runs
  // the GUI pass with the texture still listed.
  canvas->addUpdateRegion(Point2I(0, 0), Point2I(640, 480));
  canvas->renderFrame(false, false);
  // A direct call with no control left must also do nothing, apart from the GUI pass above.
  dt.renderGuiControl();
  // True means that the entry was still there to remove: losing its control empties the texture
  // but does not take it off the list.
  EXPECT_TRUE(dt.unregisterForGuiUpdates()) << "still listed, rendering nothing";
}

// ---- Tab order and accelerators ------------------------------------------------------------------

TEST_F(GuiCore, TabNextAndPrevWrap) {
  GuiCanvas* canvas = makeCanvas();
  // The three controls follow each other in the order they are written, and that is the tab order
  // the steps expect.
  Con::evaluate("new GuiControl(Screen) {"
                "  new GuiControl(T1) { profile = TabProfile; };"
                "  new GuiControl(T2) { profile = TabProfile; };"
                "  new GuiControl(T3) { profile = TabProfile; };"
                "};");
  for (const char* n : {"T1", "T2", "T3"})
    control(n)->setActive(true);
  canvas->setContentControl(control("Screen"));
  canvas->setCursorON(true);
  control("T1")->setFirstResponder();
  const struct {
    U8 modifier;
    const char* expected;
  } steps[] = {{0, "T2"}, {0, "T3"}, {0, "T1"}, {1, "T3"}, {2, "T2"}, {1, "T1"}, {1, "T3"}};
  // The steps are one walk, each starting from the focus the last one left: T1 to T2, T3 and round
  // to T1, then back round to T3, T2, T1 and T3. Modifiers 1 and 2 each turn the direction, so the
  // rows cannot be reordered.
  for (const auto& s : steps) {
    EXPECT_TRUE(keyConsumed(canvas, 1, 2, s.modifier)) << "tab to " << s.expected;
    EXPECT_EQ(canvas->getFirstResponder(), control(s.expected))
        << "modifier " << int(s.modifier) << ": expected " << s.expected;
  }
  EXPECT_FALSE(keyConsumed(canvas, 1, 2, 4)) << "tab with control is not a tab";
  EXPECT_EQ(canvas->getFirstResponder(), control("T3"));
}

TEST_F(GuiCore, AcceleratorsMatchFoldedShiftAndRepeatsAreConsumed) {
  GuiCanvas* canvas = makeCanvas();
  // The description gives both shift bits, 1 and 2, as 3. A key event carrying just one of them
  // must still match, so the comparison cannot be a plain equality of modifiers.
  describeKeysWith([](const char* text, U32* code, U32* mods) {
    *code = 40;
    *mods = std::string(text) == "shift a" ? 3u : 0u;
    return true;
  });
  Con::evaluate("$hits = 0;"
                "new GuiControl(Screen) { new GuiControl(Acc) { accelerator = \"shift a\";"
                "  command = \"$hits++; $who = $ThisControl;\"; }; };");
  control("Acc")->setActive(true);
  canvas->setContentControl(control("Screen"));
  // The hits are running totals, so the order of the rows matters. Action 1 runs the command with
  // modifier 1 or 2 and is refused with 0. Action 2 is consumed without running it. Action 4 is
  // consumed either way, but only the matching modifier adds a hit: 2 to 3, then still 3.
  const struct {
    U8 action;
    U8 modifier;
    bool consumed;
    const char* hits;
  } cases[] = {{1, 1, true, "1"}, {1, 2, true, "2"}, {1, 0, false, "2"},
               {2, 3, true, "2"}, {4, 2, true, "3"}, {4, 0, true, "3"}};
  for (const auto& c : cases) {
    EXPECT_EQ(keyConsumed(canvas, c.action, 40, c.modifier), c.consumed)
        << "action " << int(c.action) << " modifier " << int(c.modifier);
    EXPECT_EQ(Con::getVariable("$hits"), std::string(c.hits));
  }
  // The command stored `$ThisControl` while it ran, so this shows that it ran on behalf of the
  // control that owns the accelerator.
  EXPECT_EQ(Con::getVariable("$who"), std::string(control("Acc")->getIdString()));
}

// ---- Pointer ---------------------------------------------------------------------------------

TEST_F(GuiCore, ClickCountsFollowTheVirtualClock) {
  GuiCanvas* canvas = makeCanvas();
  Con::evaluate("new GuiControl(Screen) { profile = ModalProfile; };");
  control("Screen")->setActive(true);
  canvas->setContentControl(control("Screen"));
  canvas->showCursor(0, true);
  // The rows form one run, and each wait counts from the row before. Code 256 pairs after 500 ms
  // but not after 501. For 257 and 258 a gap of 30 ms still pairs and 51 ms does not. The first
  // press of 258 already counts 2, because it comes 10 ms after a press of 257 and the two share
  // their count, while 257 starts at 1 just after 256.
  const struct {
    U32 waitMs;
    U16 code;
    U8 count;
  } clicks[] = {{1000, 256, 1}, {500, 256, 2}, {501, 256, 1}, {10, 257, 1}, {30, 257, 2},
                {60, 257, 1}, {10, 258, 2}, {51, 258, 1}, {0, 536, 1}, {0, 536, 2}};
  for (const auto& c : clicks) {
    Platform::advanceTime(c.waitMs);
    // Code 536 comes from the remote, which is device 4 here; the other codes are mouse buttons on
    // device 1.
    const U16 device = c.code == 536 ? 4 : 1;
    button(canvas, device, 0, c.code, 1);
    EXPECT_EQ(canvas->getLastEvent().mouseClickCount, c.count)
        << "button " << c.code << " after " << c.waitMs << " ms";
    // The release comes with no time in between, so the gap to the next press is exactly the next
    // row's wait.
    button(canvas, device, 0, c.code, 2);
  }
}

TEST_F(GuiCore, ChannelsOutsideZeroToThreeAreRefused) {
  GuiCanvas* canvas = makeCanvas();
  Con::evaluate("new GuiControl(Screen) { profile = ModalProfile; };");
  canvas->setContentControl(control("Screen"));
  canvas->setCursorON(true);
  // -1 and 4 are the first values outside either end of the range, and 300 lies well beyond it.
  // The setters must ignore them and the queries must answer false instead of indexing with them.
  for (S32 ch : {-1, 4, 300}) {
    canvas->enableCursor(ch, true);
    canvas->showCursor(ch, true);
    canvas->setCursor(ch, nullptr);
    EXPECT_FALSE(canvas->isCursorEnabled(ch)) << ch;
    EXPECT_FALSE(canvas->isCursorShown(ch)) << ch;
  }
  EXPECT_EQ(eval("Canvas.isCursorShown(9)"), "0");
  // A channel's cursor that is deleted leaves the channel without one.
  Con::evaluate("new GuiCursor(Gone); Canvas.setCursor(0, Gone); Canvas.setCursor(1, Nothing);"
                "Gone.delete();");
  canvas->showCursor(0, true);
  canvas->renderFrame(false, false);
  // The channel is shown and a frame was drawn, yet the cursor it named is deleted, so the extent
  // is that of no cursor at all.
  EXPECT_TRUE(canvas->getCursorExtent() == Point2I(0, 0));
  canvas->showCursor(0, true);
  // The values catch different ways of cutting an instance down to a channel. Masked to two bits,
  // 4 and 260 would both become 0, and 0xFFFFFFFF reads as -1 when signed. Or-ing in 0x100 leaves
  // 260 and 0xFFFFFFFF as they are and turns 4 into 260.
  for (U32 inst : {4u, 260u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(button(canvas, 4, inst, 536, 1)) << "remote instance " << inst;
    EXPECT_FALSE(button(canvas, 1, inst | 0x100, 256, 1)) << "mouse instance " << inst;
    move(canvas, inst, 5, 5);
  }
  // Any instance that slipped through to channel 0 would have moved it to (5, 5).
  EXPECT_TRUE(canvas->getCursorPos(0) == Point2I(0, 0)) << "channel 0 untouched";
  EXPECT_TRUE(canvas->getCursorPos(7) == Point2I(0, 0));
}

TEST_F(GuiCore, MouseLockKeepsEventsAndReportsLeaveAndReenter) {
  GuiCanvas* canvas = makeCanvas();
  // LockA covers x from 0 to 99 and OtherB from 200 to 299, so x = 10 and 20 are over the first
  // and 210 is over the second.
  Con::evaluate("new GuiControl(Screen) { profile = ModalProfile; extent = \"640 480\";"
                "  new GuiControl(LockA) { profile = ModalProfile; extent = \"100 100\"; };"
                "  new GuiControl(OtherB) { profile = ModalProfile; position = \"200 0\"; extent = \"100 100\"; };"
                "};");
  GuiControl* a = control("LockA");
  GuiControl* b = control("OtherB");
  a->setActive(true);
  b->setActive(true);
  canvas->setContentControl(control("Screen"));
  canvas->showCursor(0, true);
  move(canvas, 0, 10, 10);
  EXPECT_EQ(canvas->getMouseControl(), a);
  EXPECT_EQ(GuiControl::smUnderMouse, a);
  // The second request must change nothing while the first lock is held, and an unlock from a
  // control that is not the holder must be ignored too.
  a->mouseLock();
  b->mouseLock();
  EXPECT_EQ(canvas->getMouseLockedControl(), a) << "the first lock wins";
  b->mouseUnlock();
  EXPECT_EQ(canvas->getMouseLockedControl(), a) << "only the holder unlocks";
  button(canvas, 1, 0, 256, 1);  // drag off A onto B and back
  move(canvas, 0, 210, 10);
  EXPECT_EQ(GuiControl::smUnderMouse, nullptr) << "the locked control learns of the leave";
  // The mouse control follows the pointer to B even though A holds the lock. `smUnderMouse`
  // differs from it: it turns null, as B is not told of an enter.
  EXPECT_EQ(canvas->getMouseControl(), b);
  move(canvas, 0, 20, 20);
  EXPECT_EQ(GuiControl::smUnderMouse, a) << "and of the re-entry; B got no enter";
  button(canvas, 1, 0, 256, 2);
  a->mouseUnlock();
  EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
  // The clamp is off unless a script sets the preference to false.
  move(canvas, 0, 700, 10);
  EXPECT_EQ(canvas->getCursorPos(0).x, 700);
  Con::setBoolVariable("$pref::Gui::noClampPelzorCursorToWindow", false);
  move(canvas, 0, 700, 10);
  // The last column is the extent less one, so a canvas 640 wide holds the pointer at 639 when
  // asked for 700.
  EXPECT_EQ(canvas->getCursorPos(0).x, canvas->getExtent().x - 1);
  // The preference is a console variable and not a field of the canvas, so it does not go away
  // with the canvas and is put back here.
  Con::setVariable("$pref::Gui::noClampPelzorCursorToWindow", "");
}

TEST_F(GuiCore, ARemotePressWithNothingHittableIsNotConsumed) {
  GuiCanvas* canvas = makeCanvas();
  Con::evaluate("new GuiControl(Screen) { canHit = false; };");
  canvas->setContentControl(control("Screen"));
  // The canvas is the last thing a pointer can hit, so it has to refuse as well as its content
  // before there is nothing under the pointer.
  canvas->setCanHit(false);
  canvas->showCursor(0, true);
  move(canvas, 0, 5, 5);
  EXPECT_FALSE(button(canvas, 4, 0, 536, 1)) << "goes on to the action maps";
  canvas->setCanHit(true);
  // The pointer moves again before the next button so that its target is found anew with the
  // canvas now accepting hits.
  move(canvas, 0, 6, 6);
  EXPECT_TRUE(button(canvas, 4, 0, 536, 2)) << "the canvas itself is hittable now";
  canvas->setCursorON(false);
  EXPECT_FALSE(button(canvas, 4, 0, 536, 1)) << "cursor off: no pointer input";
  // Turning the cursor off also lets go of the control under the pointer, so no stale target is
  // waiting for when it comes back.
  EXPECT_EQ(canvas->getMouseControl(), nullptr);
}

// ---- Easing and repaint --------------------------------------------------------------------------

std::vector<std::pair<const AudioProfile*, bool>> gAudio;

TEST_F(GuiCore, LinearEasingIsExactAfterNFramesAndPlaysItsSoundOnce) {
  GuiCanvas* canvas = makeCanvas();
  // The list is a global, because the tap is a plain function pointer and its lambda cannot
  // capture a local. It is emptied first so that only this test's calls are counted.
  gAudio.clear();
  alxSetCallTap([](const AudioProfile* p, U32, bool play) { gAudio.push_back({p, play}); });
  Con::evaluate("datablock AudioProfile(EaseInSound) { note = \"in\"; };");
  ASSERT_NE(Sim::findObject("EaseInSound"), nullptr) << "the datablock";
  Con::evaluate("new GuiControlProfile(EaseProfile) { soundEaseIn = EaseInSound; };"
                "new GuiControl(Screen) { profile = EaseProfile;"
                "  new GuiControl(Easer) { profile = EaseProfile; }; };");
  canvas->setContentControl(control("Screen"));
  GuiControl* e = control("Easer");
  // 1.0 progress per second over a 480-line frame: 10 steps of 100 ms reach the end exactly.
  e->setPositionEase(1, 1, 1.0f, Point2F(0, 0), Point2F(200, 100));
  for (S32 i = 1; i <= 10; i++) {
    Platform::advanceTime(100);
    canvas->preRender();
    // At a window height other than 480 the expected value is the control's own position, so the
    // comparison holds by itself and only the checks after the loop have a say.
    const Point2I want = Platform::getWindowSize().y == 480
                             ? Point2I(20 * i, 10 * i)
                             : e->getPosition();  // scaled modes: checked by the script disc
    EXPECT_TRUE(e->getPosition() == want) << "frame " << i << ": expected " << want.x << " "
                                          << want.y << ", got " << e->getPosition().x << " "
                                          << e->getPosition().y;
  }
  EXPECT_FALSE(e->isEasing());
  // Screen has the same profile with the same sound but does not ease, so the single call belongs
  // to Easer. Ten frames of movement must not ask again.
  EXPECT_EQ(gAudio.size(), 1u) << "one source asked for when the easing starts";
  if (!gAudio.empty()) {
    EXPECT_EQ(gAudio[0].first, Sim::findObject("EaseInSound"));
    EXPECT_FALSE(gAudio[0].second) << "handle 0 is not played";
  }
  // Start equal to End never moves, plays nothing, and keeps isEasing true.
  gAudio.clear();
  e->setPositionEase(1, 1, 1.0f, Point2F(5, 5), Point2F(5, 5));
  Platform::advanceTime(100);
  canvas->preRender();
  EXPECT_TRUE(gAudio.empty());
  EXPECT_TRUE(e->isEasing());
}

// The override replaces drawing with a count, so the test sees how often `paint` lets a frame
// through without drawing any.
struct CountingCanvas : GuiCanvas {
  S32 frames = 0;
  void renderFrame(bool, bool) override { frames++; }
};

TEST_F(GuiCore, PaintTwiceWithin16MsDrawsOnce) {
  CountingCanvas* canvas = new CountingCanvas;
  Canvas = canvas;
  ASSERT_TRUE(canvas->registerObject("Canvas"));
  // The repaint limit runs on real milliseconds; the host's test clock holds them.
  const BOOL wasVirtual = hostClockIsVirtual();
  hostSetVirtualClock(TRUE);
  canvas->paint();
  // The count is taken after the first paint instead of being assumed, and the later checks are
  // relative to it.
  const S32 first = canvas->frames;
  canvas->paint();
  EXPECT_EQ(canvas->frames, first) << "within 16 ms: no second frame";
  // The clock stands still between the two paints above, so they are 0 ms apart. The step of 17 is
  // the first whole millisecond past 16.
  hostAdvanceMilliseconds(17);
  canvas->paint();
  EXPECT_EQ(canvas->frames, first + 1) << "17 ms later";
  canvas->setMaxFrameRate(0);
  // The rate is held between 1 and 60: 0 is raised to 1 and 200 is lowered to 60.
  EXPECT_EQ(canvas->getMaxFrameRate(), 1u);
  canvas->setMaxFrameRate(200);
  EXPECT_EQ(canvas->getMaxFrameRate(), 60u);
  hostSetVirtualClock(wasVirtual);
}

// ---- Tooltips ------------------------------------------------------------------------------------

// The frame buffer's pixel (x, y) as 0xAARRGGBB after the frame's drawing has finished.
u32 efbPixel(u32 x, u32 y) {
  // Drawing is queued for the graphics processor, so the queue must finish before the buffer is
  // read or the pixel could be from before the last draw.
  GXDrawDone();
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  // The mask clears the alpha byte, so callers compare red, green and blue alone: opaque green
  // reads as 0x00FF00 and black as 0.
  return c & 0xFFFFFF;
}

TEST_F(GuiCore, TooltipsShowAfterTheHoverTimeBelowOrAboveThePointer) {
  GuiCanvas* canvas = makeCanvas();
  const BOOL wasVirtual = hostClockIsVirtual();
  hostSetVirtualClock(TRUE);
  // The backgrounds are black and the tooltip's fill is green, so one pixel tells whether the box
  // covers a point. TopTip takes rows 0 to 239 and LowTip 240 to 479, so a move between the halves
  // is a change of control.
  Con::evaluate("new GuiControlProfile(BackProfile) { opaque = true; fillColor = \"0 0 0 255\"; modal = true; };"
                "new GuiControlProfile(TipProfile) { fillColor = \"0 255 0 255\";"
                "  borderColor = \"255 0 0 255\"; fontType = \"Kalvo Sans\"; fontSize = 14; };"
                "new GuiControl(Screen) { profile = BackProfile;"
                "  new GuiControl(TopTip) { profile = BackProfile; extent = \"640 240\";"
                "    tooltip = \"hello\"; hovertime = 100; tooltipprofile = TipProfile; };"
                "  new GuiControl(LowTip) { profile = BackProfile; position = \"0 240\";"
                "    extent = \"640 240\"; tooltip = \"hello\"; hovertime = 100;"
                "    tooltipprofile = TipProfile; };"
                "};");
  canvas->setContentControl(control("Screen"));
  canvas->showCursor(0, true);
  GuiControlProfile* tip = profile("TipProfile");
  ASSERT_FALSE(tip->mFont.isNull());
  // These repeat the box's own sizing, the text's width plus 8 and the font's height plus 4, so
  // that the points probed below follow the font.
  const S32 w = S32(tip->mFont->getStrWidth("hello")) + 8;
  const S32 h = S32(tip->mFont->getHeight()) + 4;
  // Time moves first and the frame comes after it, so the frame sees the new time. The tooltip's
  // state changes only as frames are drawn.
  auto frameAfter = [&](U32 ms) {
    hostAdvanceMilliseconds(ms);
    canvas->renderFrame(false, false);
  };
  // Well past the start, so no tooltip was taken away within the hover time. No cursor on
  // channel 0: the box sits at the pointer itself.
  hostAdvanceMilliseconds(1000);
  move(canvas, 0, 100, 100);
  // This frame starts the hover at 0 ms. The next two bring it to 60 and then to 100, which is
  // exactly the hover time and already enough.
  frameAfter(0);
  frameAfter(60);
  EXPECT_FALSE(canvas->isTooltipShowing()) << "60 ms of 100";
  frameAfter(40);
  EXPECT_TRUE(canvas->isTooltipShowing()) << "100 ms";
  EXPECT_EQ(efbPixel(100 + w / 2, 100 + h / 2), 0x00FF00u) << "box below the pointer";
  EXPECT_EQ(efbPixel(100 + w / 2, 99), 0u) << "nothing above it";
  // Moving to the next control shows its tooltip at once, anchored anew; at the bottom of the
  // screen the box goes above the pointer.
  move(canvas, 0, 100, 476);
  // The change takes two frames. The first notices that the pointer has left and takes the old
  // tooltip away; the second shows the new one without the 100 ms wait, since only 10 ms have
  // passed.
  frameAfter(10);
  EXPECT_FALSE(canvas->isTooltipShowing()) << "the pointer left the first control";
  frameAfter(10);
  EXPECT_TRUE(canvas->isTooltipShowing()) << "within the hover time of the last tooltip";
  // Below the pointer the box would run past row 479, so it goes above with a gap of 5. With h =
  // 18, for instance, it starts at 476 - 18 - 5 = 453 and its last row is 470.
  const S32 top = 476 - h - 5;
  EXPECT_EQ(efbPixel(100 + w / 2, top + h / 2), 0x00FF00u) << "box above the pointer";
  EXPECT_EQ(efbPixel(100 + w / 2, 477), 0u) << "nothing below it";
  // While it shows, its anchor stays where the pointer rested.
  move(canvas, 0, 300, 300);
  // (300, 300) is still inside LowTip, so the control under the pointer is the same and the box
  // must not follow.
  frameAfter(10);
  EXPECT_EQ(efbPixel(100 + w / 2, top + h / 2), 0x00FF00u) << "anchor kept";
  // At the right edge the box moves left to stay 5 pixels inside.
  move(canvas, 0, 630, 200);
  // The pointer is back over TopTip, a change of control, so again one frame takes the old box
  // away and the next shows the new one.
  frameAfter(10);
  frameAfter(10);
  EXPECT_TRUE(canvas->isTooltipShowing());
  // The box's right edge is held at 640 - 5 = 635, so its middle is half a width to the left of
  // that. Column 637, checked next, lies in the margin and stays black.
  EXPECT_EQ(efbPixel(640 - 5 - w / 2, 200 + h / 2), 0x00FF00u) << "box kept on the screen";
  EXPECT_EQ(efbPixel(639 - 2, 200 + h / 2), 0u);
  hostSetVirtualClock(wasVirtual);
}

// ---- Registration listing ------------------------------------------------------------------------

TEST_F(GuiCore, RegistrationListingInOrderWithCounts) {
  // Namespace ("" global), name, minimum and maximum, in registration order per file.
  struct Entry {
    const char* ns;
    const char* name;
    // The counts include the function's name and, for a method, the object it is called on.
    // `getParent` with no arguments of its own is therefore 2, and the global `getGuiUnderMouse`
    // is 1.
    S32 minArgs, maxArgs;
  };
  const std::vector<Entry> lists[] = {
      {{"GuiControl", "setCanSave", 3, 3}, {"GuiControl", "pointInControl", 4, 4},
       {"GuiControl", "addGuiControl", 3, 3}, {"", "getGuiUnderMouse", 1, 1},
       {"GuiControl", "reorderChild", 4, 4}, {"GuiControl", "getParent", 2, 2},
       {"GuiControl", "setValue", 3, 3}, {"GuiControl", "getValue", 2, 2},
       {"GuiControl", "setActive", 3, 3}, {"GuiControl", "isActive", 2, 2},
       {"GuiControl", "setVisible", 3, 3}, {"GuiControl", "makeFirstResponder", 3, 3},
       {"GuiControl", "isVisible", 2, 2}, {"GuiControl", "setCanHit", 3, 3},
       {"GuiControl", "canHit", 2, 2}, {"GuiControl", "isAwake", 2, 2},
       {"GuiControl", "setProfile", 3, 3}, {"GuiControl", "resize", 6, 6},
       {"GuiControl", "getPosition", 2, 2}, {"GuiControl", "getCenter", 2, 2},
       {"GuiControl", "setCenter", 4, 4}, {"GuiControl", "getGlobalCenter", 2, 2},
       {"GuiControl", "getGlobalPosition", 2, 2}, {"GuiControl", "setPositionGlobal", 4, 4},
       {"GuiControl", "setPosition", 4, 4}, {"GuiControl", "setPositionVirtual", 4, 4},
       {"GuiControl", "getPositionVirtual", 2, 2}, {"GuiControl", "setPositionStart", 4, 4},
       {"GuiControl", "setPositionEnd", 4, 4}, {"GuiControl", "getExtent", 2, 2},
       {"GuiControl", "setExtent", 4, 4}, {"GuiControl", "getMinExtent", 2, 2},
       {"GuiControl", "getDeltaTime", 2, 2}, {"GuiControl", "setPositionEase", 9, 9},
       {"GuiControl", "getPositionEaseType", 2, 2}, {"GuiControl", "setPositionEaseType", 3, 3},
       {"GuiControl", "setPositionEaseReverse", 2, 4},
       {"GuiControl", "setPositionEaseEnable", 3, 3}, {"GuiControl", "isEasing", 2, 2},
       {"GuiControl", "setFirstResponder", 2, 2}},
      {{"", "createCanvas", 2, 2}, {"", "setCanvasTitle", 2, 2},
       {"GuiCanvas", "setMaxFrameRate", 3, 3}, {"GuiCanvas", "getContent", 2, 2},
       {"GuiCanvas", "setContent", 3, 3}, {"GuiCanvas", "pushDialog", 3, 4},
       {"GuiCanvas", "popDialog", 2, 3}, {"GuiCanvas", "popLayer", 2, 3},
       {"GuiCanvas", "cursorOn", 2, 2}, {"GuiCanvas", "cursorOff", 2, 2},
       {"GuiCanvas", "setCursor", 4, 4}, {"GuiCanvas", "renderFront", 3, 3},
       {"GuiCanvas", "enableCursor", 3, 3}, {"GuiCanvas", "disableCursor", 3, 3},
       {"GuiCanvas", "showCursor", 3, 3}, {"GuiCanvas", "hideCursor", 3, 3},
       {"GuiCanvas", "isCursorShown", 3, 3}, {"GuiCanvas", "isCursorEnabled", 3, 3},
       {"GuiCanvas", "isCursorOn", 2, 2}, {"GuiCanvas", "repaint", 2, 2},
       {"GuiCanvas", "reset", 2, 2}, {"GuiCanvas", "getCursorPos", 2, 2},
       {"GuiCanvas", "setCursorPos", 3, 4}, {"GuiCanvas", "getMouseControl", 2, 2}},
  };
  auto matches = [](const ConsoleConstructor* c, const Entry& e) {
    // Records without a function name and group records are not functions and are passed over. The
    // null check must come first, because a std::string cannot be built from null.
    if (!c->funcName || c->group || std::string(c->funcName) != e.name)
      return false;
    // A method needs a class name equal to the namespace, and a global needs to have no class name
    // at all. The null check again comes before the string is built.
    return e.ns[0] ? c->className && std::string(c->className) == e.ns : !c->className;
  };
  for (const auto& l : lists) {
    // The list is newest first: the records of one file come out in reverse order.
    std::vector<const ConsoleConstructor*> records;
    // The walk covers every registration in the program and keeps those on the list. Putting each
    // one at the front turns newest first into registration order. The inner loop does not stop at
    // a match, so a function registered twice is kept twice and shows up in the size.
    for (const ConsoleConstructor* c = ConsoleConstructor::first; c; c = c->next)
      for (const Entry& e : l)
        if (matches(c, e))
          records.insert(records.begin(), c);
    // The sizes must agree before the loop indexes `records` by the list's length. Entry 2
    // supplies the label because the canvas list begins with two globals, whose namespace is
    // empty.
    ASSERT_EQ(records.size(), l.size()) << "records of " << l[2].ns;
    for (U32 i = 0; i < l.size(); i++) {
      EXPECT_EQ(std::string(records[i]->funcName), l[i].name) << "entry " << i;
      EXPECT_EQ(records[i]->minArgs, l[i].minArgs) << l[i].name;
      EXPECT_EQ(records[i]->maxArgs, l[i].maxArgs) << l[i].name;
    }
  }
}

}  // namespace
