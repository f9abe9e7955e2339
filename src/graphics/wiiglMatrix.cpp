// Matrix stacks, projections, viewport, depth range and scissor, texture matrices and
// texture-coordinate generation, window projection.
//
// Matrices are row-major 4x4 (element [row][column], translation in column 3). GX takes a pure
// projection (perspective or orthographic), so projection-mode transforms other than a frustum or
// an ortho are kept on a stack of their own (stack 2) and folded into the position matrix. Stack
// 1 is the projection as callers see it (queries read it); stack 3 holds only the frustum and
// ortho products and goes to GX. Stacks 2 and 3 move with stack 1's index.
#include <math.h>
#include <string.h>

#include <initializer_list>

#include "graphics/wiigl_local.h"
#include "platform/platformAssert.h"
#include "sdk/os/os.h"

// Holds the matrix stacks, edits their tops as callers issue transforms, and turns the tops into
// GX matrices when state is sent. Calls that edit a matrix change the current stack and set dirty
// bits; the senders later read the stacks, load GX and clear those bits. Viewport, depth range and
// scissor are sent to GX at once instead. Light code shares the position matrix through the point
// and direction helpers, so a light is placed by the matrices current at that moment. wiiglInit1
// has to run first, because the senders read the stacks without checking that they exist.
TWiiglMatrixStack* g_matrixStack = nullptr;
U32 gMatrixMode = GL_MODELVIEW;

namespace {

// Stack that edits go to. In texture mode it depends on the active unit as well as on gMatrixMode,
// so the two must be kept in step.
U32 g_curStack = WIIGL_STACK_MODELVIEW;

// Maps a unit normal to texture coordinates: x from -1..1 to 0..1, y flipped so that 1 gives 0 and
// -1 gives 1. The last row makes the third coordinate a constant 1.
const F32 kSphereMap[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 0, 1}};

// Uses the stack's own top index. Do not use it for stacks 2 and 3: push and pop here move only
// the projection stack's index, so this would stay on their level 0; projAt finds their live
// level.
F32 (*top(U32 stack))[4] { return g_matrixStack[stack].m[g_matrixStack[stack].top]; }
// Stacks 2 and 3 are indexed like the projection stack.
F32 (*projAt(U32 stack))[4] {
  return g_matrixStack[stack].m[g_matrixStack[WIIGL_STACK_PROJECTION].top];
}

// ab = a x b for affine 3x4 matrices (row 3 of both is 0 0 0 1).
void concat34(const F32 a[3][4], const F32 b[3][4], F32 ab[3][4]) {
  // The product is built in a temporary so that ab may be the same matrix as a or b.
  F32 t[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    // b's implied last row is 0 0 0 1, so a's translation enters column 3 only. Translations of 5
    // and 3 along x give 0*0 + 1*3 + 5 = 8.
    t[r][3] += a[r][3];
  }
  memcpy(ab, t, sizeof t);
}

// Inverse transpose of the upper 3x3 (translation 0): the normal matrix. A singular matrix gives
// the identity.
void invXpose34(const F32 m[3][4], F32 out[3][4]) {
  // All nine inputs are copied out before out is cleared, so the two may overlap. The result is
  // not normalised: a uniform scale of 2 has cofactors of 4 and a determinant of 8, so normals
  // come out at half length.
  F64 a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
      h = m[2][1], i = m[2][2];
  F64 A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  F64 det = a * A + b * B + c * C;
  memset(out, 0, sizeof(F32) * 12);
  if (det == 0.0) {
    out[0][0] = out[1][1] = out[2][2] = 1.0f;
    return;
  }
  F64 inv = 1.0 / det;
  // Inverse transpose = cofactor matrix / det.
  out[0][0] = (F32)(A * inv);
  out[0][1] = (F32)(B * inv);
  out[0][2] = (F32)(C * inv);
  out[1][0] = (F32)(-(b * i - c * h) * inv);
  out[1][1] = (F32)((a * i - c * g) * inv);
  out[1][2] = (F32)(-(a * h - b * g) * inv);
  out[2][0] = (F32)((b * f - c * e) * inv);
  out[2][1] = (F32)(-(a * f - c * d) * inv);
  out[2][2] = (F32)((a * e - b * d) * inv);
}

