// The inside view of the tool's two-room building drawn by the interior renderer through the real
// device and GPU stand-in, against Mesa's llvmpipe (test-only, tests/sdk/gx/mesaRef.h's EGL
// context) drawing the very strips the renderer handed the device: every wiiglDrawArrays of the
// frame is recorded through the link's wrap (the zone lists are recorded in the frame, so their
// strips pass there once), with the light map and base texture bound on units 0 and 1, read back
// from their tiles. Mesa draws them with the device's projection and view, depth test LEQUAL,
// no culling, as 2 x light map x base (unit 0 the light map replacing, unit 1 the base combined
// by modulation with RGB scale 2); the fog stage adds nothing this near. The two pictures agree
// to a PSNR of at least 40 dB.
#include <math.h>

#include <map>
#include <vector>

#include "../../../oracle.h"
#include "../../../sdk/gx/mesaRef.h"
#include "graphics/texelTiles.h"
#include "interiorFrames.h"
#include "../../scene/mesaPsnr.h"

// Mesa's entry points, declared here: their headers define the GL names as macros, which the
// device's own enums use.
extern "C" {
void glMatrixMode(unsigned mode);
void glLoadMatrixf(const float* m);
void glViewport(int x, int y, int w, int h);
void glEnable(unsigned cap);
void glDisable(unsigned cap);
void glDepthFunc(unsigned func);
void glBegin(unsigned mode);
void glEnd(void);
void glColor4f(float r, float g, float b, float a);
void glVertex3f(float x, float y, float z);
void glActiveTexture(unsigned unit);
void glMultiTexCoord2f(unsigned unit, float s, float t);
void glGenTextures(int n, unsigned* names);
void glDeleteTextures(int n, const unsigned* names);
void glBindTexture(unsigned target, unsigned name);
void glTexImage2D(unsigned target, int level, int internal, int w, int h, int border,
                  unsigned format, unsigned type, const void* pixels);
void glTexParameteri(unsigned target, unsigned pname, int value);
void glTexEnvi(unsigned target, unsigned pname, int value);
void glTexEnvf(unsigned target, unsigned pname, float value);
void glPixelStorei(unsigned pname, int value);
}

namespace {

// One strip as the renderer drew it: the level's winding range and the textures of units 0
// (light map) and 1 (base).
struct Recorded {
  GLint first;
  GLsizei count;
  const TWiiglTexture* lightMap;
  const TWiiglTexture* base;
};
bool gRecording = false;
bool gRecordFault = false;
std::vector<Recorded> gRecorded;

}  // namespace

// The renderer's draws pass through here on their way to the device.
extern "C" void __real__Z15wiiglDrawArraysjii(GLenum mode, GLint first, GLsizei count);
extern "C" void __wrap__Z15wiiglDrawArraysjii(GLenum mode, GLint first, GLsizei count) {
  if (gRecording) {
    // The frame has no dynamic lights or static meshes: every draw is a zone strip with the
    // light map replacing on unit 0 and the base modulating it on unit 1 with RGB scale 2 (the
    // exposure stage's combine).
    const TWiiglTextureUnit& unit1 = g_state.textureUnits[1];
    if (mode != GL_TRIANGLE_STRIP || g_state.textureUnits[0].envMode != GL_REPLACE ||
        unit1.envMode != GL_COMBINE || unit1.combineRGB != GL_MODULATE || unit1.rgbScale != 2 ||
        (g_state.texture2DMask & 3u) != 3u)
      gRecordFault = true;
    gRecorded.push_back({first, count, g_pActiveTexture[0], g_pActiveTexture[1]});
  }
  __real__Z15wiiglDrawArraysjii(mode, first, count);
}

