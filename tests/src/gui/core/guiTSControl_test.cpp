// The 3D view control through the real console, device and GPU stand-in: a view with a fixed
// camera draws a known triangle (probed and compared with golden/ts_triangle.png), partial
// redraws, the field-of-view and roll overrides, the lighting and no-camera frames, the saved
// matrices against GLU's gluProject / gluUnProject, and the pick ray and script methods against
// world services that the tests install.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "../../graphics/goldenFrame.h"
#include "../../graphics/textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "gui/guiTSControl.h"
#include "platform/platform.h"
#include "sdk/gx/gx.h"

#ifndef KALVO_SOURCE_DIR
// Without a definition from the build, the golden image's path is taken from the working
// directory.
#define KALVO_SOURCE_DIR "."
#endif

extern "C" {
// Declared by hand with C linkage so that the names match the library's symbols. Both return 1 on
// success, which the tests assert before they use the results.
int gluProject(double objX, double objY, double objZ, const double* model, const double* proj,
               const int* view, double* winX, double* winY, double* winZ);
int gluUnProject(double winX, double winY, double winZ, const double* model, const double* proj,
                 const int* view, double* objX, double* objY, double* objZ);
}

// A view whose camera stands at (0, -10, 0) looking along +y (engine z up), with the field of
// view, near and far of its members, and a world of one triangle in the y = 0 plane: red at the
// top, green at the bottom left, blue at the bottom right. `answer` false makes the query fail.
class TestTSView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  DECLARE_CONOBJECT(TestTSView);
  bool answer = true;
  // In radians. At 90 degrees the tangent of the half angle is 1, so at distance d the view is d
  // wide to each side, which keeps the expected pixels and frustum values easy to work out.
  F32 fov = F32(M_PI / 2.0);
  F32 nearPlane = 1.0f, farPlane = 100.0f;
  Point3F eye = Point3F(0.0f, -10.0f, 0.0f);
  // Counts the calls of renderWorld, so a test can tell a frame that skipped the world from one
  // that drew it.
  U32 worldDraws = 0;
  // On a false answer nothing in q is written, so whatever the control draws then must come from a
  // query it stored earlier. On a true answer the matrix has no rotation: the camera's axes are
  // the world's axes and only its position differs.
  bool processCameraQuery(CameraQuery* q) override {
    if (!answer)
      return false;
    q->nearPlane = nearPlane;
    q->farPlane = farPlane;
    q->fov = fov;
    q->cameraMatrix.identity();
    q->cameraMatrix.setPosition(eye);
    return true;
  }
  // The vertices are world coordinates, so the picture is right only if the control has loaded the
  // projection and modelview before this call. The rectangle is ignored; clipping is left to the
  // state the caller set.
  void renderWorld(const RectI&) override {
    worldDraws++;
    // State the canonical state must undo afterwards.
    wiiglEnable(GL_BLEND);
    wiiglDisable(GL_DEPTH_TEST);
    wiiglBegin(GL_TRIANGLES);
    wiiglColor4ub(255, 0, 0, 255);
    wiiglVertex3f(0.0f, 0.0f, 5.0f);
    wiiglColor4ub(0, 255, 0, 255);
    wiiglVertex3f(-5.0f, 0.0f, -5.0f);
    wiiglColor4ub(0, 0, 255, 255);
    wiiglVertex3f(5.0f, 0.0f, -5.0f);
    wiiglEnd();
  }
};
IMPLEMENT_CONOBJECT(TestTSView);

namespace {

const GXColor kBack = {0x10, 0x20, 0x30, 255};
// The same colour as kBack in the ARGB order that pixel() returns. The two must change together,
// because the checks for "nothing drawn here" compare with this one.
const u32 kBackPixel = 0xFF102030;

// Reads one pixel of the frame buffer and forces its alpha to 255, so comparisons concern only
// red, green and blue. The drawing must be finished first, which frame() sees to.
u32 pixel(S32 x, S32 y) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  return c | 0xFF000000;
}

// Pixels are compared as text so that a failure prints the colours in hexadecimal. Eight digits
// and the ending zero fit the 16 bytes.
std::string hex(u32 c) {
  char b[16];
  snprintf(b, sizeof b, "%08X", c);
  return b;
}

