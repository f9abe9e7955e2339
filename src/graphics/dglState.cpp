// The canonical 2D state and DGLStateSaver: the device switches that 3D renderers change, reset
// to a known baseline or saved and put back around foreign rendering.
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "graphics/wiiglDevice.h"
#include "platform/consoleLink.h"

namespace {

// The device has no fog-coordinate array; the switch is sent only where the capability record
// claims one, and ignored by the device as any unknown client state.
constexpr GLenum kFogCoordArray = 0x8457;

// Units the canonical state covers: every unit with multitexturing (unless the preference turns
// it off), else unit 0.
U32 canonicalUnits() {
  if (!dglDoesSupportARBMultitexture() ||
      Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture", false))
    return 1;
  const U32 units = dglGetMaxTextureUnits(), most = U32(DGLStateSaver::TextureUnits);
  return units < 1 ? 1 : (units > most ? most : units);
}

bool fogCoordInUse() {
  return dglDoesSupportFogCoord() &&
         !Con::getBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
}

void setSwitch(GLenum cap, bool on) {
  if (on)
    wiiglEnable(cap);
  else
    wiiglDisable(cap);
}

void setClientSwitch(GLenum cap, bool on) {
  if (on)
    wiiglEnableClientState(cap);
  else
    wiiglDisableClientState(cap);
}

}  // namespace

void dglSetCanonicalState() {
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_CULL_FACE);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglDisable(GL_LIGHTING);
  for (U32 unit = canonicalUnits(); unit-- > 0;) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglDisable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  if (fogCoordInUse()) wiiglDisableClientState(kFogCoordArray);
}

// Read from the device's record, so the question selects no unit.
bool dglIsInCanonicalState() {
  const TWiiglState& s = g_state;
  if (s.blendEnabled || s.cullFaceEnabled || s.lightingEnabled) return false;
  if (s.blendSrc != GL_ONE || s.blendDst != GL_ZERO) return false;
  for (U32 unit = 0; unit < canonicalUnits(); ++unit) {
    if ((s.texture2DMask >> unit) & 1) return false;
    if ((s.texCoordArrayMask >> unit) & 1) return false;
    if (s.textureUnits[unit].envMode != GL_REPLACE) return false;
  }
  return !((s.colorArrayMask >> g_activeColor) & 1) && !s.vertexArrayEnabled &&
         !s.normalArrayEnabled;
}

void DGLStateSaver::save() {
  if (mSaved) return;
  mLighting = wiiglIsEnabled(GL_LIGHTING);
  mBlend = wiiglIsEnabled(GL_BLEND);
  mVertexArray = wiiglIsEnabled(GL_VERTEX_ARRAY);
  mNormalArray = wiiglIsEnabled(GL_NORMAL_ARRAY);
  mPolygonOffsetFill = wiiglIsEnabled(GL_POLYGON_OFFSET_FILL);
  mCull = wiiglIsEnabled(GL_CULL_FACE);
  mDepthTest = wiiglIsEnabled(GL_DEPTH_TEST);
  mAlphaTest = wiiglIsEnabled(GL_ALPHA_TEST);
  for (U32 channel = 2; channel-- > 0;) {
    wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO + channel);
    mColorArray[channel] = wiiglIsEnabled(GL_COLOR_ARRAY);
    wiiglGetFloatv(GL_CURRENT_COLOR, mCurrentColor[channel]);
  }
  for (U32 unit = TextureUnits; unit-- > 0;) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    mTexCoordArray[unit] = wiiglIsEnabled(GL_TEXTURE_COORD_ARRAY);
    mTexture2D[unit] = wiiglIsEnabled(GL_TEXTURE_2D);
    mTexGenS[unit] = wiiglIsEnabled(GL_TEXTURE_GEN_S);
    mTexGenT[unit] = wiiglIsEnabled(GL_TEXTURE_GEN_T);
    GLint mode = GL_MODULATE;
    wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    mEnvMode[unit] = mode;
  }
  GLint value = 1;
  wiiglGetIntegerv(GL_DEPTH_WRITEMASK, &value);
  mDepthMask = value;
  wiiglGetIntegerv(GL_BLEND_SRC, &value);
  mBlendSrc = value;
  wiiglGetIntegerv(GL_BLEND_DST, &value);
  mBlendDst = value;
  mSaved = true;
}

void DGLStateSaver::restore() {
  if (!mSaved) return;
  // Only switches that differ are sent, as a saver wraps every 3D view of a frame.
  struct Switch {
    GLenum cap;
    bool saved;
    bool client;
  };
  const Switch switches[] = {
      {GL_LIGHTING, mLighting, false},       {GL_BLEND, mBlend, false},
      {GL_VERTEX_ARRAY, mVertexArray, true}, {GL_NORMAL_ARRAY, mNormalArray, true},
      {GL_POLYGON_OFFSET_FILL, mPolygonOffsetFill, false},
      {GL_CULL_FACE, mCull, false},          {GL_DEPTH_TEST, mDepthTest, false},
      {GL_ALPHA_TEST, mAlphaTest, false},
  };
  for (const Switch& s : switches) {
    if (bool(wiiglIsEnabled(s.cap)) == s.saved) continue;
    if (s.client)
      setClientSwitch(s.cap, s.saved);
    else
      setSwitch(s.cap, s.saved);
  }
  for (U32 unit = TextureUnits; unit-- > 0;) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (bool(wiiglIsEnabled(GL_TEXTURE_COORD_ARRAY)) != mTexCoordArray[unit])
      setClientSwitch(GL_TEXTURE_COORD_ARRAY, mTexCoordArray[unit]);
    if (bool(wiiglIsEnabled(GL_TEXTURE_2D)) != mTexture2D[unit])
      setSwitch(GL_TEXTURE_2D, mTexture2D[unit]);
    if (bool(wiiglIsEnabled(GL_TEXTURE_GEN_S)) != mTexGenS[unit])
      setSwitch(GL_TEXTURE_GEN_S, mTexGenS[unit]);
    if (bool(wiiglIsEnabled(GL_TEXTURE_GEN_T)) != mTexGenT[unit])
      setSwitch(GL_TEXTURE_GEN_T, mTexGenT[unit]);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mEnvMode[unit]);
  }
  wiiglDepthMask(GLboolean(mDepthMask));
  wiiglBlendFunc(GLenum(mBlendSrc), GLenum(mBlendDst));
  for (U32 channel = 2; channel-- > 0;) {
    wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO + channel);
    if (bool(wiiglIsEnabled(GL_COLOR_ARRAY)) != mColorArray[channel])
      setClientSwitch(GL_COLOR_ARRAY, mColorArray[channel]);
    // Read back as bytes / 255: rounded, so each byte comes back exactly.
    GLubyte c[4];
    for (int i = 0; i < 4; ++i) c[i] = GLubyte(mCurrentColor[channel][i] * 255.0f + 0.5f);
    wiiglColor4ub(c[0], c[1], c[2], c[3]);
  }
  mSaved = false;
}