namespace itest {
namespace {

constexpr unsigned kGlModelview = 0x1700, kGlProjection = 0x1701, kGlLequal = 0x0203,
                   kGlDepthTest = 0x0B71, kGlTexture0 = 0x84C0, kGlRgbScale = 0x8573,
                   kGlClampToEdge = 0x812F, kGlMirroredRepeat = 0x8370,
                   kGlUnpackAlignment = 0x0CF5;

void loadTransposed(const MatrixF& m) {
  F32 t[16];
  for (U32 r = 0; r < 4; r++)
    for (U32 c = 0; c < 4; c++)
      t[c * 4 + r] = m(S32(r), S32(c));
  glLoadMatrixf(t);
}

// Level 0 of an RGBA8 device texture (alpha-red pairs of 16 texels, then their green-blue
// pairs, tile by tile) as Mesa's texture with the device's wraps; nearest or linear as the
// device's magnification filter (the building's textures are solid or have no levels below 0).
unsigned mesaTextureOf(const TWiiglTexture* t, std::map<const TWiiglTexture*, unsigned>& made) {
  auto found = made.find(t);
  if (found != made.end())
    return found->second;
  std::vector<U8> rgba(size_t(t->width) * t->height * 4);
  const U32 tilesAcross = (t->width + 3) / 4;
  for (U32 y = 0; y < t->height; y++)
    for (U32 x = 0; x < t->width; x++) {
      const U8* tile = t->data + ((y / 4) * tilesAcross + x / 4) * 64;
      const U32 within = (y % 4) * 4 + x % 4;
      U8* out = &rgba[(size_t(y) * t->width + x) * 4];
      out[0] = tile[2 * within + 1];
      out[1] = tile[32 + 2 * within];
      out[2] = tile[32 + 2 * within + 1];
      out[3] = tile[2 * within];
    }
  unsigned name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(kGlUnpackAlignment, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, int(t->width), int(t->height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.data());
  const int filter = t->magFilter == 0 ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  auto wrap = [](U32 gx) {
    return gx == 1 ? int(GL_REPEAT) : gx == 2 ? int(kGlMirroredRepeat) : int(kGlClampToEdge);
  };
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(t->wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(t->wrapT));
  return made[t] = name;
}

class InteriorMesa : public InteriorFrames {};

TEST_F(InteriorMesa, InsideViewMatchesMesa) {
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
  GhostInstance* b = building();
  ASSERT_NE(b, nullptr);
  const Interior* level = b->getDetailLevel(0);

  // Room 1 at (3, 5, 1.5) looking +x: its walls, floor and ceiling, and room 2 through the
  // doorway with the hall light's first state in its light map.
  const Point3F eye(3, 5, 1.5f), forward(1, 0, 0);
  beginViewFrame(eye, forward);
  F32 projection[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  MatrixF view;
  dglGetModelview(&view);
  // The device's projection puts the near plane at clip depth +w and the far plane at -w (its
  // depth stage turns that round); OpenGL's depth test wants the near plane at -w.
  for (U32 c = 0; c < 4; c++)
    projection[c * 4 + 2] = -projection[c * 4 + 2];
  gRecorded.clear();
  gRecordFault = false;
  gRecording = true;
  gClientSceneGraph->renderScene(0xFFFFFFFFu);
  gRecording = false;
  const golden::Picture engine = endFrame();
  ASSERT_FALSE(gRecordFault) << "a draw outside the zone strips' state";
  ASSERT_GT(gRecorded.size(), 10u) << "the zone strips of rooms 1 and 2";

  // Mesa's frame: the top 480 rows of its 640 x 528 buffer.
  mesaClear(0xFF000000u, 0xFFFFFFu);
  glViewport(0, 528 - 480, 640, 480);
  glMatrixMode(kGlProjection);
  glLoadMatrixf(projection);
  glMatrixMode(kGlModelview);
  MatrixF objectToCamera = view;
  objectToCamera.mul(b->getRenderTransform());
  loadTransposed(objectToCamera);
  glEnable(kGlDepthTest);
  glDepthFunc(kGlLequal);
  glActiveTexture(kGlTexture0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTexture(kGlTexture0 + 1);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB + 1, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + 1, GL_SRC_COLOR);
  glTexEnvf(GL_TEXTURE_ENV, kGlRgbScale, 2.0f);
  glColor4f(1, 1, 1, 1);
  std::map<const TWiiglTexture*, unsigned> made;
  for (const Recorded& r : gRecorded) {
    ASSERT_TRUE(r.lightMap && r.base) << "both units textured";
    ASSERT_EQ(r.lightMap->gxFormat, U32(GX_TF_RGBA8));
    ASSERT_EQ(r.base->gxFormat, U32(GX_TF_RGBA8));
    glActiveTexture(kGlTexture0);
    glBindTexture(GL_TEXTURE_2D, mesaTextureOf(r.lightMap, made));
    glActiveTexture(kGlTexture0 + 1);
    glBindTexture(GL_TEXTURE_2D, mesaTextureOf(r.base, made));
    ASSERT_LE(U32(r.first + r.count), level->windings.size());
    glBegin(GL_TRIANGLE_STRIP);
    for (GLint k = r.first; k < r.first + r.count; k++) {
      const Point2F& lm = level->lightMapTexCoords[level->lightMapTexCoordIndices[k]];
      const Point2F& st = level->texCoords[level->texCoordIndices[k]];
      const Point3F& p = level->points[level->windings[k]].point;
      glMultiTexCoord2f(kGlTexture0, lm.x, lm.y);
      glMultiTexCoord2f(kGlTexture0 + 1, st.x, st.y);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  for (U32 unit : {1u, 0u}) {
    glActiveTexture(kGlTexture0 + unit);
    glDisable(GL_TEXTURE_2D);
  }
  glDisable(kGlDepthTest);
  for (const auto& [device, name] : made)
    glDeleteTextures(1, &name);
  std::vector<uint32_t> color, depth;
  mesaRead(color, depth);

  U32 room2 = 0;
  const double psnr = psnrAgainstMesa(engine, color, [&room2](const U8* e) {
    room2 += e[2] > e[0] + 40;  // the tile wall through the doorway
  });
  EXPECT_GT(room2, 1000u) << "room 2 seen through the doorway";
  RecordProperty("psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 40.0) << "expected a PSNR of at least 40 dB against Mesa, got " << psnr;
}

}  // namespace
}  // namespace itest
