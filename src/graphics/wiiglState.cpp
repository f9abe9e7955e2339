// The device's state record: capability switches, the fixed-function setters, the senders of
// cull, depth, polygon offset, blend and alpha test, the send order of wiiglUpdateState, the
// attribute stack, the queries and the device's start-up.
#include <string.h>

#include <initializer_list>

#include "graphics/wiigl_local.h"
#include "platform/memory.h"
#include "platform/platformAssert.h"
#include "sdk/os/os.h"

// Setters write the wanted values into g_state and compare them with g_lastState, the record of
// what was last sent; a difference raises a bit in g_dirty. Before drawing state is needed,
// wiiglUpdateState runs the senders whose bits are up, and the senders here program GX, copy their
// fields into g_lastState and drop their bit. The texture switches, the clear colour and the
// scissor switch keep their own books at the moment of the call. wiiglInitDeviceState must run
// first: it programs the fixed GX set-up and, through wiiglInit2, allocates the attribute stack
// and makes both records agree.
TWiiglState wiiglInitialState() {
  TWiiglState s;
  // Fields not named below start at zero, among them the blend equation and the colour and alpha
  // write masks, which wiiglInit2 sets before the first send.
  memset(&s, 0, sizeof s);
  s.frontFace = GL_CCW;
  s.cullFaceMode = GL_BACK;
  // Must agree with recomputeCull for the two values above: back faces with counter-clockwise
  // fronts give GX_CULL_FRONT.
  s.gxCullMode = GX_CULL_FRONT;
  s.depthWriteMask = 1;
  // Depth and alpha compares are held as GX codes, while blend factors stay GL values until
  // wiiglUpdateBlend translates them.
  s.depthCompare = GX_LESS;
  s.alphaCompare = GX_ALWAYS;
  s.alphaRef = 255;
  s.blendSrc = GL_ONE;
  s.blendDst = GL_ZERO;
  for (int i = 0; i < 8; ++i) {
    s.textureUnits[i].envColor[3] = 1.0f;
    s.lights[i].ambient[3] = s.lights[i].diffuse[3] = s.lights[i].specular[3] = 1.0f;
    s.texCoordSource[i] = (U32)i;
  }
  s.material.ambient[3] = s.material.diffuse[3] = s.material.specular[3] = s.material.emission[3] =
      1.0f;
  s.lightModelAmbient[3] = 1.0f;
  return s;
}

TWiiglState g_state = wiiglInitialState();
TWiiglState g_lastState = wiiglInitialState();
// The word holds one bit for each kind of state; each byte of unit[] holds one bit per texture
// unit, or per light for WIIGL_UNIT_LIGHT.
TWiiglDirty g_dirty;
// setSwitch raises bits here beside those of g_dirty when its caller asks for it; the senders
// below drop only the g_dirty bit.
TWiiglDirty g_touch;
// Raised by a sender whose change needs a GXFlush, so that wiiglUpdateState can flush once after
// all of them.
bool g_needGXFlush = false;
// Serves both as a shift count for the unit masks and as an index into the eight texture units, so
// it must stay below 8.
U32 g_activeTextureARB = 0;
// Selects the texture-coordinate array bit, independently of g_activeTextureARB, which selects the
// unit for texture switches and queries.
U32 g_clientTextureARB = 0;
U32 g_activeColor = 0;
TWiiglVideoMode g_videoMode = {640, 480};

