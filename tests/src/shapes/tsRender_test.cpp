// Shape drawing on the real device: the device state that a material's set-up and a detail's
// render state leave (read back through the device's queries), the display lists a mesh
// compiles and calls (counted by the mesh layer and seen in the GPU's command trace), shared
// render states and sort keys, the cross-fade's branches, the fog texture, merge blending, the
// shadow mask, and the seams the render path fills.
#include <gtest/gtest.h>

#include <cmath>

#include "../graphics/deviceTestUtil.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "scene/sceneHooks.h"
#include "shapeDisc.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsSortedMesh.h"

namespace stest {
namespace {

// One object, one mesh of two triangles: the first of material 0 ("plain", wrapped), the second
// of material 1 (translucent). `extra` goes into the mesh record (merge targets, flags).
std::string twoMaterials(const std::string& flags1 = "7", const std::string& extra = "") {
  // Vertex 4 belongs to neither triangle, and its normal points along x while the other four point
  // along z, so a merge that moves it shows in both position and normal. `extra` is pasted
  // straight after the primitives array, so a non-empty one must begin with a comma.
  return R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"kind": "standard",
      "vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0], [0, 0, 0]],
      "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1], [0, 0, 1], [1, 0, 0]],
      "uvs": [[0, 0], [1, 0], [1, 1], [0, 1], [0.5, 0.5]],
      "primitives": [{"type": "triangles", "material": 0, "indices": [0, 1, 2]},
                     {"type": "triangles", "material": 1, "indices": [0, 2, 3]}])" +
         extra + R"(}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "plain", "flags": 3}, {"name": "second", "flags": )" +
         flags1 + "}]}";
}

// Two details over two sub-shapes (one box each); detail 0's material has a detail map
// (material 2) and detail 1's flags differ from detail 0's.
const char* kTwoDetails = R"({"nodes": [{"name": "a", "parent": null}, {"name": "b", "parent": null}],
    "objects": [{"name": "hi", "node": "a", "meshes": ["hiMesh"]},
                {"name": "lo", "node": "b", "meshes": ["loMesh"]}],
    "meshes": {"hiMesh": {"generator": "box", "size": [1, 1, 1], "material": 0},
               "loMesh": {"generator": "box", "size": [1, 1, 1], "material": 1}},
    "details": [{"name": "high", "subShape": 0, "size": 64},
                {"name": "low", "subShape": 1, "size": 8}],
    "materials": [{"name": "hiMat", "flags": 3, "detail": 2, "detailScale": 4},
                  {"name": "loMat", "flags": 35}, {"name": "grain", "flags": 536870915}]})";

// The start value of -1 keeps a query that writes nothing from passing for a state of 0.
GLint integer(GLenum name) {
  GLint v = -1;
  wiiglGetIntegerv(name, &v);
  return v;
}
// The environment mode belongs to a texture unit, so the unit is selected first. It stays selected
// afterwards, and callers that go on to read the environment colour depend on that.
GLint envMode(S32 unit) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
  GLint v = -1;
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
  return v;
}
// Meant for switches kept per unit, such as GL_TEXTURE_2D and the texture coordinate generators.
// Like envMode, it leaves the queried unit active.
bool enabledOn(S32 unit, GLenum cap) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
  return wiiglIsEnabled(cap) != 0;
}

// Fixture for tests that draw on the device. The render data, the current render state and the
// fade override are statics shared by all instances, so SetUp puts them back to known values
// before each test.
class ShapeDraw : public Shapes {
protected:
  // The render state is reset while the old render data is still in place; only then is that data
  // replaced as a whole, so tints, fades and unit numbers from an earlier test do not carry over.
  void SetUp() override {
    Shapes::SetUp();
    deviceReset();
    GL_Init();
    TextureManager::create();
    TSShapeInstance::init();
    TSShapeInstance::resetRenderState();
    TSShapeInstance::smRenderData = TSShapeInstance::RenderData();
    TSShapeInstance::smRenderData.fogMapTexture = TSShapeInstance::smRenderData.renderDecals = 1;
    // Tests write this static directly; 1 means no fade.
    TSMesh::overrideFadeVal = 1.0f;
  }
  // The override handle is emptied before the texture manager goes, so it does not refer to a
  // texture of a destroyed manager. The base class is torn down last, the reverse of SetUp.
  void TearDown() override {
    TSShapeInstance::smCurrentRenderState = nullptr;
    TSShapeInstance::smRenderData.override = TextureHandle();
    gOpenGLDisableARBMT = false;
    TextureManager::destroy();
    Shapes::TearDown();
  }
  // A shape from a description and instances over it (materials loaded, lists pre-compiled).
  struct Drawn {
    // Stays null when the description cannot be turned into a shape; tests assert on it before
    // they touch an instance.
    TSShape* shape = nullptr;
    std::vector<TSShapeInstance*> instances;
    // The loop condition also tests the shape, so a failed description leaves the instance list
    // empty instead of building instances over null.
    Drawn(const std::string& json, int count = 1) : shape(fromJson(json)) {
      for (int i = 0; shape && i < count; i++)
        instances.push_back(new TSShapeInstance(shape, true, nullptr));
    }
    // Instances go before the shape they were built over.
    ~Drawn() {
      for (TSShapeInstance* si : instances)
        delete si;
      delete shape;
    }
    // Needs at least one instance: with a null shape or a count of 0 the list is empty and this
    // index is out of range.
    TSShapeInstance& operator*() const { return *instances[0]; }
    TSShapeInstance* operator->() const { return instances[0]; }
  };
  // Returns a reference, so a test's writes change the very data the renderer reads.
  static TSShapeInstance::RenderData& rd() { return TSShapeInstance::smRenderData; }
};

