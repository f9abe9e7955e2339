// Lights, material and fog: OpenGL-style fixed-function lighting kept in the state record and
// mapped onto GX's lighting. One lit colour channel (COLOR0) with up to eight hardware lights
// lit by each light's diffuse colour; one constant ambient register per draw that folds the
// material's ambient, the light model's ambient and every enabled light's ambient (attenuated
// by its distance from the viewer), plus the emission; the material register holds the
// material's diffuse colour. Alpha comes from the material register. Spots are flat.
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "graphics/wiigl_local.h"

namespace {

// 0..1 to a byte (values outside are clamped first).
U8 unitByte(F32 v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return (U8)(v * 255.0f);
}

GXColor colorOf(const F32 c[4]) {
  return GXColor{unitByte(c[0]), unitByte(c[1]), unitByte(c[2]), unitByte(c[3])};
}

void normalise(F32 v[3]) {
  F32 len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

// The light a GL_LIGHTn names, or null for n above 7.
TWiiglLight* lightOf(GLenum light) {
  U32 n = light - GL_LIGHT0;
  return n <= 7 ? &g_state.lights[n] : nullptr;
}

void markLight(GLenum light, bool colour) {
  g_dirty.unit[WIIGL_UNIT_LIGHT] |= (U8)(1u << (light - GL_LIGHT0));
  if (colour) g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR;
}

// Whether each channel's material register holds g_lastState.currentColor. Draws that do not
// read the register (lit, or colours from the vertices) take the colour bits without sending,
// and a lit draw puts the material's diffuse colour there; a draw from the register then sends
// the current colour again.
bool s_matRegisterHoldsColor[2] = {false, false};

}  // namespace

void wiiglLightfv(GLenum light, GLenum pname, const GLfloat* v) {
  TWiiglLight* l = lightOf(light);
  if (!l || !v) return;
  switch (pname) {
    case GL_AMBIENT: memcpy(l->ambient, v, 16); markLight(light, true); break;
    case GL_DIFFUSE: memcpy(l->diffuse, v, 16); markLight(light, false); break;
    case GL_SPECULAR: memcpy(l->specular, v, 16); g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR; break;
    case GL_POSITION: {
      memcpy(l->position, v, 16);
      if (v[3] != 0.0f) {
        Vec p = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
        wiiglPointToView(&p);
        l->eyePosition[0] = p.x, l->eyePosition[1] = p.y, l->eyePosition[2] = p.z;
      } else {
        Vec d = {v[0], v[1], v[2]};
        wiiglDirToView(&d);
        l->eyeDirection[0] = d.x, l->eyeDirection[1] = d.y, l->eyeDirection[2] = d.z;
        normalise(l->eyeDirection);
      }
      // The ambient register's attenuation depends on the light's distance.
      markLight(light, true);
      break;
    }
    case GL_SPOT_DIRECTION: {
      memcpy(l->spotDirection, v, 12);
      Vec d = {v[0], v[1], v[2]};
      wiiglDirToView(&d);
      l->eyeSpotDirection[0] = d.x, l->eyeSpotDirection[1] = d.y, l->eyeSpotDirection[2] = d.z;
      normalise(l->eyeSpotDirection);
      markLight(light, false);
      break;
    }
    case GL_SPOT_EXPONENT: l->spotExponent = v[0]; markLight(light, false); break;
    case GL_SPOT_CUTOFF: l->spotCutoff = v[0]; markLight(light, false); break;
    case GL_CONSTANT_ATTENUATION: l->constantAttenuation = v[0]; markLight(light, true); break;
    case GL_LINEAR_ATTENUATION: l->linearAttenuation = v[0]; markLight(light, true); break;
    case GL_QUADRATIC_ATTENUATION: l->quadraticAttenuation = v[0]; markLight(light, true); break;
    default: break;
  }
}

void wiiglLightf(GLenum light, GLenum pname, GLfloat value) {
  if (pname >= GL_SPOT_EXPONENT && pname <= GL_QUADRATIC_ATTENUATION)
    wiiglLightfv(light, pname, &value);
}

void wiiglMaterialfv(GLenum face, GLenum pname, const GLfloat* v) {
  if (face == GL_BACK || !v) return;
  TWiiglMaterial& m = g_state.material;
  switch (pname) {
    case GL_AMBIENT: memcpy(m.ambient, v, 16); break;
    case GL_DIFFUSE: memcpy(m.diffuse, v, 16); break;
    case GL_SPECULAR: memcpy(m.specular, v, 16); break;
    case GL_EMISSION: memcpy(m.emission, v, 16); break;
    case GL_SHININESS: m.shininess = v[0]; break;
    case GL_AMBIENT_AND_DIFFUSE:
      memcpy(m.ambient, v, 16);
      memcpy(m.diffuse, v, 16);
      break;
    default: return;
  }
  g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR;
}

void wiiglLightModelfv(GLenum pname, const GLfloat* v) {
  if (pname != GL_LIGHT_MODEL_AMBIENT || !v) return;
  memcpy(g_state.lightModelAmbient, v, 16);
  g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR;
}

void wiiglFogf(GLenum pname, GLfloat value) {
  switch (pname) {
    case GL_FOG_MODE: {
      U32 mode = (U32)(S32)value;
      if (mode == GL_EXP || mode == GL_EXP2 || mode == GL_LINEAR) g_state.fog.mode = mode;
      break;
    }
    case GL_FOG_DENSITY: g_state.fog.density = value; break;
    case GL_FOG_START: g_state.fog.start = value; break;
    case GL_FOG_END: g_state.fog.end = value; break;
    default: break;
  }
  wiiglMark(WIIGL_DIRTY_FOG, true);
}

void wiiglFogi(GLenum pname, GLint value) { wiiglFogf(pname, (GLfloat)value); }

void wiiglFogfv(GLenum pname, const GLfloat* v) {
  if (!v) return;
  if (pname != GL_FOG_COLOR) {
    wiiglFogf(pname, v[0]);
    return;
  }
  for (int i = 0; i < 4; ++i) g_state.fogColor[i] = unitByte(v[i]);
  wiiglMark(WIIGL_DIRTY_FOG, true);
}

U32 wiiglGetAmbientColor() {
  const TWiiglState& s = g_state;
  F32 sum[4] = {0, 0, 0, 0};
  for (U32 n = 0; n < 8; ++n) {
    if (!(s.lightEnableMask >> n & 1)) continue;
    const TWiiglLight& l = s.lights[n];
    F32 k = 1.0f;
    if (l.position[3] != 0.0f) {
      const F32* e = l.eyePosition;
      F32 d = sqrtf(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      F32 den = l.constantAttenuation + l.linearAttenuation * d + l.quadraticAttenuation * d * d;
      k = den != 0.0f ? 1.0f / den : 0.0f;  // no attenuation at all would be infinite: none
    }
    for (int i = 0; i < 4; ++i) sum[i] += l.ambient[i] * k;
  }
  U32 out = 0;
  for (int i = 0; i < 4; ++i) {
    F32 c = (sum[i] + s.lightModelAmbient[i]) * s.material.ambient[i] + s.material.emission[i];
    out = out << 8 | unitByte(c);
  }
  return out;
}

void wiiglUpdateLightColor() {
  if (!g_state.lightingEnabled) return;  // the bit stays until lighting is on
  U32 a = wiiglGetAmbientColor();
  GDSetChanAmbColor(GX_COLOR0A0, GXColor{(U8)(a >> 24), (U8)(a >> 16), (U8)(a >> 8), (U8)a});
  GDSetChanMatColor(GX_COLOR0A0, colorOf(g_state.material.diffuse));
  s_matRegisterHoldsColor[0] = false;
  memcpy(g_lastState.lights, g_state.lights, sizeof g_state.lights);
  g_lastState.material = g_state.material;
  memcpy(g_lastState.lightModelAmbient, g_state.lightModelAmbient, 16);
  g_dirty.word &= ~WIIGL_DIRTY_LIGHT_COLOR;
}

void wiiglUpdateLights() {
  if (!g_state.lightingEnabled) return;
  for (U32 n = 0; n < 8; ++n) {
    U8 bit = (U8)(1u << n);
    if (!(g_state.lightEnableMask & bit) || !(g_dirty.unit[WIIGL_UNIT_LIGHT] & bit)) continue;
    g_dirty.unit[WIIGL_UNIT_LIGHT] &= (U8)~bit;
    const TWiiglLight& l = g_state.lights[n];
    GXLightID id = (GXLightID)bit;
    if (l.position[3] != 0.0f) {
      GDSetLightPos(id, l.eyePosition[0], l.eyePosition[1], l.eyePosition[2]);
      GDSetLightAttnK(id, l.constantAttenuation, l.linearAttenuation, l.quadraticAttenuation);
    } else {
      // A point at practical infinity along the direction, unattenuated.
      const F32 far = 1.0e16f;
      GDSetLightPos(id, l.eyeDirection[0] * far, l.eyeDirection[1] * far,
                    l.eyeDirection[2] * far);
      GDSetLightAttnK(id, 1.0f, 0.0f, 0.0f);
    }
    if (l.spotCutoff == 180.0f) {
      GDSetLightSpot(id, 180.0f, GX_SP_OFF);
    } else {
      GDSetLightSpot(id, l.spotCutoff, GX_SP_FLAT);
      GDSetLightDir(id, l.eyeSpotDirection[0], l.eyeSpotDirection[1], l.eyeSpotDirection[2]);
    }
    GDSetLightColor(id, colorOf(l.diffuse));
  }
  g_lastState.lightEnableMask = g_state.lightEnableMask;
}

void wiiglUpdateLighting() {
  const U32 colourBits = WIIGL_DIRTY_MATERIAL0 | WIIGL_DIRTY_MATERIAL1;
  g_lastState.lightingEnabled = g_state.lightingEnabled;
  g_dirty.word &= ~WIIGL_DIRTY_LIGHTING;
  bool fromRegister = !g_state.lightingEnabled && g_state.colorFromRegister;
  if (!fromRegister) {
    // This draw does not read the current colour from the register: take the colour bits and
    // remember that the register does not hold it.
    for (U32 c = 0; c < 2; ++c)
      if (g_dirty.word & (WIIGL_DIRTY_MATERIAL0 << c)) {
        memcpy(g_lastState.currentColor[c], g_state.currentColor[c], 4);
        s_matRegisterHoldsColor[c] = false;
      }
    g_dirty.word &= ~colourBits;
  }
  if (g_state.lightingEnabled) {
    GDSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, g_state.lightEnableMask,
                  GX_DF_CLAMP, GX_AF_SPOT);
    GDSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_CLAMP,
                  GX_AF_NONE);
    return;
  }
  GXColorSrc mat = g_state.colorFromRegister ? GX_SRC_REG : GX_SRC_VTX;
  g_lastState.colorFromRegister = g_state.colorFromRegister;
  for (GXChannelID ch : {GX_COLOR0A0, GX_COLOR1A1})
    GDSetChanCtrl(ch, GX_FALSE, GX_SRC_REG, mat, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  if (!fromRegister) return;
  for (U32 c = 0; c < 2; ++c) {
    U32 bit = WIIGL_DIRTY_MATERIAL0 << c;
    if (!(g_dirty.word & bit) && s_matRegisterHoldsColor[c]) continue;
    const U8* k = g_state.currentColor[c];
    GDSetChanMatColor(c ? GX_COLOR1A1 : GX_COLOR0A0, GXColor{k[0], k[1], k[2], k[3]});
    memcpy(g_lastState.currentColor[c], k, 4);
    g_dirty.word &= ~bit;
    s_matRegisterHoldsColor[c] = true;
    // The lit material must go again when lighting comes back.
    if (c == 0) g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR;
  }
}

void wiiglUpdateFog() {
  const TWiiglState& s = g_state;
  GXFogType type = GX_FOG_NONE;
  F32 start = 0.0f, end = 1.0f, nearZ = 0.0f, farZ = 1.0f;
  GXColor color = {0, 0, 0, 0};
  if (s.fogEnabled) {
    bool ortho = s.projectionIsOrtho != 0;
    switch (s.fog.mode) {
      case GL_EXP:
      case GL_EXP2:
        // A density of 0 or less would put the fog's end at infinity or behind: no fog.
        if (s.fog.density > 0.0f) {
          bool two = s.fog.mode == GL_EXP2;
          type = ortho ? (two ? GX_FOG_ORTHO_EXP2 : GX_FOG_ORTHO_EXP)
                       : (two ? GX_FOG_PERSP_EXP2 : GX_FOG_PERSP_EXP);
          start = 0.0f;
          end = 8.0f / s.fog.density;
        }
        break;
      case GL_LINEAR:
        type = ortho ? GX_FOG_ORTHO_LIN : GX_FOG_PERSP_LIN;
        start = s.fog.start;
        end = s.fog.end;
        break;
      default: return;  // no mode set yet: nothing to send, the bit stays
    }
    if (type != GX_FOG_NONE) {
      nearZ = s.projectionNear;
      farZ = s.projectionFar;
      color = GXColor{s.fogColor[0], s.fogColor[1], s.fogColor[2], s.fogColor[3]};
    }
  }
  GDSetFog(type, start, end, nearZ, farZ, color);
  g_dirty.word &= ~WIIGL_DIRTY_FOG;
  g_lastState.fogEnabled = s.fogEnabled;
  g_lastState.fog = s.fog;
  memcpy(g_lastState.fogColor, s.fogColor, 4);
  g_lastState.projectionNear = s.projectionNear;
  g_lastState.projectionFar = s.projectionFar;
  g_lastState.projectionIsOrtho = s.projectionIsOrtho;
}

void wiiglInit4() {
  for (TWiiglState* s : {&g_state, &g_lastState}) {
    for (TWiiglLight& l : s->lights) {
      const F32 ambient[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1};
      memcpy(l.ambient, ambient, 16);
      memcpy(l.diffuse, one, 16);
      memcpy(l.specular, one, 16);
      // OpenGL's default spot direction, so a cutoff set alone aims down the view axis.
      const F32 down[3] = {0, 0, -1};
      memcpy(l.spotDirection, down, 12);
      memcpy(l.eyeSpotDirection, down, 12);
      l.spotCutoff = 180.0f;
      l.constantAttenuation = 1.0f;
      l.linearAttenuation = l.quadraticAttenuation = 0.0f;
    }
    TWiiglMaterial& m = s->material;
    const F32 amb[4] = {0.2f, 0.2f, 0.2f, 1}, dif[4] = {0.8f, 0.8f, 0.8f, 1}, zero[4] = {0, 0, 0, 1};
    memcpy(m.ambient, amb, 16);
    memcpy(m.diffuse, dif, 16);
    memcpy(m.specular, zero, 16);
    memcpy(m.emission, zero, 16);
    m.shininess = 0.0f;
    memcpy(s->lightModelAmbient, amb, 16);
  }
  g_dirty.word |= WIIGL_DIRTY_LIGHT_COLOR;
  g_dirty.unit[WIIGL_UNIT_LIGHT] = 0xFF;
}