namespace {

enum { kAttribDepth = 16 };
// The whole state is saved on each push; the mask is only read at the pop, to choose which groups
// come back.
struct TWiiglAttribEntry {
  TWiiglState state;
  U32 mask;
};
// Null until wiiglInit2 allocates kAttribDepth entries; a push or pop before then returns without
// effect.
TWiiglAttribEntry* g_attribStack = nullptr;
U32 g_attribTop = 0;  // entries in use

// GX blend factor of an accepted GL factor (sources and destinations share the table; GX uses
// the same codes for SRCCLR/DSTCLR and their inverses, chosen by the side).
GXBlendFactor gxFactor(U32 gl) {
  switch (gl) {
    case GL_ZERO: return GX_BL_ZERO;
    case GL_ONE: return GX_BL_ONE;
    case GL_SRC_COLOR: return GX_BL_SRCCLR;
    case GL_ONE_MINUS_SRC_COLOR: return GX_BL_INVSRCCLR;
    case GL_SRC_ALPHA: return GX_BL_SRCALPHA;
    case GL_ONE_MINUS_SRC_ALPHA: return GX_BL_INVSRCALPHA;
    case GL_DST_ALPHA: return GX_BL_DSTALPHA;
    case GL_ONE_MINUS_DST_ALPHA: return GX_BL_INVDSTALPHA;
    case GL_DST_COLOR: return GX_BL_DSTCLR;
    case GL_ONE_MINUS_DST_COLOR: return GX_BL_INVDSTCLR;
    // Not reached for factors that wiiglBlendFunc accepts, since both of its ranges lie within the
    // cases above.
    default: return GX_BL_ZERO;
  }
}

void sendPolygonOffset() {
  // The scale only detects a change; GX gets a fixed small offset or none.
  GDSetZScaleOffset(1.0f, g_state.polygonOffsetFillEnabled ? 0.001f : 0.0f);
  g_needGXFlush = true;
  g_lastState.polygonOffsetFillEnabled = g_state.polygonOffsetFillEnabled;
  // Copied although GX never receives it: otherwise wiiglPolygonOffset would go on finding a
  // difference after the send.
  g_lastState.polygonOffsetScale = g_state.polygonOffsetScale;
  g_dirty.word &= ~WIIGL_DIRTY_POLYGON_OFFSET;
}

void sendCull() {
  // With the switch off GX culls nothing, but gxCullMode keeps the chosen side, so turning culling
  // on again needs no recomputation.
  GDSetCullMode(g_state.cullFaceEnabled ? (GXCullMode)g_state.gxCullMode : GX_CULL_NONE);
  g_lastState.cullFaceEnabled = g_state.cullFaceEnabled;
  g_lastState.gxCullMode = g_state.gxCullMode;
  g_lastState.frontFace = g_state.frontFace;
  g_lastState.cullFaceMode = g_state.cullFaceMode;
  g_dirty.word &= ~WIIGL_DIRTY_CULL;
}

// GX's winding is the mirror of GL's: culling GL back faces with counter-clockwise fronts is
// GX_CULL_FRONT.
void recomputeCull() {
  bool back = g_state.cullFaceMode == GL_BACK, cw = g_state.frontFace == GL_CW;
  // GL_BACK with GL_CCW gives back true and cw false, hence GX_CULL_FRONT. GL_FRONT with GL_CW
  // also differs and gives GX_CULL_FRONT, so changing both settings together ends on the same GX
  // mode.
  g_state.gxCullMode = back == cw ? GX_CULL_BACK : GX_CULL_FRONT;
  wiiglMark(WIIGL_DIRTY_CULL, g_state.gxCullMode != g_lastState.gxCullMode);
}

// A byte switch: store, then dirty when it differs from what was sent; `touch` for the switches
// that record their touch with the change.
void setSwitch(U8& field, U8 lastValue, U8 value, U32 bit, bool touch) {
  // The bit is raised but never lowered here: a switch flipped and flipped back before a send
  // still costs one redundant send.
  field = value;
  if (value != lastValue) {
    g_dirty.word |= bit;
    if (touch) g_touch.word |= bit;
  }
}

// Keeps textureUnitCount at the highest enabled unit plus one, so disabled units below it still
// count. With units 0 and 2 on, the mask is 5 and the count is 3.
void setTexture2D(bool on) {
  U32 unit = g_activeTextureARB, bit = 1u << unit;
  U32 mask = on ? g_state.texture2DMask | bit : g_state.texture2DMask & ~bit;
  g_state.texture2DMask = mask;
  if (mask == g_lastState.texture2DMask) return;
  // Recorded here and not in a sender, so the comparison above is with the previous call.
  // Switching off and on again between draws therefore passes through twice and leaves the dirty
  // bits up.
  g_lastState.texture2DMask = mask;
  g_dirty.word |= WIIGL_DIRTY_TEXTURE_2D;
  if (on) {
    if (g_state.textureUnitCount < unit + 1) g_state.textureUnitCount = unit + 1;
    // The units above the switched one are marked as well, since an enabled unit changes what
    // comes before them in the chain.
    for (U32 u = unit; u < g_state.textureUnitCount; ++u) {
      g_dirty.unit[WIIGL_UNIT_TEXGEN] |= (U8)(1u << u);
      g_dirty.unit[WIIGL_UNIT_TEV] |= (U8)(1u << u);
      g_dirty.unit[WIIGL_UNIT_TEXTURE] |= (U8)(1u << u);
    }
  } else {
    // Drops trailing disabled units: turning unit 2 off with mask 5 leaves mask 1, and the count
    // falls from 3 to 1. The test for zero must come first, because the shift uses the count minus
    // one.
    while (g_state.textureUnitCount > 0 && !(mask & (1u << (g_state.textureUnitCount - 1))))
      --g_state.textureUnitCount;
    // Runs only when a higher unit is still on. Turning unit 1 off with mask 7 leaves count 3 and
    // marks units 1 and 2; the environment is resent through WIIGL_DIRTY_TEXTURE_2D instead of
    // unit bits.
    for (U32 u = unit; u < g_state.textureUnitCount; ++u)
      g_dirty.unit[WIIGL_UNIT_TEXGEN] |= (U8)(1u << u);
  }
}

// Serves both S and T: the caller passes the matching pair of masks, and both are updated here
// rather than by a sender.
void setTexGen(U32& mask, U32& lastMask, bool on) {
  U32 unit = g_activeTextureARB, bit = 1u << unit;
  mask = on ? mask | bit : mask & ~bit;
  if (mask == lastMask) return;
  lastMask = mask;
  g_dirty.unit[WIIGL_UNIT_TEXMATRIX] |= (U8)bit;
  // Marks nothing when the unit lies at or beyond the count; setTexture2D marks its texture
  // generation when the unit is turned on.
  for (U32 u = unit; u < g_state.textureUnitCount; ++u)
    g_dirty.unit[WIIGL_UNIT_TEXGEN] |= (U8)(1u << u);
}

// isEnable matters only for GL_BLEND, whose touch is recorded when it is turned on and not when it
// is turned off.
void setCapability(GLenum cap, bool on, bool isEnable) {
  U8 v = on ? 1 : 0;
  TWiiglState& s = g_state;
  const TWiiglState& l = g_lastState;
  switch (cap) {
    case GL_CULL_FACE:
      setSwitch(s.cullFaceEnabled, l.cullFaceEnabled, v, WIIGL_DIRTY_CULL, true);
      break;
    case GL_LIGHTING:
      setSwitch(s.lightingEnabled, l.lightingEnabled, v, WIIGL_DIRTY_LIGHTING, false);
      break;
    case GL_FOG: setSwitch(s.fogEnabled, l.fogEnabled, v, WIIGL_DIRTY_FOG, true); break;
    case GL_DEPTH_TEST:
      setSwitch(s.depthTestEnabled, l.depthTestEnabled, v, WIIGL_DIRTY_DEPTH, true);
      break;
    // Stored without a dirty bit, so this switch alone causes no send.
    case GL_NORMALIZE: s.normalizeEnabled = v; break;
    case GL_ALPHA_TEST:
      setSwitch(s.alphaTestEnabled, l.alphaTestEnabled, v, WIIGL_DIRTY_ALPHA_TEST, true);
      break;
    case GL_BLEND: setSwitch(s.blendEnabled, l.blendEnabled, v, WIIGL_DIRTY_BLEND, isEnable); break;
    case GL_SCISSOR_TEST:
      // Compared with the current value, not the last sent one, because the scissor is applied at
      // once and has no dirty bit here.
      if (s.scissorTestEnabled != v) {
        s.scissorTestEnabled = v;
        wiiglUpdateScissor();
      }
      break;
    case GL_TEXTURE_GEN_S: setTexGen(s.texGenSMask, g_lastState.texGenSMask, on); break;
    case GL_TEXTURE_GEN_T: setTexGen(s.texGenTMask, g_lastState.texGenTMask, on); break;
    case GL_TEXTURE_2D: setTexture2D(on); break;
    case GL_POLYGON_OFFSET_FILL:
      setSwitch(s.polygonOffsetFillEnabled, l.polygonOffsetFillEnabled, v,
                WIIGL_DIRTY_POLYGON_OFFSET, true);
      break;
    default:
      // Clip planes are only remembered for wiiglIsEnabled; nothing is marked for sending.
      if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE0 + 5) {
        U32 bit = 1u << (cap - GL_CLIP_PLANE0);
        s.clipPlaneMask = on ? s.clipPlaneMask | bit : s.clipPlaneMask & ~bit;
      } else if (cap >= GL_LIGHT0 && cap <= GL_LIGHT0 + 7) {
        U32 bit = 1u << (cap - GL_LIGHT0);
        s.lightEnableMask = on ? s.lightEnableMask | bit : s.lightEnableMask & ~bit;
        // The ambient register sums the enabled lights' ambients: it changes too.
        if (s.lightEnableMask != l.lightEnableMask)
          g_dirty.word |= WIIGL_DIRTY_LIGHTING | WIIGL_DIRTY_LIGHT_COLOR;
      } else {
        // An unknown capability leaves the state and the dirty bits as they were.
        return;
      }
  }
}

}  // namespace

