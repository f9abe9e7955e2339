// fluid (fluid.h): drawing the frame's mesh. Every draw is one indexed call over the whole frame
// with the vertex arrays pointing into the shared pool (92-byte stride). Two paths: with depth
// maps and two texture units, the surface twice, the shore, the specular mask, the environment map
// and the fog, each modulated on unit 1 by a depth map that carries the transparency; otherwise
// the surface twice with generated coordinates, the environment map and the fog. The wire frame
// is drawn as lines over the same triangles.
#include "terrain/fluid.h"

#include <stddef.h>

#include "console/simBase.h"
#include "core/tVector.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"

namespace {

constexpr GLsizei kStride = sizeof(fluid::vertex);

// The line list of the wire frame: the three edges of every triangle.
Vector<U16> sLines;

void bindUnit(U32 unit, const TextureHandle& texture, size_t coordOffset,
              const fluid::vertex* base) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, texture.getGLName());
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglTexCoordPointer(2, GL_FLOAT, kStride, reinterpret_cast<const U8*>(base) + coordOffset);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void releaseUnit(U32 unit) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_TEXTURE_2D);
}

void colorArray(const fluid::vertex* base, size_t offset) {
  wiiglColorPointer(4, GL_FLOAT, kStride, reinterpret_cast<const U8*>(base) + offset);
  wiiglEnableClientState(GL_COLOR_ARRAY);
}

}  // namespace

void fluid::Render(bool& eyeSubmerged) {
  const F32 now = F32(Sim::getCurrentTime()) / 1000.0f - m_BaseSeconds;
  BuildFrame(now, eyeSubmerged);
  if (m_IUsed)
    DrawFrame();
}

void fluid::DrawFrame() {
  const vertex* base = m_pVertex;
  const GLsizei count = GLsizei(m_IUsed);
  wiiglVertexPointer(3, GL_FLOAT, kStride, base);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnable(GL_BLEND);

  if (m_ShowWire) {
    sLines.clear();
    sLines.reserve(m_IUsed * 2);
    for (U32 i = 0; i + 2 < m_IUsed; i += 3) {
      const U16 a = m_pIndex[i], b = m_pIndex[i + 1], c = m_pIndex[i + 2];
      const U16 edge[6] = {a, b, b, c, c, a};
      for (U16 e : edge)
        sLines.push_back(e);
    }
    wiiglDisable(GL_TEXTURE_2D);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    wiiglDisable(GL_DEPTH_TEST);
    wiiglDrawElements(GL_LINES, GLsizei(sLines.size()), GL_UNSIGNED_SHORT, sLines.address());
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDrawElements(GL_LINES, GLsizei(sLines.size()), GL_UNSIGNED_SHORT, sLines.address());
  }

  wiiglDepthMask(0);
  // The triangles wind counter-clockwise seen from above; the world draws with clockwise front
  // faces (the shapes' convention), so from above the front faces are culled and from under the
  // surface the back ones.
  wiiglFrontFace(GL_CW);
  wiiglEnable(GL_CULL_FACE);
  wiiglCullFace(m_EyeSubmerged ? GL_BACK : GL_FRONT);
  const TextureHandle& envMap = m_EyeSubmerged ? m_EnvMapUnderTexture : m_EnvMapOverTexture;

  if (m_UseDepthMap && dglDoesSupportARBMultitexture()) {
    const bool locked = dglDoesSupportCompiledVertexArray();
    if (locked)
      wiiglLockArraysEXT(0, GLsizei(m_VUsed));
    // The depth maps carry the transparency from here on.
    m_Opacity = 1.0f;
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // One pass: unit 0 with its own texture matrix, unit 1 a depth map.
    auto pass = [&](const TextureHandle& texture, size_t coords, const TextureHandle& depth,
                    auto setMatrix) {
      bindUnit(1, depth, offsetof(vertex, depthS), base);
      bindUnit(0, texture, coords, base);
      wiiglMatrixMode(GL_TEXTURE);
      wiiglPushMatrix();
      wiiglLoadIdentity();
      setMatrix();
      wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
      wiiglPopMatrix();
      wiiglMatrixMode(GL_MODELVIEW);
      releaseUnit(1);
      releaseUnit(0);
    };
    const Point2F flow = m_FlowOffset;
    const F32 parallax = m_SurfaceParallax;

    wiiglColor4f(1.0f, 1.0f, 1.0f, m_Opacity);
    pass(m_SurfaceTexture, offsetof(vertex, surfaceS), m_ShoreDepthTexture,
         [&] { wiiglTranslatef(flow.x, flow.y, 0.0f); });
    pass(m_SurfaceTexture, offsetof(vertex, surfaceS), m_ShoreDepthTexture, [&] {
      wiiglRotatef(30.0f, 0.0f, 0.0f, 1.0f);
      wiiglTranslatef(flow.x * parallax, flow.y * parallax, 0.0f);
    });
    pass(m_ShoreTexture, offsetof(vertex, shoreS), m_DeepDepthTexture,
         [&] { wiiglTranslatef(flow.x, flow.y, 0.0f); });

    colorArray(base, offsetof(vertex, specR));
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
    pass(m_SpecMaskTexture, offsetof(vertex, surfaceS), m_ShoreDepthTexture, [&] {
      wiiglRotatef(30.0f, 0.0f, 0.0f, 1.0f);
      wiiglScalef(0.2f, 0.2f, 0.2f);
    });
    if (m_EnvMapIntensity > 0.0f) {
      colorArray(base, offsetof(vertex, red));
      pass(envMap, offsetof(vertex, reflectS), m_ShoreDepthTexture, [] {});
    }
    wiiglDisableClientState(GL_COLOR_ARRAY);

    colorArray(base, offsetof(vertex, fogR));
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
    if (locked)
      wiiglUnlockArraysEXT();
  } else {
    // The surface texture repeats every six squares.
    const F32 repeat = 1.0f / (6.0f * F32(m_SquareSize));
    const GLfloat planeS[4] = {repeat, 0, 0, 0};
    const GLfloat planeT[4] = {0, repeat, 0, 0};
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    wiiglBindTexture(GL_TEXTURE_2D, m_SurfaceTexture.getGLName());
    wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    wiiglTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    wiiglEnable(GL_TEXTURE_GEN_S);
    wiiglEnable(GL_TEXTURE_GEN_T);
    wiiglMatrixMode(GL_TEXTURE);
    wiiglPushMatrix();
    wiiglLoadIdentity();
    wiiglTranslatef(m_FlowOffset.x, m_FlowOffset.y, 0.0f);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglColor4f(1.0f, 1.0f, 1.0f, m_Opacity);
    wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
    wiiglRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    wiiglTranslatef(m_FlowOffset.x * m_SurfaceParallax, m_FlowOffset.y * m_SurfaceParallax, 0.0f);
    wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
    wiiglDisable(GL_TEXTURE_GEN_S);
    wiiglDisable(GL_TEXTURE_GEN_T);
    wiiglPopMatrix();
    wiiglMatrixMode(GL_MODELVIEW);

    wiiglBindTexture(GL_TEXTURE_2D, envMap.getGLName());
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
    wiiglTexCoordPointer(2, GL_FLOAT, kStride, &base->reflectS);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglColor4f(1.0f, 1.0f, 1.0f, m_EnvMapIntensity);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
    wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglDisable(GL_TEXTURE_2D);

    colorArray(base, offsetof(vertex, fogR));
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, m_pIndex);
  }

  wiiglCullFace(GL_BACK);
  wiiglDisable(GL_CULL_FACE);
  wiiglDepthMask(1);
  wiiglDisable(GL_BLEND);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
}
