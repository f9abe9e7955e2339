// The object view over the real console, resource manager, shapes, texture manager and device on
// the stand-in's virtual clock: loading and resetting slots (mounted shapes go with their parent),
// the slot table's limit, replacing by node and by name, names cut to 31 characters, the orbit
// camera's clamps, turning by drag and by itself, and sequences played at speeds 2, 1 and 0 with
// and without posing.
#include <gtest/gtest.h>

#include <string>

#include "../../../gui/canvasFixture.h"
#include "kalvo/gui/guiObjectView.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "shapes/tsShapeInstance.h"

namespace {

// The shapes (tm/ov) by the shape tool: "main" with nodes hand and tip and two details, "prop"
// with a mountPoint node and a tip of its own, and main's "turn" sequence in a sequence file.
const char* kShapes = R"PY(
import json, os, subprocess, sys
os.makedirs("tm/ov", exist_ok=True)
box = {"generator": "box", "size": [1, 1, 1], "material": 0}
main = {"nodes": [{"name": "root", "parent": None},
                  {"name": "hand", "parent": "root", "translation": [0, 0, 1]},
                  {"name": "tip", "parent": "root", "translation": [0.5, 0, 0]}],
        "objects": [{"name": "body", "node": "root", "meshes": ["box", "box"]}],
        "details": [{"name": "d0", "size": 64}, {"name": "d1", "objectDetail": 1, "size": 8}],
        "meshes": {"box": box}, "materials": [{"name": "none", "flags": 3}],
        "fileSequences": [{"name": "turn", "keyframes": 2, "duration": 1,
                           "rotations": {"hand": [[0, 0, 0, 1], [0, 0, 0.7071068, 0.7071068]]}}]}
prop = {"nodes": [{"name": "root", "parent": None},
                  {"name": "mountPoint", "parent": "root", "translation": [0, 0, 0.25]},
                  {"name": "tip", "parent": "root", "translation": [0, 0, 0.5]}],
        "objects": [{"name": "body", "node": "root", "meshes": ["box"]}],
        "details": [{"name": "d0", "size": 64}],
        "meshes": {"box": box}, "materials": [{"name": "none", "flags": 3}]}
tool = os.path.join(sys.argv[1], "tools", "shapeWriter.py")
for name, desc in (("main", main), ("prop", prop)):
    json.dump(desc, open("tm/ov/%s.json" % name, "w"))
    subprocess.run([sys.executable, tool, "shape", "tm/ov/%s.json" % name, "tm/ov/%s.dts" % name],
                   check=True)
subprocess.run([sys.executable, tool, "sequences", "tm/ov/main.json", "tm/ov/main.seq"],
               check=True)
)PY";

// The tests drive the view with console script, as a GUI script would, then check the outcome
// twice: in the printed console lines and by reading the view's slot table and camera fields
// directly.
class ObjectView : public guitest::CanvasOnTextures {
protected:
  // This hides the base class's static function of the same name, so the base setup must be called
  // by hand, and first, because the disc is used right after it. The rescan comes last, once the
  // shape tool has written its files.
  static void SetUpTestSuite() {
    ttest::Textures::SetUpTestSuite();
    disc->write(".shapes.py", kShapes);
    // Both macros must expand to string literals, since the command is joined at compile time. The
    // source directory becomes sys.argv[1], under which the script looks for tools/shapeWriter.py.
    static const char* const kCommand = KALVO_TEST_PYTHON " .shapes.py " KALVO_SOURCE_DIR;
    ASSERT_EQ(disc->run(kCommand), 0);
    hostDvdRescan();
  }
  // The shape constructor is registered before a test body loads its first .dts file. If the view
  // is not created, the fatal assertion ends SetUp and gtest skips the body, so tests use view
  // without checking it.
  void SetUp() override {
    guitest::CanvasOnTextures::SetUp();
    registerShapeResourceConstructor();
    view = content<GuiObjectView>("new GuiObjectView(View) { extent = \"160 120\"; };", "View");
    ASSERT_TRUE(view);
    ttest::tapOn();
  }
  // A slot counts as used when its instance is not null. The main object has a slot too, so one
  // mounted prop gives 2.
  S32 shapes() const {
    S32 n = 0;
    for (const auto& m : view->meshes.slots)
      n += m.instance != nullptr;
    return n;
  }
  // Compares whole lines, so a message must match to the last character. Neither the order of
  // messages nor how often one was printed is checked.
  static bool said(const std::string& line) {
    for (const std::string& l : ttest::printed())
      if (l == line)
        return true;
    return false;
  }
  GuiEvent at(S32 x, S32 y) const {
    GuiEvent e{};
    e.mousePoint = Point2I(x, y);
    return e;
  }
  GuiObjectView* view = nullptr;
};