// What the doubles of the world services saw and answer.
struct World {
  bool hasCamera = true;
  MatrixF camera = MatrixF(true);
  // Only the world ray cast counts here; the cast against a single shape does not.
  U32 casts = 0;
  Point3F castStart, castEnd;
  U32 castMask = 0;
  // Handed out by both casts, the one against the world and the one against a single shape.
  GuiTSRayHit hit;
  bool lighting = false;
  // The one object that the shape service accepts. While it is null, every existing object is
  // refused as not being a shape.
  SimObject* shape = nullptr;
  // Large enough that the rays of the tests pass through it unless a test shrinks or moves it.
  Box3F shapeBox = Box3F(-100, -100, -100, 100, 100, 100);
  MatrixF shapeWorldToObject = MatrixF(true);
  Point3F shapeScale = Point3F(1, 1, 1);
  Point3F shapeStart, shapeEnd;
  F32 visible = -1.0f;  // negative: no client scene graph
};
// The service functions capture nothing, so they reach the running test's World through this
// pointer. It is valid only between SetUp and TearDown of the fixture that owns the World.
World* gWorld = nullptr;

// The entries are matched by position: camera, ray cast against the world, data of a shape, ray
// cast against that shape, lighting flag, visible distance. A change in the order of the struct's
// members must be repeated here.
const GuiTSWorldServices kServices = {
    [](F32, MatrixF* m) {
      *m = gWorld->camera;
      // The matrix has already been written when this answers false, so a caller has to go by the
      // result and not by the matrix.
      return gWorld->hasCamera;
    },
    [](const Point3F& s, const Point3F& e, U32 mask, GuiTSRayHit* hit) {
      gWorld->casts++;
      gWorld->castStart = s, gWorld->castEnd = e, gWorld->castMask = mask;
      *hit = gWorld->hit;
      // True even when the hit holds object id 0, so it is the control that must decide that such
      // a hit counts as none.
      return true;
    },
    [](SimObject* o, Box3F* box, MatrixF* w2o, Point3F* scale) {
      if (o != gWorld->shape)
        return false;
      *box = gWorld->shapeBox, *w2o = gWorld->shapeWorldToObject, *scale = gWorld->shapeScale;
      return true;
    },
    [](SimObject*, const Point3F& s, const Point3F& e, GuiTSRayHit* hit) {
      // Records the segment as it arrives, after the control has moved it into the object's space,
      // so that the transformation can be checked.
      gWorld->shapeStart = s, gWorld->shapeEnd = e;
      *hit = gWorld->hit;
      return true;
    },
    [] { return gWorld->lighting; },
    [](F32* d) {
      *d = gWorld->visible;
      return gWorld->visible >= 0.0f;
    },
};

// Each test runs on a new fixture object, so its World starts from the defaults above. The
// services, the sim and the canvas are built up in SetUp and taken down again in TearDown.
class GuiTS : public ttest::Textures {
protected:
  World world;
  GuiCanvas* canvas = nullptr;

  // The order matters: the sim must run before script creates objects or the canvas registers, and
  // gWorld must point to the World before the services that read it are installed.
  void SetUp() override {
    ttest::Textures::SetUp();
    deviceReset();
    Sim::init();
    gWorld = &world;
    GuiTSCtrl::setWorldServices(&kServices);
    // FillProfile's opaque yellow is the 0xFFFFFF00 that the tests look for at (55, 45) to learn
    // whether the child was drawn.
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile);"
                  "new GuiControlProfile(FillProfile) { opaque = true; fillColor = \"255 255 0 255\"; };");
    canvas = new GuiCanvas;
    Canvas = canvas;
    ASSERT_TRUE(canvas->registerObject("Canvas"));
  }
  // The services are removed before gWorld is cleared, so none of them can be called through the
  // control while the pointer is null. The global canvas pointer is cleared before the sim shuts
  // down.
  void TearDown() override {
    GuiTSCtrl::setWorldServices(nullptr);
    gWorld = nullptr;
    Canvas = nullptr;
    Sim::shutdown();
    ttest::Textures::TearDown();
  }
  // The interpreter answers in text, which is why numbers read through it are compared as strings
  // or parsed first.
  static std::string eval(const std::string& expr) {
    return Con::evaluate(("return " + expr + ";").c_str());
  }
  template <class T> static T* find(const char* name) {
    T* t = nullptr;
    Sim::findObject(name, t);
    return t;
  }
  // A TestTSView "View" at (40, 30), 320 x 240, with a filled 20 x 20 child at (10, 10).
  TestTSView* makeView() {
    // The child's position is relative to the view, so on the screen it covers x from 50 to 70 and
    // y from 40 to 60. The probe at (55, 45) lies inside it.
    Con::evaluate("new TestTSView(View) { position = \"40 30\"; extent = \"320 240\";"
                  "  new GuiControl(ViewChild) { profile = FillProfile; position = \"10 10\";"
                  "    extent = \"20 20\"; }; };");
    return find<TestTSView>("View");
  }
  // One frame of `view` redrawing `update` (screen pixels) on a cleared frame buffer.
  static void frame(GuiTSCtrl* view, const RectI& update) {
    // The whole buffer is cleared, not only the update rectangle, so a pixel outside the redrawn
    // part reads as the background and not as the previous frame.
    deviceClearFrame(kBack);
    dglSetClipRect(update);
    view->onRender(view->getPosition(), update);
    // Waits until the GPU has finished; a pixel read before that could show a half-drawn frame.
    GXFlush();
    GXDrawDone();
  }
  // The position serves as a screen position, which holds because the views of these tests have no
  // parent that would shift them.
  static RectI whole(GuiTSCtrl* v) { return RectI(v->getPosition(), v->getExtent()); }
};