// The position matrix of the next draw: the projection extras times the model-view top.
void positionMatrix(F32 out[3][4]) {
  concat34(projAt(WIIGL_STACK_PROJECTION_EXTRA), top(WIIGL_STACK_MODELVIEW), out);
}

// The dirty and touch bits of a change to the current stack.
void markCurrent(U32 projectionBits) {
  // projectionBits counts only in projection mode. Edits that also change stack 2 must pass the
  // model-view bit too, since positionMatrix folds that stack in.
  if (g_curStack == WIIGL_STACK_MODELVIEW)
    wiiglMark(WIIGL_DIRTY_MODELVIEW, true);
  else if (g_curStack == WIIGL_STACK_PROJECTION)
    wiiglMark(projectionBits, true);
  else
    wiiglMarkUnit(WIIGL_UNIT_TEXMATRIX, 1u << (g_curStack - WIIGL_STACK_TEXTURE0), true);
}

// Post-multiplies m into the current stack (and into stack 2 in projection mode).
void concatCurrent(const F32 m[4][4]) {
  if (!g_matrixStack) return;
  if (g_curStack == WIIGL_STACK_PROJECTION)
    PSMTX44Concat(projAt(WIIGL_STACK_PROJECTION_EXTRA), m, projAt(WIIGL_STACK_PROJECTION_EXTRA));
  // Post-multiplying means the newest transform acts on a vertex first, as OpenGL callers expect.
  PSMTX44Concat(top(g_curStack), m, top(g_curStack));
  markCurrent(WIIGL_DIRTY_PROJECTION | WIIGL_DIRTY_MODELVIEW);
}