TEST_F(ObjectView, SetObjectResetsEverySlotAndPlacesTheCamera) {
  // The main object has to be set first: the mount names it as parent and looks for "hand" among
  // its nodes.
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);"
                "View.mountObject(\"a\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);");
  EXPECT_EQ(shapes(), 2);
  EXPECT_TRUE(said("Loading object tm/ov/prop.dts"));
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);");
  EXPECT_EQ(shapes(), 1) << "the mounted shape went too";
  // Fetched after the second setObject, so that the camera is compared with the shape now in the
  // slot and not with the instance that was replaced.
  const TSShape* shape = view->meshes.mainObject->getShape();
  EXPECT_EQ(view->orbitDistance, shape->radius + 1.0f);
  EXPECT_EQ(view->minOrbitDistance, shape->radius);
  EXPECT_EQ(view->orbitCentre.z, shape->center.z);
  EXPECT_EQ(view->meshes.slots[0].detail, 0) << "detail 0: the full shape";
  // main.dts has two details, d0 at index 0 and d1 at index 1, so -1 must resolve to 1.
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", -1);");
  EXPECT_EQ(view->meshes.slots[0].detail, 1) << "-1: the last level";
  Con::evaluate("View.setObject(\"x\", \"tm/ov/none.dts\", \"\", 0);");
  EXPECT_TRUE(said("Error: Unable to load: tm/ov/none.dts"));
}

TEST_F(ObjectView, ThirtyThreeSlotsAndMountsGoWithTheirParent) {
  // One main, p0 on its hand, then p1 to p31 each on the tip of the one before: 1 + 1 + 31 = 33.
  // Every prop has its own name and its own parent, so no mount replaces an earlier one.
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);"
                "View.mountObject(\"p0\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);"
                "for (%i = 1; %i < 32; %i++)"
                "  View.mountObject(\"p\" @ %i, \"tm/ov/prop.dts\", \"\", \"p\" @ (%i - 1), \"tip\", 0);");
  EXPECT_EQ(shapes(), 33);
  // The name is new and p31's tip is free, so neither replacement rule can release a slot and the
  // limit itself is reached.
  Con::evaluate("View.mountObject(\"more\", \"tm/ov/prop.dts\", \"\", \"p31\", \"tip\", 0);");
  EXPECT_TRUE(said("Error: Maximum mountable objects reached. Please unMount an object"));
  // Unmounting p0 takes the chain mounted on it (no slot stays mounted on an empty one).
  Con::evaluate("View.unMountObject(\"p0\", \"\");");
  EXPECT_TRUE(said("Unloading object p0"));
  EXPECT_EQ(shapes(), 1);
  Con::evaluate("View.mountObject(\"q\", \"tm/ov/prop.dts\", \"\", \"main\", \"nowhere\", 0);"
                "View.unMountObject(\"gone\", \"\");");
  EXPECT_TRUE(said("Error: Unable to find node nowhere"));
  EXPECT_TRUE(said("Error: Unable to find object gone"));
  // The same request with a valid node now fails for another reason: setEmpty has removed the
  // parent it names.
  Con::evaluate("View.setEmpty(); View.mountObject(\"q\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);");
  EXPECT_TRUE(said("Error: Main object not found"));
}

