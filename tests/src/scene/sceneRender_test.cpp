// Drawing a frame: the sort and BSP rules of a state's render images on a recording double of
// the draw calls, the shape-state reset, mirror sub-states, the zone and view tests, the potential
// render list and terrain culling (a terrain double), all through the real scene graphs and
// container. Frames of real pixels are checked end to end by kalvo_scene_frame (tests/scene).
#include <string>
#include <vector>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "sceneTestEnv.h"
#include "../graphics/deviceStart.h"

namespace {

// The recording double: every draw of an image appends "<name>" to the log.
std::vector<std::string> gLog;

class Recorder : public SceneObject {
public:
  explicit Recorder(const char* n, bool shape = false) : name(n), isShape(shape) {}
  void renderObject(SceneState*, SceneRenderImage*) override { gLog.push_back(name); }
  std::string name;
  bool isShape;
};

std::string joined() {
  std::string s;
  for (const std::string& e : gLog)
    s += (s.empty() ? "" : " ") + e;
  return s;
}

const ShapeHooks::Table kShapeHooks = {
    [](SceneObject* obj) {
      Recorder* r = dynamic_cast<Recorder*>(obj);
      return r && r->isShape;
    },
    [] { gLog.push_back("reset"); },
    nullptr,  // no detail pass
    nullptr,
};

// A root-like state of one zone: camera at cam looking along +y, frustum 90 degrees across.
SceneState* makeState(const Point3F& cam = Point3F(0, 0, 0), U32 zones = 1) {
  MatrixF modelview(true);
  modelview.setPosition(-cam);
  static FogVolume none[1] = {};
  return new SceneState(nullptr, zones, -1, 1, -0.75, 0.75, 1, 100, RectI(0, 0, 640, 480), cam,
                        modelview, 50, 100, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(),
                        1.0f);
}

SceneRenderImage* image(SceneObject* obj, bool translucent, U32 sortType, U32 key = 0) {
  SceneRenderImage* i = new SceneRenderImage;
  i->obj = obj;
  i->isTranslucent = translucent;
  i->sortType = sortType;
  i->textureSortKey = key;
  return i;
}

// A translucent plane image: the quad's corners and its plane.
SceneRenderImage* planeImage(SceneObject* obj, const Point3F (&quad)[4], F32 area) {
  SceneRenderImage* i = image(obj, true, SceneRenderImage::Plane);
  for (U32 k = 0; k < 4; k++)
    i->poly[k] = quad[k];
  i->plane.set(quad[0], quad[1], quad[2]);
  i->polyArea = area;
  return i;
}

SceneRenderImage* pointImage(SceneObject* obj, const Point3F& ref, U32 key = 0,
                             bool tie = false) {
  SceneRenderImage* i = image(obj, true, SceneRenderImage::Point, key);
  i->poly[0] = ref;
  i->tieBreaker = tie;
  return i;
}

class SceneRenderTest : public SceneTest {
protected:
  void SetUp() override {
    static bool deviceUp = false;
    if (!deviceUp) {
      deviceStart();  // the matrix stacks and the GPU stand-in, once
      deviceUp = true;
    }
    SceneTest::SetUp();
    gLog.clear();
  }
  void TearDown() override {
    ShapeHooks::install(nullptr);
    TerrainHooks::install(nullptr);
    SceneGraph::smVisibleDistanceMod = 1.0f;
    SceneTest::TearDown();
  }
};

TEST_F(SceneRenderTest, ListsDrawInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, SceneRenderImage*>> images;  // in insertion order
    const char* expected;
  };
  Recorder a("a"), b("b"), c("c"), d("d"), e("e"), f("f");
  std::vector<Case> cases = {
      {"opaque by sort type, an opaque type 5 after types 0 to 4",
       {{"", image(&f, false, 5)}, {"", image(&d, false, 3)}, {"", image(&a, false, 0)},
        {"", image(&e, false, 4)}, {"", image(&b, false, 1)}, {"", image(&c, false, 2)}},
       "a b c d e f"},
      {"opaque of one type by sort key",
       {{"", image(&c, false, 3, 9)}, {"", image(&a, false, 3, 1)}, {"", image(&b, false, 3, 4)}},
       "a b c"},
      {"type 7 after the opaque, the other translucent types after the BSP in insertion order",
       {{"", image(&e, true, 3)}, {"", image(&b, true, 7)}, {"", image(&a, false, 3)},
        {"", image(&f, true, 6)}, {"", image(&c, true, 7)},
        {"", pointImage(&d, Point3F(0, 10, 0))}},
       "a b c d e f"},
      {"point images farthest first, whatever their keys",
       {{"", pointImage(&a, Point3F(0, 5, 0), 1)}, {"", pointImage(&b, Point3F(0, 20, 0), 2)},
        {"", pointImage(&c, Point3F(3, 10, 0), 0)}},
       "b c a"},
      {"point images at one distance: the tie breaker first",
       {{"", pointImage(&a, Point3F(0, 10, 0), 0, false)},
        {"", pointImage(&b, Point3F(10, 0, 0), 1, true)}},
       "b a"},
  };
  for (Case& k : cases) {
    gLog.clear();
    SceneState* s = makeState();
    for (auto& entry : k.images)
      s->insertRenderImage(entry.second);
    s->renderCurrentImages();
    EXPECT_EQ(joined(), k.expected) << k.what;
    delete s;
  }
}