// ---- material set-up -----------------------------------------------------------------------------

TEST_F(ShapeDraw, MaterialFlagsLeaveTheDeviceStateOfTheirRow) {
  using M = TSMaterialList;
  // One material and fade with the device state expected after setMaterialFlags. src and dst are
  // compared even where blend is false, because the blend factors can be read back while blending
  // is off.
  struct Row {
    U32 flags;
    F32 fade;
    bool blend, alphaTest, depthWrites, lighting;
    GLenum src, dst;
    const char* what;
  };
  // The two subtractive rows differ only in fade: at 1 the subtractive factors apply, while 0.9999
  // already gives the ordinary translucent ones, so the comparison with 1 has no tolerance.
  const Row rows[] = {
      {M::MaterialTranslucent, 0.5f, true, false, false, true, GL_SRC_ALPHA, GL_ONE,
       "a fade turns a translucent material additive"},
      {M::MaterialAlphaTest, 0.5f, true, false, false, true, GL_SRC_ALPHA, GL_ONE,
       "a fading alpha-tested material is translucent without the test"},
      {M::MaterialAlphaTest, 1.0f, false, true, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
       "alpha-tested"},
      {M::MaterialTranslucent, 1.0f, true, false, false, true, GL_SRC_ALPHA,
       GL_ONE_MINUS_SRC_ALPHA, "translucent"},
      {M::MaterialTranslucent | M::MaterialAdditive, 1.0f, true, false, false, true, GL_SRC_ALPHA,
       GL_ONE, "additive"},
      {M::MaterialSubtractive, 1.0f, false, false, true, true, GL_ZERO, GL_ONE_MINUS_SRC_COLOR,
       "subtractive at a fade of exactly 1"},
      {M::MaterialSubtractive, 0.9999f, true, false, true, true, GL_SRC_ALPHA,
       GL_ONE_MINUS_SRC_ALPHA, "subtractive while fading is not"},
      {M::MaterialSelfIlluminating, 1.0f, false, false, true, false, GL_SRC_ALPHA,
       GL_ONE_MINUS_SRC_ALPHA, "self-illuminating: lighting off"},
  };
  for (const Row& row : rows) {
    M list;
    list.push_back("m", row.flags);
    // The fade reaches setMaterialFlags through this static, not as an argument.
    TSMesh::overrideFadeVal = row.fade;
    // With lighting on in the render data, GL_LIGHTING reads as off just for the self-illuminating
    // row.
    rd().lightingOn = 1;
    TSMesh::setMaterialFlags(0, &list);
    // GL_TEXTURE_2D is a switch of the active unit, so unit 0 is selected whatever unit the set-up
    // left active.
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(wiiglIsEnabled(GL_BLEND) != 0, row.blend) << row.what;
    EXPECT_EQ(wiiglIsEnabled(GL_ALPHA_TEST) != 0, row.alphaTest) << row.what;
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK) != 0, row.depthWrites) << row.what;
    EXPECT_EQ(wiiglIsEnabled(GL_LIGHTING) != 0, row.lighting) << row.what;
    EXPECT_EQ(GLenum(integer(GL_BLEND_SRC)), row.src) << row.what;
    EXPECT_EQ(GLenum(integer(GL_BLEND_DST)), row.dst) << row.what;
    EXPECT_TRUE(wiiglIsEnabled(GL_TEXTURE_2D)) << row.what;
    if (row.fade < 1.0f) {
      // The fade reaches the base unit as the constant alpha of a combine.
      EXPECT_EQ(envMode(0), GLint(GL_COMBINE)) << row.what;
      GLint colour[4];
      wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      // The integer query scales a component of 1 to 32767 here, so a fade of 0.5 reads as about
      // 16383; the tolerance of 2 takes up rounding. The colour comes from unit 0 because
      // envMode(0) has just selected it.
      EXPECT_NEAR(colour[3], row.fade * 32767.0f, 2) << row.what;
    }
  }
}