// ---- Capabilities ----

void wiiglEnable(GLenum cap) {
  setCapability(cap, true, true);
  wiiglDropFilledLock();
}

void wiiglDisable(GLenum cap) {
  setCapability(cap, false, false);
  wiiglDropFilledLock();
}

// Answers from g_state, so a switch reads back as set even before it has been sent. Unknown
// capabilities read as 0.
GLboolean wiiglIsEnabled(GLenum cap) {
  const TWiiglState& s = g_state;
  U32 unitBit = 1u << g_activeTextureARB;
  switch (cap) {
    case GL_CULL_FACE: return s.cullFaceEnabled;
    case GL_LIGHTING: return s.lightingEnabled;
    case GL_FOG: return s.fogEnabled;
    case GL_DEPTH_TEST: return s.depthTestEnabled;
    case GL_NORMALIZE: return s.normalizeEnabled;
    case GL_ALPHA_TEST: return s.alphaTestEnabled;
    case GL_BLEND: return s.blendEnabled;
    case GL_SCISSOR_TEST: return s.scissorTestEnabled;
    case GL_TEXTURE_GEN_S: return (s.texGenSMask & unitBit) ? 1 : 0;
    case GL_TEXTURE_GEN_T: return (s.texGenTMask & unitBit) ? 1 : 0;
    case GL_TEXTURE_2D: return (s.texture2DMask & unitBit) ? 1 : 0;
    case GL_POLYGON_OFFSET_FILL: return s.polygonOffsetFillEnabled;
    case GL_VERTEX_ARRAY: return s.vertexArrayEnabled;
    case GL_NORMAL_ARRAY: return s.normalArrayEnabled;
    case GL_COLOR_ARRAY: return (s.colorArrayMask >> g_activeColor) & 1;
    case GL_TEXTURE_COORD_ARRAY: return (s.texCoordArrayMask >> g_clientTextureARB) & 1;
    default:
      if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE0 + 5)
        return (s.clipPlaneMask >> (cap - GL_CLIP_PLANE0)) & 1;
      if (cap >= GL_LIGHT0 && cap <= GL_LIGHT0 + 7)
        return (s.lightEnableMask >> (cap - GL_LIGHT0)) & 1;
      return 0;
  }
}