TEST_F(SceneRenderTest, PlaneImagesSplitTheBSPLargestFirst) {
  Recorder big("big"), straddler("straddler"), inFront("pointFront"), behind("pointBehind");
  SceneState* s = makeState(Point3F(5, -10, 0));
  // The straddler (plane x = 0) crosses the big plane (y = 0); its corner sum is positive, so it
  // is drawn on the front side (y > 0) and still splits the back side.
  const Point3F strad[4] = {{0, -1, -1}, {0, 3, -1}, {0, 3, 1}, {0, -1, 1}};
  const Point3F bigQuad[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  s->insertRenderImage(planeImage(&straddler, strad, 8));
  s->insertRenderImage(planeImage(&big, bigQuad, 100));
  s->insertRenderImage(pointImage(&inFront, Point3F(1, 5, 0)));
  s->insertRenderImage(pointImage(&behind, Point3F(1, -5, 0)));
  s->renderCurrentImages();
  const Vector<SceneState::RenderBSPNode>& bsp = s->getBSP();
  ASSERT_EQ(bsp.size(), 7u) << "root, its two children, two more under each side of the big plane";
  EXPECT_EQ(bsp[0].planeImage->obj, &big) << "the larger plane is inserted first";
  const SceneState::RenderBSPNode& front = bsp[bsp[0].frontIndex];
  const SceneState::RenderBSPNode& back = bsp[bsp[0].backIndex];
  const bool frontIsPositiveY = mDot(bsp[0].plane, Point3F(0, 1, 0)) + bsp[0].plane.d > 0;
  const SceneState::RenderBSPNode& yPos = frontIsPositiveY ? front : back;
  const SceneState::RenderBSPNode& yNeg = frontIsPositiveY ? back : front;
  ASSERT_NE(yPos.planeImage, nullptr);
  EXPECT_EQ(yPos.planeImage->obj, &straddler) << "drawn on the side of the non-negative sum";
  EXPECT_EQ(yNeg.planeImage, nullptr);
  EXPECT_NE(yNeg.frontIndex, SceneState::csmNoNode) << "the other side is split all the same";
  // Camera at y = -10: the far side (y > 0) first: its point image, the straddler, then the big
  // plane and the near side.
  EXPECT_EQ(joined(), "straddler pointFront big pointBehind");
  delete s;
}

TEST_F(SceneRenderTest, PlaneImagesPastTheNodeIndicesDrawWithTheLateImages) {
  // Planes x = c, inserted in bisection order (largest area first), make a balanced tree; each
  // takes two nodes, so 32,767 fill the 16-bit indices (65,535 nodes) and one more has none.
  const U32 count = 32768;
  Recorder plane("plane"), last("last"), late("late");
  SceneState* s = makeState(Point3F(-1, 0, 0));
  for (U32 i = 0; i < count; i++) {
    U32 rev = 0;
    for (U32 bit = 0; bit < 15; bit++)
      if (i & (1u << bit))
        rev |= 1u << (14 - bit);
    const F32 x = F32(rev * 2 + 1) + (i == count - 1 ? 0.5f : 0.0f);
    const Point3F quad[4] = {{x, -1, -1}, {x, 1, -1}, {x, 1, 1}, {x, -1, 1}};
    s->insertRenderImage(planeImage(i == count - 1 ? &last : &plane, quad, F32(count - i)));
  }
  s->insertRenderImage(image(&late, true, 3));
  s->renderCurrentImages();
  EXPECT_EQ(s->getBSP().size(), 65535u);
  ASSERT_EQ(gLog.size(), count + 1);
  EXPECT_EQ(gLog[count - 1], "late");
  EXPECT_EQ(gLog[count], "last") << "no node left: drawn after the late translucent images";
  delete s;
}

TEST_F(SceneRenderTest, ShapeStateResetOnceBetweenAShapeAndAnotherImage) {
  ShapeHooks::install(&kShapeHooks);
  Recorder s1("shape1", true), s2("shape2", true), water("water");
  SceneState* s = makeState();
  const Point3F quad[4] = {{-5, 10, -5}, {-5, 10, 5}, {5, 10, 5}, {5, 10, -5}};
  s->insertRenderImage(image(&s1, false, 3, 1));
  s->insertRenderImage(image(&s2, false, 3, 2));
  s->insertRenderImage(planeImage(&water, quad, 100));
  s->renderCurrentImages();
  EXPECT_EQ(joined(), "shape1 shape2 reset water");
  delete s;

  // A shape drawn last resets at the end of the state's drawing.
  gLog.clear();
  s = makeState();
  s->insertRenderImage(image(&water, false, 0));
  s->insertRenderImage(image(&s1, false, 3));
  s->renderCurrentImages();
  EXPECT_EQ(joined(), "water shape1 reset");
  delete s;
}

TEST_F(SceneRenderTest, ZoneTestsComputeClipPlanesOnlyForRenderedZones) {
  TestZoneManager* manager = placeManager(Box3F(0, 0, -10, 20, 40, 10), 2);
  TestSceneBox* box = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(10, 20, 0));
  SceneState* s = makeState(Point3F(0, 0, 0), gServerSceneGraph->getZoneEnd());
  ASSERT_EQ(box->getNumCurrZones(), 2u) << "the slabs 1 and 2 of the manager";
  EXPECT_FALSE(s->isObjectRendered(box));
  for (U32 z = 0; z < s->getNumZones(); z++)
    EXPECT_FALSE(s->getZoneState(z).clipPlanesValid) << "zone " << z;

  SceneState::ZoneState& zone2 = s->getZoneState(manager->getZoneRangeStart() + 1);
  for (U32 k = 0; k < 4; k++)
    zone2.frustum[k] = s->getBaseZoneState().frustum[k];
  zone2.render = true;
  EXPECT_TRUE(s->isObjectRendered(box));
  EXPECT_TRUE(zone2.clipPlanesValid);
  EXPECT_FALSE(s->getZoneState(manager->getZoneRangeStart()).clipPlanesValid);
  delete s;
}