TEST_F(ShapeDraw, FadeAndVertexColourFollowTheRenderData) {
  rd().tintColor = {0.8f, 0.6f, 0.4f, 1.0f};
  rd().vertexAlpha.init();
  rd().lightingOn = 0;
  TSMesh::setVertexColor(false);
  GLfloat c[4];
  wiiglGetFloatv(GL_CURRENT_COLOR, c);
  // The red tint of 0.8 is halved to 0.4. The tolerance is one step of an 8-bit colour channel.
  EXPECT_NEAR(c[0], 0.4f, 1.0f / 255) << "unlit: half the tint";
  rd().lightingOn = 1;
  TSMesh::setVertexColor(false);
  wiiglGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_NEAR(c[0], 0.8f, 1.0f / 255);
  // Without a lighting system no self-illumination colour replaces the tint.
  TSMesh::setVertexColor(true);
  wiiglGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_NEAR(c[0], 0.8f, 1.0f / 255);

  TSMesh::setFade(0.5f);
  EXPECT_EQ(rd().fading, 1);
  wiiglGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_NEAR(c[3], 0.5f, 1.0f / 255);
  // A change of at most 0.001 leaves the colours, but sets fading again.
  wiiglColor4f(0, 0, 0, 0);
  // The device colour has just been zeroed and fading is cleared by hand, so the next call shows
  // separately which of the two it writes. Its step from 0.5 to 0.5005 is 0.0005, below the
  // threshold.
  rd().fading = 0;
  TSMesh::setFade(0.5005f);
  EXPECT_EQ(rd().fading, 1);
  wiiglGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[3], 0.0f);
  // Clearing must also put the visibility back to 1, or the next setFade would compare against a
  // stale value.
  TSMesh::clearFade();
  EXPECT_EQ(rd().fading, 0);
  EXPECT_EQ(rd().vertexAlpha.vis, 1.0f);
}

// ---- render states ---------------------------------------------------------------------------------

