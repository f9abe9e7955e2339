// Frames of shape instances through a 3D view with a fixed camera (a GuiTSCtrl drawing its
// instances in renderWorld), the real device and the GPU stand-in, read back from the frame
// buffer: the tool's cube, two-detail and IFL fixtures against Mesa's llvmpipe drawing the tool's
// own posed triangles (`pose --triangles`) with the device's matrices, texture and light; and
// golden pictures of the material and map set-ups (cross-fade, translucent, additive,
// alpha-tested, environment map, detail maps), compared exactly.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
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
#include "platform/platformVideo.h"
#include "scene/lightInfo.h"
#include "scene/lightingModel.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"
#include "../../oracle.h"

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
  // Drawn after the instances, at the view's model-view (part instances, billboards).
  std::function<void()> extra;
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
    if (extra)
      extra();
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
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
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

// A sorted pane of two vertex frames (the same corners) and two coordinate frames, the first on
// the red half of one texture, the second on the blue half: texture frame 0 takes the coordinate
// frame of the vertex frame, any other texture frame its own.
TEST_F(ShapeFrames, SortedTextureFrameZeroFollowsTheVertexFrame) {
  const char* desc = R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "pane", "node": "root", "meshes": ["pane"], "frame": %d,
                 "materialFrame": %d}],
    "meshes": {"pane": {"kind": "sorted", "vertexFrames": 2, "texCoordFrames": 2,
      "vertices": [[-1, 0, 0], [1, 0, 0], [1, 0, 2], [-1, 0, 2],
                   [-1, 0, 0], [1, 0, 0], [1, 0, 2], [-1, 0, 2]],
      "normals": [[0, -1, 0], [0, -1, 0], [0, -1, 0], [0, -1, 0],
                  [0, -1, 0], [0, -1, 0], [0, -1, 0], [0, -1, 0]],
      "uvs": [[0.125, 0.5], [0.125, 0.5], [0.125, 0.5], [0.125, 0.5],
              [0.875, 0.5], [0.875, 0.5], [0.875, 0.5], [0.875, 0.5]],
      "primitives": [{"type": "triangles", "material": 0, "indices": [0, 2, 1, 0, 3, 2]}],
      "clusters": [{"firstPrim": 0, "endPrim": 1, "normal": [0, -1, 0], "offset": 0}],
      "frames": [{"start": 0, "firstVertex": 0, "vertexTotal": 4},
                 {"start": 0, "firstVertex": 4, "vertexTotal": 4}],
      "texFrames": [0, 4]}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "twotone", "flags": 3}]})";
  // The texture: two red texels, then two blue ones (Pillow).
  ShapeDisc::disc->write("shapes/twotone.py", R"PY(import sys
from PIL import Image
im = Image.new("RGBA", (4, 1))
im.putdata([(255, 0, 0, 255)] * 2 + [(0, 0, 255, 255)] * 2)
im.save(sys.argv[1])
)PY");
  ASSERT_EQ(run(std::string(KALVO_TEST_PYTHON) + " " + discPath("shapes/twotone.py") + " " +
                discPath("shapes/twotone.png")),
            0);
  struct Case {
    int frame, matFrame;
    bool blue;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
  for (const Case& c : cases) {
    char text[2048];
    snprintf(text, sizeof text, desc, c.frame, c.matFrame);
    const std::string name = "shapes/texframe" + std::to_string(c.frame) + std::to_string(c.matFrame);
    ShapeDisc::disc->write(name + ".json", text);
    ASSERT_EQ(run(tool() + " shape " + discPath(name + ".json") + " " + discPath(name + ".dts")),
              0);
    hostDvdRescan();
    Resource<TSShape> shape = ResourceManager->load((name + ".dts").c_str());
    ASSERT_TRUE(bool(shape)) << name;
    TSShapeInstance si(shape, true, nullptr);
    view->instances = {{&si, MatrixF(true)}};
    frame();
    const golden::Picture shot = golden::frame();
    const U8* px = shot.at(320, 240);
    const bool red = px[0] > 100 && px[2] < 30, blue = px[2] > 100 && px[0] < 30;
    EXPECT_TRUE(c.blue ? blue : red)
        << "frame " << c.frame << ", texture frame " << c.matFrame << ": " << int(px[0]) << " "
        << int(px[1]) << " " << int(px[2]);
    view->instances.clear();
  }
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

// ---- billboards, static lighting and parts -------------------------------------------------------

// Opaque one-colour textures (Pillow) for the snapshot and lighting checks.
const char* kFlatTextures = R"PY(
import os, sys
from PIL import Image
for name, colour in (("opaqueRed", (255, 0, 0, 255)), ("white", (255, 255, 255, 255)),
                     ("opaqueBlue", (0, 0, 255, 255))):
    Image.new("RGBA", (8, 8), colour).save(os.path.join(sys.argv[1], name + ".png"))
)PY";