TEST_F(SceneRenderTest, ObjectProjectionWithoutARenderedZoneIsTheBaseOne) {
  TestSceneBox* box = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 10, 0));
  SceneState* s = makeState();
  s->setupObjectProjection(box);
  F64 l, r, b, t, n, f;
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_EQ(l, -1.0);
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(b, -0.75);
  EXPECT_EQ(t, 0.75);
  RectI vp;
  dglGetViewport(&vp);
  EXPECT_EQ(vp.extent.x, 640);
  EXPECT_EQ(vp.extent.y, 480);
  delete s;
}

// ---- Whole frames through renderScene ---------------------------------------------------------

// The device's view: camera at cam looking along +y, 90 degrees across, near 1.
void setView(const Point3F& cam) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  MatrixF worldToCamera(true);
  worldToCamera.setPosition(-cam);
  dglMultMatrix(&worldToCamera);
}

std::string renderDrawn(U32 mask = 1) {
  Con::setVariable("$TestScene::drawn", "");
  gClientSceneGraph->renderScene(mask);
  return Con::getVariable("$TestScene::drawn");
}

TestSceneBox* clientBox(const char* label, const Box3F& box, const Point3F& pos,
                        bool global = false, U32 type = 1) {
  TestSceneBox* b = new TestSceneBox;
  b->mBox = box;
  b->mBoxType = S32(type);
  b->mWantGlobalBounds = global;
  b->mLabel = StringTable->insert(label);
  MatrixF mat(true);
  mat.setPosition(pos);
  b->setTransform(mat);
  b->markAsClientCopy();
  adopt(b);
  return b;
}