TEST_F(ShapeDraw, LoadRenderStatePicksTheDetailMapMethodAndUnits) {
  Drawn d(kTwoDetails);
  ASSERT_TRUE(d.shape);
  TSShapeInstance& si = *d;
  // The detail being loaded is the last one with a detail map, which is where the map fades with
  // the intra-detail level.
  ASSERT_EQ(si.getLastDetailMapDetail(), 0);
  ASSERT_TRUE(si.getRenderState(0) && si.getRenderState(0)->detailMap);
  // One unit count and intra level with the expected method: 4 uses no detail map, 5 puts it on
  // unit 1 above the base, and 6 puts it on unit 0, moves the base to unit 1 and also uses unit 2.
  struct Case {
    U32 units;
    F32 intra;
    S32 method, detailTE, baseTE;
    const char* what;
  };
  // The detail alpha is twice the intra level, capped at 1: 0.75 gives 1, 0.475 gives 0.95 and
  // 0.25 gives 0.5. The 0.95 case has eight units, so it is the alpha and not a lack of units that
  // rules the map out there.
  const Case cases[] = {
      {8, 0.75f, 5, 1, 0, "full detail alpha: one extra unit"},
      {8, 0.475f, 4, 0, 0, "detail alpha 0.95: no detail map"},
      {3, 0.25f, 6, 0, 1, "detail alpha 0.5 with three units: the base texture moves to unit 1"},
      {2, 0.25f, 4, 0, 0, "detail alpha 0.5 with two units: none"},
  };
  for (const Case& c : cases) {
    TSShapeInstance::resetRenderState();
    // Changed after the reset, so the previous case's state is taken down under the unit count it
    // was set up with.
    gGLState.maxTextureUnits = c.units;
    si.setStatics(0, c.intra, nullptr);
    si.loadRenderState(0, c.intra);
    EXPECT_EQ(rd().detailMapMethod, c.method) << c.what;
    // Method 4 places no detail map, so there is no unit to check.
    if (c.method != 4) {
      EXPECT_EQ(rd().detailMapTE, c.detailTE) << c.what;
      EXPECT_EQ(envMode(c.detailTE), GLint(GL_COMBINE)) << c.what;
      EXPECT_TRUE(enabledOn(c.detailTE, GL_TEXTURE_2D)) << c.what;
    }
    EXPECT_EQ(rd().baseTE, c.baseTE) << c.what;
    if (c.method == 6) {
      // Constant (k, k, k, 1 - k), k = 0.5 x (1 - 0.5).
      wiiglActiveTextureARB(GL_TEXTURE0_ARB);
      GLint colour[4];
      wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      EXPECT_NEAR(colour[0], 0.25f * 32767, 2) << c.what;
      EXPECT_NEAR(colour[3], 0.75f * 32767, 2) << c.what;
      // The third unit is in use as well, which is why the same alpha with two units falls back to
      // method 4.
      EXPECT_EQ(envMode(2), GLint(GL_COMBINE)) << c.what;
    }
    si.clearStatics();
  }
  // Tearing down: every unit back to replace, arrays and switches off.
  TSShapeInstance::resetRenderState();
  EXPECT_EQ(TSShapeInstance::smCurrentRenderState, nullptr);
  // The unit limit is still 2 from the last case. The mode is compared on those two units, and the
  // texture switch on unit 2 as well.
  for (S32 unit = 0; unit < 3; unit++) {
    if (unit < 2) {
      EXPECT_EQ(envMode(unit), GLint(GL_REPLACE)) << unit;
    }
    EXPECT_FALSE(enabledOn(unit, GL_TEXTURE_2D)) << unit;
  }
  EXPECT_FALSE(wiiglIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(wiiglIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(rd().detailMapMethod, 4);
}

TEST_F(ShapeDraw, TheEnvironmentMapFadesInOverItsLastDetailAndNeedsItsUnits) {
  Drawn d(twoMaterials("3"));
  ASSERT_TRUE(d.shape);
  TSShapeInstance& si = *d;
  ASSERT_EQ(si.getLastEnvironmentMapDetail(), 0);
  ASSERT_TRUE(si.getRenderState(0)->environmentMap);
  // Neither material names a reflectance map, so the base texture's own alpha serves as
  // reflectance. The shape further down names one and takes the other method.
  ASSERT_TRUE(si.alphaIsReflectance());
  si.setEnvironmentMapOn(true, 0.8f);
  // Without a map nothing is reflected.
  si.setStatics(0, 1.0f, nullptr);
  si.loadRenderState(0, 1.0f);
  EXPECT_EQ(rd().environmentMapMethod, 0) << "no environment texture";
  si.clearStatics();
  // The registered bitmap must outlive its texture record, which the manager keeps.
  static GBitmap* sky = new GBitmap(8, 8, false, GBitmap::RGBA);
  TextureHandle skyTexture("renderTestSky", static_cast<const GBitmap*>(sky), false);
  ASSERT_NE(skyTexture.getGLName(), 0u);
  si.setEnvironmentMap(skyTexture);
  struct Case {
    U32 units;
    bool disableMT;
    F32 intra;
    S32 method;
    F32 alpha;
    const char* what;
  };
  // The expected alpha is the 0.8 set above times twice the intra level, capped at 1: 0.25 gives
  // 0.8 x 0.5 = 0.4, and 0.75 gives 0.8. The last two cases still report 0.8, so the alpha is
  // worked out even when the units rule the map out.
  const Case cases[] = {
      {8, false, 0.25f, 1, 0.4f, "intra 0.25 at the last environment-map detail: halved"},
      {8, false, 0.75f, 1, 0.8f, "intra 0.75: full"},
      {1, false, 0.75f, 0, 0.8f, "one unit: no room for the map"},
      {8, true, 0.75f, 0, 0.8f, "multi-texturing switched off: one unit"},
  };
  for (const Case& c : cases) {
    TSShapeInstance::resetRenderState();
    gGLState.maxTextureUnits = c.units;
    gOpenGLDisableARBMT = c.disableMT;
    si.setStatics(0, c.intra, nullptr);
    si.loadRenderState(0, c.intra);
    EXPECT_EQ(rd().environmentMapMethod, c.method) << c.what;
    EXPECT_FLOAT_EQ(rd().environmentMapAlpha, c.alpha) << c.what;
    if (c.method == 1) {
      // The base texture keeps unit 0 and the map takes the next one, with its coordinates
      // generated by the device.
      EXPECT_EQ(rd().environmentMapTE, 1) << c.what;
      EXPECT_TRUE(enabledOn(1, GL_TEXTURE_GEN_S)) << c.what;
      EXPECT_EQ(envMode(1), GLint(GL_COMBINE)) << c.what;
      EXPECT_FLOAT_EQ(rd().vertexAlpha.emap, c.alpha) << c.what;
    }
    si.clearStatics();
  }
  gOpenGLDisableARBMT = false;
  si.setEnvironmentMap(TextureHandle());
  // Separate reflectance maps take method 2 and three more units.
  TSShapeInstance::resetRenderState();
  // Method 2 uses unit 0 for the base and units 1 to 3 besides, so three units are one too few and
  // four are just enough.
  gGLState.maxTextureUnits = 3;
  Drawn separate(R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "o", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "box", "size": [1, 1, 1], "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "a", "flags": 3, "reflectance": 1},
                  {"name": "r", "flags": 2147483651}]})");
  ASSERT_TRUE(separate.shape);
  ASSERT_FALSE(separate->alphaIsReflectance());
  separate->setEnvironmentMapOn(true, 1.0f);
  separate->setEnvironmentMap(skyTexture);
  separate->loadRenderState(0, 1.0f);
  EXPECT_EQ(rd().environmentMapMethod, 0) << "method 2 needs units 1 to 3";
  TSShapeInstance::resetRenderState();
  gGLState.maxTextureUnits = 4;
  separate->loadRenderState(0, 1.0f);
  EXPECT_EQ(rd().environmentMapMethod, 2);
  EXPECT_TRUE(enabledOn(2, GL_TEXTURE_GEN_S));
  EXPECT_FALSE(enabledOn(3, GL_TEXTURE_GEN_S));
}