// ---- Rendering ---------------------------------------------------------------------------------

TEST_F(GuiTS, KnownTriangleThroughRenderWorldMatchesItsGolden) {
  TestTSView* v = makeView();
  ASSERT_NE(v, nullptr);
  // Only the difference over one frame is checked, because the counter is static and keeps running
  // from test to test. Reading it through script also checks that the console variable is tied to
  // it.
  const S32 before = dAtoi(eval("$TSControl::frameCount").c_str());
  frame(v, whole(v));
  EXPECT_EQ(v->worldDraws, 1u);
  EXPECT_EQ(dAtoi(eval("$TSControl::frameCount").c_str()), before + 1);

  // fov 90 at distance 10: the half-width 10 spans 160 pixels, so the triangle's apex (0, 5) is
  // 80 pixels above the view's centre (200, 150) and its base corners 80 below, 80 to each side.
  const struct {
    S32 x, y;
    u32 want;
    const char* what;
  } probes[] = {
      {200, 72, 0xFFFF0000, "just below the red apex"},
      {122, 229, 0xFF00FF00, "inside the green corner"},
      {278, 229, 0xFF0000FF, "inside the blue corner"},
      {200, 60, kBackPixel, "above the apex"},
      {100, 100, kBackPixel, "left of the triangle"},
      {55, 45, 0xFFFFFF00, "the child, drawn over the world"},
      {20, 20, kBackPixel, "outside the view"},
  };
  for (const auto& p : probes) {
    const u32 c = pixel(p.x, p.y);
    if (p.want == 0xFFFF0000 || p.want == 0xFF00FF00 || p.want == 0xFF0000FF) {
      // Gouraud shading: the nearest vertex's channel dominates.
      const u32 mask = p.want & 0x00FFFFFF;
      // mask & (~mask + 1) is the lowest set bit of the mask, and dividing by it moves the channel
      // down to 0..255. For red the mask is 0x00FF0000 and the bit 0x00010000, so a pixel
      // 0xFFFB0202 gives 0xFB, which is above 0xA0.
      EXPECT_GT((c & mask) / (mask & (~mask + 1)), 0xA0u) << p.what << ": " << hex(c);
    } else {
      EXPECT_EQ(hex(c), hex(p.want)) << p.what << " at (" << p.x << ", " << p.y << ")";
    }
  }

  const std::string path = std::string(KALVO_SOURCE_DIR) + "/tests/src/gui/core/golden/ts_triangle.png";
  const golden::Result r = golden::compare(
      golden::frame(), path, std::string(KALVO_BINARY_DIR) + "/ts_triangle.actual.png");
  // A golden that has just been written has nothing to be compared with, so the test is reported
  // as skipped and not as passed.
  if (r.written)
    GTEST_SKIP() << "wrote " << path;
  EXPECT_TRUE(r.match);
}

