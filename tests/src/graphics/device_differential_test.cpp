// The same geometry through immediate mode, client arrays, indexed client arrays, per-attribute
// index arrays and a display list gives the same vertices out of the GPU's vertex loader and
// transform (its triangle tap), and the same frames, lit and unlit, textured and plain.
#include "deviceTestUtil.h"

namespace {

struct Tapped {
  std::vector<GdTapVertex> v;
};
void tap(const GdTapVertex* v3, void* user) {
  auto* t = static_cast<Tapped*>(user);
  t->v.insert(t->v.end(), v3, v3 + 3);
}

// The first flush sends whatever was queued earlier before the tap goes on, so the capture holds
// only this draw. The second pushes the draw through while the tap is still installed; without it
// vertices could arrive too late to be recorded. The tap is then cleared because its user pointer
// refers to the local t, which dies on return.
std::vector<GdTapVertex> tapOf(const std::function<void()>& draw) {
  Tapped t;
  GXFlush();
  gdSetTriangleTap(hostGxGpu(), tap, &t);
  draw();
  GXFlush();
  gdSetTriangleTap(hostGxGpu(), nullptr, nullptr);
  return t.v;
}

// Vertices are compared as text: %g keeps six significant digits, so smaller rounding differences
// between paths pass, and a failure prints the whole vertex in readable form.
std::string describe(const GdTapVertex& v) {
  char b[128];
  snprintf(b, sizeof b, "(%g %g %g | %g %g %g %g)", v.x, v.y, v.z, v.color[0], v.color[1],
           v.color[2], v.color[3]);
  return b;
}

// ASSERT_EQ leaves only this helper, not the calling test, so later paths still run. It must come
// before the loop, which indexes want by got's size.
void expectSame(const std::vector<GdTapVertex>& got, const std::vector<GdTapVertex>& want,
                const char* path) {
  ASSERT_EQ(got.size(), want.size()) << path;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(describe(got[i]), describe(want[i])) << path << ", vertex " << i;
}

// A vertex pool of four, two triangles over it, and each attribute also stored in a shuffled
// pool reached through its own index array.
const f32 kPos[4][3] = {{40, 40, 0}, {300, 60, 0}, {60, 400, 0}, {320, 380, 0}};
// The four colours differ, so one taken from the wrong index shows, and the last has an alpha of
// 128 so that alpha is compared at something other than 255.
const u8 kCol[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};
const u16 kTri[6] = {0, 1, 2, 2, 1, 3};

// With an identity model-view, positions are in 640 x 480 screen units. The model-view is left as
// the current matrix, so lights placed afterwards are transformed by identity.
void screenProjection() {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 0, 480, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
}

// Immediate mode supplies the reference. The other paths draw the same two triangles under the
// same matrices, so a mismatch comes from how a path stores, indexes or records its vertices.
TEST_F(Device, EveryPathGivesTheSameVertices) {
  screenProjection();
  std::vector<GdTapVertex> want = tapOf([] {
    wiiglBegin(GL_TRIANGLES);
    for (u16 i : kTri) {
      wiiglColor4ub(kCol[i][0], kCol[i][1], kCol[i][2], kCol[i][3]);
      wiiglVertex3fv(kPos[i]);
    }
    wiiglEnd();
  });
  ASSERT_EQ(want.size(), 6u);

  // Client arrays with the six vertices unrolled.
  f32* pos6 = arena<f32>(18);
  u8* col6 = arena<u8>(24);
  for (int k = 0; k < 6; ++k) {
    memcpy(pos6 + 3 * k, kPos[kTri[k]], 12);
    memcpy(col6 + 4 * k, kCol[kTri[k]], 4);
  }
  f32* pos4 = arena<f32>(12);
  u8* col4 = arena<u8>(16);
  memcpy(pos4, kPos, sizeof kPos);
  memcpy(col4, kCol, sizeof kCol);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);