TEST_F(ShapeDraw, EqualFlagsShareOneStateAndACrossFadeBetweenTwoHasKeyZero) {
  // Two instances of one shape, so that sharing can be tested by comparing the record pointers.
  Drawn a(kTwoDetails, 2);
  ASSERT_TRUE(a.shape);
  TSShapeInstance& first = *a.instances[0];
  TSShapeInstance& second = *a.instances[1];
  EXPECT_EQ(first.getRenderState(0), second.getRenderState(0));
  EXPECT_NE(first.getRenderState(0), first.getRenderState(1)) << "the details' flags differ";
  first.setCurrentDetail(0, 1.0f);
  second.setCurrentDetail(0, 1.0f);
  EXPECT_NE(first.getRenderSortKey(), 0u);
  EXPECT_EQ(first.getRenderSortKey(), second.getRenderSortKey());
  // Another shape whose detail has the same flags and maps gets the same record.
  Drawn other(twoMaterials("3"));
  // Compared with the list's flags and not with the literal 3, since loading a material may change
  // its flags.
  EXPECT_EQ(other->getRenderState(0)->materialFlags, other->getMaterialList()->getFlags(0));
  EXPECT_TRUE(other->getRenderState(0)->sameFlags);
  // Inside the cross-fade (intra not above alphaIn + alphaOut) the two states differ: key 0.
  a.shape->alphaIn[0] = 0.15f;
  a.shape->alphaOut[0] = 0.1f;
  // The limit is 0.15 + 0.1 = 0.25. At 0.2 the next detail is drawn too, with a different state,
  // so no single state can serve as the key; at 0.3 the current detail is alone again.
  first.setCurrentDetail(0, 0.2f);
  EXPECT_EQ(first.getRenderSortKey(), 0u);
  first.setCurrentDetail(0, 0.3f);
  EXPECT_EQ(first.getRenderSortKey(), second.getRenderSortKey());
  // Mixed flags within a detail: flags 0, not the same, no material set-up by the state.
  Drawn mixed(twoMaterials("7"));
  EXPECT_FALSE(mixed->getRenderState(0)->sameFlags);
  EXPECT_EQ(mixed->getRenderState(0)->materialFlags, 0u);
}

// ---- lists -----------------------------------------------------------------------------------------

