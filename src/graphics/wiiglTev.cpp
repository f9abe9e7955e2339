// The texture environment: the per-unit environment setters, the coordinate-generation setters,
// and the sender that turns the enabled units, in unit order, into GX texture-environment stages.
//
// Every stage computes d + (1 - c) x a + c x b, clamped, into the previous register. A unit takes
// one stage (two for the interpolate-then-modulate function, whose first stage writes register
// 1), one texture map, a texture coordinate unless it reads another unit's, and one of the four
// constant registers when its combine names GL_CONSTANT. A stage has a single colour constant
// selector, so a combine reading both the constant's colour and its alpha as colour (a fog's
// interpolate(constant, previous, constant alpha)) first copies the constant into register 2 in
// a stage of its own and reads it there (C2, A2). A unit whose environment did not change
// keeps its stages as sent while they are still its own at the same number and constant
// register (s_builtAt, s_stageUnit); the orders, constant selectors and the generation mode of
// all stages are sent again from s_tevOrder and s_konsColor at every update.
#include <string.h>

#include "graphics/wiigl_local.h"

namespace {

struct TevOrder {
  U8 coord, map, channel;
};
struct KonstSel {
  U8 color, alpha;
};
TevOrder s_tevOrder[16];
KonstSel s_konsColor[16];

// Where each unit's stages were last sent (stage number and constant register) and which unit
// each stage now holds (kNoUnit: none, or the pass-through). A unit whose environment did not
// change keeps its stages only while they are still its own at the same number: enabling or
// disabling an earlier unit, an earlier unit taking two stages or a constant register less or
// more moves it, and its old stage then holds another unit's program.
constexpr U8 kNoUnit = 0xFF;
struct BuiltAt {
  U8 stage = kNoUnit, konst = 0;
};
BuiltAt s_builtAt[8];
U8 s_stageUnit[16];

// Sources a combine function reads; 0 for a function the device does not accept.
U16 rgbSourceCountOf(U32 f) {
  switch (f) {
    case GL_REPLACE: return 1;
    case GL_MODULATE:
    case GL_ADD: return 2;
    case GL_INTERPOLATE:
    case WIIGL_MODULATE_ADD_KESTRO: return 3;
    case WIIGL_INTERPOLATE_MODULATE_KESTRO: return 4;
    default: return 0;
  }
}
U16 alphaSourceCountOf(U32 f) { return f == WIIGL_MODULATE_ADD_KESTRO ? 0 : rgbSourceCountOf(f) % 4; }

// A float argument read as an enum value, truncated; NaN and values beyond 32 bits read as -1,
// which no table accepts (rather than an undefined conversion).
GLint enumOf(F32 v) { return v > -2147483648.0f && v < 2147483648.0f ? (GLint)v : -1; }

bool isSwapOperand(U32 v) { return v >= WIIGL_SRC_RED_KESTRO && v <= WIIGL_SRC_BLUE_KESTRO; }

bool acceptedValue(U32 pname, U32 v) {
  if (pname >= GL_SOURCE0_RGB && pname <= GL_SOURCE0_RGB + 3)
    return v == GL_ZERO || v == GL_ONE || v == GL_TEXTURE || v == GL_CONSTANT ||
           v == GL_PRIMARY_COLOR || v == GL_PREVIOUS || v == WIIGL_SECONDARY_COLOR_KESTRO ||
           v == WIIGL_HALF_KESTRO;
  if (pname >= GL_SOURCE0_ALPHA && pname <= GL_SOURCE0_ALPHA + 3)
    return v == GL_ZERO || v == GL_TEXTURE || v == GL_CONSTANT || v == GL_PRIMARY_COLOR ||
           v == GL_PREVIOUS || v == WIIGL_SECONDARY_COLOR_KESTRO;
  if (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND0_RGB + 3)
    return (v >= GL_SRC_COLOR && v <= GL_ONE_MINUS_SRC_ALPHA) || isSwapOperand(v);
  if (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND0_ALPHA + 3)
    return v == GL_SRC_ALPHA || v == GL_ONE_MINUS_SRC_ALPHA || isSwapOperand(v);
  return false;
}

// Stores `v`; true (and the last-sent copy updated) when it differs from what was sent.
template <typename T>
bool storeField(T& now, T& last, T v) {
  now = v;
  if (last == v) return false;
  last = v;
  return true;
}

// usesConstant and colorChannel of unit u after a change, the constant registers of the units
// above it when its own use changed, and the second colour of immediate mode and the arrays.
void recomputeUnit(U32 u) {
  TWiiglTextureUnit& e = g_state.textureUnits[u];
  U8 uses = 0;
  S32 channel = -1;
  if (e.envMode == GL_COMBINE) {
    auto look = [&](U32 src) {
      if (src == GL_CONSTANT) uses = 1;
      if (src == GL_PRIMARY_COLOR) channel = 0;
      if (src == WIIGL_SECONDARY_COLOR_KESTRO) channel = 1;
    };
    for (U32 i = 0; i < e.rgbSourceCount && i < 4; ++i) look(e.sources[i].sourceRGB);
    for (U32 i = 0; i < e.alphaSourceCount && i < 4; ++i) look(e.sources[i].sourceAlpha);
  }
  e.usesConstant = uses;
  e.colorChannel = channel;
  TWiiglTextureUnit& last = g_lastState.textureUnits[u];
  if (uses != last.usesConstant) {
    last.usesConstant = uses;
    for (U32 v = u + 1; v < 8; ++v)
      if (g_state.textureUnits[v].usesConstant) wiiglMarkUnit(WIIGL_UNIT_TEV, 1u << v, true);
  }
  last.colorChannel = channel;
  U8 second = 0;
  for (const TWiiglTextureUnit& t : g_state.textureUnits) second |= t.colorChannel == 1;
  g_state.useSecondColor = second;
}

TWiiglTexGen* texGenOfActive() {
  return g_activeTextureARB < 8 ? &g_state.texGen[g_activeTextureARB] : nullptr;
}

void markTexGen(bool changed) {
  U32 bit = 1u << g_activeTextureARB;
  wiiglMarkUnit(WIIGL_UNIT_TEXGEN, bit, changed);
  wiiglMarkUnit(WIIGL_UNIT_TEXMATRIX, bit, changed);
}

// ---- The stage builder ----

enum : U8 { kZero = 8 };  // selector index of the zero input

struct StageInputs {
  U8 ca[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};  // a, b, c, d
  U8 aa[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
  U8 rasSwap = GX_TEV_SWAP0;
  U8 kcsel = GX_TEV_KCSEL_K0, kasel = GX_TEV_KASEL_K0_A;
};

// True when the used colour sources read the constant both as a colour and as its alpha: one
// colour constant selector cannot give both, so the constant goes through register 2.
bool constantInRegister(const TWiiglTextureUnit& e) {
  if (e.envMode != GL_COMBINE) return false;
  bool color = false, alpha = false;
  for (U32 i = 0; i < e.rgbSourceCount && i < 4; ++i) {
    if (e.sources[i].sourceRGB != GL_CONSTANT) continue;
    color |= e.sources[i].operandRGB == GL_SRC_COLOR;
    alpha |= e.sources[i].operandRGB == GL_SRC_ALPHA;
  }
  return color && alpha;
}

// Colour candidate of a source and operand; false for a combination GX cannot express. With
// `reg` the constant is read from register 2 instead of through the stage's selector.
bool colorCandidate(const TWiiglTexEnvSource& a, bool first, U32 k, bool reg, StageInputs& st,
                    U8& out) {
  bool alpha = a.operandRGB == GL_SRC_ALPHA;
  bool plain = a.operandRGB == GL_SRC_COLOR || alpha;
  switch (a.sourceRGB) {
    case GL_ZERO: out = GX_CC_ZERO; return true;
    case GL_ONE: out = GX_CC_ONE; return true;
    case WIIGL_HALF_KESTRO: out = GX_CC_HALF; return true;
    case GL_TEXTURE:
      out = alpha ? GX_CC_TEXA : GX_CC_TEXC;
      return plain;
    case GL_CONSTANT:
      if (reg) {
        out = alpha ? GX_CC_A2 : GX_CC_C2;
        return plain;
      }
      out = GX_CC_KONST;
      st.kcsel = (U8)((alpha ? GX_TEV_KCSEL_K0_A : GX_TEV_KCSEL_K0) + k);
      return plain;
    case GL_PRIMARY_COLOR:
    case WIIGL_SECONDARY_COLOR_KESTRO:
      if (isSwapOperand(a.operandRGB)) {
        out = GX_CC_RASC;
        st.rasSwap = (U8)(GX_TEV_SWAP1 + (a.operandRGB - WIIGL_SRC_RED_KESTRO));
        return true;
      }
      out = alpha ? GX_CC_RASA : GX_CC_RASC;
      return plain;
    case GL_PREVIOUS:
      out = first ? (alpha ? GX_CC_RASA : GX_CC_RASC) : (alpha ? GX_CC_APREV : GX_CC_CPREV);
      return plain;
    default: return false;
  }
}

bool alphaCandidate(const TWiiglTexEnvSource& a, bool first, U32 k, bool reg, StageInputs& st,
                    U8& out) {
  bool plain = a.operandAlpha == GL_SRC_ALPHA;
  switch (a.sourceAlpha) {
    case GL_ZERO: out = GX_CA_ZERO; return true;
    case GL_TEXTURE: out = GX_CA_TEXA; return plain;
    case GL_CONSTANT:
      if (reg) {
        out = GX_CA_A2;
        return plain;
      }
      out = GX_CA_KONST;
      st.kasel = (U8)(GX_TEV_KASEL_K0_A + k);
      return plain;
    case GL_PRIMARY_COLOR:
    case WIIGL_SECONDARY_COLOR_KESTRO:
      out = GX_CA_RASA;
      if (isSwapOperand(a.operandAlpha)) {
        st.rasSwap = (U8)(GX_TEV_SWAP1 + (a.operandAlpha - WIIGL_SRC_RED_KESTRO));
        return true;
      }
      return plain;
    case GL_PREVIOUS: out = first ? GX_CA_RASA : GX_CA_APREV; return plain;
    default: return false;
  }
}

GXTevScale scaleOf(F32 s) {
  if (s == 1.0f) return GX_CS_SCALE_1;
  if (s == 0.5f) return GX_CS_DIVIDE_2;
  if (s == 2.0f) return GX_CS_SCALE_2;
  if (s == 4.0f) return GX_CS_SCALE_4;
  return GX_CS_SCALE_1;
}

// Builds and sends the stage(s) of one unit from stage s with constant register k (when it uses
// one). Returns the stages written, or 0 when the environment cannot be expressed (nothing sent).
U32 sendUnitStages(const TWiiglTextureUnit& e, const TWiiglTexture* tex, U32 s, U32 k) {
  // "Previous" is the rasterised colour for the walk's first unit, also behind a register stage
  // (which writes only register 2).
  bool first = s == 0;
  const bool reg = constantInRegister(e);
  const U8 prevC = first ? (U8)GX_CC_RASC : (U8)GX_CC_CPREV;
  const U8 prevA = first ? (U8)GX_CA_RASA : (U8)GX_CA_APREV;
  bool hasColor = tex && (tex->flags & WIIGL_TEX_HAS_COLOR);
  bool hasAlpha = tex && (tex->flags & WIIGL_TEX_HAS_ALPHA);
  StageInputs st;
  U8* a = st.ca;
  U8* al = st.aa;
  GXTevScale scale = GX_CS_SCALE_1;
  bool twoStages = false;
  U8 c3 = GX_CC_ZERO;
  switch (e.envMode) {
    case GL_REPLACE:
      a[0] = hasColor ? (U8)GX_CC_TEXC : prevC;
      al[0] = hasAlpha ? (U8)GX_CA_TEXA : prevA;
      break;
    case GL_MODULATE:
      if (hasColor) {
        a[1] = GX_CC_TEXC;
        a[2] = prevC;
      } else {
        a[0] = prevC;
      }
      if (hasAlpha) {
        al[1] = GX_CA_TEXA;
        al[2] = prevA;
      } else {
        al[0] = prevA;
      }
      break;
    case GL_DECAL:
      if (hasAlpha) {
        a[0] = prevC;
        a[1] = GX_CC_TEXC;
        a[2] = GX_CC_TEXA;
      } else {
        a[0] = GX_CC_TEXC;
      }
      al[0] = prevA;
      break;
    case GL_COMBINE: {
      U8 C[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};
      U8 A[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
      if (e.usesConstant && k > 3) return 0;
      for (U32 i = 0; i < e.rgbSourceCount && i < 4; ++i)
        if (!colorCandidate(e.sources[i], first, k, reg, st, C[i])) return 0;
      for (U32 i = 0; i < e.alphaSourceCount && i < 4; ++i)
        if (!alphaCandidate(e.sources[i], first, k, reg, st, A[i])) return 0;
      switch (e.combineRGB) {
        case GL_REPLACE: a[0] = C[0]; break;
        case GL_MODULATE: a[1] = C[1], a[2] = C[0]; break;
        case GL_ADD: a[0] = C[0], a[3] = C[1]; break;
        case GL_INTERPOLATE:
        case WIIGL_INTERPOLATE_MODULATE_KESTRO: a[0] = C[1], a[1] = C[0], a[2] = C[2]; break;
        case WIIGL_MODULATE_ADD_KESTRO: a[1] = C[0], a[2] = C[1], a[3] = C[2]; break;
        default: return 0;
      }
      twoStages = e.combineRGB == WIIGL_INTERPOLATE_MODULATE_KESTRO;
      c3 = C[3];
      switch (e.combineAlpha) {
        case GL_REPLACE: al[0] = A[0]; break;
        case GL_MODULATE: al[1] = A[1], al[2] = A[0]; break;
        case GL_ADD: al[0] = A[0], al[3] = A[1]; break;
        case GL_INTERPOLATE: al[0] = A[1], al[1] = A[0], al[2] = A[2]; break;
        default: return 0;
      }
      scale = scaleOf(e.rgbScale);
      if (e.usesConstant) {
        GXColor kc;
        U8* out[4] = {&kc.r, &kc.g, &kc.b, &kc.a};
        for (int i = 0; i < 4; ++i) {
          // Written so that a NaN component reads 0 (it fails every comparison).
          F32 v = e.envColor[i] > 0.0f ? (e.envColor[i] < 1.0f ? e.envColor[i] : 1.0f) : 0.0f;
          *out[i] = (U8)(v * 255.0f);
        }
        GDSetTevKColor((GXTevKColorID)k, kc);
      }
      break;
    }
    default: return 0;
  }
  if (reg) {
    // Register 2 = the constant (colour and alpha), exactly: d passes unchanged at scale 1.
    GXTevStageID id0 = (GXTevStageID)s;
    GDSetTevColorCalc(id0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD,
                      GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG2);
    GDSetTevAlphaCalcAndSwap(id0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST, GX_TEV_ADD,
                             GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG2, GX_TEV_SWAP0,
                             GX_TEV_SWAP0);
    s_konsColor[s] = KonstSel{(U8)(GX_TEV_KCSEL_K0 + k), (U8)(GX_TEV_KASEL_K0_A + k)};
    ++s;
  }
  GXTevStageID id = (GXTevStageID)s;
  GXTevRegID firstOut = twoStages ? GX_TEVREG1 : GX_TEVPREV;
  GDSetTevColorCalc(id, (GXTevColorArg)a[0], (GXTevColorArg)a[1], (GXTevColorArg)a[2],
                    (GXTevColorArg)a[3], GX_TEV_ADD, GX_TB_ZERO,
                    twoStages ? GX_CS_SCALE_1 : scale, GX_TRUE, firstOut);
  GDSetTevAlphaCalcAndSwap(id, (GXTevAlphaArg)al[0], (GXTevAlphaArg)al[1], (GXTevAlphaArg)al[2],
                           (GXTevAlphaArg)al[3], GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE,
                           firstOut, (GXTevSwapSel)st.rasSwap, GX_TEV_SWAP0);
  s_konsColor[s] = KonstSel{st.kcsel, st.kasel};
  if (!twoStages) return 1 + reg;
  // (C0 x C2 + C1 x (1 - C2)) in register 1, times C3 into the previous register; alpha 0.
  GXTevStageID id2 = (GXTevStageID)(s + 1);
  GDSetTevColorCalc(id2, GX_CC_ZERO, (GXTevColorArg)c3, GX_CC_C1, GX_CC_ZERO, GX_TEV_ADD,
                    GX_TB_ZERO, scale, GX_TRUE, GX_TEVPREV);
  GDSetTevAlphaCalcAndSwap(id2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_TEV_ADD,
                           GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV,
                           (GXTevSwapSel)st.rasSwap, GX_TEV_SWAP0);
  s_konsColor[s + 1] = s_konsColor[s];
  return 2 + reg;
}

// Stages a unit's environment takes when it is built (the skip path must agree).
U32 stagesOf(const TWiiglTextureUnit& e) {
  U32 n = e.envMode == GL_COMBINE && e.combineRGB == WIIGL_INTERPOLATE_MODULATE_KESTRO ? 2 : 1;
  return n + constantInRegister(e);
}

}  // namespace

// ---- Setters ----

void wiiglTexEnvi(GLenum, GLenum pname, GLint value) {
  U32 u = g_activeTextureARB;
  if (u > 7) return;
  TWiiglTextureUnit& e = g_state.textureUnits[u];
  TWiiglTextureUnit& l = g_lastState.textureUnits[u];
  U32 v = (U32)value;
  bool changed = false;
  if (pname == GL_TEXTURE_ENV_MODE) {
    if (v != GL_MODULATE && v != GL_DECAL && v != GL_REPLACE && v != GL_COMBINE) return;
    changed = storeField(e.envMode, l.envMode, v);
  } else if (pname == GL_COMBINE_RGB) {
    U16 n = rgbSourceCountOf(v);
    if (!n) return;
    changed = storeField(e.combineRGB, l.combineRGB, v);
    changed |= storeField(e.rgbSourceCount, l.rgbSourceCount, n);
  } else if (pname == GL_COMBINE_ALPHA) {
    U16 n = alphaSourceCountOf(v);
    if (!n) return;
    changed = storeField(e.combineAlpha, l.combineAlpha, v);
    changed |= storeField(e.alphaSourceCount, l.alphaSourceCount, n);
  } else {
    if (!acceptedValue(pname, v)) return;
    U32 i = pname & 3;
    TWiiglTexEnvSource& s = e.sources[i];
    TWiiglTexEnvSource& ls = l.sources[i];
    if (pname < GL_SOURCE0_ALPHA) changed = storeField(s.sourceRGB, ls.sourceRGB, v);
    else if (pname < GL_OPERAND0_RGB) changed = storeField(s.sourceAlpha, ls.sourceAlpha, v);
    else if (pname < GL_OPERAND0_ALPHA) changed = storeField(s.operandRGB, ls.operandRGB, v);
    else changed = storeField(s.operandAlpha, ls.operandAlpha, v);
  }
  if (changed) g_dirty.unit[WIIGL_UNIT_TEV] |= (U8)(1u << u);
  recomputeUnit(u);
  g_touch.unit[WIIGL_UNIT_TEV] |= (U8)(1u << u);
}

void wiiglTexEnvf(GLenum target, GLenum pname, GLfloat value) {
  if (pname != GL_RGB_SCALE) {
    wiiglTexEnvi(target, pname, enumOf(value));
    return;
  }
  U32 u = g_activeTextureARB;
  if (u > 7) return;
  bool changed = storeField(g_state.textureUnits[u].rgbScale,
                            g_lastState.textureUnits[u].rgbScale, value);
  wiiglMarkUnit(WIIGL_UNIT_TEV, 1u << u, changed);
}

void wiiglTexEnvfv(GLenum target, GLenum pname, const GLfloat* values) {
  if (!values) return;
  if (pname == GL_TEXTURE_ENV_MODE) {
    wiiglTexEnvi(target, pname, enumOf(values[0]));
    return;
  }
  U32 u = g_activeTextureARB;
  if (pname != GL_TEXTURE_ENV_COLOR || u > 7) return;
  F32* now = g_state.textureUnits[u].envColor;
  F32* last = g_lastState.textureUnits[u].envColor;
  memcpy(now, values, 16);
  bool changed = memcmp(now, last, 16) != 0;
  if (changed) memcpy(last, now, 16);
  wiiglMarkUnit(WIIGL_UNIT_TEV, 1u << u, changed);
}

void wiiglGetTexEnviv(GLenum, GLenum pname, GLint* out) {
  if (!out || g_activeTextureARB > 7) return;
  const TWiiglTextureUnit& e = g_state.textureUnits[g_activeTextureARB];
  if (pname == GL_TEXTURE_ENV_MODE) {
    *out = (GLint)e.envMode;
  } else if (pname == GL_TEXTURE_ENV_COLOR) {
    // The colour is stored unclamped: a product beyond the integer range saturates, NaN reads 0.
    for (int i = 0; i < 4; ++i) {
      F32 v = e.envColor[i] * 32767.0f;
      out[i] = v >= 2147483520.0f   ? 0x7FFFFFFF
               : v >= -2147483648.0f ? (GLint)v
               : v < 0               ? -0x7FFFFFFF - 1
                                     : 0;
    }
  }
}

void wiiglTexGeni(GLenum coord, GLenum pname, GLint value) {
  TWiiglTexGen* g = texGenOfActive();
  U32 mode = (U32)value;
  if (!g || pname != GL_TEXTURE_GEN_MODE || (coord != GL_S && coord != GL_T)) return;
  if (mode != GL_EYE_LINEAR && mode != GL_OBJECT_LINEAR && mode != GL_SPHERE_MAP) return;
  TWiiglTexGen& l = g_lastState.texGen[g_activeTextureARB];
  bool changed = coord == GL_S ? storeField(g->modeS, l.modeS, mode)
                               : storeField(g->modeT, l.modeT, mode);
  markTexGen(changed);
}

void wiiglTexGenfv(GLenum coord, GLenum pname, const GLfloat* values) {
  TWiiglTexGen* g = texGenOfActive();
  if (!g || !values) return;
  if (pname == GL_TEXTURE_GEN_MODE) {
    wiiglTexGeni(coord, pname, enumOf(values[0]));
    return;
  }
  if (coord != GL_S && coord != GL_T) return;
  TWiiglTexGen& l = g_lastState.texGen[g_activeTextureARB];
  if (pname == GL_OBJECT_PLANE) {
    F32* now = coord == GL_S ? g->objectPlaneS : g->objectPlaneT;
    F32* last = coord == GL_S ? l.objectPlaneS : l.objectPlaneT;
    memcpy(now, values, 16);
    bool changed = memcmp(now, last, 16) != 0;
    if (changed) memcpy(last, now, 16);
    markTexGen(changed);
  } else if (pname == GL_EYE_PLANE) {
    memcpy(coord == GL_S ? g->eyePlaneS : g->eyePlaneT, values, 16);
    U32 bit = 1u << g_activeTextureARB;
    g_touch.unit[WIIGL_UNIT_TEXGEN] |= (U8)bit;
    wiiglMarkUnit(WIIGL_UNIT_TEXMATRIX, bit, true);
  }
}

// ---- Sender ----

void wiiglUpdateTEV(const TWiiglDisplayList*) {
  U32 s = 0, m = 0, t = 0, k = 0, channels = 1;
  U8 coordOf[8];
  memset(coordOf, GX_TEXCOORD_NULL, sizeof coordOf);
  U32 count = g_state.textureUnitCount < 8 ? g_state.textureUnitCount : 8;
  for (U32 u = 0; u < count; ++u) {
    U32 bit = 1u << u;
    if (!(g_state.texture2DMask & bit)) continue;
    const TWiiglTextureUnit& e = g_state.textureUnits[u];
    if (e.colorChannel == 1) channels = 2;
    U8 channel = e.colorChannel == 1 ? GX_COLOR1A1 : GX_COLOR0A0;
    // A unit reading a later (or its own) set takes a coordinate of its own, as the coordinate
    // generation sender counts them; one reading an earlier unit's shares that unit's.
    U32 src = g_state.texCoordSource[u];
    U8 coord = src >= u || src > 7 ? (U8)t++ : coordOf[src];
    coordOf[u] = coord;
    U32 stages = stagesOf(e);
    const BuiltAt& at = s_builtAt[u];
    bool inPlace = at.stage == s && (!e.usesConstant || at.konst == k) && s + stages <= 16;
    for (U32 i = 0; i < stages && inPlace; ++i) inPlace = s_stageUnit[s + i] == u;
    if ((g_dirty.unit[WIIGL_UNIT_TEV] & bit) || !inPlace) {
      g_dirty.unit[WIIGL_UNIT_TEV] &= (U8)~bit;
      const TWiiglTexture* tex = g_pActiveTexture[u] ? g_pActiveTexture[u] : g_pZeroTexture;
      if (s + stages > 16 || !sendUnitStages(e, tex, s, k)) {
        g_needGXFlush = true;
        return;
      }
      s_builtAt[u] = BuiltAt{(U8)s, (U8)k};
      for (U32 i = 0; i < stages; ++i) s_stageUnit[s + i] = (U8)u;
      // A list being recorded sends these stages again at each call, over whatever stages
      // then hold: every unit is rebuilt after a call or the end of the recording.
      if (g_pCurrentList) g_pCurrentList->changedMask.unit[WIIGL_UNIT_TEV] = 0xFF;
    }
    // The orders follow the walk (coordinate and map numbers move with the enabled units).
    for (U32 i = 0; i < stages; ++i) s_tevOrder[s + i] = TevOrder{coord, (U8)m, channel};
    s += stages;
    k += e.usesConstant;
    ++m;
  }
  if (s == 0) {
    s_tevOrder[0] = TevOrder{GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0};
    s_konsColor[0] = KonstSel{GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A};
    // The pass-through spelt out, so that it also sets the rasterised swap table back to the
    // identity (an earlier program's replicated channel would otherwise stay on stage 0).
    GDSetTevColorCalc(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_TEV_ADD,
                      GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GDSetTevAlphaCalcAndSwap(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA,
                             GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV,
                             GX_TEV_SWAP0, GX_TEV_SWAP0);
    s_stageUnit[0] = kNoUnit;
    if (g_pCurrentList) g_pCurrentList->changedMask.unit[WIIGL_UNIT_TEV] = 0xFF;
    s = 1;
  }
  GDSetGenMode((u8)t, (u8)channels, (u8)s);
  for (U32 i = 0; i < s; i += 2) {
    const TevOrder& o0 = s_tevOrder[i];
    const TevOrder& o1 = s_tevOrder[i + 1];
    const KonstSel& k0 = s_konsColor[i];
    const KonstSel& k1 = s_konsColor[i + 1];
    GDSetTevOrder((GXTevStageID)i, (GXTexCoordID)o0.coord, (GXTexMapID)o0.map,
                  (GXChannelID)o0.channel, (GXTexCoordID)o1.coord, (GXTexMapID)o1.map,
                  (GXChannelID)o1.channel);
    GDSetTevKonstantSel((GXTevStageID)i, (GXTevKColorSel)k0.color, (GXTevKAlphaSel)k0.alpha,
                        (GXTevKColorSel)k1.color, (GXTevKAlphaSel)k1.alpha);
  }
  g_dirty.word &= ~WIIGL_DIRTY_TEXTURE_2D;
  g_needGXFlush = true;
}

// ---- Start-up ----

void wiiglInitTev() {
  for (int r = 0; r < 2; ++r) {
    TWiiglState& st = r ? g_lastState : g_state;
    for (TWiiglTextureUnit& e : st.textureUnits) {
      e = TWiiglTextureUnit{};
      e.envMode = GL_REPLACE;
      e.combineRGB = e.combineAlpha = GL_MODULATE;
      e.rgbScale = 1.0f;
      e.colorChannel = -1;
      e.rgbSourceCount = e.alphaSourceCount = 2;
      e.sources[0] = {GL_TEXTURE, GL_SRC_COLOR, GL_TEXTURE, GL_SRC_ALPHA};
      e.sources[1] = {GL_PREVIOUS, GL_SRC_COLOR, GL_PREVIOUS, GL_SRC_ALPHA};
      e.sources[2] = {GL_CONSTANT, GL_SRC_ALPHA, GL_CONSTANT, GL_SRC_ALPHA};
    }
    st.useSecondColor = 0;
  }
  for (KonstSel& c : s_konsColor) c = KonstSel{GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A};
  for (TevOrder& o : s_tevOrder) o = TevOrder{GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0};
  for (BuiltAt& b : s_builtAt) b = BuiltAt{};
  memset(s_stageUnit, kNoUnit, sizeof s_stageUnit);
}
