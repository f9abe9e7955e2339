// Vertex arrays: the indices a draw emits, the copies it makes into the vertex buffer, the lock.
#include "deviceTestUtil.h"

namespace {

std::vector<u8> header(u8 op, u16 count) { return {op, (u8)count, (u8)(count >> 8)}; }

f32* positions(u32 n) {
  f32* p = arena<f32>(3 * n);
  for (u32 i = 0; i < 3 * n; ++i) p[i] = (f32)i;
  return p;
}

// n positions as the enabled vertex array.
f32* positionArray(u32 n) {
  f32* p = positions(n);
  wiiglVertexPointer(3, GL_FLOAT, 0, p);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  return p;
}

// n positions and n RGBA byte colours as the enabled vertex and colour arrays.
struct Arrays {
  f32* pos;
  u8* color;
};
Arrays positionAndColorArrays(u32 n) {
  Arrays a = {positionArray(n), arena<u8>(4 * n)};
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, a.color);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  return a;
}

TEST_F(Device, DrawArraysEmitsOneIndexPerAttribute) {
  positionArray(4);
  std::vector<u8> b = fifoBytesOf([] { wiiglDrawArrays(GL_QUADS, 0, 4); });
  // Positions XYZ with an RGB colour record: vertex format 1.
  std::vector<u8> want = header(GX_QUADS | 1, 4);
  want.insert(want.end(), {0, 1, 2, 3});
  EXPECT_EQ(tail(b, want.size()), want);

  // With a colour array each vertex carries the index twice; first offsets the indices.
  u8* c = arena<u8>(16);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, c);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  b = fifoBytesOf([] { wiiglDrawArrays(GL_TRIANGLES, 1, 3); });
  want = header(GX_TRIANGLES | 0, 3);
  want.insert(want.end(), {1, 1, 2, 2, 3, 3});
  EXPECT_EQ(tail(b, want.size()), want);
}

TEST_F(Device, ModesThatDrawNothing) {
  positionArray(8);
  const u16 idx[2] = {0, 1};
  std::vector<u8> b = fifoBytesOf([&] {
    wiiglDrawArrays(GL_LINE_LOOP, 0, 8);
    wiiglDrawArrays(10, 0, 8);
    wiiglDrawArrays(GL_TRIANGLES, 0, 0);
    wiiglDrawArrays(GL_TRIANGLES, -1, 3);
    wiiglDrawElements(GL_TRIANGLES, 2, GL_FLOAT, idx);
    wiiglDrawElements(GL_TRIANGLES, 65537, GL_UNSIGNED_INT,
                      idx);  // more than the index buffer holds
  });
  EXPECT_TRUE(b.empty()) << "expected nothing drawn, got " << b.size() << " bytes";
}

TEST_F(Device, IndexSizeFollowsTheLargestIndex) {
  positionArray(300);
  struct Case {
    GLenum type;
    u32 maxIndex;
    u32 size;
  };
  const Case cases[] = {{GL_UNSIGNED_BYTE, 254, 1},  {GL_UNSIGNED_BYTE, 255, 2},
                        {GL_UNSIGNED_SHORT, 254, 1}, {GL_UNSIGNED_SHORT, 299, 2},
                        {GL_UNSIGNED_INT, 255, 2},   {GL_UNSIGNED_INT, 0x10000 + 7, 1}};
  for (const Case& c : cases) {
    u8 b8[3] = {0, 5, (u8)c.maxIndex};
    u16 b16[3] = {0, 5, (u16)c.maxIndex};
    u32 b32[3] = {0, 5, c.maxIndex};
    const void* idx = c.type == GL_UNSIGNED_BYTE    ? (const void*)b8
                      : c.type == GL_UNSIGNED_SHORT ? (const void*)b16
                                                    : b32;
    std::vector<u8> b = fifoBytesOf([&] { wiiglDrawElements(GL_TRIANGLES, 3, c.type, idx); });
    std::vector<u8> want = header(GX_TRIANGLES | 1, 3);
    u32 last = c.maxIndex & 0xFFFF;  // 32-bit indices are cut to 16 bits
    for (u32 i : {0u, 5u, last}) {
      want.push_back((u8)i);
      if (c.size == 2) want.push_back((u8)(i >> 8));
    }
    EXPECT_EQ(tail(b, want.size()), want)
        << "type 0x" << std::hex << c.type << " max " << std::dec << c.maxIndex;
  }
}

TEST_F(Device, QuadStripArraysDrawAsIndexedQuads) {
  positionArray(6);
  std::vector<u8> b = fifoBytesOf([] { wiiglDrawArrays(GL_QUAD_STRIP, 0, 6); });
  std::vector<u8> want = header(GX_QUADS | 1, 8);
  want.insert(want.end(), {0, 1, 3, 2, 2, 3, 5, 4});
  EXPECT_EQ(tail(b, want.size()), want);
  const u8 e[6] = {10, 11, 12, 13, 14, 15};
  b = fifoBytesOf([&] { wiiglDrawElements(GL_QUAD_STRIP, 6, GL_UNSIGNED_BYTE, e); });
  want = header(GX_QUADS | 1, 8);
  want.insert(want.end(), {10, 11, 13, 12, 12, 13, 15, 14});
  EXPECT_EQ(tail(b, want.size()), want);
}