TEST_F(SceneRenderTest, RenderListRejectsAtTheVisibleDistanceAndKeepsGlobalBounds) {
  gClientSceneGraph->setFogDistance(100);
  gClientSceneGraph->setVisibleDistance(100);
  setView(Point3F(0, 0, 0));
  clientBox("at", Box3F(-1, 0, -1, 1, 2, 1), Point3F(0, 100, 0));       // nearest point 100 away
  clientBox("inside", Box3F(-1, 0, -1, 1, 2, 1), Point3F(3, 99.5f, 0));  // 99.55 away
  clientBox("global", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, -500, 0), true);
  clientBox("behind", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, -20, 0));
  clientBox("otherMask", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 20, 0), false, 8);
  std::string drawn = renderDrawn();
  EXPECT_EQ(drawn.find("at"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("inside"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("global"), std::string::npos) << "outside the view and beyond the distance";
  EXPECT_EQ(drawn.find("behind"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("otherMask"), std::string::npos) << drawn;
}

TEST_F(SceneRenderTest, VisibleDistanceModIsClampedAndWrittenBack) {
  setView(Point3F(0, 0, 0));
  const F32 cases[][2] = {{2.0f, 1.0f}, {0.1f, 0.5f}, {0.75f, 0.75f}};
  for (const auto& c : cases) {
    SceneGraph::smVisibleDistanceMod = c[0];
    renderDrawn();
    EXPECT_EQ(SceneGraph::smVisibleDistanceMod, c[1]) << "set to " << c[0];
  }
}

// ---- Terrain culling through a terrain double -------------------------------------------------

// A plateau 50 high for 10 < y < 35, flat ground (0) elsewhere. Its ray cast hits where the
// segment enters the ground from above.
F32 plateau(F32 y) { return y > 10 && y < 35 ? 50.0f : 0.0f; }

const TerrainHooks::Table kTerrainHooks = {
    [](SceneObject*, const Point2F& p, F32* h) {
      *h = plateau(p.y);
      return true;
    },
    [](SceneObject*, const Point3F& a, const Point3F& b, RayInfo*) {
      bool above = a.z >= plateau(a.y);
      for (U32 i = 1; i <= 256; i++) {
        const Point3F p = a + (b - a) * (F32(i) / 256.0f);
        const bool nowAbove = p.z >= plateau(p.y);
        if (above && !nowAbove)
          return true;
        above = nowAbove;
      }
      return false;
    },
    [](SceneObject*, U16* lo, U16* hi) {
      *lo = 0;
      *hi = 50 * 32;
    },
    nullptr,  // no light map
};

TEST_F(SceneRenderTest, TerrainHidesOutdoorObjectsWithinItsLimits) {
  TerrainHooks::install(&kTerrainHooks);
  clientBox("terrain", Box3F(-500, -500, -1, 500, 500, 50), Point3F(0, 0, 0), false, 4);
  ASSERT_NE(gClientSceneGraph->getCurrentTerrain(), nullptr);
  clientBox("hidden", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 40, 1));
  clientBox("before", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 5, 1));
  clientBox("wide", Box3F(-45, -1, -1, 45, 1, 1), Point3F(0, 45, 1));
  setView(Point3F(0, 0, 5));
  const std::string drawn = renderDrawn();
  EXPECT_EQ(drawn.find("hidden"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("before"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("wide"), std::string::npos) << "wider than 85: never culled; " << drawn;

  // A camera under the surface culls nothing.
  setView(Point3F(0, 20, 5));
  EXPECT_NE(renderDrawn().find("hidden"), std::string::npos);

  // Without the terrain's services the terrain hides nothing.
  TerrainHooks::install(nullptr);
  setView(Point3F(0, 0, 5));
  EXPECT_NE(renderDrawn().find("hidden"), std::string::npos);
}

// ---- Mirrors: transform portals and sub-states ------------------------------------------------

// A client-side mirror seen from everywhere: every state it is prepared in records a transform
// portal through it (flipping the cull) and one opaque image, which records the state's depth,
// its fog distance and the cull face in force when it is drawn.
class FakeMirror : public SceneObject {
public:
  FakeMirror() {
    mNetworkFlags |= GhostFlag;
    mTypeMask = 1;
    mObjBox = Box3F(-1, -1, -1, 1, 1, 1);
  }
  static U32 depthOf(SceneState* s) {
    U32 d = 1;
    for (; s->getParent(); s = s->getParent())
      d++;
    return d;
  }
  bool prepRenderImage(SceneState* state, U32 key, U32, bool) override {
    if (isLastState(state, key))
      return false;
    setLastState(state, key);
    prepared.push_back(depthOf(state));
    fogDistances.push_back(state->getFogDistance());
    state->insertTransformPortal(this, 0, 0, getPosition(), true);
    state->insertRenderImage(image(this, false, 3));
    return false;
  }
  void renderObject(SceneState* state, SceneRenderImage*) override {
    drawn.push_back(std::to_string(depthOf(state)) +
                    (g_state.cullFaceMode == GL_FRONT ? "F" : "B"));
  }
  void transformPosition(U32, Point3F&) override {}
  void transformModelview(U32, const MatrixF& in, MatrixF* out) override { *out = in; }
  bool computeNewFrustum(U32, const F64* oldFrustum, F64, F64, const RectI& oldViewport,
                         F64* newFrustum, RectI& newViewport, bool) override {
    for (U32 i = 0; i < 4; i++)
      newFrustum[i] = oldFrustum[i];
    newViewport = oldViewport;
    return true;
  }
  void openPortal(U32, SceneState*, SceneState*) override { opened++; }
  void closePortal(U32, SceneState*, SceneState*) override { closed++; }
  void getWSPortalPlane(U32, PlaneF* plane) override { *plane = PlaneF(0, -1, 0, 10); }
  bool onAdd() override {
    if (!SceneObject::onAdd())
      return false;
    resetWorldBox();
    setRenderTransform(mObjToWorld);
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    SceneObject::onRemove();
  }

  std::vector<U32> prepared;
  std::vector<F32> fogDistances;
  std::vector<std::string> drawn;
  U32 opened = 0, closed = 0;
};

TEST_F(SceneRenderTest, MirrorsGiveSubStatesToDepthFour) {
  SceneGraph::smVisibleDistanceMod = 0.5f;
  gClientSceneGraph->setFogDistance(40);
  gClientSceneGraph->setVisibleDistance(100);
  FakeMirror* mirror = new FakeMirror;
  MatrixF at(true);
  at.setPosition(Point3F(0, 10, 0));
  mirror->setTransform(at);
  adopt(mirror);
  setView(Point3F(0, 0, 0));
  wiiglCullFace(GL_BACK);
  gClientSceneGraph->renderScene(1);

  EXPECT_EQ(mirror->prepared, (std::vector<U32>{1, 2, 3, 4})) << "none at depth 5";
  EXPECT_EQ(mirror->fogDistances, (std::vector<F32>{20, 40, 40, 40}))
      << "the root's distances are scaled, the sub-states' raw";
  // Sub-states first, deepest first; flip cull alternates from the root's mirror down.
  EXPECT_EQ(mirror->drawn, (std::vector<std::string>{"4F", "3B", "2F", "1B"}));
  EXPECT_EQ(mirror->opened, 3u);
  EXPECT_EQ(mirror->closed, 3u);
  EXPECT_EQ(g_state.cullFaceMode, U32(GL_BACK)) << "back-face culling restored";
}

}  // namespace