  wiiglVertexPointer(3, GL_FLOAT, 0, pos6);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, col6);
  expectSame(tapOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 6); }), want, "client arrays");

  wiiglVertexPointer(3, GL_FLOAT, 0, pos4);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, col4);
  expectSame(tapOf([] { wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri); }), want,
             "indexed arrays");
  // The lock covers entries 0 to 3, the whole pool. The same draw runs twice under it: once when
  // the locked data is first used and once when it has been used already.
  wiiglLockArraysEXT(0, 4);
  expectSame(tapOf([] { wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri); }), want,
             "locked, filling");
  expectSame(tapOf([] { wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri); }), want,
             "locked, reusing");
  wiiglUnlockArraysEXT();

  // Per-attribute index arrays: positions reversed in their pool, colours rotated by one.
  f32* posR = arena<f32>(12);
  u8* colR = arena<u8>(16);
  // Static storage keeps these index arrays alive after the test, since the pointers handed over
  // below are not cleared at its end.
  static U32 posIdx[6], colIdx[6];
  for (int i = 0; i < 4; ++i) {
    // Position i goes to slot 3 - i and colour i to slot (i + 1) % 4, so entry 0 has its position
    // in slot 3 and its colour in slot 1.
    memcpy(posR + 3 * (3 - i), kPos[i], 12);
    memcpy(colR + 4 * ((i + 1) % 4), kCol[i], 4);
  }
  for (int k = 0; k < 6; ++k) {
    // The indices undo the two shuffles. For kTri[0] = 0 they are 3 for the position and 1 for the
    // colour, so a path that used one index for both attributes would give wrong vertices.
    posIdx[k] = 3 - kTri[k];
    colIdx[k] = (kTri[k] + 1) % 4;
  }
  wiiglVertexPointer(3, GL_FLOAT, 0, posR);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, colR);
  wiiglVertexIndexPointerKESTRO(posIdx);
  wiiglColorIndexPointerKESTRO(colIdx);
  wiiglEnableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
  expectSame(tapOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 6); }), want,
             "per-attribute index arrays");
  // Switched off before the draws that follow, which use a single index for all attributes.
  wiiglDisableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);

  // A display list of the indexed draw.
  wiiglVertexPointer(3, GL_FLOAT, 0, pos4);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, col4);
  GLuint list = wiiglGenLists(1);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri);
  wiiglEndList();
  expectSame(tapOf([list] { wiiglCallList(list); }), want, "display list");
  // And again after other draws moved the arrays into the vertex buffer.
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  expectSame(tapOf([list] { wiiglCallList(list); }), want, "display list, called again");

  // Arrays outside the arenas (static data): the list keeps copies the GPU can read.
  wiiglVertexPointer(3, GL_FLOAT, 0, kPos);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, kCol);
  GLuint foreign = wiiglGenLists(1);
  wiiglNewList(foreign, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri);
  wiiglEndList();
  // A list's name is one more than its slot in the store. A non-null pointer here shows that
  // recording copied the static arrays.
  EXPECT_NE(g_listStore[foreign - 1].copies, nullptr);
  // The counter is read before the call and compared after it, so refusals counted earlier do not
  // matter and the call itself must add none.
  u64 refused = gdGetCounters(hostGxGpu())->badAddress;
  expectSame(tapOf([foreign] { wiiglCallList(foreign); }), want, "display list over static arrays");
  EXPECT_EQ(gdGetCounters(hostGxGpu())->badAddress, refused);
  wiiglDeleteLists(foreign, 1);
  wiiglPurgeLists();
  EXPECT_EQ(g_listStore[foreign - 1].copies, nullptr);
}

TEST_F(Device, QuadStripsAgreeBetweenImmediateModeAndArrays) {
  screenProjection();
  f32* pos = arena<f32>(18);
  for (int i = 0; i < 6; ++i) {
    // Vertices come in pairs that form columns: i = 3 gives x = 50 + 60 = 110 and y = 100 + 150 =
    // 250.
    pos[3 * i] = 50.0f + 60.0f * (f32)(i / 2);
    pos[3 * i + 1] = 100.0f + 150.0f * (f32)(i % 2);
    pos[3 * i + 2] = 0;
  }
  wiiglColor4ub(10, 20, 30, 255);
  std::vector<GdTapVertex> want = tapOf([pos] {
    wiiglBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 6; ++i) wiiglVertex3fv(pos + 3 * i);
    wiiglEnd();
  });
  ASSERT_EQ(want.size(), 12u);  // two quads, two triangles each
  wiiglVertexPointer(3, GL_FLOAT, 0, pos);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  std::vector<GdTapVertex> got = tapOf([] { wiiglDrawArrays(GL_QUAD_STRIP, 0, 6); });
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << "vertex " << i;
    EXPECT_EQ(got[i].y, want[i].y) << "vertex " << i;
  }
}

