// Frames of shape instances through a 3D view with a fixed camera (a GuiTSCtrl drawing its
// instances in renderWorld), the real device and the GPU stand-in, read back from the frame
// buffer: the tool's cube, two-detail and IFL fixtures against Mesa's llvmpipe drawing the tool's
// own posed triangles (`pose --triangles`) with the device's matrices, texture and light; and
// golden pictures of the material and map set-ups (cross-fade, translucent, additive,
// alpha-tested, environment map, detail maps), compared exactly.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <sstream>
#include <vector>

#include "../../sdk/gx/mesaRef.h"
#include "../graphics/deviceTestUtil.h"
#include "../graphics/goldenFrame.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "gui/guiCanvas.h"
#include "gui/guiTSControl.h"
#include "shapeDisc.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

// Mesa's entry points, declared here: their headers define the GL names as macros, which the
// device's own enums use.
extern "C" {
void glMatrixMode(unsigned mode);
void glLoadMatrixf(const float* m);
void glLoadIdentity(void);
void glViewport(int x, int y, int w, int h);
void glEnable(unsigned cap);
void glDisable(unsigned cap);
void glCullFace(unsigned mode);
void glFrontFace(unsigned mode);
void glDepthFunc(unsigned func);
void glBegin(unsigned mode);
void glEnd(void);
void glColor4f(float r, float g, float b, float a);
void glNormal3f(float x, float y, float z);
void glTexCoord2f(float s, float t);
void glVertex3f(float x, float y, float z);
void glGenTextures(int n, unsigned* names);
void glDeleteTextures(int n, const unsigned* names);
void glBindTexture(unsigned target, unsigned name);
void glTexImage2D(unsigned target, int level, int internal, int w, int h, int border,
                  unsigned format, unsigned type, const void* pixels);
void glTexParameteri(unsigned target, unsigned pname, int value);
void glTexEnvi(unsigned target, unsigned pname, int value);
void glLightfv(unsigned light, unsigned pname, const float* v);
void glLightModelfv(unsigned pname, const float* v);
void glMaterialfv(unsigned face, unsigned pname, const float* v);
}

// The view: a camera at (0, -6, 1) looking along +y (z up), 60 degrees across; it draws every
// instance of `instances` at its transform and resets the shape render state afterwards, as a
// shape viewer does. The matrices the instances were drawn with are kept for the reference.
class ShapeTestView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  DECLARE_CONOBJECT(ShapeTestView);
  struct Item {
    TSShapeInstance* instance;
    MatrixF transform;
  };
  std::vector<Item> instances;
  F32 projection[16];
  MatrixF modelview = MatrixF(true);

  bool processCameraQuery(CameraQuery* q) override {
    q->nearPlane = 0.5f;
    q->farPlane = 100.0f;
    q->fov = F32(M_PI / 3.0);
    q->cameraMatrix.identity();
    q->cameraMatrix.setPosition(Point3F(0.0f, -6.0f, 1.0f));
    return true;
  }
  void renderWorld(const RectI&) override {
    wiiglClear(GL_DEPTH_BUFFER_BIT);
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthFunc(GL_LEQUAL);
    // One directional light from the camera's upper left.
    const GLfloat dir[4] = {-0.4f, 0.5f, 0.77f, 0.0f};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    wiiglLightfv(GL_LIGHT0, GL_POSITION, dir);
    wiiglLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    wiiglLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    wiiglEnable(GL_LIGHT0);
    wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
    dglGetModelview(&modelview);
    for (const Item& it : instances) {
      wiiglPushMatrix();
      dglMultMatrix(&it.transform);
      it.instance->animate();
      it.instance->render();
      wiiglPopMatrix();
    }
    TSShapeInstance::resetRenderState();
    wiiglDisable(GL_LIGHT0);
    wiiglDisable(GL_DEPTH_TEST);
  }
};
IMPLEMENT_CONOBJECT(ShapeTestView);

