// Static lighting of shape meshes through a test lighting model and a test table of the scene's
// lighting seam: at most 8 lights, summing and clamping, the default model, the lighting matrix
// (owner transform x node transform, the owner's scale on positions, normals not renormalised,
// camera-facing meshes), and the state steps of a static shape's draws.
#include <gtest/gtest.h>

#include <vector>

#include "scene/lightInfo.h"
#include "scene/lightingModel.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"
#include "shapeDisc.h"
#include "shapes/tsShapeInstance.h"

namespace stest {
namespace {

// Adds the light's colour at every vertex; remembers the first point and normal it was given.
// A light of radius 0 does not reach the object.
struct AddColourModel : qvLightingModel {
  explicit AddColourModel(const char* name) : qvLightingModel(name) {}
  const LightInfo* light = nullptr;
  int vertices = 0, resets = 0;
  Point3F firstPoint, firstNormal;
  void qvSetState(const LightInfo* l) override { light = l; }
  bool qvCanIlluminate(const Box3F&) override { return light && light->mRadius > 0; }
  void qvLightingVertex(const Point3F& p, const Point3F& n, ColorF& c) override {
    if (vertices++ == 0) {
      firstPoint = p;
      firstNormal = n;
    }
    EXPECT_EQ(c.red, 0.0f);  // every vertex starts from (0, 0, 0, 0)
    c = light->mColor;
  }
  void qvResetState() override {
    light = nullptr;
    resets++;
  }
};

std::vector<LightInfo*> gLights;
int gResets = 0;
void lightsFor(LightManager*, const SceneObject*, Vector<LightInfo*>* out) {
  for (LightInfo* l : gLights)
    out->push_back(l);
}
void resetLights(LightManager*) { gResets++; }
LightingHooks::Table testHooks() {
  LightingHooks::Table h{};
  h.getLightsForObj = lightsFor;
  h.resetLights = resetLights;
  return h;
}
const LightingHooks::Table kHooks = testHooks();

LightInfo light(F32 r, F32 g, F32 b, const char* model, F32 radius = 1.0f) {
  LightInfo l;
  l.mColor = ColorF{r, g, b, 1.0f};
  l.mLightingModel = model;
  l.mRadius = radius;
  return l;
}

class StaticLighting : public Shapes {
protected:
  void SetUp() override {
    Shapes::SetUp();
    qvLightingModelManager::registerModel(&named);
    qvLightingModelManager::setDefaultModel(&fallback);
    LightingHooks::install(&kHooks);
    gResets = 0;
    // One node at (0, 0, 1) with a unit box; a second mesh slot for detail 1.
    shape = fromJson(R"({"nodes": [{"name": "root", "parent": null, "translation": [0, 0, 1]}],
      "objects": [{"name": "box", "node": "root", "meshes": ["box", "box"]}],
      "meshes": {"box": {"generator": "box", "size": [1, 1, 1], "material": 0}},
      "details": [{"name": "a", "subShape": 0, "objectDetail": 0, "size": 16},
                  {"name": "b", "subShape": 0, "objectDetail": 1, "size": 4}],
      "materials": [{"name": "plain", "flags": 3}]})");
    ASSERT_NE(shape, nullptr);
    si = new TSShapeInstance(shape, false, nullptr);
  }
  void TearDown() override {
    delete si;
    delete shape;
    LightingHooks::install(nullptr);
    qvLightingModelManager::setDefaultModel(nullptr);
    qvLightingModelManager::unregisterModel(&named);
    gLights.clear();
    Shapes::TearDown();
  }
  // The colour of vertex 0 of the object's detail-0 mesh.
  ColorI first() const {
    const TSMeshLightInstance* li = si->mMeshObjects[0].meshList[0].lightInstance;
    return li && !li->colors.empty() ? li->colors[0] : ColorI{1, 2, 3, 4};
  }
  AddColourModel named{"named"}, fallback{"fallback"};
  TSShape* shape = nullptr;
  TSShapeInstance* si = nullptr;
  SceneObject owner;
};

TEST_F(StaticLighting, LightsSumClampAndAtMostEightContribute) {
  struct Case {
    std::vector<LightInfo> lights;
    ColorI want;
    const char* what;
  };
  std::vector<LightInfo> nine(8, light(0.1f, 0, 0, "named"));
  nine.push_back(light(0, 1.0f, 0, "named"));
  const Case cases[] = {
      {nine, {204, 0, 0, 255}, "nine lights: the ninth (green) is cut"},
      {{light(0.7f, 0, 0, "Named"), light(0.7f, 0, 0, "Named")}, {255, 0, 0, 255},
       "0.7 + 0.7 red clamps to 255"},
      {{light(0, 0, 0.5f, "")}, {0, 0, 127, 255}, "an empty model name: the default model"},
      {{light(0, 0.5f, 0, "nobody")}, {0, 127, 0, 255}, "an unknown model: the default model"},
      {{light(1, 1, 1, "named", 0.0f), light(0, 0.25f, 0, nullptr)}, {0, 63, 0, 255},
       "a light that cannot reach the box is skipped"},
      {{}, {0, 0, 0, 255}, "no lights: black, alpha 255"},
  };
  for (const Case& c : cases) {
    std::vector<LightInfo> lights = c.lights;
    gLights.clear();
    for (LightInfo& l : lights)
      gLights.push_back(&l);
    si->setStaticLightingState(0);
    named.vertices = fallback.vertices = 0;
    si->setupStaticLighting(&owner, false);
    const ColorI got = first();
    EXPECT_EQ(got.red, c.want.red) << c.what;
    EXPECT_EQ(got.green, c.want.green) << c.what;
    EXPECT_EQ(got.blue, c.want.blue) << c.what;
    EXPECT_EQ(got.alpha, c.want.alpha) << c.what;
    EXPECT_EQ(si->getStaticLightingState(), 2) << c.what;
  }
  // Every mesh of the object is lit, one colour per vertex of its vertex array.
  const TSMeshInstance& low = si->mMeshObjects[0].meshList[1];
  ASSERT_NE(low.lightInstance, nullptr);
  EXPECT_EQ(low.lightInstance->colors.size(), low.mesh->vertexArray.size());
}

TEST_F(StaticLighting, VerticesAreLitInWorldSpaceWithTheOwnersScale) {
  LightInfo l = light(0.5f, 0, 0, "named");
  gLights = {&l};
  MatrixF at(Point3F(0, 0, F32(M_PI / 2)));  // a quarter turn about z
  at.setPosition(Point3F(10, 0, 0));
  // A uniform scale of 2 in the transform: normals come out of length 2 (not renormalised).
  MatrixF doubled(true);
  doubled[0] = doubled[5] = doubled[10] = 2.0f;
  at.mul(MatrixF(at), doubled);
  owner.setTransform(at);
  owner.setScale(Point3F(1, 3, 1));
  si->setupStaticLighting(&owner, false);
  const TSVert& v = shape->meshes[0]->vertexArray[0];
  // world = at x node (0, 0, 1) x (position * scale).
  const Point3F scaled(v.vertPoint.x, v.vertPoint.y * 3.0f, v.vertPoint.z + 1.0f);
  Point3F want;
  at.mulP(scaled, &want);
  EXPECT_NEAR(named.firstPoint.x, want.x, 1e-5f);
  EXPECT_NEAR(named.firstPoint.y, want.y, 1e-5f);
  EXPECT_NEAR(named.firstPoint.z, want.z, 1e-5f);
  EXPECT_NEAR(named.firstNormal.len(), 2.0f * v.vertNormal.len(), 1e-5f);

  // A camera-facing mesh keeps the translation only: its normals come out as stored.
  shape->meshes[0]->typeAndFlags |= TSMesh::FaceCamera;
  si->setStaticLightingState(0);
  named.vertices = 0;
  si->setupStaticLighting(&owner, false);
  EXPECT_NEAR(named.firstNormal.x, v.vertNormal.x, 1e-6f);
  EXPECT_NEAR(named.firstNormal.y, v.vertNormal.y, 1e-6f);
  EXPECT_NEAR(named.firstNormal.z, v.vertNormal.z, 1e-6f);
  // Turning about Z only: the Z column (0, 0, 2) gives X = (1, 0, 0) and Y = Z x X = (0, 2, 0).
  shape->meshes[0]->typeAndFlags |= TSMesh::FaceCameraZ;
  si->setStaticLightingState(0);
  named.vertices = 0;
  si->setupStaticLighting(&owner, false);
  Point3F n = v.vertNormal;
  EXPECT_NEAR(named.firstNormal.x, n.x, 1e-5f);
  EXPECT_NEAR(named.firstNormal.y, n.y * 2.0f, 1e-5f);
  EXPECT_NEAR(named.firstNormal.z, n.z * 2.0f, 1e-5f);
  shape->meshes[0]->typeAndFlags &= ~U32(TSMesh::FaceCamera | TSMesh::FaceCameraZ);
}

TEST_F(StaticLighting, StatesOfAStaticShapesDraws) {
  LightInfo l = light(0.5f, 0, 0, "named");
  gLights = {&l};
  // Built with an owner (what construction does before its display lists): lit without lights.
  si->setupStaticLighting(&owner, true);
  EXPECT_EQ(si->getStaticLightingState(), 3);
  EXPECT_EQ(first().red, 0);
  si->resetStaticLighting();
  EXPECT_EQ(si->getStaticLightingState(), 3);
  // The first draw lights with the owner's lights; after it the colours wait for reuse.
  si->setupStaticLighting(&owner, false);
  EXPECT_EQ(si->getStaticLightingState(), 2);
  EXPECT_EQ(first().red, 127);
  si->resetStaticLighting();
  EXPECT_EQ(si->getStaticLightingState(), 1);
  EXPECT_EQ(gResets, 2);
  // The next draw reuses them: no light is asked again.
  l.mColor = ColorF{0, 1, 0, 1};
  named.vertices = 0;
  si->setupStaticLighting(&owner, false);
  EXPECT_EQ(si->getStaticLightingState(), 2);
  EXPECT_EQ(named.vertices, 0);
  EXPECT_EQ(first().red, 127);
  // The render data's staticLit follows states 2 and 3.
  si->setStatics(0, 1.0f, nullptr);
  EXPECT_EQ(TSShapeInstance::smRenderData.staticLit, 1);
  si->clearStatics();
}

// Without the lighting system's table nothing is baked: the instance stays unlit and draws with
// the device's lighting, also when it was built with an owner.
TEST_F(StaticLighting, WithoutTheLightingSystemNothingIsBaked) {
  LightingHooks::install(nullptr);
  LightInfo l = light(1, 1, 1, "named");
  gLights = {&l};
  si->setupStaticLighting(&owner, true);
  EXPECT_EQ(si->getStaticLightingState(), 0);
  si->setupStaticLighting(&owner, false);
  EXPECT_EQ(si->getStaticLightingState(), 0);
  EXPECT_EQ(si->mMeshObjects[0].meshList[0].lightInstance, nullptr);
  si->resetStaticLighting();
  si->setStatics(0, 1.0f, nullptr);
  EXPECT_EQ(TSShapeInstance::smRenderData.staticLit, 0);
  si->clearStatics();
}

}  // namespace
}  // namespace stest