// Turns OpenGL's column-major order into rows: the translation in m[12], m[13] and m[14] lands in
// out[0][3], out[1][3] and out[2][3].
void transposeIn(const F32* m, F32 out[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = m[c * 4 + r];
}

// A frustum or ortho into stacks 3 and 1 at the current stack's index.
void multiplyProjection(const F32 p[4][4], F64 zNear, F64 zFar, bool ortho) {
  if (!g_matrixStack) return;
  U32 idx = g_matrixStack[g_curStack].top;
  // Stack 2 is deliberately not multiplied here. GX applies this projection itself, and putting it
  // in stack 2 would apply it a second time through the position matrix.
  PSMTX44Concat(g_matrixStack[WIIGL_STACK_GX_PROJECTION].m[idx], p,
                g_matrixStack[WIIGL_STACK_GX_PROJECTION].m[idx]);
  PSMTX44Concat(g_matrixStack[WIIGL_STACK_PROJECTION].m[idx], p,
                g_matrixStack[WIIGL_STACK_PROJECTION].m[idx]);
  wiiglMark(WIIGL_DIRTY_PROJECTION, true);
  g_state.projectionNear = (F32)zNear;
  g_state.projectionFar = (F32)zFar;
  g_state.projectionIsOrtho = ortho ? 1 : 0;
  // Fog is sent with the projection's type and planes: it must follow them.
  if (g_state.fogEnabled && (g_state.projectionNear != g_lastState.projectionNear ||
      g_state.projectionFar != g_lastState.projectionFar ||
      g_state.projectionIsOrtho != g_lastState.projectionIsOrtho))
    g_dirty.word |= WIIGL_DIRTY_FOG;
}

// r = m x (v, 1) for a 4x4 row-major matrix; false when the result's w is 0.
bool mult44(const F32 m[4][4], const F32 v[4], F32 out[4]) {
  // The temporary lets callers pass the same array as v and out. out is written even when the
  // result is false.
  F32 t[4];
  for (int r = 0; r < 4; ++r)
    t[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + m[r][3] * v[3];
  memcpy(out, t, sizeof t);
  return t[3] != 0.0f;
}

// Narrows to F32, so window projection works at single precision although its interface takes
// doubles.
void fromColumnMajor(const GLdouble* d, F32 out[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = (F32)d[c * 4 + r];
}

}  // namespace

const F32 (*wiiglStackTop(U32 stack))[4] { return top(stack); }

// ---- Stacks ----

void wiiglMatrixMode(GLenum mode) {
  switch (mode) {
    case GL_MODELVIEW: g_curStack = WIIGL_STACK_MODELVIEW; break;
    case GL_PROJECTION: g_curStack = WIIGL_STACK_PROJECTION; break;
    // The unit is picked now, not at each edit; wiiglTexutreMatrixUpdate must follow a change of
    // active unit.
    case GL_TEXTURE: g_curStack = WIIGL_STACK_TEXTURE0 + g_activeTextureARB; break;
    default: OSPanic(__FILE__, __LINE__, "wiiglMatrixMode: unsupported mode");
  }
  gMatrixMode = mode;
}

// Moves texture-mode edits to the unit now active. Without it, they would keep going to the stack
// of the unit that was active when the mode was set.
void wiiglTexutreMatrixUpdate() {
  if (gMatrixMode == GL_TEXTURE) g_curStack = WIIGL_STACK_TEXTURE0 + g_activeTextureARB;
}

void wiiglPushMatrix() {
  if (!g_matrixStack) return;
  TWiiglMatrixStack& s = g_matrixStack[g_curStack];
  KALVO_ASSERT(s.top + 1 < WIIGL_STACK_DEPTH, "wiiglPushMatrix: matrix stack overflow");
  if (s.top + 1 >= WIIGL_STACK_DEPTH) return;
  ++s.top;
  // The new level starts as a copy, so the matrix in effect is unchanged and no dirty bit is
  // needed.
  memcpy(s.m[s.top], s.m[s.top - 1], sizeof(Mtx44));
  if (g_curStack == WIIGL_STACK_PROJECTION) {
    // s.top has already moved, so this fills the level projAt will now read. Without the copy,
    // stacks 2 and 3 would expose stale matrices after a projection push.
    for (U32 k : {(U32)WIIGL_STACK_PROJECTION_EXTRA, (U32)WIIGL_STACK_GX_PROJECTION})
      memcpy(g_matrixStack[k].m[s.top], g_matrixStack[k].m[s.top - 1], sizeof(Mtx44));
  }
}

void wiiglPopMatrix() {
  if (!g_matrixStack) return;
  TWiiglMatrixStack& s = g_matrixStack[g_curStack];
  KALVO_ASSERT(s.top > 0, "wiiglPopMatrix: matrix stack underflow");
  if (s.top == 0) return;
  --s.top;
  // Lowering the index also brings back the earlier levels of stacks 2 and 3, hence both bits in
  // projection mode.
  markCurrent(WIIGL_DIRTY_PROJECTION | WIIGL_DIRTY_MODELVIEW);
}

void wiiglLoadIdentity() {
  if (!g_matrixStack) return;
  PSMTX44Identity(top(g_curStack));
  // The three projection stacks are reset together; a leftover in stack 2 would still bend the
  // position matrix, and one in stack 3 would multiply into the next frustum or ortho.
  if (g_curStack == WIIGL_STACK_PROJECTION) {
    PSMTX44Identity(projAt(WIIGL_STACK_PROJECTION_EXTRA));
    PSMTX44Identity(projAt(WIIGL_STACK_GX_PROJECTION));
  }
  markCurrent(WIIGL_DIRTY_PROJECTION | WIIGL_DIRTY_MODELVIEW);
}

void wiiglLoadTransposeMatrixfARB(const GLfloat* m) {
  if (!g_matrixStack) return;
  memcpy(top(g_curStack), m, sizeof(Mtx44));
  markCurrent(WIIGL_DIRTY_PROJECTION);
}

void wiiglLoadMatrixf(const GLfloat* m) {
  F32 t[4][4];
  transposeIn(m, t);
  wiiglLoadTransposeMatrixfARB(&t[0][0]);
}

void wiiglMultTransposeMatrixfARB(const GLfloat* m) {
  F32 t[4][4];
  memcpy(t, m, sizeof t);
  concatCurrent(t);
}

void wiiglMultMatrixf(const GLfloat* m) {
  F32 t[4][4];
  transposeIn(m, t);
  concatCurrent(t);
}

void wiiglScalef(GLfloat x, GLfloat y, GLfloat z) {
  const F32 m[4][4] = {{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}};
  concatCurrent(m);
}

void wiiglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  const F32 m[4][4] = {{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}, {0, 0, 0, 1}};
  concatCurrent(m);
}

void wiiglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  // Degrees to radians. For 90 degrees about z, s = 1, c = 0 and t = 1, so row 0 becomes 0 -1 0
  // and the x axis turns onto y.
  F32 rad = angle * 0.017453292f;
  Vec axis = {x, y, z};
  // The matrix below is a rotation only for a unit axis, so callers may pass any length except
  // zero.
  PSVECNormalize(&axis, &axis);
  F32 s = sinf(rad), c = cosf(rad), t = 1.0f - c;
  F32 ax = axis.x, ay = axis.y, az = axis.z;
  const F32 m[4][4] = {{t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay, 0},
                       {t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax, 0},
                       {t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c, 0},
                       {0, 0, 0, 1}};
  concatCurrent(m);
}

void wiiglFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  F32 p[4][4] = {};
  p[0][0] = (F32)(2.0 * n / (r - l));
  p[0][2] = (F32)((r + l) / (r - l));
  p[1][1] = (F32)(2.0 * n / (t - b));
  p[1][2] = (F32)((t + b) / (t - b));
  p[2][2] = (F32)((f + n) / (f - n));
  p[2][3] = (F32)(2.0 * f * n / (f - n));
  // This element is also how wiiglUpdateProjectionMatrix recognises a perspective projection.
  p[3][2] = -1.0f;
  multiplyProjection(p, n, f, false);
}

void wiiglOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  F32 p[4][4] = {};
  p[0][0] = (F32)(2.0 / (r - l));
  p[0][3] = (F32)(-(r + l) / (r - l));
  p[1][1] = (F32)(2.0 / (t - b));
  p[1][3] = (F32)(-(t + b) / (t - b));
  // Maps depth to GX's -1..0 clip range rather than OpenGL's -1..1. With n = 0 and f = 100 the row
  // is -0.01 and -1: z = 0 gives -1 and z = -100 gives 0.
  p[2][2] = (F32)(-1.0 / (f - n));
  p[2][3] = (F32)(-f / (f - n));
  p[3][3] = 1.0f;
  multiplyProjection(p, n, f, true);
}

// ---- Senders ----