TEST_F(GuiTS, RedrawOfTheRightHalfUsesTheRightHalfOfTheFrustum) {
  TestTSView* v = makeView();
  frame(v, whole(v));
  F64 l, r, b, t, n, f;
  // With near 1 and 90 degrees the half-width on the near plane is 1, and the 320 x 240 shape
  // makes the half-height 240 / 320 = 0.75.
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_NEAR(l, -1.0, 1e-6);
  EXPECT_NEAR(r, 1.0, 1e-6);
  EXPECT_NEAR(t, 0.75, 1e-6);
  EXPECT_NEAR(b, -0.75, 1e-6);
  // Samples the right half of the full frame: 35 rows of 32 pixels, 1120 in all. The second loop
  // must walk in the same order, since it finds its partner only through the running index.
  std::vector<u32> full;
  for (S32 y = 30; y < 270; y += 7)
    for (S32 x = 200; x < 360; x += 5) full.push_back(pixel(x, y));

  // The rectangle starts at the view's centre column, 40 + 160 = 200, so the left edge of the
  // frustum moves from -1 to 0 while the other three edges stay.
  frame(v, RectI(200, 30, 160, 240));
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_NEAR(l, 0.0, 1e-6);
  EXPECT_NEAR(r, 1.0, 1e-6);
  EXPECT_NEAR(t, 0.75, 1e-6);
  EXPECT_NEAR(b, -0.75, 1e-6);
  const S32* vp = v->getSavedViewport();
  // The viewport starts at the bottom edge, 30 + 240 = 270, and has a negative height, so window y
  // grows downward as screen y does.
  EXPECT_EQ(std::vector<S32>(vp, vp + 4), (std::vector<S32>{200, 270, 160, -240}));
  size_t i = 0, same = 0;
  for (S32 y = 30; y < 270; y += 7)
    for (S32 x = 200; x < 360; x += 5) same += pixel(x, y) == full[i++];
  EXPECT_GE(same, full.size() - 2) << "the right half drawn alone lines up with the full frame";
  EXPECT_EQ(hex(pixel(150, 150)), hex(kBackPixel)) << "the left half is not redrawn";
}

TEST_F(GuiTS, ForceFovIsForOneFrameAndCameraZRotRolls) {
  TestTSView* v = makeView();
  // Far from 90 degrees (about 1.57), so the forced value and the camera's own cannot be mistaken
  // for each other.
  v->fov = 0.5f;
  Con::evaluate("View.forceFOV = 90;");
  frame(v, whole(v));
  // Compared without tolerance: the control has to turn degrees into radians in double precision
  // and round once, as the expression here does.
  EXPECT_EQ(v->getFrameCameraQuery().fov, F32(90.0 * M_PI / 180.0));
  EXPECT_EQ(v->getLastCameraQuery().fov, 0.5f) << "the stored query keeps the camera's";
  F64 l, r, b, t, n, f;
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  // 2 * near * tan(45 degrees) = 2, so the forced angle reached the projection and not only the
  // query.
  EXPECT_NEAR(r - l, 2.0, 1e-6);

  Con::evaluate("View.forceFOV = 0; View.cameraZRot = 90;");
  frame(v, whole(v));
  EXPECT_EQ(v->getFrameCameraQuery().fov, 0.5f);
  const MatrixF& m = v->getFrameCameraQuery().cameraMatrix;
  // The camera's own x axis turned a quarter about its z: it now points along y.
  EXPECT_NEAR(m(0, 0), 0.0f, 1e-6f);
  // The absolute value accepts a roll in either direction.
  EXPECT_NEAR(std::fabs(m(1, 0)), 1.0f, 1e-6f);
  EXPECT_EQ(m.getPosition(), Point3F(0, -10, 0));
  // The roll goes into the frame's copy only. If it were written into the stored query, a later
  // frame that falls back on that query would be rolled twice.
  EXPECT_TRUE(v->getLastCameraQuery().cameraMatrix(0, 0) == 1.0f) << "the stored camera unrolled";
}