// ---- Fixed-function setters ----

void wiiglCullFace(GLenum mode) {
  // GL_FRONT_AND_BACK is turned away here too, and the previous side stays in force.
  if (mode != GL_FRONT && mode != GL_BACK) return;
  g_state.cullFaceMode = mode;
  recomputeCull();
}

void wiiglFrontFace(GLenum mode) {
  if (mode == GL_CW || mode == GL_CCW) g_state.frontFace = mode;
  recomputeCull();
}

void wiiglDepthFunc(GLenum func) {
  // Reversed: the near plane lies at the high end of the depth range.
  static const U8 kReversed[8] = {GX_NEVER, GX_GREATER, GX_EQUAL,  GX_GEQUAL,
                                  GX_LESS,  GX_NEQUAL,  GX_LEQUAL, GX_ALWAYS};
  // The GL compare codes are consecutive, so this check also bounds the table index. GL_LEQUAL is
  // entry 3 and becomes GX_GEQUAL.
  if (func < GL_NEVER || func > GL_ALWAYS) return;
  g_state.depthCompare = kReversed[func - GL_NEVER];
  wiiglMark(WIIGL_DIRTY_DEPTH, g_state.depthCompare != g_lastState.depthCompare);
}

void wiiglDepthMask(GLboolean flag) {
  g_state.depthWriteMask = flag ? 1 : 0;
  wiiglMark(WIIGL_DIRTY_DEPTH, g_state.depthWriteMask != g_lastState.depthWriteMask);
}

void wiiglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  // GX has one write switch for the three colour channels together, so masking any one of them
  // stops all three; alpha has its own. Arguments 1, 1, 0, 1 give colour off and alpha on.
  g_state.colorWriteMask = r && g && b ? 1 : 0;
  g_state.alphaWriteMask = a ? 1 : 0;
  wiiglMark(WIIGL_DIRTY_BLEND, g_state.colorWriteMask != g_lastState.colorWriteMask ||
                                   g_state.alphaWriteMask != g_lastState.alphaWriteMask);
}

void wiiglBlendFunc(GLenum src, GLenum dst) {
  // The two ranges differ because GX offers the source colour only as a destination factor and the
  // destination colour only as a source factor.
  bool srcOk =
      src == GL_ZERO || src == GL_ONE || (src >= GL_SRC_ALPHA && src <= GL_ONE_MINUS_DST_COLOR);
  bool dstOk =
      dst == GL_ZERO || dst == GL_ONE || (dst >= GL_SRC_COLOR && dst <= GL_ONE_MINUS_DST_ALPHA);
  // A rejected source leaves both factors as they were.
  if (!srcOk) return;
  g_state.blendSrc = src;
  if (!dstOk) return;
  g_state.blendDst = dst;
  wiiglMark(WIIGL_DIRTY_BLEND, src != g_lastState.blendSrc || dst != g_lastState.blendDst);
}

void wiiglBlendEquationEXT(GLenum mode) {
  if (mode != GL_FUNC_ADD && mode != GL_FUNC_SUBTRACT && mode != GL_FUNC_REVERSE_SUBTRACT) return;
  g_state.blendEquation = mode;
  wiiglMark(WIIGL_DIRTY_BLEND, mode != g_lastState.blendEquation);
}

void wiiglAlphaFunc(GLenum func, GLclampf ref) {
  if (func < GL_NEVER || func > GL_ALWAYS) return;
  F32 r = ref < 0.0f ? 0.0f : (ref > 1.0f ? 1.0f : ref);
  // The GX compare codes follow the GL order, so the subtraction is the whole translation:
  // GL_GREATER becomes 4, which is GX_GREATER. Unlike depth, alpha is not reversed.
  g_state.alphaCompare = func - GL_NEVER;
  // Truncates rather than rounds: a reference of 0.5 becomes 127. The clamp above keeps the
  // product within 0 to 255.
  g_state.alphaRef = (U8)(255.0f * r);
  wiiglMark(WIIGL_DIRTY_ALPHA_TEST, g_state.alphaCompare != g_lastState.alphaCompare ||
                                        g_state.alphaRef != g_lastState.alphaRef);
}