TEST_F(ShapeDraw, ATwoMaterialMeshCompilesTwoListsOnceAndPreloadDrawsNothing) {
  // The counter runs on across shapes and tests, so only differences from this value mean
  // anything.
  const U32 before = TSMesh::smListsCompiled;
  // Shape and instance are handled by hand here because the instance's construction itself has to
  // run inside a trace.
  TSShape* shape = fromJson(twoMaterials());
  ASSERT_TRUE(shape);
  TSShapeInstance* si = nullptr;
  std::vector<std::string> built = traceOf([&] { si = new TSShapeInstance(shape, true, nullptr); });
  EXPECT_EQ(TSMesh::smListsCompiled - before, 2u) << "construction pre-compiles detail 0";
  EXPECT_EQ(countOf(built, "CALL"), 0) << "the pre-compilation draws nothing";
  EXPECT_EQ(countOf(built, "DRAW"), 0);
  TSMesh* mesh = shape->meshes[0];
  // Slot 0 stays 0, and the two materials' lists take slots 1 and 2.
  ASSERT_EQ(mesh->listHeader.lists.size(), 3u) << "the shape's own lists: frames 0/0";
  EXPECT_EQ(mesh->listHeader.lists[0], 0u);
  EXPECT_NE(mesh->listHeader.lists[1], 0u);
  EXPECT_NE(mesh->listHeader.lists[2], 0u);

  for (int pass = 0; pass < 2; pass++) {
    // One list call for each of the two materials, on the first pass as on the second.
    std::vector<std::string> t = traceOf([&] { si->render(); });
    EXPECT_EQ(countOf(t, "CALL"), 2) << pass;
  }
  EXPECT_EQ(TSMesh::smListsCompiled - before, 2u) << "later draws compile nothing";
  EXPECT_EQ(gGLState.primMode, 0u);

  // A second instance shares the shape's lists.
  TSShapeInstance* other = new TSShapeInstance(shape, true, nullptr);
  other->render();
  EXPECT_EQ(TSMesh::smListsCompiled - before, 2u);

  // Static lighting on: the shared lists were compiled without colours, so the instance's own.
  si->setStaticLightingState(2);
  si->render();
  // The two shared lists plus two of the instance's own make four.
  EXPECT_EQ(TSMesh::smListsCompiled - before, 4u);
  const TSMeshInstance& mi = si->mMeshObjects[0].meshList[0];
  EXPECT_NE(mi.displayLists.lists[1], 0u);
  EXPECT_TRUE(mi.displayLists.compiledWithColours);
  // The shared lists stay as they were, so other instances can go on drawing from them without
  // colours.
  EXPECT_FALSE(mesh->listHeader.compiledWithColours);
  // Without a colour record no colour array is switched on.
  EXPECT_FALSE(wiiglIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(wiiglIsEnabled(GL_LIGHTING));

  // Both instances use the shape's lists, so the shape is deleted last.
  delete other;
  delete si;
  delete shape;
}

TEST_F(ShapeDraw, VisibilityAndTheCrossFadeChooseWhatIsDrawn) {
  Drawn d(kTwoDetails);
  ASSERT_TRUE(d.shape);
  TSShapeInstance& si = *d;
  // Renders once and counts the list calls. Each detail is one box of one material, so 1 means a
  // single detail was drawn and 2 means both.
  auto calls = [&] {
    return countOf(traceOf([&] { si.render(); }), "CALL");
  };
  si.setCurrentDetail(0, 1.0f);
  EXPECT_EQ(calls(), 1);
  si.mMeshObjects[0].visible = 0.01f;
  EXPECT_EQ(calls(), 0) << "visibility 0.01 draws nothing";
  si.mMeshObjects[0].visible = 0.99f;
  EXPECT_EQ(calls(), 1) << "visibility 0.99 draws, faded";
  EXPECT_EQ(rd().fading, 0) << "the fade is cleared after the draw";
  si.mMeshObjects[0].visible = 1.0f;

  d.shape->alphaIn[0] = 0.15f;
  d.shape->alphaOut[0] = 0.1f;
  // Added up in F32 from the shape's own values so that the boundary is hit exactly; a literal
  // 0.25 could differ from this sum in the last bit.
  const F32 sum = d.shape->alphaIn[0] + d.shape->alphaOut[0];
  si.setCurrentDetail(0, sum);
  EXPECT_EQ(calls(), 2) << "intra exactly alphaIn + alphaOut: both details";
  // The next float above the sum, the smallest step that leaves the cross-fade.
  si.setCurrentDetail(0, std::nextafter(sum, 1.0f));
  EXPECT_EQ(calls(), 1) << "above it: the current detail alone";
  si.setCurrentDetail(0, d.shape->alphaOut[0]);
  EXPECT_EQ(calls(), 2) << "at alphaOut: the last branch, both";
  // Drawing two details changes the instance's alpha on the way, so it must be put back or later
  // draws would stay faded.
  EXPECT_EQ(si.getAlphaAlwaysValue(), 1.0f) << "the instance alpha is restored";
  EXPECT_EQ(gGLState.primMode, 0u);
  // A detail of -1 means none is selected.
  si.setCurrentDetail(-1, 1.0f);
  EXPECT_EQ(calls(), 0);
}

// ---- sorted meshes --------------------------------------------------------------------------------

TEST_F(ShapeDraw, SortedMeshesDrawEveryReachedPrimitiveWithDepthWritesOffAfterwards) {
  TSShape* shape = fromJson(readFile(fixture("sorted")));
  ASSERT_NE(shape, nullptr);
  // An unchecked cast: it relies on the fixture's first mesh being a sorted one.
  TSSortedMesh* m = static_cast<TSSortedMesh*>(shape->meshes[0]);
  TSShapeInstance* si = new TSShapeInstance(shape, true, nullptr);
  TSMeshInstance& mi = si->mMeshObjects[0].meshList[0];
  for (const bool always : {false, true}) {
    m->depthWriteAlways = always;
    // Depth writes are switched on before each draw, so a mask of 0 afterwards can only come from
    // the render call.
    wiiglDepthMask(1);
    std::vector<std::string> t = traceOf([&] { m->render(&mi, 0, 0, false); });
    EXPECT_EQ(countOf(t, "DRAW"), 4) << "one draw a reached primitive (clusters 0, 1, 2)";
    GLint mask = -1;
    wiiglGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, 0) << always;
    // Preload draws nothing at all.
    EXPECT_EQ(countOf(traceOf([&] { m->render(&mi, 0, 0, true); }), "DRAW"), 0);
  }
  // A frame beyond the mesh's lists draws nothing.
  EXPECT_EQ(countOf(traceOf([&] { m->render(&mi, 3, 0, false); }), "DRAW"), 0);
  delete si;
  delete shape;
}