TEST_F(GuiTS, LightingDrawsNothingAndChildrenFollowTheFilterField) {
  TestTSView* v = makeView();
  const S32 before = GuiTSCtrl::smFrameCount;
  world.lighting = true;
  frame(v, whole(v));
  EXPECT_EQ(v->worldDraws, 0u);
  EXPECT_EQ(GuiTSCtrl::smFrameCount, before);
  // The cleared background is still there, so the frame ended before the children were rendered,
  // although applyFilterToChildren has its default of 1.
  EXPECT_EQ(hex(pixel(55, 45)), hex(kBackPixel)) << "no child while lighting";

  world.lighting = false;
  Con::evaluate("View.applyFilterToChildren = false;");
  frame(v, whole(v));
  EXPECT_EQ(v->worldDraws, 1u);
  EXPECT_EQ(GuiTSCtrl::smFrameCount, before + 1);
  EXPECT_EQ(hex(pixel(55, 45)), hex(kBackPixel)) << "no child without the filter field";
  EXPECT_TRUE(dglIsInCanonicalState()) << "after the world (which turned blending on)";
}

TEST_F(GuiTS, WithoutACameraTheLastOneRendersAndBeforeAnyNoWorldIsDrawn) {
  // A plain GuiTSCtrl, without the camera of TestTSView. It has the same rectangle and child as
  // the view of makeView(), so the same probe at (55, 45) serves for both.
  Con::evaluate("new GuiTSCtrl(Plain) { position = \"40 30\"; extent = \"320 240\";"
                "  new GuiControl() { profile = FillProfile; position = \"10 10\"; extent = \"20 20\"; }; };");
  GuiTSCtrl* plain = find<GuiTSCtrl>("Plain");
  ASSERT_NE(plain, nullptr);
  RectI vpBefore;
  dglGetViewport(&vpBefore);
  const S32 before = GuiTSCtrl::smFrameCount;
  frame(plain, whole(plain));
  EXPECT_EQ(GuiTSCtrl::smFrameCount, before + 1);
  EXPECT_EQ(hex(pixel(55, 45)), hex(0xFFFFFF00)) << "the children are drawn";
  // In a 4 x 4 matrix stored as 16 values the indexes 0, 5, 10 and 15 are the diagonal, so i % 5
  // == 0 describes the identity.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(plain->getSavedModelview()[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(plain->getSavedProjection()[i], i % 5 == 0 ? 1.0 : 0.0) << i;
  }
  const S32* vp = plain->getSavedViewport();
  EXPECT_EQ(std::vector<S32>(vp, vp + 4), (std::vector<S32>{0, 0, 2, 2}));

  // A camera that answered once and then fails: the frame is drawn with the last one.
  TestTSView* v = makeView();
  frame(v, whole(v));
  const u32 apex = pixel(200, 72);
  v->answer = false;
  // The new eye is never reported, since the query now fails before it writes anything. If the
  // control did use it, the triangle would leave the probed pixel.
  v->eye = Point3F(50, 50, 50);
  frame(v, whole(v));
  EXPECT_EQ(v->worldDraws, 2u);
  EXPECT_EQ(hex(pixel(200, 72)), hex(apex));
}

TEST_F(GuiTS, ProjectAndUnprojectEqualGlu) {
  TestTSView* v = makeView();
  // Taken in place of the view's farPlane of 100, so the expected far value below can come only
  // from this service.
  world.visible = 60.0f;  // the scene graph's distance replaces the query's far
  frame(v, whole(v));
  F64 l, r, b, t, n, f;
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_EQ(f, 60.0);
  // The camera stands at y = -10, so these points lie 10, 15, 30 and 1.5 units ahead of it, all
  // between the near plane at 1 and the far plane at 60.
  const Point3F points[] = {{0, 0, 0}, {3, 5, -2}, {-4, 20, 7}, {1, -8.5f, 0.25f}};
  for (const Point3F& p : points) {
    double gx, gy, gz;
    ASSERT_EQ(gluProject(p.x, p.y, p.z, v->getSavedModelview(), v->getSavedProjection(),
                         v->getSavedViewport(), &gx, &gy, &gz), 1);
    Point3F s;
    ASSERT_TRUE(v->project(p, &s)) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(s.x, gx, 1e-4);
    EXPECT_NEAR(s.y, gy, 1e-4);
    EXPECT_NEAR(s.z, gz, 1e-4);
    double ox, oy, oz;
    // GLU gets the control's own rounded window point, not gx, gy and gz, so both sides invert the
    // same input and the rounding of project() does not add to the difference.
    ASSERT_EQ(gluUnProject(s.x, s.y, s.z, v->getSavedModelview(), v->getSavedProjection(),
                           v->getSavedViewport(), &ox, &oy, &oz), 1);
    Point3F w;
    ASSERT_TRUE(v->unproject(s, &w));
    EXPECT_NEAR(w.x, ox, 1e-4);
    EXPECT_NEAR(w.y, oy, 1e-4);
    EXPECT_NEAR(w.z, oz, 1e-4);
  }
  Point3F centre;
  ASSERT_TRUE(v->project(Point3F(0, 0, 0), &centre));
  EXPECT_NEAR(centre.x, 200.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 150.0f, 1e-3f) << "y grows downward from the top of the screen";

  // Behind the camera the depth leaves 0..1: false, and the script method answers "".
  Point3F s(1, 2, 3);
  // The point lies 10 units behind the camera. s starts at (1, 2, 3) so that the zeros expected
  // next must have been written by the failing call.
  EXPECT_FALSE(v->project(Point3F(0, -20, 0), &s));
  EXPECT_EQ(s, Point3F(0, 0, 0));
  EXPECT_EQ(eval("View.project(\"0 -20 0\")"), "");
  float sx = 0, sy = 0, sz = 0;
  // Parsed and compared with a tolerance, because the printed floats need not be exactly 200 and
  // 150.
  EXPECT_EQ(sscanf(eval("View.project(\"0 0 0\")").c_str(), "%g %g %g", &sx, &sy, &sz), 3);
  EXPECT_NEAR(sx, 200.0f, 1e-3f);
  EXPECT_NEAR(sy, 150.0f, 1e-3f);
}