// A cross of two upright squares (x-z and y-z planes, both sides) in one self-illuminating
// material, as detail 0 (size 64), and a billboard of it as detail 1.
std::string crossShape(const std::string& material, const std::string& billboard) {
  return R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "cross", "node": "root", "meshes": ["cross"]}],
    "meshes": {"cross": {"kind": "standard",
      "vertices": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1],
                   [0, -1, -1], [0, 1, -1], [0, 1, 1], [0, -1, 1]],
      "normals": [[0, -1, 0], [0, -1, 0], [0, -1, 0], [0, -1, 0],
                  [-1, 0, 0], [-1, 0, 0], [-1, 0, 0], [-1, 0, 0]],
      "uvs": [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0], [1, 0], [1, 1], [0, 1]],
      "primitives": [{"type": "triangles", "material": 0,
                      "indices": [0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7,
                                  0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6]}]}},
    "details": [{"name": "near", "subShape": 0, "objectDetail": 0, "size": 64},
                {"name": "far", "size": 8, "billboard": )" + billboard + R"(}],
    "materials": [)" + material + "]}";
}

class ShapeExtras : public ShapeFrames {
protected:
  static void SetUpTestSuite() {
    ShapeFrames::SetUpTestSuite();
    ShapeDisc::disc->write("shapes/flat.py", kFlatTextures);
    ASSERT_EQ(run(std::string(KALVO_TEST_PYTHON) + " " + discPath("shapes/flat.py") + " " +
                  discPath("shapes")),
              0);
    hostDvdRescan();
  }
  void TearDown() override {
    gOpenGLDisableTEC = false;
    view->extra = nullptr;
    view->instances.clear();
    ShapeFrames::TearDown();
  }
  Resource<TSShape> load(const std::string& name, const std::string& json) {
    ShapeDisc::disc->write("shapes/" + name + ".json", json);
    EXPECT_EQ(run(tool() + " shape " + discPath("shapes/" + name + ".json") + " " +
                  discPath("shapes/" + name + ".dts")),
              0);
    hostDvdRescan();
    return ResourceManager->load(("shapes/" + name + ".dts").c_str());
  }
};

const char* kRedSelfLit = R"({"name": "opaqueRed", "flags": 35})";

TEST_F(ShapeExtras, SnapshotsRecoverColourAndCoverageFromBlackAndWhite) {
  Resource<TSShape> shape = load("cross", crossShape(kRedSelfLit, R"({"equator": 0, "dim": 8})"));
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  ASSERT_EQ(Platform::getWindowSize().x, 640);
  ASSERT_EQ(Platform::getWindowSize().y, 480);
  // A marker colour around the centre, so that what the snapshot's passes cleared shows.
  wiiglClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  struct Case {
    bool hiQuality;
    S32 drawnHalf;  // half the side of the square the passes drew in
  };
  for (const Case c : {Case{true, 64}, Case{false, 32}}) {
    wiiglEnable(GL_DEPTH_TEST);
    wiiglClearRegion(320 - 100, 240 - 100, 200, 200);
    wiiglClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    // Looking along +y at the x-z square: it fills the middle of the picture.
    MatrixF camera(true);
    GBitmap* picture = si.snapshot(64, 64, false, camera, 0, 1.0f, c.hiQuality);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 64u);
    EXPECT_EQ(picture->getHeight(), 64u);
    const U8* middle = picture->getAddress(32, 32);
    EXPECT_EQ(int(middle[0]), 255) << c.hiQuality;
    EXPECT_EQ(int(middle[1]), 0) << c.hiQuality;
    EXPECT_EQ(int(middle[2]), 0) << c.hiQuality;
    EXPECT_EQ(int(middle[3]), 255) << c.hiQuality;
    // The square spans the shape's radius (sqrt 2) by 1: the corner stays untouched.
    const U8* corner = picture->getAddress(1, 1);
    EXPECT_EQ(int(corner[0]) + corner[1] + corner[2] + corner[3], 0) << c.hiQuality;
    delete picture;
    // The frame buffer keeps the white pass over the square the passes drew in: a 128-pixel
    // square for the high-quality picture (scale 2 of 64), 64 pixels without.
    GLubyte inside[3], outside[3];
    wiiglReadPixels(320 + c.drawnHalf - 4, 240 + c.drawnHalf - 4, 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                    inside);
    wiiglReadPixels(320 + c.drawnHalf + 4, 240 + c.drawnHalf + 4, 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                    outside);
    EXPECT_EQ(int(inside[0]) + inside[1] + inside[2], 3 * 255) << c.hiQuality;
    EXPECT_EQ(int(outside[0]), 0) << c.hiQuality;
    EXPECT_EQ(int(outside[1]), 255) << c.hiQuality;
  }
}

