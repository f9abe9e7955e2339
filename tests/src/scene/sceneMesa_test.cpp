// A frame of opaque boxes drawn by renderScene through the real device and GPU stand-in, against
// the same boxes drawn by Mesa's llvmpipe (the tests' EGL reference, tests/sdk/gx/mesaRef.h) with
// the device's own projection and modelview matrices: the two pictures agree to a PSNR of 30 dB.
#include <math.h>

#include <vector>

#include "../../sdk/gx/mesaRef.h"
#include "../graphics/deviceStart.h"
#include "../graphics/goldenFrame.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "mesaPsnr.h"
#include "sceneTestEnv.h"
#include "../../oracle.h"

// Mesa's entry points, declared here: their headers define the GL names as macros, which the
// device's own enums use.
extern "C" {
void glMatrixMode(unsigned mode);
void glLoadMatrixf(const float* m);
void glViewport(int x, int y, int w, int h);
void glEnable(unsigned cap);
void glDisable(unsigned cap);
void glCullFace(unsigned mode);
void glDepthFunc(unsigned func);
void glBegin(unsigned mode);
void glEnd(void);
void glColor3f(float r, float g, float b);
void glVertex3f(float x, float y, float z);
}

namespace {

constexpr unsigned kGlModelview = 0x1700, kGlProjection = 0x1701, kGlTriangles = 0x0004,
                   kGlDepthTest = 0x0B71, kGlCullFace = 0x0B44, kGlBack = 0x0405,
                   kGlLequal = 0x0203;

struct BoxCase {
  Point3F position;
  F32 yaw;  // radians about z
  Box3F box;
  ColorF color;
};

// The TestSceneBox's faces (sceneRenderSupport.cpp), counter-clockwise from outside.
void mesaBox(const Box3F& b) {
  const F32 x0 = b.min.x, y0 = b.min.y, z0 = b.min.z, x1 = b.max.x, y1 = b.max.y, z1 = b.max.z;
  const F32 faces[6][4][3] = {
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
      {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},
      {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}},
      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
      {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}},
  };
  glBegin(kGlTriangles);
  for (const auto& face : faces)
    for (U32 i : {0u, 1u, 2u, 0u, 2u, 3u})
      glVertex3f(face[i][0], face[i][1], face[i][2]);
  glEnd();
}

// Engine matrices are row-major; GL takes column-major.
void loadTransposed(const MatrixF& m) {
  F32 t[16];
  for (U32 r = 0; r < 4; r++)
    for (U32 c = 0; c < 4; c++)
      t[c * 4 + r] = m(S32(r), S32(c));
  glLoadMatrixf(t);
}

class SceneMesa : public SceneTest {
protected:
  void SetUp() override {
    static bool deviceUp = false;
    if (!deviceUp) {
      deviceStart();
      deviceUp = true;
    }
    SceneTest::SetUp();
  }
};

TEST_F(SceneMesa, OpaqueBoxesMatchMesa) {
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
  const BoxCase cases[] = {
      {{-6, 20, 3}, 0.3f, Box3F(-2, -2, -2, 2, 2, 2), {1, 0, 0, 1}},
      {{5, 25, 2}, -0.6f, Box3F(-3, -1, -2, 3, 1, 2), {0, 1, 0, 1}},
      {{-3, 15, -4}, 0.9f, Box3F(-1.5f, -1.5f, -1, 1.5f, 1.5f, 1), {0, 0, 1, 1}},
      {{7, 30, -6}, 0.0f, Box3F(-2, -4, -2, 2, 4, 2), {1, 1, 0, 1}},
  };
  std::vector<TestSceneBox*> boxes;
  for (const BoxCase& s : cases) {
    TestSceneBox* b = new TestSceneBox;
    b->mBox = s.box;
    b->mColor = s.color;
    MatrixF mat(Point3F(0, 0, s.yaw));
    mat.setPosition(s.position);
    b->setTransform(mat);
    b->markAsClientCopy();
    adopt(b);
    boxes.push_back(b);
  }

  // The engine's frame: a view 90 degrees across from (0, 0, 1) along +y.
  deviceClearFrame(GXColor{0, 0, 0, 255});
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 1000, false);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  MatrixF worldToCamera(true);
  worldToCamera.setPosition(Point3F(0, 0, -1));
  dglMultMatrix(&worldToCamera);
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  wiiglEnable(GL_CULL_FACE);
  wiiglCullFace(GL_BACK);
  gClientSceneGraph->renderScene(1);
  // The matrices the boxes were drawn with: the view's projection (set again by each box's
  // object projection) and modelview.
  F32 projection[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  MatrixF modelview;
  dglGetModelview(&modelview);
  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_DEPTH_TEST);
  GXFlush();
  GXDrawDone();
  const golden::Picture engine = golden::frame();

  // Mesa's frame: the top 480 rows of its 640 x 528 buffer.
  mesaClear(0xFF000000u, 0xFFFFFFu);
  glViewport(0, 528 - 480, 640, 480);
  glMatrixMode(kGlProjection);
  glLoadMatrixf(projection);
  glMatrixMode(kGlModelview);
  glEnable(kGlDepthTest);
  glDepthFunc(kGlLequal);
  glEnable(kGlCullFace);
  glCullFace(kGlBack);
  for (TestSceneBox* b : boxes) {
    MatrixF m = modelview;
    m.mul(b->getRenderTransform());
    loadTransposed(m);
    glColor3f(b->mColor.red, b->mColor.green, b->mColor.blue);
    mesaBox(b->mBox);
  }
  glDisable(kGlCullFace);
  glDisable(kGlDepthTest);
  std::vector<uint32_t> color, depth;
  mesaRead(color, depth);

  U32 lit = 0;
  const double psnr = psnrAgainstMesa(engine, color, [&lit](const U8* e) {
    if (e[0] + e[1] + e[2] > 0)
      lit++;
  });
  EXPECT_GT(lit, 10000u) << "the boxes cover a good part of the frame";
  RecordProperty("psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 30.0) << "expected a PSNR of at least 30 dB against Mesa, got " << psnr;
}

}  // namespace