// ---- Picking and script methods -------------------------------------------------------------------

TEST_F(GuiTS, AFreshViewThroughTheInterpreter) {
  Con::evaluate("new GuiTSCtrl(Fresh); new SimObject(NotAShape);");
  // A view that has drawn no frame holds identity matrices and the viewport 0 0 2 2. The origin
  // then lands at (0 + 1) * 2 / 2 = 1 in x and y, with depth (0 + 1) / 2 = 0.5.
  EXPECT_EQ(eval("Fresh.project(\"0 0 0\")"), "1 1 0.5");
  EXPECT_EQ(eval("Fresh.unproject(\"1 1 0.5\")"), "0 0 0");
  EXPECT_EQ(eval("Fresh.applyFilterToChildren"), "1");
  EXPECT_EQ(eval("Fresh.cameraZRot"), "0");
  EXPECT_EQ(eval("Fresh.forceFOV"), "0");
  // The services would accept this object and report a hit with id 42, so the "0" answers that
  // follow can come only from the missing ray length.
  world.shape = find<SimObject>("NotAShape");
  world.hit.objectId = 42;
  EXPECT_EQ(eval("Fresh.getShapeOverMouse(-1)"), "0") << "ray length 0";
  EXPECT_EQ(eval("Fresh.testShapeOverMouse(NotAShape)"), "0") << "ray length 0";
  EXPECT_EQ(world.casts, 0u);
  // The method is registered under this spelling, so scripts must use it as it stands.
  Con::evaluate("Fresh.setRayLenght(10);");
  EXPECT_EQ(eval("Fresh.testShapeOverMouse(NoSuchObject)"), "0");
  world.shape = nullptr;
  EXPECT_EQ(eval("Fresh.testShapeOverMouse(NotAShape)"), "0") << "not a shape";
}