TEST_F(ShapeExtras, BillboardViewsAndTheirChoice) {
  Resource<TSShape> shape = load("cross", crossShape(kRedSelfLit, R"({"equator": 0, "dim": 8})"));
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  TSLastDetail ring(&si, 8, 0, 0.0f, false, 0, 8);
  EXPECT_EQ(ring.getNumViews(), 8u);
  // A camera straight above the object (looking down -z): still one of the equator views.
  MatrixF above(Point3F(-M_PI_F / 2.0f, 0, 0));
  above.setPosition(Point3F(0, 0, 10));
  above.inverse();
  ring.chooseView(above, Point3F(1, 1, 1));
  EXPECT_GE(ring.getBitmapIndex(), 0);
  EXPECT_LT(ring.getBitmapIndex(), 8);

  TSLastDetail globe(&si, 4, 2, F32(M_PI / 8), true, 0, 8);
  EXPECT_EQ(globe.getNumViews(), 22u);
  globe.chooseView(above, Point3F(1, 1, 1));
  EXPECT_GE(globe.getBitmapIndex(), 20) << "a pole view";
  // From the front, level: the middle polar view of an equator step.
  MatrixF front(true);
  front.setPosition(Point3F(0, -10, 0));
  front.inverse();
  globe.chooseView(front, Point3F(1, 1, 1));
  EXPECT_EQ(globe.getBitmapIndex() % 5, 2);
  EXPECT_LT(globe.getBitmapIndex(), 20);

  // Every view has its picture and texture; no views without equator steps or poles.
  for (U32 v = 0; v < globe.getNumViews(); v++) {
    EXPECT_NE(globe.getBitmap(v), nullptr) << v;
    ASSERT_NE(globe.getTexture(v), nullptr) << v;
    EXPECT_TRUE(globe.getTexture(v)->isValid()) << v;
  }
  TSLastDetail none(&si, 0, 3, 0.2f, false, 0, 8);
  EXPECT_EQ(none.getNumViews(), 0u);
  // The parameter word: the shape's billboard detail was made by the first instance.
  ASSERT_EQ(shape->billboardDetails.size(), 2u);
  EXPECT_EQ(shape->billboardDetails[0], nullptr);
  ASSERT_NE(shape->billboardDetails[1], nullptr);
  EXPECT_EQ(shape->billboardDetails[1]->getNumViews(), 0u);
}

// The billboard detail of the red cross (turned between two of its views), fogged by the
// multi-combine unit, and with combining off weakened on the no-fog path.
TEST_F(ShapeExtras, BillboardDetailsMatchTheirGoldens) {
  Resource<TSShape> shape =
      load("crossBoard", crossShape(kRedSelfLit, R"({"equator": 8, "polar": 1,
        "polarAngle": 0.3, "detail": 0, "dim": 32, "poles": true})"));
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  ASSERT_EQ(shape->billboardDetails.size(), 2u);
  ASSERT_NE(shape->billboardDetails[1], nullptr);
  EXPECT_EQ(shape->billboardDetails[1]->getNumViews(), 8u * 3u + 2u);
  for (const bool tec : {false, true}) {
    gOpenGLDisableTEC = tec;
    si.setupFog(0.4f, ColorF{0.2f, 0.3f, 0.9f, 1.0f});
    si.setCurrentDetail(1, 1.0f);
    view->instances = {{&si, turned(0.4f, 0.0f)}};
    frame();
    const golden::Picture shot = golden::frame();
    const U8* c = shot.at(320, 240);
    EXPECT_GT(int(c[0]), 60) << "the picture's red shows at the centre";
    const U8* outside = shot.at(40, 40);
    EXPECT_EQ(int(outside[0]) + outside[1] + outside[2], 0) << "the background around it";
    goldenCheck(tec ? "billboardNoFog" : "billboardFog");
  }
}

// An instance that never had a fog set-up draws its billboards unfogged.
TEST_F(ShapeExtras, BillboardsAreUnfoggedBeforeAnyFogSetUp) {
  Resource<TSShape> shape = load("cross", crossShape(kRedSelfLit, R"({"equator": 0, "dim": 8})"));
  ASSERT_TRUE(bool(shape));
  TSShapeInstance bare(shape, false, nullptr);
  EXPECT_FALSE(bare.fogSetUp());
  bare.setupFog(0.0f, ColorF{1, 1, 1, 1});
  EXPECT_TRUE(bare.fogSetUp());
}