// ---- merge vertices --------------------------------------------------------------------------------

// Vertices 3 and 4 merge into vertex 0 and into vertex 3 (itself a merge vertex).
std::string mergeShape() {
  return twoMaterials("3", R"(, "mergeTargets": [0, 3])");
}

TEST_F(ShapeDraw, MergeBlendingGoesFromTheVerticesToTheirTargets) {
  Drawn d(mergeShape());
  ASSERT_TRUE(d.shape);
  TSMesh* mesh = d.shape->meshes[0];
  // The targets belong to the last vertices of the mesh: with five vertices and two targets, entry
  // 0 is for vertex 3 and entry 1 for vertex 4.
  ASSERT_EQ(mesh->mergeTargets.size(), 2u);
  // Copied before any blending, as the saves below write into the mesh's own vertex array.
  std::vector<TSVert> file(mesh->vertexArray.begin(), mesh->vertexArray.end());
  auto near = [](const Point3F& a, const Point3F& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f &&
           std::fabs(a.z - b.z) < 1e-6f;
  };
  // The save buffers are static and shared by meshes. This test calls the mesh directly, so it
  // must give them room before the first save.
  TSMesh::smSaveVerts.setSize(U32(d.shape->totalVertexCount));
  TSMesh::smSaveTVerts.setSize(U32(d.shape->totalVertexCount));

  // At an intra level of 1 the merge vertices stay at their own positions, so saving and blending
  // changes nothing.
  rd().intraDetailLevel = 1.0f;
  mesh->saveMergeVerts();
  mesh->saveMergeNormals();
  for (U32 i = 0; i < file.size(); i++) {
    EXPECT_TRUE(near(mesh->vertexArray[i].vertPoint, file[i].vertPoint)) << i;
    EXPECT_TRUE(near(mesh->vertexArray[i].vertNormal, file[i].vertNormal)) << i;
  }
  // Normals were saved last and are restored first.
  mesh->restoreMergeNormals();
  mesh->restoreMergeVerts();

  // At 0 the merge vertices sit fully on their targets.
  rd().intraDetailLevel = 0.0f;
  mesh->saveMergeVerts();
  mesh->saveMergeNormals();
  // Vertex 3 goes from (-1, 1, 0) to vertex 0 at (-1, -1, 0). Vertex 4 must land on (-1, 1, 0),
  // where vertex 3 was in the file, and not follow it to its blended place.
  EXPECT_TRUE(near(mesh->vertexArray[3].vertPoint, file[0].vertPoint));
  EXPECT_TRUE(near(mesh->vertexArray[4].vertPoint, file[3].vertPoint)) << "the saved position";
  EXPECT_TRUE(near(mesh->vertexArray[4].vertNormal, file[3].vertNormal));
  mesh->restoreMergeNormals();
  mesh->restoreMergeVerts();
  for (U32 i = 0; i < file.size(); i++) {
    EXPECT_TRUE(near(mesh->vertexArray[i].vertPoint, file[i].vertPoint)) << i;
    EXPECT_TRUE(near(mesh->vertexArray[i].vertNormal, file[i].vertNormal)) << i;
  }
}

TEST_F(ShapeDraw, MergeNormalsOfEncodedNormalMeshesDoNotDriftOverDraws) {
  Drawn d(mergeShape());
  ASSERT_TRUE(d.shape);
  TSMesh* mesh = d.shape->meshes[0];
  ASSERT_TRUE(mesh->getFlags(TSMesh::NormalCodes)) << "version 25 files carry normal codes";
  std::vector<TSVert> file(mesh->vertexArray.begin(), mesh->vertexArray.end());
  // Half-way blending, so each draw really alters the merge vertices and has to put them back.
  d->setCurrentDetail(0, 0.5f);
  for (int i = 0; i < 100; i++)
    d->render();
  for (U32 i = 0; i < file.size(); i++) {
    // Compared exactly, without a tolerance: an error of one rounding step in a restore would add
    // up over the draws.
    EXPECT_EQ(mesh->vertexArray[i].vertNormal.x, file[i].vertNormal.x) << i;
    EXPECT_EQ(mesh->vertexArray[i].vertNormal.y, file[i].vertNormal.y) << i;
    EXPECT_EQ(mesh->vertexArray[i].vertNormal.z, file[i].vertNormal.z) << i;
    EXPECT_EQ(mesh->vertexArray[i].vertPoint.x, file[i].vertPoint.x) << i;
  }
}

// ---- fog, shadows, queries, seams ------------------------------------------------------------------