namespace stest {
namespace {

constexpr unsigned kGlTexture2D = 0x0DE1, kGlRgba = 0x1908, kGlUnsignedByte = 0x1401,
                   kGlLinear = 0x2601, kGlRepeat = 0x2901, kGlClamp = 0x812F,
                   kGlTextureEnv = 0x2300, kGlEnvMode = 0x2200, kGlReplace = 0x1E01;

// Smooth textures (PNG, written by Pillow): a gradient a material, so both rasterisers'
// filtering agrees to well within the PSNR bound.
const char* kTexturePrograms = R"PY(
import os, sys
from PIL import Image
root = sys.argv[1]
def grad(name, k, size=32, alpha=lambda x, y: 255):
    im = Image.new("RGBA", (size, size))
    im.putdata([(64 + (x * 5 + k) % 180, 64 + (y * 5 + 2 * k) % 180, 64 + (k * 3) % 180,
                 alpha(x, y)) for y in range(size) for x in range(size)])
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    im.save(path)
for i, n in enumerate(["wood", "metal", "glass", "handle", "a", "b", "c", "anims/a", "anims/b",
                       "anims/c", "plain", "grain", "sky"]):
    grad(n + ".png", 20 * i + 7)
grad("cutout.png", 90, alpha=lambda x, y: 255 if (x // 8 + y // 8) % 2 else 0)
grad("veil.png", 150, alpha=lambda x, y: 128)
grad("shine.png", 30, alpha=lambda x, y: 4 * x + 3)
for name, colour in (("red", (255, 0, 0, 128)), ("blue", (0, 0, 255, 128))):
    Image.new("RGBA", (8, 8), colour).save(os.path.join(root, name + ".png"))
)PY";

GXColor kBlack = {0, 0, 0, 255};

class ShapeFrames : public Shapes {
protected:
  static void SetUpTestSuite() {
    ShapeDisc::disc->write("shapes/textures.py", kTexturePrograms);
    ASSERT_EQ(run(std::string(KALVO_TEST_PYTHON) + " " + discPath("shapes/textures.py") + " " +
                  discPath("shapes")),
              0);
    hostDvdRescan();
  }
  void SetUp() override {
    Shapes::SetUp();
    deviceReset();
    // The device reset restores the record of what was sent, not the processor's texture
    // matrices: load them again so that the first draw sends them.
    wiiglMatrixMode(GL_TEXTURE);
    for (GLenum unit = 0; unit < 8; unit++) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
      wiiglScalef(2.0f, 2.0f, 2.0f);
      wiiglLoadIdentity();
    }
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    wiiglMatrixMode(GL_MODELVIEW);
    GL_Init();
    TextureManager::create();
    TextureManager::setMipReduction(0);
    gDGLRender = true;
    Sim::init();
    TSShapeInstance::init();
    TSShapeInstance::resetRenderState();
    TSShapeInstance::smRenderData = TSShapeInstance::RenderData();
    TSShapeInstance::smRenderData.fogMapTexture = TSShapeInstance::smRenderData.renderDecals = 1;
    TSMesh::overrideFadeVal = 1.0f;
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile);");
    canvas = new GuiCanvas;
    Canvas = canvas;
    ASSERT_TRUE(canvas->registerObject("Canvas"));
    Con::evaluate("new ShapeTestView(ShapeView) { position = \"0 0\"; extent = \"640 480\"; };");
    Sim::findObject("ShapeView", view);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    view = nullptr;
    Canvas = nullptr;
    Sim::shutdown();
    gGLState.maxTextureUnits = 8;
    TextureManager::destroy();
    Shapes::TearDown();
  }
  void frame() {
    // The copy's clear writes depth only while depth updates are on (as the console's does):
    // switch them on and clear to the device's far depth, or the last frame's depth stays.
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthMask(1);
    wiiglUpdateDepthTest();
    GXSetCopyClear(kBlack, g_state.clearDepth);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    static void* dest = wiiglGpuAlloc(640 * 480 * 2);
    GXCopyDisp(dest, GX_TRUE);
    const RectI whole(0, 0, 640, 480);
    dglSetClipRect(whole);
    view->onRender(Point2I(0, 0), whole);
    GXFlush();
    GXDrawDone();
  }
  static MatrixF turned(F32 yaw, F32 pitch) {
    MatrixF m(Point3F(pitch, 0.0f, yaw));
    return m;
  }
  void goldenCheck(const char* name) {
    const std::string path = std::string(KALVO_SOURCE_DIR) + "/tests/src/shapes/golden/" + name +
                             ".png";
    const golden::Result r = golden::compare(
        golden::frame(), path, std::string(KALVO_BINARY_DIR) + "/" + name + ".actual.png");
    if (r.written)
      GTEST_SKIP() << "wrote " << path;
    EXPECT_TRUE(r.match) << name;
  }