TEST_F(ObjectView, ReplacingByNodeAndByName) {
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);"
                "View.mountObject(\"a\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);"
                "View.mountObject(\"b\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);");
  EXPECT_TRUE(said("Unloading object a at hand")) << "the same node of the same parent";
  EXPECT_EQ(view->meshes.findMeshByName("a"), -1);
  EXPECT_EQ(shapes(), 2);
  // b sits on hand at this point. The message names tip, the node of the new mount, not the one b
  // is leaving.
  Con::evaluate("View.mountObject(\"b\", \"tm/ov/prop.dts\", \"\", \"main\", \"tip\", 0);");
  EXPECT_TRUE(said("Unloading object b at tip")) << "the same name, wherever it was";
  const S32 b = view->meshes.findMeshByName("b");
  ASSERT_GE(b, 0);
  // The two node fields index different shapes: node belongs to the parent's shape, mountNode to
  // the mounted one, where root is 0 and mountPoint is 1.
  EXPECT_EQ(view->meshes.slots[b].node, view->meshes.mainObject->getShape()->findNode("tip"));
  EXPECT_EQ(view->meshes.slots[b].mountNode, 1) << "prop's mountPoint";
  // With no name given the slot is picked by its node, and the message leaves the name out.
  Con::evaluate("View.unMountObject(\"\", \"tip\");");
  EXPECT_TRUE(said("Unloading object at tip"));
  EXPECT_EQ(shapes(), 1);
  // Names are kept to 31 characters; the full 40 no longer find the slot.
  const std::string forty(40, 'n');
  std::string mount = "View.mountObject(\"";
  mount += forty;
  mount += "\", \"tm/ov/prop.dts\", \"\", \"main\", \"hand\", 0);";
  Con::evaluate(mount.c_str());
  EXPECT_EQ(view->meshes.findMeshByName(forty.c_str()), -1);
  EXPECT_GE(view->meshes.findMeshByName(forty.substr(0, 31).c_str()), 0);
}

TEST_F(ObjectView, CameraClampsAndPointerTurns) {
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);");
  const F32 radius = view->meshes.mainObject->getShape()->radius;
  // The third argument is an angle in degrees, kept in radians: 90 becomes 1.5707963. The distance
  // is limited at once here, unlike in the drag below, which may overshoot until the next camera
  // query.
  Con::evaluate("View.setCamera(0, 0, 90, 0.01);");
  EXPECT_EQ(view->orbitDistance, radius) << "below the radius: the radius";
  EXPECT_NEAR(view->cameraRot.z, 1.5707963f, 1e-5f);
  CameraQuery q;
  view->onRightMouseDown(at(10, 0));
  view->onRightMouseDragged(at(10, 10000));
  EXPECT_GT(view->orbitDistance, 50.0f);
  ASSERT_TRUE(view->processCameraQuery(&q));
  EXPECT_EQ(view->orbitDistance, 50.0f) << "clamped at the next frame";
  view->onRightMouseUp(at(10, 10000));
  // The angle is already a quarter turn from setCamera, so the drag is measured as a difference:
  // 110 - 10 = 100 pixels at 0.01 radian each.
  const F32 z = view->cameraRot.z;
  view->onMouseDown(at(10, 10));
  view->onMouseDragged(at(110, 10));
  view->onMouseUp(at(110, 10));
  EXPECT_NEAR(view->cameraRot.z - z, 1.0f, 1e-5f) << "100 pixels to the right: 1 radian";
  Con::evaluate("View.setMouse(true, false);");
  view->onMouseDown(at(10, 10));
  view->onMouseDragged(at(110, 10));
  // Still measured from the old z: had the second drag counted, the difference would be 2.
  EXPECT_NEAR(view->cameraRot.z - z, 1.0f, 1e-5f) << "rotating off: the left button does nothing";
  EXPECT_EQ(view->mouseState, 0);
}