void wiiglPolygonOffset(GLfloat factor, GLfloat units) {
  // Only whether both arguments are zero is kept, so going from 1, 1 to 2, 2 is no change and
  // sends nothing.
  g_state.polygonOffsetScale = factor == 0.0f && units == 0.0f ? 1.0f : 1.05f;
  wiiglMark(WIIGL_DIRTY_POLYGON_OFFSET,
            g_state.polygonOffsetScale != g_lastState.polygonOffsetScale);
}

void wiiglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  auto byte = [](F32 v) -> U8 {
    // Out-of-range values are clamped before the cast, and the rest truncate, so 0.5 becomes 127.
    F32 x = 255.0f * v;
    return x <= 0.0f ? 0 : (x >= 255.0f ? 255 : (U8)x);
  };
  U8 c[4] = {byte(r), byte(g), byte(b), byte(a)};
  memcpy(g_state.clearColor, c, 4);
  // Compared as bytes, so two float colours that convert to the same four bytes send nothing the
  // second time.
  if (memcmp(c, g_lastState.clearColor, 4) == 0) return;
  memcpy(g_lastState.clearColor, c, 4);
  // This command goes out at once instead of waiting for wiiglUpdateState, so room for it is
  // checked here, before it is written.
  wiiglListCheckOverflow(16);
  // GX takes the clear colour and clear depth in one call, so the stored depth is repeated with
  // each new colour.
  GDSetCopyClear(GXColor{c[0], c[1], c[2], c[3]}, g_state.clearDepth);
}

void wiiglClear(GLbitfield) {}
void wiiglDrawBuffer(GLenum) {}
void wiiglClipPlane(GLenum, const GLdouble*) {}

// ---- Senders ----

void wiiglUpdateDepthTest() {
  if (g_state.depthTestEnabled)
    GDSetZMode(GX_TRUE, (GXCompare)g_state.depthCompare, g_state.depthWriteMask);
  else
    GDSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);  // the test off stops depth writes too
  // Recorded even when the test is off and the compare and mask were not used: turning the test on
  // raises the depth bit by itself, and the stored values go out then.
  g_lastState.depthTestEnabled = g_state.depthTestEnabled;
  g_lastState.depthCompare = g_state.depthCompare;
  g_lastState.depthWriteMask = g_state.depthWriteMask;
  g_dirty.word &= ~WIIGL_DIRTY_DEPTH;
}

void wiiglUpdateBlend() {
  // These defaults stand when blending is off: the source colour replaces what is in the frame
  // buffer.
  GXBlendMode type = GX_BM_NONE;
  GXBlendFactor src = GX_BL_ONE, dst = GX_BL_ZERO;
  if (g_state.blendEnabled) {
    if (g_state.blendEquation == GL_FUNC_SUBTRACT) {
      type = GX_BM_SUBTRACT;
      src = dst = GX_BL_ONE;
    } else if (g_state.blendEquation == GL_FUNC_REVERSE_SUBTRACT) {
      type = GX_BM_BLEND;
      src = dst = GX_BL_ONE;
    } else if (g_state.blendEquation == GL_FUNC_ADD) {
      // The stored GL factors count only for this equation; the other two use one for both sides.
      type = GX_BM_BLEND;
      src = gxFactor(g_state.blendSrc);
      dst = gxFactor(g_state.blendDst);
    }
  }
  // The same GX command carries the blend mode and the write switches, which is why wiiglColorMask
  // raises the blend bit. The logic operation has no effect in these modes.
  GDSetBlendModeEtc(type, src, dst, GX_LO_CLEAR, g_state.colorWriteMask, g_state.alphaWriteMask,
                    GX_TRUE);
  g_lastState.blendEnabled = g_state.blendEnabled;
  g_lastState.blendEquation = g_state.blendEquation;
  g_lastState.blendSrc = g_state.blendSrc;
  g_lastState.blendDst = g_state.blendDst;
  g_lastState.colorWriteMask = g_state.colorWriteMask;
  g_lastState.alphaWriteMask = g_state.alphaWriteMask;
  g_dirty.word &= ~WIIGL_DIRTY_BLEND;
}