  GuiCanvas* canvas = nullptr;
  ShapeTestView* view = nullptr;
};

// ---- against Mesa ----------------------------------------------------------------------------------

struct Corner {
  F32 p[3], n[3], uv[2];
};
struct Tri {
  S32 material;
  Corner c[3];
};

std::vector<Tri> posedTriangles(const std::string& fixtureFile, const std::string& options) {
  std::vector<Tri> out;
  std::istringstream in(capture(tool() + " pose " + fixtureFile + " --triangles " + options));
  std::string word;
  while (in >> word) {
    if (word != "tri")
      break;
    Tri t;
    in >> t.material;
    for (Corner& c : t.c)
      in >> c.p[0] >> c.p[1] >> c.p[2] >> c.n[0] >> c.n[1] >> c.n[2] >> c.uv[0] >> c.uv[1];
    out.push_back(t);
  }
  return out;
}

void loadTransposed(const MatrixF& m) {
  F32 t[16];
  for (U32 r = 0; r < 4; r++)
    for (U32 c = 0; c < 4; c++)
      t[c * 4 + r] = m(S32(r), S32(c));
  glLoadMatrixf(t);
}

// A PNG of the disc as a Mesa texture.
unsigned mesaTexture(const std::string& path) {
  golden::Picture rgb;
  std::string error;
  unsigned name = 0;
  if (!golden::readPng(path, &rgb, &error))
    return 0;
  std::vector<U8> rgba(size_t(rgb.width) * rgb.height * 4);
  for (size_t i = 0; i < size_t(rgb.width) * rgb.height; i++) {
    rgba[i * 4 + 0] = rgb.rgb[i * 3 + 0];
    rgba[i * 4 + 1] = rgb.rgb[i * 3 + 1];
    rgba[i * 4 + 2] = rgb.rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  glGenTextures(1, &name);
  glBindTexture(kGlTexture2D, name);
  glTexImage2D(kGlTexture2D, 0, int(kGlRgba), int(rgb.width), int(rgb.height), 0, kGlRgba,
               kGlUnsignedByte, rgba.data());
  glTexParameteri(kGlTexture2D, 0x2801, int(kGlLinear));
  glTexParameteri(kGlTexture2D, 0x2800, int(kGlLinear));
  return name;
}

struct MesaCase {
  const char* fixture;
  S32 detail;
  const char* threads;  // pose options
  const char* what;
};

class ShapeMesaFrames : public ShapeFrames, public ::testing::WithParamInterface<MesaCase> {};

// One case a test: each frame starts from a freshly reset device.
TEST_P(ShapeMesaFrames, MatchesMesaDrawingTheToolsPosedTriangles) {
  if (!mesaInit())
    GTEST_SKIP() << "no software GL";
  const MesaCase cases[] = {GetParam()};
  for (const MesaCase& c : cases) {
    Resource<TSShape> shape = ResourceManager->load((std::string("shapes/") + c.fixture + ".dts").c_str());
    ASSERT_TRUE(bool(shape)) << c.what;
    TSShapeInstance si(shape, true, nullptr);
    if (!strcmp(c.fixture, "ifl")) {
      TSThread* th = si.addThread();
      si.setSequence(th, 0, 0.3f);
    }
    si.setCurrentDetail(c.detail, 1.0f);
    // Tipped toward the camera: the one-sided grids (the glass, the flame) show their front.
    const MatrixF place = turned(0.6f, -0.35f);
    view->instances = {{&si, place}};
    frame();
    const golden::Picture engine = golden::frame();

    // Which texture each material slot shows: for an IFL placeholder the frame's material.
    TSMaterialList* list = si.getMaterialList();
    std::map<S32, S32> shown;
    for (U32 i = 0; i < list->size(); i++)
      shown[S32(i)] = S32(i);
    for (const TSShapeInstance::IflMaterialInstance& ifl : si.mIflMaterialInstances)
      if (ifl.frame >= 0)
        shown[ifl.iflMaterial->materialSlot] = ifl.iflMaterial->firstFrame + ifl.frame;

    // The device's projections put the near plane at depth 1: Mesa keeps the greater depth and
    // clears to 0.
    mesaClear(0xFF000000u, 0u);
    glViewport(0, 528 - 480, 640, 480);
    glMatrixMode(0x1701);
    glLoadMatrixf(view->projection);
    glMatrixMode(0x1700);
    glLoadIdentity();
    MatrixF eye = view->modelview;
    loadTransposed(eye);
    const float dir[4] = {-0.4f, 0.5f, 0.77f, 0.0f};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    glLightfv(0x4000, 0x1203, dir);
    glLightfv(0x4000, 0x1201, diffuse);
    glLightModelfv(0x0B53, ambient);
    MatrixF m = view->modelview;
    m.mul(place);
    loadTransposed(m);
    glEnable(0x0B71);
    glDepthFunc(0x0206);
    glEnable(0x0B44);
    glFrontFace(0x0900);
    glCullFace(0x0405);
    glEnable(kGlTexture2D);
    // Without the lighting system's exposure set-up the base unit replaces: the texture alone.
    glTexEnvi(kGlTextureEnv, kGlEnvMode, int(kGlReplace));
    std::map<S32, unsigned> textures;
    std::vector<Tri> tris = posedTriangles(fixture(c.fixture), c.threads);
    ASSERT_FALSE(tris.empty()) << c.what;
    for (const Tri& t : tris) {
      const S32 mat = t.material < 0 ? -1 : shown[t.material];
      if (!textures.count(mat)) {
        const char* name = mat >= 0 ? list->getMaterial(U32(mat)).getName() : nullptr;
        textures[mat] = name ? mesaTexture(discPath(std::string(name) + ".png")) : 0;
      }
      glBindTexture(kGlTexture2D, textures[mat]);
      const U32 flags = mat >= 0 ? list->getFlags(U32(mat)) : 0;
      glTexParameteri(kGlTexture2D, 0x2802, int(flags & 1 ? kGlRepeat : kGlClamp));
      glTexParameteri(kGlTexture2D, 0x2803, int(flags & 2 ? kGlRepeat : kGlClamp));
      glBegin(0x0004);
      for (const Corner& k : t.c) {
        glNormal3f(k.n[0], k.n[1], k.n[2]);
        glTexCoord2f(k.uv[0], k.uv[1]);
        glVertex3f(k.p[0], k.p[1], k.p[2]);
      }
      glEnd();
    }
    glDisable(kGlTexture2D);
    glDisable(0x0B44);
    glDisable(0x0B71);
    for (auto& [mat, name] : textures)
      if (name)
        glDeleteTextures(1, &name);
    std::vector<uint32_t> color, depth;
    mesaRead(color, depth);

    if (getenv("KALVO_SHAPE_FRAMES_KEEP")) {
      // Both pictures into the build folder, for a person to compare.
      golden::Picture ref;
      ref.width = 640;
      ref.height = 480;
      ref.rgb.resize(size_t(640) * 480 * 3);
      for (size_t i = 0; i < size_t(640) * 480; i++)
        for (U32 k = 0; k < 3; k++)
          ref.rgb[i * 3 + k] = U8(color[i] >> (16 - 8 * k));
      const std::string base = std::string(KALVO_BINARY_DIR) + "/" + c.fixture +
                               std::to_string(c.detail);
      golden::writePng(base + ".engine.png", engine);
      golden::writePng(base + ".mesa.png", ref);
    }
    double sum = 0;
    U32 covered = 0, maskMismatch = 0;
    auto engineOn = [&](S32 x, S32 y) {
      const U8* e = engine.at(U32(x), U32(y));
      return e[0] + e[1] + e[2] > 0;
    };
    auto mesaOn = [&](S32 x, S32 y) { return (color[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) != 0; };
    for (S32 y = 0; y < 480; y++)
      for (S32 x = 0; x < 640; x++) {
        const U8* e = engine.at(U32(x), U32(y));
        const uint32_t mc = color[size_t(y) * 640 + size_t(x)];
        const S32 d[3] = {S32(e[0]) - S32((mc >> 16) & 255), S32(e[1]) - S32((mc >> 8) & 255),
                          S32(e[2]) - S32(mc & 255)};
        sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const bool on = engineOn(x, y);
        covered += on;
        if (on == mesaOn(x, y))
          continue;
        // A differing pixel counts only away from an edge: nothing of the other kind within one
        // pixel in the engine's picture.
        bool nearEdge = false;
        for (S32 dy = -1; dy <= 1 && !nearEdge; dy++)
          for (S32 dx = -1; dx <= 1 && !nearEdge; dx++) {
            const S32 nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < 640 && ny < 480 && engineOn(nx, ny) != on)
              nearEdge = true;
          }
        maskMismatch += !nearEdge;
      }
    EXPECT_GT(covered, 1000u) << c.what;
    EXPECT_EQ(maskMismatch, 0u) << c.what << ": coverage differs away from the edges";
    const double mse = sum / (640.0 * 480.0 * 3.0);
    const double psnr = mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
    RecordProperty(std::string("psnr_db_") + c.fixture + std::to_string(c.detail),
                   std::to_string(psnr));
    EXPECT_GE(psnr, 30.0) << c.what << ": PSNR " << psnr;
    view->instances.clear();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ShapeMesaFrames,
    ::testing::Values(MesaCase{"cube", 0, "", "the cube"},
                      MesaCase{"twoDetails", 0, "", "two details, the high one"},
                      MesaCase{"twoDetails", 1, "--detail 1", "two details, the low one"},
                      MesaCase{"ifl", 0, "--thread burn:0.3", "the IFL fixture at a frame of its list"}),
    [](const ::testing::TestParamInfo<MesaCase>& info) {
      return std::string(info.param.fixture) + std::to_string(info.param.detail);
    });

// ---- sorted meshes ---------------------------------------------------------------------------------

// The sorted fixture's two translucent panes (red at y = 0, blue at y = 1, half alpha) seen from
// either side: the cluster walk draws the far pane first, so the near pane's colour dominates.
TEST_F(ShapeFrames, SortedPanesBlendBackToFrontFromEitherSide) {
  Resource<TSShape> shape = ResourceManager->load("shapes/sorted.dts");
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  struct Side {
    F32 yaw;
    bool redNear;
  };
  for (const Side side : {Side{0.0f, true}, Side{F32(M_PI), false}}) {
    MatrixF at(Point3F(0.0f, 0.0f, side.yaw));
    at.setPosition(Point3F(0.0f, 0.0f, 1.0f));
    view->instances = {{&si, at}};
    frame();
    const golden::Picture shot = golden::frame();
    const U8* c = shot.at(320, 240);
    if (side.redNear)
      EXPECT_GT(int(c[0]), int(c[2]) + 40) << "red over blue: " << int(c[0]) << " " << int(c[2]);
    else
      EXPECT_GT(int(c[2]), int(c[0]) + 40) << "blue over red: " << int(c[0]) << " " << int(c[2]);
    EXPECT_GT(int(c[0]), 0) << "both panes drawn";
    EXPECT_GT(int(c[2]), 0) << "both panes drawn";
  }
  view->instances.clear();
}

// ---- goldens ---------------------------------------------------------------------------------------

// A box over a wide quad: the quad's material is the one under test, the box behind it opaque.
std::string overlay(const std::string& material, const std::string& extraMaterials = "") {
  return R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "back", "node": "root", "meshes": ["box"]},
                {"name": "front", "node": "root", "meshes": ["quad"]}],
    "meshes": {"box": {"generator": "box", "size": [1.5, 1.5, 1.5], "center": [0, 1.5, 0],
                       "material": 0},
               "quad": {"kind": "standard",
                 "vertices": [[-1.6, -0.5, -1.2], [1.6, -0.5, -1.2], [1.6, -0.5, 1.2],
                              [-1.6, -0.5, 1.2]],
                 "normals": [[0, -1, 0], [0, -1, 0], [0, -1, 0], [0, -1, 0]],
                 "uvs": [[0, 0], [2, 0], [2, 2], [0, 2]],
                 "primitives": [{"type": "triangles", "material": 1,
                                 "indices": [0, 2, 1, 0, 3, 2]}]}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "wood", "flags": 3}, )" +
         material + extraMaterials + "]}";
}