// Lit geometry: normals per vertex under a directional and a positional light give the same
// lit colours through immediate mode, arrays, indexed arrays and a display list.
TEST_F(Device, LitGeometryIsTheSameThroughEveryPath) {
  screenProjection();
  wiiglInit4();
  static const f32 kNrm[4][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0.48f, 0.6f, 0.64f}};
  // A fourth component of 0 makes a light directional, 1 makes it positional.
  const F32 dir[4] = {0.2f, 0.3f, 1, 0}, point[4] = {200, 200, 50, 1};
  const F32 red[4] = {0.9f, 0.3f, 0.2f, 1}, blue[4] = {0.1f, 0.2f, 0.7f, 1};
  wiiglLightfv(GL_LIGHT0, GL_POSITION, dir);
  wiiglLightfv(GL_LIGHT0, GL_DIFFUSE, red);
  wiiglLightfv(GL_LIGHT0 + 1, GL_POSITION, point);
  wiiglLightfv(GL_LIGHT0 + 1, GL_DIFFUSE, blue);
  // Attenuation makes the second light depend on distance, so a vertex lit at the wrong position
  // changes colour.
  wiiglLightf(GL_LIGHT0 + 1, GL_LINEAR_ATTENUATION, 0.001f);
  wiiglEnable(GL_LIGHT0);
  wiiglEnable(GL_LIGHT0 + 1);
  wiiglEnable(GL_LIGHTING);
  std::vector<GdTapVertex> want = tapOf([] {
    wiiglBegin(GL_TRIANGLES);
    for (u16 i : kTri) {
      wiiglNormal3fv(kNrm[i]);
      wiiglVertex3fv(kPos[i]);
    }
    wiiglEnd();
  });
  ASSERT_EQ(want.size(), 6u);
  f32* pos4 = arena<f32>(12);
  f32* nrm4 = arena<f32>(12);
  memcpy(pos4, kPos, sizeof kPos);
  memcpy(nrm4, kNrm, sizeof kNrm);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_NORMAL_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, 0, pos4);
  wiiglNormalPointer(GL_FLOAT, 0, nrm4);
  expectSame(tapOf([] { wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri); }), want,
             "lit, indexed arrays");
  f32* pos6 = arena<f32>(18);
  f32* nrm6 = arena<f32>(18);
  for (int k = 0; k < 6; ++k) {
    memcpy(pos6 + 3 * k, kPos[kTri[k]], 12);
    memcpy(nrm6 + 3 * k, kNrm[kTri[k]], 12);
  }
  wiiglVertexPointer(3, GL_FLOAT, 0, pos6);
  wiiglNormalPointer(GL_FLOAT, 0, nrm6);
  expectSame(tapOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 6); }), want, "lit, client arrays");
  wiiglVertexPointer(3, GL_FLOAT, 0, pos4);
  wiiglNormalPointer(GL_FLOAT, 0, nrm4);
  GLuint list = wiiglGenLists(1);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri);
  wiiglEndList();
  expectSame(tapOf([list] { wiiglCallList(list); }), want, "lit, display list");
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisable(GL_LIGHTING);
  wiiglDisable(GL_LIGHT0);
  wiiglDisable(GL_LIGHT0 + 1);
  wiiglDeleteLists(list, 1);
  wiiglPurgeLists();
}