void wiiglUpdateAlphaTest() {
  // Where depth is compared: after texturing while the alpha test may discard pixels. -1: never
  // set, so the first send sets it.
  static int s_zCompLoc = -1;
  bool on = g_state.alphaTestEnabled != 0;
  // GX combines two comparisons; the second always passes and is joined with AND, so the first
  // alone decides.
  if (on)
    GDSetAlphaCompare((GXCompare)g_state.alphaCompare, g_state.alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
  else
    GDSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  // Comparing depth before texturing would let a pixel write its depth and then be discarded by
  // the alpha test, hiding what is drawn behind it later.
  int loc = on ? GX_FALSE : GX_TRUE;
  // The location is remembered apart from g_lastState, so changing only the compare or the
  // reference does not send it again or ask for a flush.
  if (loc != s_zCompLoc) {
    s_zCompLoc = loc;
    GDSetZCompLoc((GXBool)loc);
    g_needGXFlush = true;
  }
  g_lastState.alphaTestEnabled = g_state.alphaTestEnabled;
  g_lastState.alphaCompare = g_state.alphaCompare;
  g_lastState.alphaRef = g_state.alphaRef;
  g_dirty.word &= ~WIIGL_DIRTY_ALPHA_TEST;
}

void wiiglUpdateState(const TWiiglDisplayList* list) {
  // Read once: a bit raised by one of the senders in this block is not seen by the tests that
  // follow it here, but stays in g_dirty.
  U32 w = g_dirty.word;
  if (w & WIIGL_DIRTY_ALL_WORD) {
    if (w & WIIGL_DIRTY_POLYGON_OFFSET) sendPolygonOffset();
    if (w & WIIGL_DIRTY_ALPHA_TEST) wiiglUpdateAlphaTest();
    if (w & WIIGL_DIRTY_BLEND) wiiglUpdateBlend();
    if (w & WIIGL_DIRTY_DEPTH) wiiglUpdateDepthTest();
    if (w & WIIGL_DIRTY_CULL) sendCull();
    if (w & WIIGL_DIRTY_LIGHT_COLOR) wiiglUpdateLightColor();
    if (w & (WIIGL_DIRTY_LIGHTING | WIIGL_DIRTY_MATERIAL0 | WIIGL_DIRTY_MATERIAL1))
      wiiglUpdateLighting();
    if (w & WIIGL_DIRTY_FOG) wiiglUpdateFog();
    if (w & WIIGL_DIRTY_PROJECTION) wiiglUpdateProjectionMatrix();
    if (w & WIIGL_DIRTY_MODELVIEW) wiiglUpdateModelViewMatrix();
  }
  // With a count of 3 this is 7, and with 0 it is 0. Dirty bits of units beyond the count stay up
  // until the count reaches them.
  U32 unitMask = (1u << g_state.textureUnitCount) - 1;
  // A disabled light does not trigger this by itself; its bit waits until the light is enabled.
  if (g_dirty.unit[WIIGL_UNIT_LIGHT] & g_state.lightEnableMask) wiiglUpdateLights();
  // The second test is needed when the last unit is turned off: unitMask is then 0, yet the
  // environment must still learn of it.
  if ((g_dirty.unit[WIIGL_UNIT_TEV] & unitMask) || (g_dirty.word & WIIGL_DIRTY_TEXTURE_2D))
    wiiglUpdateTEV(list);
  if (g_dirty.unit[WIIGL_UNIT_TEXTURE] & unitMask) wiiglUpdateTextures();
  if (g_dirty.unit[WIIGL_UNIT_TEXGEN] & unitMask) wiiglUpdateTextureGen();
  if (g_dirty.unit[WIIGL_UNIT_TEXMATRIX] & unitMask) wiiglUpdateTextureMatrix();
  // One flush after all senders covers each request they made.
  if (g_needGXFlush) {
    GXFlush();
    g_needGXFlush = false;
  }
}

void wiiglDirtyAll() {
  g_dirty.word |= WIIGL_DIRTY_ALL_WORD;
  // Bits beyond the units in use are set as well, so a unit enabled later is sent in full.
  for (U8& b : g_dirty.unit) b = 0xFF;
  if (g_pCurrentList) return;  // nothing else programs GX while a list records
  // Restores the fixed set-up that has no dirty bits; the state behind the bits raised above
  // follows at the next wiiglUpdateState.
  wiiglInitGx();
  GXFlush();
}

// ---- Attribute stack ----

void wiiglPushAttrib(GLbitfield mask) {
  KALVO_ASSERT(g_attribTop < kAttribDepth, "wiiglPushAttrib: attribute stack overflow");
  // Repeats the bound so that a push on a full stack, or before the stack exists, is dropped if
  // the assertion lets execution go on.
  if (!g_attribStack || g_attribTop >= kAttribDepth) return;
  g_attribStack[g_attribTop].state = g_state;
  g_attribStack[g_attribTop].mask = mask;
  ++g_attribTop;
}

void wiiglPopAttrib() {
  KALVO_ASSERT(g_attribTop > 0, "wiiglPopAttrib: attribute stack underflow");
  if (!g_attribStack || g_attribTop == 0) return;
  // The reference stays valid after the count drops, because the entry is not overwritten until
  // the next push and nothing below pushes.
  const TWiiglAttribEntry& e = g_attribStack[--g_attribTop];
  const TWiiglState& saved = e.state;
  // Covers the two switches and the blend factors. They go through the public setters so that the
  // usual change detection marks them; copying the fields directly would leave GX with the old
  // settings.
  if (e.mask & GL_COLOR_BUFFER_BIT) {
    if (saved.alphaTestEnabled != g_state.alphaTestEnabled)
      saved.alphaTestEnabled ? wiiglEnable(GL_ALPHA_TEST) : wiiglDisable(GL_ALPHA_TEST);
    if (saved.blendEnabled != g_state.blendEnabled)
      saved.blendEnabled ? wiiglEnable(GL_BLEND) : wiiglDisable(GL_BLEND);
    wiiglBlendFunc(saved.blendSrc, saved.blendDst);
  }
  // Current colour, coordinates and normal are copied plainly, as they have no dirty bits to
  // raise.
  if (e.mask & GL_CURRENT_BIT) {
    memcpy(g_state.currentColor, saved.currentColor, sizeof saved.currentColor);
    memcpy(g_state.currentTexCoord, saved.currentTexCoord, sizeof saved.currentTexCoord);
    memcpy(g_state.currentNormal, saved.currentNormal, sizeof saved.currentNormal);
  }
  // Only the depth test switch comes back; the compare and the write mask keep their present
  // values.
  if (e.mask & GL_DEPTH_BUFFER_BIT)
    saved.depthTestEnabled ? wiiglEnable(GL_DEPTH_TEST) : wiiglDisable(GL_DEPTH_TEST);
}

// ---- Queries ----

GLenum wiiglGetError() { return 0; }

// An unknown name leaves the output untouched, so the caller should set it beforehand.
void wiiglGetIntegerv(GLenum pname, GLint* out) {
  switch (pname) {
    case GL_DEPTH_WRITEMASK: *out = g_state.depthWriteMask; break;
    case GL_MODELVIEW_STACK_DEPTH:
    case GL_PROJECTION_STACK_DEPTH:
    case GL_TEXTURE_STACK_DEPTH: *out = WIIGL_STACK_DEPTH; break;
    case GL_BLEND_DST: *out = (GLint)g_state.blendDst; break;
    case GL_BLEND_SRC: *out = (GLint)g_state.blendSrc; break;
    case GL_MAX_LIGHTS: *out = 8; break;
    case GL_MAX_TEXTURE_SIZE: *out = 1024; break;
    // Matches the eight texture units of the state record and the eight bits of each per-unit
    // dirty byte.
    case GL_MAX_TEXTURE_UNITS_ARB: *out = 8; break;
    default: break;
  }
}

void wiiglGetFloatv(GLenum pname, GLfloat* out) {
  // Colours are stored as bytes and returned as fractions: 255 reads as 1 and 51 as 0.2.
  auto bytes = [out](const U8* c) {
    for (int i = 0; i < 4; ++i) out[i] = c[i] / 255.0f;
  };
  U32 stack = 0;
  // The stack stores matrices by rows while GL returns them by columns, so the plain queries
  // transpose and the GL_TRANSPOSE ones copy straight. Entry m[0][3] lands in out[12] for the
  // former and out[3] for the latter.
  bool transpose = true;
  switch (pname) {
    case GL_CURRENT_COLOR: bytes(g_state.currentColor[g_activeColor]); return;
    case GL_FOG_COLOR: bytes(g_state.fogColor); return;
    case GL_COLOR_CLEAR_VALUE: bytes(g_state.clearColor); return;
    case GL_TEXTURE_ENV_COLOR:
      memcpy(out, g_state.textureUnits[g_activeTextureARB].envColor, 16);
      return;
    case GL_MODELVIEW_MATRIX: stack = WIIGL_STACK_MODELVIEW; break;
    case GL_PROJECTION_MATRIX: stack = WIIGL_STACK_PROJECTION; break;
    case GL_TEXTURE_MATRIX: stack = WIIGL_STACK_TEXTURE0 + g_activeTextureARB; break;
    case GL_TRANSPOSE_MODELVIEW_MATRIX_ARB:
      stack = WIIGL_STACK_MODELVIEW;
      transpose = false;
      break;
    case GL_TRANSPOSE_PROJECTION_MATRIX_ARB:
      stack = WIIGL_STACK_PROJECTION;
      transpose = false;
      break;
    case GL_TRANSPOSE_TEXTURE_MATRIX_ARB:
      stack = WIIGL_STACK_TEXTURE0 + g_activeTextureARB;
      transpose = false;
      break;
    default: return;
  }
  // Before the matrix stacks exist, a matrix query leaves the output untouched.
  if (!g_matrixStack) return;
  const F32(*m)[4] = wiiglStackTop(stack);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[transpose ? c * 4 + r : r * 4 + c] = m[r][c];
}

void wiiglGetDoublev(GLenum pname, GLdouble* out) {
  // Zeroed because a colour query fills four values and an unknown name fills none.
  GLfloat f[16] = {};
  wiiglGetFloatv(pname, f);
  // Writes sixteen values whatever was asked for, so even a colour query needs room for sixteen
  // doubles.
  for (int i = 0; i < 16; ++i) out[i] = f[i];
}

// ---- Memory the GPU reads ----

void* wiiglGpuAlloc(U32 bytes) { return wiiAllocDeviceMem2(bytes); }

void wiiglGpuFree(void* p) { wiiFreeDeviceMem2(p); }

// ---- Start-up ----

// The fixed GX set-up (also rerun by wiiglDirtyAll): vertex formats 0-4, copy clear, viewport
// and scissor, the colour channels.
void wiiglInitGx() {
  GXClearVtxDesc();
  struct Fmt {
    GXCompCnt pos;
    GXCompType type;
    GXCompType color;
    U8 frac;
  };
  // The position in this table is the GX vertex format number, so reordering it would break
  // geometry that names a format. The last entry has 5 fraction bits: a stored position of 48
  // means 1.5.
  static const Fmt kFormats[5] = {{GX_POS_XYZ, GX_F32, GX_RGBA8, 0},
                                  {GX_POS_XYZ, GX_F32, GX_RGB8, 0},
                                  {GX_POS_XY, GX_F32, GX_RGBA8, 0},
                                  {GX_POS_XY, GX_F32, GX_RGB8, 0},
                                  {GX_POS_XYZ, GX_S16, GX_RGBA8, 5}};
  for (U32 f = 0; f < 5; ++f) {
    const Fmt& k = kFormats[f];
    GXVtxFmt fmt = (GXVtxFmt)f;
    GXSetVtxAttrFmt(fmt, GX_VA_POS, k.pos, k.type, k.frac);
    GXSetVtxAttrFmt(fmt, GX_VA_NRM, GX_NRM_XYZ, k.type, k.frac);
    // The component count follows from the type, since GX_RGB8 carries no alpha; both colour
    // attributes share it.
    GXSetVtxAttrFmt(fmt, GX_VA_CLR0, k.color == GX_RGB8 ? GX_CLR_RGB : GX_CLR_RGBA, k.color, 0);
    GXSetVtxAttrFmt(fmt, GX_VA_CLR1, k.color == GX_RGB8 ? GX_CLR_RGB : GX_CLR_RGBA, k.color, 0);
    for (U32 t = 0; t < 8; ++t)
      GXSetVtxAttrFmt(fmt, (GXAttr)(GX_VA_TEX0 + t), GX_TEX_ST, k.type, k.frac);
  }
  const U8* c = g_state.clearColor;
  GXSetCopyClear(GXColor{c[0], c[1], c[2], c[3]}, g_state.clearDepth);
  wiiglUpdateViewport();
  const GXColor black = {0, 0, 0, 0}, white = {255, 255, 255, 255};
  for (GXChannelID ch : {GX_COLOR0A0, GX_COLOR1A1}) {
    GXSetChanAmbColor(ch, black);
    GXSetChanMatColor(ch, white);
  }
  // Lighting is off, so the channel puts out its material colour: channel 0 takes it from the
  // vertex, while channel 1 below takes the white register set above.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE,
                GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE,
                GX_AF_NONE);
  // Swap tables 1-3 replicate the rasterised red, green or blue into all four components (the
  // WIIGL_SRC_*_KESTRO operands of the texture environment); table 0 stays the identity.
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  for (U32 t = 1; t < 4; ++t) {
    // Table 1 takes red, table 2 green and table 3 blue, which relies on GX numbering these
    // channels from 0 in that order.
    GXTevColorChan c = (GXTevColorChan)(t - 1);
    GXSetTevSwapModeTable((GXTevSwapSel)t, c, c, c, c);
  }
}