struct GoldenCase {
  const char* name;
  std::string desc;
};

TEST_F(ShapeFrames, MaterialsMatchTheirGoldens) {
  const GoldenCase cases[] = {
      {"translucent", overlay(R"({"name": "veil", "flags": 7})")},
      {"additive", overlay(R"({"name": "veil", "flags": 15})")},
      {"alphatest", overlay(R"({"name": "cutout", "flags": 515})")},
  };
  for (const GoldenCase& c : cases) {
    ShapeDisc::disc->write(std::string("shapes/") + c.name + ".json", c.desc);
    const std::string dts = discPath(std::string("shapes/") + c.name + ".dts");
    ASSERT_EQ(run(tool() + " shape " + discPath(std::string("shapes/") + c.name + ".json") + " " +
                  dts),
              0);
    hostDvdRescan();
    Resource<TSShape> shape = ResourceManager->load((std::string("shapes/") + c.name + ".dts").c_str());
    ASSERT_TRUE(bool(shape)) << c.name;
    TSShapeInstance si(shape, true, nullptr);
    // Keep the flags of the description (loading turns a texture without partial alpha from
    // translucent into alpha-tested).
    TSMaterialList* list = si.getMaterialList();
    if (!strcmp(c.name, "translucent"))
      list->setFlags(1, 7);
    else if (!strcmp(c.name, "additive"))
      list->setFlags(1, 15);
    view->instances = {{&si, turned(0.3f, 0.2f)}};
    frame();
    goldenCheck(c.name);
    view->instances.clear();
  }
}