TEST_F(ObjectView, AutoRotateOnTheFrameTime) {
  Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0); View.autoRotate(1.0);");
  CameraQuery q;
  // This frame comes before the clock moves, so that the 500 ms fall between two preRender calls.
  // The angle is read only after processCameraQuery.
  view->preRender();
  Platform::advanceTime(500);
  view->preRender();
  view->processCameraQuery(&q);
  EXPECT_NEAR(view->spinAngle, 0.5f, 1e-5f) << "1 radian a second of frame time";
  Con::evaluate("View.autoRotate(2.0);");
  EXPECT_NEAR(view->spinAngle, 0.5f, 1e-5f) << "already turning: only the speed changes";
  Platform::advanceTime(250);
  view->preRender();
  view->processCameraQuery(&q);
  // 0.5 from before plus 2 radians a second for 0.25 s gives 1.0; restarting the turn would have
  // given 0.5.
  EXPECT_NEAR(view->spinAngle, 1.0f, 1e-5f);
  Con::evaluate("View.resetAngle();");
  EXPECT_EQ(view->spinAngle, 0.0f);
  EXPECT_TRUE(view->autoRotating) << "resetAngle keeps turning";
  Con::evaluate("View.resetAndStopRotate();");
  EXPECT_FALSE(view->autoRotating);
}

TEST_F(ObjectView, SequencesAtTheirSpeedsWithAndWithoutPosing) {
  const struct {
    const char* speed;
    bool animated;
    F32 pos;  // after 250 ms of a 1-second sequence
    const char* what;
  } cases[] = {{"1", true, 0.25f, "speed 1"},
               {"2", true, 0.5f, "speed 2: twice as fast"},
               {"0", true, 0.0f, "speed 0 holds the start"},
               {"1", false, 0.25f, "animated false: the position moves, the pose stays"}};
  for (const auto& c : cases) {
    ttest::tapOn();
    // Setting the object again resets the slot, so no case inherits the thread or pose of the one
    // before.
    Con::evaluate("View.setObject(\"main\", \"tm/ov/main.dts\", \"\", 0);"
                  "View.loadDSQ(\"main\", \"tm/ov/main.seq\");");
    EXPECT_TRUE(said("Loading dsq tm/ov/main.seq")) << c.what;
    view->animated = c.animated;
    std::string play = "View.setSequence(\"main\", \"turn\", ";
    play += c.speed;
    play += ");";
    Con::evaluate(play.c_str());
    EXPECT_TRUE(said("Loading sequence turn")) << c.what;
    GuiObjectView::meshObjects::meshs& m = view->meshes.slots[0];
    // Node 1 is hand, the only node that "turn" rotates, from no turn to 90 degrees about z. The
    // matrix is copied, not referenced, because rendering may rewrite it in place.
    const MatrixF before = m.instance->mNodeTransforms[1];
    Platform::advanceTime(250);
    view->renderWorld(RectI(0, 0, 160, 120));
    // The position is speed times 0.25 s over a duration of 1 s, and it must advance even when
    // posing is off.
    EXPECT_NEAR(m.instance->getPos(m.thread), c.pos, 1e-5f) << c.what;
    bool moved = false;
    for (int r = 0; r < 3; r++)
      for (int col = 0; col < 4; col++)
        moved = moved || before(r, col) != m.instance->mNodeTransforms[1](r, col);
    // The matrices are compared exactly, so an unposed node must keep identical values. At speed 0
    // the pose is that of the first keyframe, which equals the rest pose, hence no movement
    // although posing is on.
    EXPECT_EQ(moved, c.animated && c.pos > 0.0f) << c.what;
  }
  // The loop leaves main loaded, so each call fails on one thing alone: the sequence name, the
  // object name, then the file.
  Con::evaluate("View.setSequence(\"main\", \"none\", 1); View.loadDSQ(\"nobody\", \"tm/ov/main.seq\");"
                "View.loadDSQ(\"main\", \"tm/ov/missing.seq\");");
  EXPECT_TRUE(said("Error: Could not locate sequence none"));
  EXPECT_TRUE(said("Error: Could not find object nobody"));
  EXPECT_TRUE(said("Error: Unable to open tm/ov/missing.seq"));
}

}  // namespace