// The state's second start-up stage: display-list store, blend equation, both records equal,
// then cull, depth, blend, alpha test and polygon offset sent so GX starts in the table's state.
void wiiglInit2() {
  // Runs before the senders below, whose GD calls write into a display-list buffer.
  wiiglInitLists();
  g_attribStack = static_cast<TWiiglAttribEntry*>(
      _wiiAllocFromMem2(sizeof(TWiiglAttribEntry) * kAttribDepth, 0, __FILE__, __LINE__));
  g_attribTop = 0;
  // The initial table leaves this at zero, which wiiglUpdateBlend matches to no equation.
  g_state.blendEquation = GL_FUNC_ADD;
  g_lastState = g_state;
  g_dirty.clear();
  // These parts are not sent below, so their bits stay up for the first wiiglUpdateState.
  g_dirty.word = WIIGL_DIRTY_MODELVIEW;
  g_dirty.unit[WIIGL_UNIT_TEV] = 0xFF;
  g_dirty.unit[WIIGL_UNIT_TEXGEN] = 0xFF;
  // Set after the records were made equal, but before wiiglUpdateBlend, which sends both masks and
  // copies them to g_lastState.
  g_state.colorWriteMask = 1;
  g_state.alphaWriteMask = 1;
  // The senders are called directly, without looking at the dirty bits, because GX has not yet
  // been given these settings.
  sendPolygonOffset();
  wiiglUpdateAlphaTest();
  wiiglUpdateBlend();
  wiiglUpdateDepthTest();
  sendCull();
  wiiglInitArrays();
}

void wiiglInitDeviceState() {
  // The clear values are set first because wiiglInitGx sends them to GX.
  memset(g_state.clearColor, 0, 4);
  g_state.clearDepth = 0;
  wiiglInitGx();
  wiiglInit1();
  wiiglInit2();
  wiiglInit3();
  wiiglInitTextures();
  wiiglInit4();
  GXFlush();
}