TEST_F(GuiTS, PickRayThroughThePointerAndTheHitTexts) {
  TestTSView* v = makeView();
  frame(v, whole(v));
  // The pick ray starts at the camera of the world services. It is placed at the view's eye so
  // that the ray and the drawn frame agree.
  world.camera.setPosition(Point3F(0, -10, 0));
  world.hit.objectId = 7;
  world.hit.point = Point3F(1.5f, 2, -3);
  world.hit.normal = Point3F(0, -1, 0);
  canvas->setCursorPos(0, Point2I(200, 150));  // the view's centre
  canvas->setCursorPos(3, Point2I(360, 150));  // its right edge

  // From y = -10 a ray of length 100 straight ahead ends at y = 90.
  Con::evaluate("View.setRayLenght(100);");
  // The answer is the object id, the hit point and the surface normal, separated by spaces. The
  // argument is the type mask, which reaches the cast unchanged.
  EXPECT_EQ(eval("View.getShapeOverMouse(1234)"), "7 1.5 2 -3 0 -1 0");
  EXPECT_EQ(world.castMask, 1234u);
  EXPECT_EQ(world.castStart, Point3F(0, -10, 0));
  EXPECT_NEAR(world.castEnd.x, 0.0f, 1e-3f);
  EXPECT_NEAR(world.castEnd.y, 90.0f, 1e-3f);
  EXPECT_NEAR(world.castEnd.z, 0.0f, 1e-3f);

  // Channels clamp: 7 uses the pointer of 3 (45 degrees to the right), -2 that of 0.
  world.shape = find<SimObject>("ViewChild");
  EXPECT_EQ(eval("View.testShapeOverMouse(ViewChild, 7)"), "7 1.5 2 -3 0 -1 0");
  // The length is measured along the ray and not along the view axis: at 45 degrees the 100 units
  // split into about 70.7 to the right and 70.7 forward, which ends at y of about 60.7.
  EXPECT_NEAR(v->getRayEnd().x, 100.0f / sqrtf(2.0f), 1e-2f);
  EXPECT_NEAR(v->getRayEnd().y, -10.0f + 100.0f / sqrtf(2.0f), 1e-2f);
  EXPECT_EQ(world.shapeStart, Point3F(0, -10, 0));
  eval("View.testShapeOverMouse(ViewChild, -2)");
  EXPECT_NEAR(v->getRayEnd().x, 0.0f, 1e-3f);

  // Object space: the world-to-object matrix, then divided by the scale.
  world.shapeWorldToObject.setPosition(Point3F(0, 10, 0));
  world.shapeScale = Point3F(2, 4, 1);
  eval("View.testShapeOverMouse(ViewChild)");
  EXPECT_EQ(world.shapeStart, Point3F(0, 0, 0));
  // The ray's end (0, 90, 0) is moved by 10 to y = 100 and then divided by the y scale of 4,
  // giving 25. Dividing first would give 32.5.
  EXPECT_NEAR(world.shapeEnd.y, 25.0f, 1e-3f);
  world.shapeScale = Point3F(1, 0, 1);
  // A division by this scale has no result, so the method must answer before it casts.
  EXPECT_EQ(eval("View.testShapeOverMouse(ViewChild)"), "0") << "a zero scale";
  world.shapeScale = Point3F(1, 1, 1);
  // The ray runs along x = 0 and z = 0, far from this box. The shape cast would still report a
  // hit, so the "0" shows that the box is tested first.
  world.shapeBox = Box3F(50, 50, 50, 60, 60, 60);
  EXPECT_EQ(eval("View.testShapeOverMouse(ViewChild)"), "0") << "the ray misses the world box";

  // No connection or camera: the previous ray is cast again.
  canvas->setCursorPos(0, Point2I(360, 150));
  world.hasCamera = false;
  // Cleared so that the 90 below must come from a new cast. Its x of 0 shows the old direction,
  // although pointer 0 now stands at the right edge.
  world.castEnd = Point3F(0, 0, 0);
  eval("View.getShapeOverMouse(1)");
  EXPECT_NEAR(world.castEnd.y, 90.0f, 1e-3f);
  EXPECT_NEAR(world.castEnd.x, 0.0f, 1e-3f);

  // A hit without an object id is no hit.
  world.hasCamera = true;
  world.hit.objectId = 0;
  EXPECT_EQ(eval("View.getShapeOverMouse(1)"), "0");
}

TEST_F(GuiTS, PointerCallbacksGetTheCoordinates) {
  makeView();
  // The functions are bound to the object's name, View, so only this control receives them.
  Con::evaluate("function View::onMouseDown(%this, %x, %y) { $got = \"down\" SPC %x SPC %y; }"
                "function View::onMouseMove(%this, %x, %y) { $got = \"move\" SPC %x SPC %y; }"
                "function View::onRightMouseDown(%this, %x, %y) { $got = \"right\" SPC %x SPC %y; }");
  TestTSView* v = find<TestTSView>("View");
  GuiEvent e;
  // The handlers are called directly, without the canvas, and the points lie outside the view: the
  // coordinates must reach script neither clamped nor made relative to the control.
  e.mousePoint = Point2I(12, -34);
  v->onMouseDown(e);
  EXPECT_EQ(eval("$got"), "down 12 -34");
  e.mousePoint = Point2I(640, 5);
  v->onMouseMove(e);
  EXPECT_EQ(eval("$got"), "move 640 5");
  v->onRightMouseDown(e);
  EXPECT_EQ(eval("$got"), "right 640 5");
}

}  // namespace