void wiiglUpdateProjectionMatrix() {
  const F32(*p)[4] = projAt(WIIGL_STACK_GX_PROJECTION);
  // The exact comparison works for a frustum multiplied onto the identity, where -1 arrives
  // without rounding; an ortho on the identity leaves 0 there.
  GDSetProjection(p, p[3][2] == -1.0f ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
  g_dirty.word &= ~WIIGL_DIRTY_PROJECTION;
}

void wiiglUpdateModelViewMatrix() {
  F32 pos[3][4], nrm[3][4];
  positionMatrix(pos);
  GDLoadPosMtxImm(pos, GX_PNMTX0);
  invXpose34(pos, nrm);
  GDLoadNrmMtxImm(nrm, GX_PNMTX0);
  // Sphere-mapped units use the normal matrix as their texture matrix, so it must be reloaded
  // whenever the model-view changes, even if their own texture matrix did not. Each matrix takes
  // three rows, hence the step of 3.
  for (U32 u = 0; u < 8; ++u) {
    U32 bit = 1u << u;
    if ((g_state.texGenSMask & bit) && (g_state.texGenTMask & bit) &&
        g_state.texGen[u].modeS == GL_SPHERE_MAP && g_state.texGen[u].modeT == GL_SPHERE_MAP)
      GDLoadTexMtxImm(nrm, GX_TEXMTX0 + 3 * u, GX_MTX3x4);
  }
  g_dirty.word &= ~WIIGL_DIRTY_MODELVIEW;
}

void wiiglUpdateTextureMatrix() {
  for (U32 u = 0; u < 8; ++u) {
    U32 bit = 1u << u;
    if (!(g_dirty.unit[WIIGL_UNIT_TEXMATRIX] & bit)) continue;
    const F32(*t)[4] = top(WIIGL_STACK_TEXTURE0 + u);
    if (!(g_state.texGenSMask & bit)) {
      GDLoadTexMtxImm(t, GX_TEXMTX0 + 3 * u, GX_MTX2x4);
    } else if (g_state.texGen[u].modeS == GL_SPHERE_MAP) {
      // Done in two stages: the normal matrix turns the normal to view space, then the post matrix
      // turns it into coordinates. With an identity texture matrix, post is kSphereMap itself.
      F32 pos[3][4], nrm[3][4], post[3][4];
      positionMatrix(pos);
      invXpose34(pos, nrm);
      GDLoadTexMtxImm(nrm, GX_TEXMTX0 + 3 * u, GX_MTX3x4);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
          post[r][c] = kSphereMap[r][0] * t[0][c] + kSphereMap[r][1] * t[1][c] +
                       kSphereMap[r][2] * t[2][c] + kSphereMap[r][3] * t[3][c];
      GDLoadTexMtxImm(post, GX_PTTEXMTX0 + 3 * u, GX_MTX3x4);
    } else if (g_state.texGen[u].modeS == GL_OBJECT_LINEAR) {
      const TWiiglTexGen& g = g_state.texGen[u];
      // The S and T planes become the first two rows, so each coordinate is a dot product with the
      // object-space position. With S plane 0.1 0 0 0 and an identity texture matrix, x = 5 gives
      // s = 0.5.
      F32 planes[4][4] = {
          {g.objectPlaneS[0], g.objectPlaneS[1], g.objectPlaneS[2], g.objectPlaneS[3]},
          {g.objectPlaneT[0], g.objectPlaneT[1], g.objectPlaneT[2], g.objectPlaneT[3]},
          {0, 0, 1, 0},
          {0, 0, 0, 1}};
      F32 out[4][4];
      PSMTX44Concat(t, planes, out);
      GDLoadTexMtxImm(out, GX_TEXMTX0 + 3 * u, GX_MTX2x4);
    } else {
      return;  // eye-linear and other modes are not sent; this unit and the later keep their bits
    }
    g_dirty.unit[WIIGL_UNIT_TEXMATRIX] &= (U8)~bit;
  }
}

void wiiglUpdateTextureGen() {
  // gen numbers the GX coordinates and source the vertex's coordinate sets; both are packed,
  // skipping disabled units. With only units 0 and 2 on and no generation, unit 2 becomes
  // coordinate 1, reads GX_TG_TEX1 and still uses its own matrix, GX_TEXMTX0 + 6.
  U32 gen = 0, source = GX_TG_TEX0;
  U32 names[8];
  for (U32& n : names) n = GX_IDENTITY;
  for (U32 u = 0; u < g_state.textureUnitCount && u < 8; ++u) {
    U32 bit = 1u << u;
    if (!(g_state.texture2DMask & bit)) continue;
    // A unit mapped to an earlier one reuses that unit's coordinate, so it takes neither a GX
    // coordinate nor a vertex set.
    if (g_state.texCoordSource[u] < u) {
      g_dirty.unit[WIIGL_UNIT_TEXGEN] &= (U8)~bit;
      continue;
    }
    bool genS = (g_state.texGenSMask & bit) != 0;
    if (!(g_dirty.unit[WIIGL_UNIT_TEXGEN] & bit)) {
      // A clean unit sends nothing but must still be counted, or later dirty units would read the
      // wrong vertex set. Generated units read a normal or position and use up no set.
      if (!genS) ++source;
    } else {
      g_dirty.unit[WIIGL_UNIT_TEXGEN] &= (U8)~bit;
      GXTexCoordID dst = (GXTexCoordID)gen;
      if (!genS) {
        GDSetTexCoordGen(dst, GX_TG_MTX2x4, (GXTexGenSrc)source, GX_FALSE, GX_PTIDENTITY);
        ++source;
      } else if (g_state.texGen[u].modeS == GL_SPHERE_MAP) {
        // GX_TRUE normalises the transformed normal before the post matrix; the normal matrix
        // alone does not keep unit length, and kSphereMap needs it.
        GDSetTexCoordGen(dst, GX_TG_MTX3x4, GX_TG_NRM, GX_TRUE, GX_PTTEXMTX0 + 3 * u);
      } else if (g_state.texGen[u].modeS == GL_OBJECT_LINEAR) {
        GDSetTexCoordGen(dst, GX_TG_MTX2x4, GX_TG_POS, GX_FALSE, GX_PTIDENTITY);
      } else {
        return;
      }
    }
    if (gen < 8) names[gen] = GX_TEXMTX0 + 3 * u;
    ++gen;
  }
  GDSetCurrentMtx(GX_PNMTX0, names[0], names[1], names[2], names[3], names[4], names[5], names[6],
                  names[7]);
}

void wiiglMapTextureCoordKESTRO(GLenum unit) {
  // Unsigned, so a unit below GL_TEXTURE0_ARB wraps to a large value and the range test rejects it
  // too.
  U32 n = unit - GL_TEXTURE0_ARB;
  if (n > 7) return;
  g_state.texCoordSource[g_activeTextureARB] = n;
  // Sharing a coordinate shifts the packed numbers after it: mapping unit 1 to unit 0 moves unit 2
  // from coordinate 2 to 1. All later units are therefore marked.
  for (U32 u = g_activeTextureARB; u < 8; ++u) {
    wiiglMarkUnit(WIIGL_UNIT_TEXGEN, 1u << u, true);
    wiiglMarkUnit(WIIGL_UNIT_TEV, 1u << u, true);
  }
}

// Transforms in place with the matrices current at the call; later matrix changes do not move the
// stored result.
void wiiglPointToView(Vec* p) {
  if (!g_matrixStack) return;
  F32 pos[3][4];
  positionMatrix(pos);
  PSMTXMultVec(pos, p, p);
}

void wiiglDirToView(Vec* d) {
  if (!g_matrixStack) return;
  F32 pos[3][4], nrm[3][4];
  positionMatrix(pos);
  invXpose34(pos, nrm);
  // Only the 3x3 part is applied, so translation has no effect. The length may change under
  // scaling; wiiglLightfv normalises afterwards.
  PSMTXMultVecSR(nrm, d, d);
}

// ---- Viewport, depth range, scissor ----

void wiiglUpdateViewport() {
  const TWiiglViewport& v = g_state.viewport;
  F32 fw = (F32)g_videoMode.width, fh = (F32)g_videoMode.height;
  // Horizontal positions are scaled to a 640-wide frame: with a mode width of 854, x = 427 becomes
  // 320.
  F32 x = 640.0f * (F32)v.x / fw, w = 640.0f * (F32)v.width / fw;
  F32 y = fh - (F32)(v.y + v.height), h = (F32)v.height;
  // Must come before sending, since during recording the commands go into the list's space in the
  // vertex buffer.
  wiiglListCheckOverflow(64);
  GDSetViewport(x, y, w, h, v.depthNear, v.depthFar);
  GDSetScissor((U32)(S32)x, (U32)(S32)y, (U32)(S32)w, (U32)(S32)h);
  g_needGXFlush = true;
}

void wiiglViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  TWiiglViewport& v = g_state.viewport;
  if (v.x == x && v.y == y && v.width == width && v.height == height) return;
  v.x = x;
  v.y = y;
  v.width = width;
  v.height = height;
  wiiglUpdateViewport();
}