TEST_F(ShapeFrames, CrossFadeAndMapsMatchTheirGoldens) {
  // Two details: a box, then a smaller box of another material; cross-fading at intra 0.5.
  const std::string fade = R"({"nodes": [{"name": "a", "parent": null}, {"name": "b", "parent": null}],
    "objects": [{"name": "hi", "node": "a", "meshes": ["hiMesh"]},
                {"name": "lo", "node": "b", "meshes": ["loMesh"]}],
    "meshes": {"hiMesh": {"generator": "box", "size": [2, 2, 2], "material": 0},
               "loMesh": {"generator": "box", "size": [1.6, 1.6, 2.6], "material": 1}},
    "details": [{"name": "high", "subShape": 0, "size": 64},
                {"name": "low", "subShape": 1, "size": 8}],
    "materials": [{"name": "wood", "flags": 3}, {"name": "metal", "flags": 3}]})";
  const std::string envMap = R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "o", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "sphere", "radius": 1.4, "segments": 16, "rings": 10,
                     "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "shine", "flags": 3}]})";
  const std::string detail = R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "o", "node": "root", "meshes": ["m"]}],
    "meshes": {"m": {"generator": "box", "size": [2, 2, 2], "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "plain", "flags": 3, "detail": 1, "detailScale": 3},
                  {"name": "grain", "flags": 536870915}]})";
  struct Case {
    const char* name;
    const std::string* desc;
    F32 intra;
    U32 units;
    bool envMap;
    S32 wantDetailMethod, wantEnvMethod;
  };
  const Case cases[] = {
      {"crossfade", &fade, 0.5f, 8, false, 4, 0},
      {"envmap", &envMap, 1.0f, 8, true, 4, 1},
      {"detail5", &detail, 1.0f, 8, false, 5, 0},
      {"detail6", &detail, 0.25f, 3, false, 6, 0},
  };
  for (const Case& c : cases) {
    ShapeDisc::disc->write(std::string("shapes/") + c.name + ".json", *c.desc);
    ASSERT_EQ(run(tool() + " shape " + discPath(std::string("shapes/") + c.name + ".json") + " " +
                  discPath(std::string("shapes/") + c.name + ".dts")),
              0);
    hostDvdRescan();
    Resource<TSShape> shape = ResourceManager->load((std::string("shapes/") + c.name + ".dts").c_str());
    ASSERT_TRUE(bool(shape)) << c.name;
    if (!strcmp(c.name, "crossfade")) {
      shape->alphaIn[0] = 0.4f;
      shape->alphaOut[0] = 0.2f;
    }
    TSShapeInstance si(shape, true, nullptr);
    gGLState.maxTextureUnits = c.units;
    if (c.envMap) {
      si.setEnvironmentMap(TextureHandle("shapes/sky", 4, false));
      si.setEnvironmentMapOn(true, 0.7f);
    } else {
      si.setEnvironmentMapOn(false, 0.0f);
    }
    si.setCurrentDetail(0, c.intra);
    view->instances = {{&si, turned(0.5f, 0.3f)}};
    frame();
    // The methods the detail was drawn with (the render data keeps them until the view's reset).
    si.setStatics(0, c.intra, nullptr);
    si.loadRenderState(0, c.intra);
    EXPECT_EQ(TSShapeInstance::smRenderData.detailMapMethod, c.wantDetailMethod) << c.name;
    EXPECT_EQ(TSShapeInstance::smRenderData.environmentMapMethod, c.wantEnvMethod) << c.name;
    si.clearStatics();
    TSShapeInstance::resetRenderState();
    goldenCheck(c.name);
    view->instances.clear();
  }
}

}  // namespace
}  // namespace stest

namespace {
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new stest::ShapeDisc);
}