TEST_F(Device, PerAttributeIndexArrays) {
  positionAndColorArrays(8);
  static const U32 posIdx[3] = {7, 6, 5}, colIdx[3] = {1, 2, 3};
  wiiglVertexIndexPointerKESTRO(posIdx);
  wiiglColorIndexPointerKESTRO(colIdx);
  wiiglEnableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
  std::vector<u8> b = fifoBytesOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 3); });
  std::vector<u8> want = header(GX_TRIANGLES | 0, 3);
  want.insert(want.end(), {7, 1, 6, 2, 5, 3});
  EXPECT_EQ(tail(b, want.size()), want);
  // The copy spans the smallest to the largest entry of both arrays (1..7).
  EXPECT_EQ(g_lastState.colorFromRegister, 0u);
}

TEST_F(Device, CopiesConvertColoursAndRepeatTheCurrentNormal) {
  f32* p = positions(2);
  f32* c = arena<f32>(6);
  const f32 cv[6] = {1.5f, -0.2f, 0.5f, 0, 1, 0.25f};
  memcpy(c, cv, sizeof cv);
  wiiglVertexPointer(3, GL_FLOAT, 0, p);
  wiiglColorPointer(3, GL_FLOAT, 0, c);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  U32 at = g_vertexIndex;
  wiiglDrawArrays(GL_LINES, 0, 2);
  const u8* copy = g_vertexBuffer + at;
  EXPECT_EQ(memcmp(copy, p, 24), 0) << "expected the positions first";
  const u8 want[6] = {255, 0, 127, 0, 255, 63};
  EXPECT_EQ(memcmp(copy + 24, want, 6), 0) << "expected float colours clamped and truncated";
  // The ring starts over once a copy ends past its wrap mark (earlier tests move the start).
  EXPECT_EQ(g_vertexIndex, at + 32 > WIIGL_VERTEX_BUFFER_WRAP ? 0u : at + 32);

  wiiglEnable(GL_LIGHTING);
  wiiglNormal3f(0, 1, 0);
  at = g_vertexIndex;
  wiiglDrawArrays(GL_LINES, 0, 2);
  f32 n[6];
  memcpy(n, g_vertexBuffer + at + 24, 24);
  for (int v = 0; v < 2; ++v) EXPECT_EQ(n[3 * v + 1], 1.0f) << "vertex " << v;
}

TEST_F(Device, UnsupportedPointerKeepsTheGxFormat) {
  f32* p = positions(4);
  wiiglVertexPointer(2, GL_FLOAT, 0, p);
  wiiglVertexPointer(4, GL_FLOAT, 0, p + 1);
  EXPECT_EQ(g_vertexPointer.pointer, p + 1);
  EXPECT_EQ(g_vertexPointer.componentCount, (U32)GX_POS_XY);
  EXPECT_EQ(g_vertexPointer.effectiveStride, 8);
  wiiglVertexPointer(3, 0x1402, 20, p);  // short: format fields as for size 3, stride kept
  EXPECT_EQ(g_vertexPointer.componentCount, (U32)GX_POS_XYZ);
  EXPECT_EQ(g_vertexPointer.effectiveStride, 8);
}

TEST_F(Device, LockedDrawsShareOneCopy) {
  u8* c = positionAndColorArrays(12).color;
  wiiglLockArraysEXT(0, 8);
  EXPECT_EQ(g_lockState, 1u);
  U32 at = g_vertexIndex;
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(g_lockState, 2u);
  U32 afterFirst = g_vertexIndex;
  EXPECT_GT(afterFirst, at);
  wiiglDrawArrays(GL_TRIANGLES, 3, 3);
  EXPECT_EQ(g_vertexIndex, afterFirst) << "expected the second locked draw to reuse the copy";
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, c + 4);
  EXPECT_EQ(g_lockState, 1u);
  wiiglDrawArrays(GL_TRIANGLES, 3, 3);
  EXPECT_GT(g_vertexIndex, afterFirst) << "expected a changed pointer to copy again";
  wiiglEnable(GL_BLEND);  // any switch drops a filled lock
  EXPECT_EQ(g_lockState, 1u);
  // So do a list call and an immediate quad strip, which point the GX arrays elsewhere.
  wiiglDrawArrays(GL_TRIANGLES, 3, 3);
  GLuint list = wiiglGenLists(1);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  wiiglEndList();
  wiiglDrawArrays(GL_TRIANGLES, 3, 3);
  EXPECT_EQ(g_lockState, 2u);
  wiiglCallList(list);
  EXPECT_EQ(g_lockState, 1u);
  wiiglDrawArrays(GL_TRIANGLES, 3, 3);
  wiiglBegin(GL_QUAD_STRIP);
  for (int i = 0; i < 4; ++i) wiiglVertex2f((f32)i, 0);
  wiiglEnd();
  EXPECT_EQ(g_lockState, 1u);
  // A draw outside the locked range copies on its own, and the lock's copy is made again after.
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(g_lockState, 2u);
  U32 before = g_vertexIndex;
  wiiglDrawArrays(GL_TRIANGLES, 6, 3);
  EXPECT_GT(g_vertexIndex, before);
  EXPECT_EQ(g_lockState, 1u);
  wiiglUnlockArraysEXT();
  EXPECT_EQ(g_lockState, 0u);
}

}  // namespace