TEST_F(ShapeDraw, FogIsWrittenOnlyWhenItChanges) {
  Drawn d(twoMaterials());
  ASSERT_TRUE(d.shape);
  const ColorF grey = {0.5f, 0.25f, 1.0f, 1.0f};
  d->setupFog(0.75f, grey);
  U8* bits = d->getFogBitmap()->getWritableBits();
  // 64 texels of four bytes. Colours are cut down to bytes, not rounded: 0.5 x 255 = 127.5 gives
  // 127 and 0.25 x 255 = 63.75 gives 63. The fourth byte is the fog amount, 0.75 x 255 = 191.25,
  // and not the colour's own alpha of 1.
  for (U32 i = 0; i < 64; i++) {
    ASSERT_EQ(bits[i * 4 + 0], 127);
    ASSERT_EQ(bits[i * 4 + 1], 63);
    ASSERT_EQ(bits[i * 4 + 2], 255);
    ASSERT_EQ(bits[i * 4 + 3], 191);
  }
  EXPECT_EQ(rd().fogColor.alpha, 0.75f);
  bits[0] = 1;  // a second set-up with the same values does not rewrite (nor refresh)
  d->setupFog(0.75f, grey);
  EXPECT_EQ(bits[0], 1);
  // A change of the amount alone rewrites the colour bytes too, so the 1 planted above disappears.
  d->setupFog(0.5f, grey);
  EXPECT_EQ(bits[0], 127);
  EXPECT_EQ(bits[3], 127);
}

TEST_F(ShapeDraw, ShadowPointsStayInsideTheMask) {
  Drawn d(twoMaterials("3"));
  ASSERT_TRUE(d.shape);
  constexpr S32 dim = 32;
  // One bit a pixel: 32 x 32 bits fill 32 words.
  U32 bits[dim * dim / 32] = {};
  MatrixF m(true);
  m.scale(Point3F(40.0f, 1.0f, 40.0f));  // the quad spans -40 .. 40 in x and (through y) nothing
  // With a scale of 40 and an offset of 16, corners at -1 and 1 land at -24 and 56 on both mask
  // axes, well outside the 32 pixels, so the points have to be clamped to 1 .. 31.
  m[3] = 16.0f;
  m[11] = 16.0f;
  m[8] = 0.0f;
  m[9] = 40.0f;
  m[10] = 0.0f;
  d->renderShadow(0, m, dim, bits);
  ASSERT_EQ(gShadowVerts.size(), 5u);
  for (const Point2I& p : gShadowVerts) {
    EXPECT_GE(p.x, 1);
    EXPECT_LE(p.x, dim - 1);
    EXPECT_GE(p.y, 1);
    EXPECT_LE(p.y, dim - 1);
  }
  // Clamping must not collapse the shape to nothing: at least one mask bit has to be set.
  U32 set = 0;
  for (U32 w : bits)
    set += U32(__builtin_popcount(w));
  EXPECT_GT(set, 0u);
  // A translucent first material suppresses the whole mesh's shadow.
  Drawn glass(R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "o", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "box", "size": [1, 1, 1], "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "g", "flags": 7}]})");
  // (Loading turns a translucent material without partial alpha into an alpha-tested one.)
  glass->getMaterialList()->setFlags(0, TSMaterialList::MaterialTranslucent);
  // A mask of its own, zeroed, so a bit set in it could only come from the translucent shape.
  U32 none[dim * dim / 32] = {};
  glass->renderShadow(0, m, dim, none);
  for (U32 w : none)
    EXPECT_EQ(w, 0u);
}

TEST_F(ShapeDraw, TranslucencyQueriesAndTheHooks) {
  // An object with a translucent material counts as translucent.
  Drawn d(twoMaterials());
  ASSERT_TRUE(d.shape);
  EXPECT_FALSE(d->hasSolid());
  EXPECT_TRUE(d->hasTranslucency());
  Drawn solid(twoMaterials("3"));
  EXPECT_TRUE(solid->hasSolid());
  EXPECT_FALSE(solid->hasTranslucency());
  EXPECT_EQ(rd().fogMapTexture, 1);
  EXPECT_EQ(rd().renderDecals, 1);
  // The scene resets the shape state through its seam.
  d->setStatics(0, 1.0f, nullptr);
  d->loadRenderState(0, 1.0f);
  d->clearStatics();
  // Checked first, so that the null after the hook shows that the hook did the reset.
  ASSERT_NE(TSShapeInstance::smCurrentRenderState, nullptr);
  ShapeHooks::resetRenderState();
  EXPECT_EQ(TSShapeInstance::smCurrentRenderState, nullptr);
  // Without a lighting system the exposure reset puts the active unit back to replace.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  LightingHooks::resetExposureRendering();
  // The mode was set to combine just before, so replace can only come from the reset.
  EXPECT_EQ(envMode(0), GLint(GL_REPLACE));
  LightingHooks::setupExposureRendering();
  EXPECT_EQ(envMode(0), GLint(GL_REPLACE)) << "exposure rendering is off";
}

}  // namespace
}  // namespace stest
