// Immediate mode: the blocks written into the vertex buffer and the bytes the FIFO gets.
#include "deviceTestUtil.h"
#include "sdk/os/os.h"

namespace {

void put16(std::vector<u8>& v, u16 x) {
  v.push_back((u8)x);
  v.push_back((u8)(x >> 8));
}
void put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back((u8)(x >> (8 * i)));
}

// Comparing g_vertexIndex as well shows that the ignored calls reserve no space in the buffer.
TEST_F(Device, EmptyBlockAndStrayVerticesDrawNothing) {
  U32 at = g_vertexIndex;
  std::vector<u8> b = fifoBytesOf([] {
    wiiglBegin(GL_TRIANGLES);
    wiiglEnd();
    wiiglVertex3f(1, 2, 3);  // outside a block
    wiiglEnd();
  });
  EXPECT_TRUE(b.empty()) << "expected no FIFO bytes, got " << b.size();
  EXPECT_EQ(g_vertexIndex, at);
}

TEST_F(Device, BlockHeaderVerticesAndCall) {
  U32 at = g_vertexIndex;
  wiiglColor4ub(1, 2, 3, 4);
  std::vector<u8> b = fifoBytesOf([] {
    wiiglBegin(GL_LINE_LOOP);
    wiiglVertex3f(1, 2, 3);
    // Components are clamped, then truncated: 2 becomes 255, -1 becomes 0, and 0.5 x 255 = 127.5
    // becomes 127. The first vertex keeps the colour set before the block.
    wiiglColor4f(2.0f, -1.0f, 0.5f, 1.0f);
    wiiglVertex2f(4, 5);
    wiiglVertex2i(6, 7);
    wiiglEnd();
  });
  const u8* blk = g_vertexBuffer + at;
  // A line loop of three is a line strip of four, the last the first again.
  EXPECT_EQ(blk[0], GX_LINESTRIP);
  // The count sits at odd offset 1, so it is copied out rather than read through a u16 pointer.
  u16 count;
  memcpy(&count, blk + 1, 2);
  EXPECT_EQ(count, 4);
  const u8* v = blk + 3;
  f32 xyz[3];
  memcpy(xyz, v + 16, 12);
  EXPECT_EQ(xyz[0], 4.0f);
  EXPECT_EQ(xyz[2], 0.0f);
  const u8 c0[4] = {1, 2, 3, 4}, c1[4] = {255, 0, 127, 255};
  EXPECT_EQ(memcmp(v + 12, c0, 4), 0);
  EXPECT_EQ(memcmp(v + 16 + 12, c1, 4), 0);
  EXPECT_EQ(memcmp(v + 3 * 16, v, 16), 0) << "expected the loop's closing vertex to be the first";
  // A display list call is one opcode byte, a 32-bit physical address and a 32-bit size, nine
  // bytes in all.
  std::vector<u8> call = {0x40};
  put32(call, OSCachedToPhysical(blk));
  put32(call, 96);  // 3 + 4 x 16, rounded up to 32
  EXPECT_EQ(tail(b, 9), call);
  EXPECT_EQ(g_vertexIndex, at + 96);
}

TEST_F(Device, VertexLayoutFollowsLightingAndSecondColour) {
  struct Case {
    bool lit, second, texture;
    u32 stride;
  };
  // A position takes 12 bytes. A colour adds 4, a second colour 4 more and texture coordinates 8.
  // Lighting puts a 12-byte normal in place of the colours, so 12 + 12 = 24 even with the second
  // colour on.
  const Case cases[] = {{false, false, false, 16},
                        {false, true, false, 20},
                        {true, true, false, 24},
                        {false, false, true, 24}};
  for (const Case& c : cases) {
    deviceReset();
    if (c.lit) wiiglEnable(GL_LIGHTING);
    g_state.useSecondColor = c.second;
    if (c.texture) wiiglEnable(GL_TEXTURE_2D);
    wiiglNormal3f(0, 0, 1);
    wiiglTexCoord2f(0.25f, 0.75f);
    U32 at = g_vertexIndex;
    wiiglBegin(GL_POINTS);
    wiiglVertex3f(1, 1, 1);
    wiiglVertex3f(2, 2, 2);
    wiiglEnd();
    const u8* v = g_vertexBuffer + at + 3;
    f32 second[3];
    memcpy(second, v + c.stride, 12);
    EXPECT_EQ(second[0], 2.0f) << "stride " << c.stride;
    if (c.lit) {
      f32 n[3];
      memcpy(n, v + 12, 12);
      EXPECT_EQ(n[2], 1.0f) << "expected a normal, not a colour, with lighting on";
    }
    if (c.texture) {
      f32 st[2];
      memcpy(st, v + 16, 8);
      EXPECT_EQ(st[1], 0.75f);
    }
  }
}