void wiiglDepthRange(GLclampd zNear, GLclampd zFar) {
  // Keeps the range from being empty: 0.5 and 0.5 become 0.499 and 0.501. At 0 and 0, the clamp
  // below leaves 0 and 0.001.
  if (zNear == zFar) {
    zFar += 0.001;
    zNear -= 0.001;
  }
  F32 n = (F32)(zNear < 0.0 ? 0.0 : (zNear > 1.0 ? 1.0 : zNear));
  F32 f = (F32)(zFar < 0.0 ? 0.0 : (zFar > 1.0 ? 1.0 : zFar));
  if (n == g_state.viewport.depthNear && f == g_state.viewport.depthFar) return;
  g_state.viewport.depthNear = n;
  g_state.viewport.depthFar = f;
  wiiglUpdateViewport();
}

void wiiglUpdateScissor() {
  TWiiglRect r = g_state.scissorTestEnabled
                     ? g_state.scissorBox
                     : TWiiglRect{g_state.viewport.x, g_state.viewport.y, g_state.viewport.width,
                                  g_state.viewport.height};
  S32 y = (S32)g_videoMode.height - (r.y + r.height), x = r.x;
  // A box starting left of or above the frame: GX takes no negative corner, so the picture is
  // moved by the box offset (even values only) instead.
  S32 xOff = 0, yOff = 0;
  if (x < 0) {
    // Clearing the lowest bit rounds down to even: x = -5 gives an offset of 4.
    xOff = (-x) & ~1;
    x = 0;
  }
  if (y < 0) {
    yOff = (-y) & ~1;
    y = 0;
  }
  wiiglListCheckOverflow(32);
  GDSetScissor((U32)x, (U32)y, (U32)r.width, (U32)r.height);
  if (xOff || yOff) GDSetScissorBoxOffset(xOff, yOff);
  g_needGXFlush = true;
}