// A lighting model that gives every vertex the light's colour.
struct FlatModel : qvLightingModel {
  FlatModel() : qvLightingModel("flat") {}
  const LightInfo* light = nullptr;
  void qvSetState(const LightInfo* l) override { light = l; }
  bool qvCanIlluminate(const Box3F&) override { return true; }
  void qvLightingVertex(const Point3F&, const Point3F&, ColorF& c) override { c = light->mColor; }
};
LightInfo* gFrameLight = nullptr;
void frameLights(LightManager*, const SceneObject*, Vector<LightInfo*>* out) {
  if (gFrameLight)
    out->push_back(gFrameLight);
}
// The lighting system's exposure set-up modulates the texture by the lit colour.
void modulateExposure() { wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }
void resetExposure() { wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); }
LightingHooks::Table frameLighting() {
  LightingHooks::Table h{};
  h.setupExposureRendering = modulateExposure;
  h.resetExposureRendering = resetExposure;
  h.getLightsForObj = frameLights;
  return h;
}
const LightingHooks::Table kFrameLighting = frameLighting();

TEST_F(ShapeExtras, StaticLightingColoursReachTheFrame) {
  FlatModel model;
  qvLightingModelManager::setDefaultModel(&model);
  LightingHooks::install(&kFrameLighting);
  LightInfo green;
  green.mColor = ColorF{0.0f, 0.8f, 0.0f, 1.0f};
  gFrameLight = &green;
  Resource<TSShape> shape = load("litBox", R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "box", "node": "root", "meshes": ["box"]}],
    "meshes": {"box": {"generator": "box", "size": [2, 2, 2], "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "white", "flags": 3}]})");
  ASSERT_TRUE(bool(shape));
  SceneObject owner;
  {
    TSShapeInstance si(shape, true, &owner);
    EXPECT_EQ(si.getStaticLightingState(), 3) << "built with an owner: lit without lights";
    view->instances = {{&si, turned(0.5f, 0.3f)}};
    frame();
    const golden::Picture dark = golden::frame();
    const U8* unlit = dark.at(320, 240);
    EXPECT_EQ(int(unlit[0]) + unlit[1] + unlit[2], 0) << "black without lights";

    si.setupStaticLighting(&owner, false);
    EXPECT_EQ(si.getStaticLightingState(), 2);
    frame();
    si.resetStaticLighting();
    EXPECT_EQ(si.getStaticLightingState(), 1);
    const golden::Picture shot = golden::frame();
    const U8* lit = shot.at(320, 240);
    EXPECT_GT(int(lit[1]), 150) << "the light's green";
    EXPECT_LT(int(lit[0]) + lit[2], 20);
    // Reused: the same colours without asking the lights again.
    gFrameLight = nullptr;
    si.setupStaticLighting(&owner, false);
    frame();
    si.resetStaticLighting();
    EXPECT_EQ(int(golden::frame().at(320, 240)[1]), int(lit[1]));
  }
  gFrameLight = nullptr;
  LightingHooks::install(nullptr);
  qvLightingModelManager::setDefaultModel(nullptr);
}

// A part draws its own objects only: the left box's part over the left half.
TEST_F(ShapeExtras, PartsDrawTheirObjects) {
  Resource<TSShape> shape = load("twoBoxes", R"({"nodes": [{"name": "root", "parent": null},
      {"name": "left", "parent": "root", "translation": [-1.2, 0, 1]},
      {"name": "right", "parent": "root", "translation": [1.2, 0, 1]}],
    "objects": [{"name": "l", "node": "left", "meshes": ["box"]},
                {"name": "r", "node": "right", "meshes": ["box"]}],
    "meshes": {"box": {"generator": "box", "size": [1, 1, 1], "material": 0}},
    "details": [{"name": "main", "subShape": 0, "size": 8}],
    "materials": [{"name": "opaqueBlue", "flags": 35}]})");
  ASSERT_TRUE(bool(shape));
  TSShapeInstance si(shape, true, nullptr);
  si.animate();
  Vector<TSPartInstance*> parts;
  TSPartInstance::breakShape(&si, 0, parts, nullptr, nullptr, 1);
  ASSERT_EQ(parts.size(), 2u);
  // The view's camera at (0, -6, 1) looks along +y: the left box left of the centre.
  for (U32 p = 0; p < 2; p++) {
    view->extra = [&] { parts[p]->render(0); };
    frame();
    const golden::Picture shot = golden::frame();
    const U8* left = shot.at(320 - 110, 240);
    const U8* right = shot.at(320 + 110, 240);
    EXPECT_EQ(left[2] > 100, p == 0) << "part " << p;
    EXPECT_EQ(right[2] > 100, p == 1) << "part " << p;
  }
  for (TSPartInstance* p : parts)
    delete p;
}

}  // namespace
}  // namespace stest

namespace {
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new stest::ShapeDisc);
}