TEST_F(Device, QuadStripDrawsIndexedQuads) {
  std::vector<u8> b = fifoBytesOf([] {
    wiiglBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 6; ++i) wiiglVertex2f((f32)(i / 2), (f32)(i % 2));
    wiiglEnd();
  });
  std::vector<u8> want = {GX_QUADS};
  put16(want, 8);
  // Each quad goes round its outline, so the strip's second pair is swapped: 0 1 3 2, then 2 3 5
  // 4.
  for (u8 i : {0, 1, 3, 2, 2, 3, 5, 4}) {
    want.push_back(i);  // position
    want.push_back(i);  // colour 0
  }
  EXPECT_EQ(tail(b, want.size()), want);
  // Five vertices still make one whole quad.
  b = fifoBytesOf([] {
    wiiglBegin(GL_QUAD_STRIP);
    for (int i = 0; i < 5; ++i) wiiglVertex2f((f32)(i / 2), (f32)(i % 2));
    wiiglEnd();
  });
  // Vertex 4 has no partner, so it is left out.
  want = {GX_QUADS};
  put16(want, 4);
  for (u8 i : {0, 1, 3, 2}) want.insert(want.end(), {i, i});
  EXPECT_EQ(tail(b, want.size()), want);
}

TEST_F(Device, RingStartsAgainPastItsWrapPoint) {
  // The triangle's block is 3 + 3 x 16 = 51 bytes, rounded up to 64. Starting 32 before the wrap
  // point it ends 32 past it, so the index returns to 0; starting 64 before, it ends exactly there
  // and the index stays.
  g_vertexIndex = WIIGL_VERTEX_BUFFER_WRAP - 32;
  drawTriangle();  // ends past 0x3C0000
  EXPECT_EQ(g_vertexIndex, 0u);
  g_vertexIndex = WIIGL_VERTEX_BUFFER_WRAP - 64;
  drawTriangle();  // ends on it
  EXPECT_EQ(g_vertexIndex, WIIGL_VERTEX_BUFFER_WRAP);
}

TEST_F(Device, VertexOverflowPanicsBeforeWritingPastTheBuffer) {
  deathTestsThreadsafe();
  // Only 32 bytes remain: a header and one vertex take 19, but two vertices need 35.
  g_vertexIndex = WIIGL_VERTEX_BUFFER_SIZE - 32;
  EXPECT_DEATH(
      {
        wiiglBegin(GL_POINTS);
        wiiglVertex3f(0, 0, 0);
        wiiglVertex3f(0, 0, 0);
      },
      "wiiglEnd: vertex overflow; increase WIIGL_VERTEX_BUFFER_SIZE");
  // The panic ends the death test's child process; this process still holds the moved index, so it
  // is put back.
  g_vertexIndex = 0;
}

TEST_F(Device, RectIsAPolygonOfFour) {
  U32 at = g_vertexIndex;
  wiiglRecti(1, 2, 3, 4);
  const u8* blk = g_vertexBuffer + at;
  EXPECT_EQ(blk[0], GX_TRIANGLEFAN);
  f32 p[3];
  // Vertex 2 is the corner opposite the first, (3, 4).
  memcpy(p, blk + 3 + 2 * 16, 12);
  EXPECT_EQ(p[0], 3.0f);
  EXPECT_EQ(p[1], 4.0f);
}

}  // namespace