// ---- Window projection ----

GLint wiigluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble model[16],
                    const GLdouble proj[16], const GLint viewport[4], GLdouble* winX,
                    GLdouble* winY, GLdouble* winZ) {
  F32 m[4][4], p[4][4];
  fromColumnMajor(model, m);
  fromColumnMajor(proj, p);
  F32 v[4] = {(F32)objX, (F32)objY, (F32)objZ, 1.0f};
  // A zero w stops the work before any division; the win outputs are then left untouched.
  if (!mult44(m, v, v)) return 0;
  for (int i = 0; i < 3; ++i) v[i] /= v[3];
  v[3] = 1.0f;
  if (!mult44(p, v, v)) return 0;
  for (int i = 0; i < 3; ++i) v[i] /= v[3];
  *winX = viewport[0] + viewport[2] * (1.0 + v[0]) * 0.5;
  *winY = viewport[1] + viewport[3] * (1.0 + v[1]) * 0.5;
  *winZ = (1.0 + v[2]) * 0.5;
  return 1;
}

GLint wiigluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble model[16],
                      const GLdouble proj[16], const GLint viewport[4], GLdouble* objX,
                      GLdouble* objY, GLdouble* objZ) {
  F32 m[4][4], p[4][4], pm[4][4], inv[4][4];
  fromColumnMajor(model, m);
  fromColumnMajor(proj, p);
  PSMTX44Concat(p, m, pm);
  if (!C_MTX44Inverse(pm, inv)) return 0;
  if (viewport[2] == 0 || viewport[3] == 0) return 0;
  // Undoes the viewport mapping to get -1..1 coordinates: winX = 480 in a viewport at 0 with width
  // 640 gives 0.5. The size check above must stay ahead of these divisions.
  F32 v[4] = {(F32)(2.0 * (winX - viewport[0]) / viewport[2] - 1.0),
              (F32)(2.0 * (winY - viewport[1]) / viewport[3] - 1.0), (F32)(2.0 * winZ - 1.0), 1.0f};
  if (!mult44(inv, v, v)) return 0;
  *objX = v[0] / v[3];
  *objY = v[1] / v[3];
  *objZ = v[2] / v[3];
  return 1;
}

// ---- Start-up ----

void wiiglInit1() {
  // Allocated once; a repeat call keeps the block and resets its contents.
  if (!g_matrixStack) g_matrixStack = new TWiiglMatrixStack[WIIGL_STACK_COUNT];
  for (U32 s = 0; s < WIIGL_STACK_COUNT; ++s) {
    g_matrixStack[s].top = 0;
    for (U32 i = 0; i < WIIGL_STACK_DEPTH; ++i) PSMTX44Identity(g_matrixStack[s].m[i]);
  }
  g_curStack = WIIGL_STACK_MODELVIEW;
  gMatrixMode = GL_MODELVIEW;
  const F32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(identity, GX_IDENTITY, GX_MTX3x4);
  GXLoadTexMtxImm(identity, GX_PTIDENTITY, GX_MTX3x4);
  for (U32 n = 0; n < 8; ++n) {
    GDLoadTexMtxImm(identity, GX_TEXMTX0 + 3 * n, GX_MTX3x4);
    GDLoadTexMtxImm(identity, GX_PTTEXMTX0 + 3 * n, GX_MTX3x4);
    // Each unit starts with its own coordinate, so the sharing test in wiiglUpdateTextureGen is
    // false until a mapping is set.
    g_state.texCoordSource[n] = n;
  }
  GDSetCurrentMtx(GX_PNMTX0, GX_TEXMTX0, GX_TEXMTX1, GX_TEXMTX2, GX_TEXMTX3, GX_TEXMTX4, GX_TEXMTX5,
                  GX_TEXMTX6, GX_TEXMTX7);
}