// The frame buffer's colours (the device's 640 x 480).
std::vector<u32> frameOf(const std::function<void()>& draw) {
  // The clear colour is 0x102030, the background the frame test looks for when it counts drawn
  // pixels. Setting it clears nothing yet; the copy below applies it.
  GXSetCopyClear(GXColor{16, 32, 48, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  static void* dest = wiiglGpuAlloc(640 * 480 * 2);
  // GX_TRUE clears the frame buffer after the copy, so each draw starts from the same background
  // whatever the previous frame left.
  GXCopyDisp(dest, GX_TRUE);
  draw();
  GXFlush();
  // The peeks below need finished pixels: GXDrawDone waits for the GPU, which a flush alone does
  // not.
  GXDrawDone();
  std::vector<u32> f(640 * 480);
  for (u32 y = 0; y < 480; ++y)
    for (u32 x = 0; x < 640; ++x) GXPeekARGB((u16)x, (u16)y, &f[y * 640 + x]);
  return f;
}

// Counts every differing pixel but reports just the first, since !differ++ is true once; a failure
// is one message instead of up to 307200. Index 1285 is shown as (5, 2), because 2 x 640 + 5 =
// 1285. Both frames must have the same size, as those from frameOf do.
void expectSameFrame(const std::vector<u32>& got, const std::vector<u32>& want, const std::string& what) {
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && !differ++) first = i;
  EXPECT_EQ(differ, 0u) << what << ": first at (" << first % 640 << ", " << first / 640 << "), expected 0x"
                        << std::hex << want[first] << ", got 0x" << got[first];
}

// Whole frames: the two triangles lit and unlit, textured (modulated by a 4 x 4 texture) and
// plain, through immediate mode, client arrays, indexed arrays and a display list.
TEST_F(Device, FramesAreTheSameThroughEveryPath) {
  screenProjection();
  wiiglInit4();
  wiiglDirtyAll();  // the reset drops the bits of units that were off
  static const f32 kNrm[4][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0.48f, 0.6f, 0.64f}};
  static const f32 kSt[4][2] = {{0, 0}, {1, 0.1f}, {0.1f, 1}, {0.9f, 0.9f}};
  U8 texels[16][4];
  // Values wrap at a byte: i = 15, c = 3 gives 240 + 180 = 420, stored as 164.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) texels[i][c] = (U8)(i * 16 + c * 60);
  GLuint tex = 0;
  wiiglGenTextures(1, &tex);
  wiiglBindTexture(GL_TEXTURE_2D, tex);
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const F32 dir[4] = {0.2f, 0.3f, 1, 0}, red[4] = {0.9f, 0.3f, 0.2f, 1};
  wiiglLightfv(GL_LIGHT0, GL_POSITION, dir);
  wiiglLightfv(GL_LIGHT0, GL_DIFFUSE, red);
  wiiglEnable(GL_LIGHT0);

  f32* pos4 = arena<f32>(12);
  f32* nrm4 = arena<f32>(12);
  f32* st4 = arena<f32>(8);
  u8* col4 = arena<u8>(16);
  memcpy(pos4, kPos, sizeof kPos);
  memcpy(nrm4, kNrm, sizeof kNrm);
  memcpy(st4, kSt, sizeof kSt);
  memcpy(col4, kCol, sizeof kCol);
  f32* pos6 = arena<f32>(18);
  f32* nrm6 = arena<f32>(18);
  f32* st6 = arena<f32>(12);
  u8* col6 = arena<u8>(24);
  for (int k = 0; k < 6; ++k) {
    memcpy(pos6 + 3 * k, kPos[kTri[k]], 12);
    memcpy(nrm6 + 3 * k, kNrm[kTri[k]], 12);
    memcpy(st6 + 2 * k, kSt[kTri[k]], 8);
    memcpy(col6 + 4 * k, kCol[kTri[k]], 4);
  }
  // Each of the four combinations takes its own reference frame from immediate mode, under the
  // same state that the array and list draws then use.
  for (int lit = 0; lit < 2; ++lit)
    for (int textured = 0; textured < 2; ++textured) {
      std::string what = std::string(lit ? "lit" : "unlit") + (textured ? ", textured" : ", plain");
      if (lit) wiiglEnable(GL_LIGHTING);
      else wiiglDisable(GL_LIGHTING);
      if (textured) wiiglEnable(GL_TEXTURE_2D);
      else wiiglDisable(GL_TEXTURE_2D);
      std::vector<u32> want = frameOf([lit] {
        wiiglBegin(GL_TRIANGLES);
        for (u16 i : kTri) {
          if (lit) wiiglNormal3fv(kNrm[i]);
          else wiiglColor4ub(kCol[i][0], kCol[i][1], kCol[i][2], kCol[i][3]);
          wiiglTexCoord2f(kSt[i][0], kSt[i][1]);
          wiiglVertex3fv(kPos[i]);
        }
        wiiglEnd();
      });
      // Guards against comparing blank frames, which would all agree. The mask drops alpha before
      // the test against the background. The triangles cover 46600 + 41800 = 88400 square units,
      // so 20000 leaves a wide margin.
      size_t drawn = 0;
      for (u32 c : want) drawn += (c & 0xFFFFFF) != 0x102030;
      EXPECT_GT(drawn, 20000u) << what << ": expected the triangles drawn";

      const GLenum attr = lit ? GL_NORMAL_ARRAY : GL_COLOR_ARRAY;
      wiiglEnableClientState(GL_VERTEX_ARRAY);
      wiiglEnableClientState(attr);
      wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
      auto pointTo = [lit](f32* pos, f32* nrm, u8* col, f32* st) {
        wiiglVertexPointer(3, GL_FLOAT, 0, pos);
        if (lit) wiiglNormalPointer(GL_FLOAT, 0, nrm);
        else wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, col);
        wiiglTexCoordPointer(2, GL_FLOAT, 0, st);
      };
      pointTo(pos6, nrm6, col6, st6);
      expectSameFrame(frameOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 6); }), want, what + ", client arrays");
      pointTo(pos4, nrm4, col4, st4);
      expectSameFrame(frameOf([] { wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri); }), want,
                      what + ", indexed arrays");
      GLuint list = wiiglGenLists(1);
      wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
      wiiglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTri);
      wiiglEndList();
      expectSameFrame(frameOf([list] { wiiglCallList(list); }), want, what + ", display list");
      // The attribute changes from colours to normals between passes, so it is switched off here;
      // otherwise the colour array would still be on in the lit passes.
      wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
      wiiglDisableClientState(attr);
      wiiglDisableClientState(GL_VERTEX_ARRAY);
      wiiglDeleteLists(list, 1);
      wiiglPurgeLists();
    }
  wiiglDisable(GL_LIGHTING);
  wiiglDisable(GL_LIGHT0);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDeleteTextures(1, &tex);
  wiiglPurgeTextures();
}

}  // namespace
