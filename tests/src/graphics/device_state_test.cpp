// The device's state record and what a draw sends of it, read back through the GPU's command
// trace; matrices, viewport and scissor, texture-coordinate generation.
#include "deviceTestUtil.h"

namespace {

TEST_F(Device, UnchangedStateSendsNothing) {
  // Relies on the fixture starting with all state already sent; a group left dirty by the set-up
  // would fail here.
  std::vector<std::string> t = traceOf(drawTriangle);
  for (const char* group : {"ZMODE", "BLENDMODE", "GENMODE", "ALPHACOMPARE", "XF_PROJECTION",
                            "XF_MATRIX", "XF_VIEWPORT"})
    EXPECT_EQ(countOf(t, group), 0) << "expected no " << group << " in a draw with nothing changed";
  EXPECT_EQ(countOf(t, "DRAW TRIANGLES fmt=0 count=3"), 1);
}

// Each row: calls made before a draw, the trace line it must send (or none).
struct SendCase {
  const char* name;
  std::function<void()> calls;
  // Selects the trace command to look at; other commands of the same draw are ignored.
  const char* prefix;
  const char* line;  // null: prefix must not appear
};

TEST_F(Device, SettersSendWhatGxNeeds) {
  // Every row starts from a reset device, so its expected line shows the defaults plus its own
  // calls. GX has one write enable for red, green and blue together, so the mask row with only
  // green off expects colorupdate=0.
  const SendCase cases[] = {
      {"depth LEQUAL is GEQUAL",
       [] {
         wiiglEnable(GL_DEPTH_TEST);
         // The stored compare is a GX value, and the setter translates GL_LEQUAL to GEQUAL. The
         // default in the next row is GX_LESS from the start and goes out untranslated.
         wiiglDepthFunc(GL_LEQUAL);
       },
       "ZMODE", "ZMODE enable=1 func=GEQUAL update=1"},
      {"default depth compare", [] { wiiglEnable(GL_DEPTH_TEST); }, "ZMODE",
       "ZMODE enable=1 func=LESS update=1"},
      {"depth off stops writes", [] { wiiglDepthFunc(GL_LEQUAL); }, "ZMODE",
       "ZMODE enable=0 func=ALWAYS update=0"},
      {"refused source", [] { wiiglBlendFunc(GL_SRC_COLOR, GL_ZERO); }, "BLENDMODE", nullptr},
      {"refused destination", [] { wiiglBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR); }, "BLENDMODE",
       nullptr},
      {"min equation", [] { wiiglBlendEquationEXT(GL_MIN); }, "BLENDMODE", nullptr},
      {"blend one minus",
       [] {
         wiiglEnable(GL_BLEND);
         // In GX's numbering source alpha is 4 and one minus source alpha is 5, hence src=4 dst=5.
         wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       },
       "BLENDMODE",
       "BLENDMODE blend=1 logic=0 dither=1 colorupdate=1 alphaupdate=1 dst=5 src=4 subtract=0 "
       "logicop=0"},
      {"reverse subtract is one plus one",
       [] {
         wiiglEnable(GL_BLEND);
         // This equation goes out as an addition with both factors one; the subtract bit is set in
         // the next row, for GL_FUNC_SUBTRACT.
         wiiglBlendEquationEXT(GL_FUNC_REVERSE_SUBTRACT);
       },
       "BLENDMODE",
       "BLENDMODE blend=1 logic=0 dither=1 colorupdate=1 alphaupdate=1 dst=1 src=1 subtract=0 "
       "logicop=0"},
      {"subtract",
       [] {
         wiiglEnable(GL_BLEND);
         wiiglBlendEquationEXT(GL_FUNC_SUBTRACT);
       },
       "BLENDMODE",
       "BLENDMODE blend=1 logic=0 dither=1 colorupdate=1 alphaupdate=1 dst=1 src=1 subtract=1 "
       "logicop=0"},
      {"colour mask", [] { wiiglColorMask(1, 0, 1, 1); }, "BLENDMODE",
       "BLENDMODE blend=0 logic=0 dither=1 colorupdate=0 alphaupdate=1 dst=0 src=1 subtract=0 "
       "logicop=0"},
      {"alpha test clamps its reference",
       [] {
         wiiglEnable(GL_ALPHA_TEST);
         // 1.5 is limited to 1 and scaled to 255, where an unclamped conversion wouldn't fit the
         // eight-bit field. The second comparison always passes, so only the first one decides.
         wiiglAlphaFunc(GL_GREATER, 1.5f);
       },
       "ALPHACOMPARE", "ALPHACOMPARE ref0=255 ref1=0 comp0=GREATER comp1=ALWAYS op=0"},
      {"negative reference",
       [] {
         wiiglEnable(GL_ALPHA_TEST);
         wiiglAlphaFunc(GL_LESS, -2.0f);
       },
       "ALPHACOMPARE", "ALPHACOMPARE ref0=0 ref1=0 comp0=LESS comp1=ALWAYS op=0"},
  };
  for (const SendCase& c : cases) {
    deviceReset();
    c.calls();
    std::vector<std::string> t = traceOf(drawTriangle);
    // A row with a line compares the complete trace text, so a change in any field of the command
    // fails it.
    if (c.line) {
      EXPECT_EQ(lineOf(t, c.prefix), c.line) << c.name;
    } else {
      EXPECT_EQ(countOf(t, c.prefix), 0) << c.name;
    }
  }
  // Culling back faces with counter-clockwise fronts is GX's front.
  deviceReset();
  wiiglEnable(GL_CULL_FACE);
  // The trace isn't needed, but the draw is: the setters only mark state, and the register changes
  // when a draw sends it.
  traceOf(drawTriangle);
  // The cull mode is the two-bit field at bit 14 of this register. GX calls the winding opposite
  // to OpenGL's default the front, so the two names swap.
  EXPECT_EQ((gdReadBP(hostGxGpu(), 0x00) >> 14) & 3, (u32)GX_CULL_FRONT);
  wiiglFrontFace(GL_CW);
  traceOf(drawTriangle);
  EXPECT_EQ((gdReadBP(hostGxGpu(), 0x00) >> 14) & 3, (u32)GX_CULL_BACK);
  wiiglDisable(GL_CULL_FACE);
  traceOf(drawTriangle);
  EXPECT_EQ((gdReadBP(hostGxGpu(), 0x00) >> 14) & 3, (u32)GX_CULL_NONE);
}

TEST_F(Device, RefusedArgumentsChangeNothing) {
  wiiglBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
  // The two factors are handled separately. The accepted source replaces the default GL_ONE, while
  // the refused destination stays GL_ZERO and blend isn't marked for sending.
  EXPECT_EQ(g_state.blendSrc, (U32)GL_SRC_ALPHA);
  EXPECT_EQ(g_state.blendDst, (U32)GL_ZERO);
  EXPECT_EQ(g_dirty.word & WIIGL_DIRTY_BLEND, 0u);
  wiiglBlendEquationEXT(GL_MAX);
  EXPECT_EQ(g_state.blendEquation, (U32)GL_FUNC_ADD);
  wiiglDepthFunc(0x1234);
  // GL_CW is a winding, not a face, so the cull mode stays at GL_BACK.
  wiiglCullFace(GL_CW);
  EXPECT_EQ(g_state.depthCompare, (U32)GX_LESS);
  EXPECT_EQ(g_state.cullFaceMode, (U32)GL_BACK);
  EXPECT_FALSE(g_dirty.any());
}

TEST_F(Device, BlendEnabledTwiceSendsOnce) {
  wiiglEnable(GL_BLEND);
  EXPECT_EQ(countOf(traceOf(drawTriangle), "BLENDMODE"), 1);
  wiiglEnable(GL_BLEND);
  // The setter compares with the stored value and returns without marking the group when nothing
  // changes.
  EXPECT_EQ(g_dirty.word & WIIGL_DIRTY_BLEND, 0u);
  EXPECT_EQ(countOf(traceOf(drawTriangle), "BLENDMODE"), 0);
  // Enabled then disabled before a draw: sent again, unchanged.
  wiiglDisable(GL_BLEND);
  // Each of these two calls is a change when it is made, so the group becomes dirty. Nothing
  // compares the final value with the last one sent.
  wiiglEnable(GL_BLEND);
  EXPECT_EQ(countOf(traceOf(drawTriangle), "BLENDMODE"), 1);
}

TEST_F(Device, DirtyAllResendsEveryGroupInOrder) {
  wiiglDirtyAll();
  std::vector<std::string> t = traceOf(drawTriangle);
  // polygon offset (z scale in the viewport), alpha test, blend, depth, cull, projection,
  // model-view
  const char* order[] = {"XF_VIEWPORT", "ALPHACOMPARE",  "BLENDMODE", "ZMODE",
                         "GENMODE",     "XF_PROJECTION", "XF_MATRIX"};
  // firstOf gives -1 for a missing command, so starting at -1 makes an absent first group fail as
  // well.
  int last = -1;
  for (const char* g : order) {
    int at = firstOf(t, g);
    EXPECT_GT(at, last) << "expected " << g << " after the group before it";
    last = at;
  }
}

TEST_F(Device, TextureUnitsCountUpToTheHighestEnabled) {
  wiiglEnable(GL_TEXTURE_2D);
  // The active unit is a plain index from 0, set directly here.
  g_activeTextureARB = 1;
  wiiglEnable(GL_TEXTURE_2D);
  EXPECT_EQ(g_state.textureUnitCount, 2u);
  g_activeTextureARB = 3;
  // Unit 3 was never on, so units 0 and 1 still give a count of 2.
  wiiglDisable(GL_TEXTURE_2D);
  EXPECT_EQ(g_state.textureUnitCount, 2u);
  wiiglEnable(GL_TEXTURE_2D);
  // The count is the highest enabled unit plus one, so unit 3 gives 4 although unit 2 is off.
  EXPECT_EQ(g_state.textureUnitCount, 4u);
  wiiglDisable(GL_TEXTURE_2D);
  // The search for the new highest unit has to skip the disabled unit 2 and stop at unit 1.
  EXPECT_EQ(g_state.textureUnitCount, 2u);
  EXPECT_EQ(wiiglIsEnabled(GL_TEXTURE_2D), 0);
  g_activeTextureARB = 1;
  EXPECT_EQ(wiiglIsEnabled(GL_TEXTURE_2D), 1);
}

TEST_F(Device, PopAttribRestoresOnlyWhatItsMaskNames) {
  struct Case {
    GLbitfield mask;
    // True where the pop has to bring back the value from before the push.
    bool blend, depth, color;
  };
  // The blend and depth enables are saved with the colour-buffer and depth-buffer bits;
  // GL_ENABLE_BIT alone restores none of the state checked here.
  const Case cases[] = {
      {GL_ENABLE_BIT, false, false, false},
      {GL_COLOR_BUFFER_BIT, true, false, false},
      {GL_DEPTH_BUFFER_BIT, false, true, false},
      {GL_CURRENT_BIT, false, false, true},
      {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT, true, true, true}};
  for (const Case& c : cases) {
    deviceReset();
    // Set before the push, so this is the colour a pop with GL_CURRENT_BIT returns to; 9 in the
    // check below means the later colour survived.
    wiiglColor4ub(1, 2, 3, 4);
    wiiglPushAttrib(c.mask);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_ONE, GL_ONE);
    wiiglEnable(GL_DEPTH_TEST);
    wiiglColor4ub(9, 9, 9, 9);
    wiiglPopAttrib();
    EXPECT_EQ(g_state.blendEnabled, c.blend ? 0 : 1) << "mask " << c.mask;
    EXPECT_EQ(g_state.blendDst, c.blend ? (U32)GL_ZERO : (U32)GL_ONE) << "mask " << c.mask;
    EXPECT_EQ(g_state.depthTestEnabled, c.depth ? 0 : 1) << "mask " << c.mask;
    EXPECT_EQ(g_state.currentColor[0][0], c.color ? 1 : 9) << "mask " << c.mask;
  }
}

TEST_F(Device, StacksRefuseToGrowOrShrinkPastTheirEnds) {
  deathTestsThreadsafe();
#ifdef KALVO_RELEASE
  // In a release build, calls past either end are ignored: 40 pushes leave the top at 31 and 40
  // pops leave it at 0. Other builds panic instead.
  for (int i = 0; i < 20; ++i) wiiglPushAttrib(0);
  for (int i = 0; i < 40; ++i) wiiglPopAttrib();
  for (int i = 0; i < 40; ++i) wiiglPushMatrix();
  EXPECT_EQ(g_matrixStack[WIIGL_STACK_MODELVIEW].top, 31u);
  for (int i = 0; i < 40; ++i) wiiglPopMatrix();
  EXPECT_EQ(g_matrixStack[WIIGL_STACK_MODELVIEW].top, 0u);
#else
  EXPECT_DEATH(wiiglPopAttrib(), "attribute stack underflow");
  // The attribute stack holds 16 entries, so the 17th push is the one that panics.
  EXPECT_DEATH(
      {
        for (int i = 0; i < 17; ++i) wiiglPushAttrib(0);
      },
      "attribute stack overflow");
  EXPECT_DEATH(wiiglPopMatrix(), "matrix stack underflow");
  // The top starts at 0 and ends at 31, so 31 pushes fit and the 32nd panics. That happens in a
  // child process, so the parent's stack is still empty for the loop below.
  EXPECT_DEATH(
      {
        for (int i = 0; i < 32; ++i) wiiglPushMatrix();
      },
      "matrix stack overflow");
  for (int i = 0; i < 31; ++i) wiiglPushMatrix();
  EXPECT_EQ(g_matrixStack[WIIGL_STACK_MODELVIEW].top, 31u);
#endif
}

TEST_F(Device, Queries) {
  GLint i = -7;
  for (GLenum p : {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH}) {
    wiiglPushMatrix();
    wiiglGetIntegerv(p, &i);
    // The answer is the capacity, not the current depth, so it stays 32 as the pushes add up.
    EXPECT_EQ(i, 32) << "pname " << p;
  }
  const std::pair<GLenum, GLint> ints[] = {
      {GL_DEPTH_WRITEMASK, 1}, {GL_BLEND_SRC, GL_ONE},      {GL_BLEND_DST, GL_ZERO},
      {GL_MAX_LIGHTS, 8},      {GL_MAX_TEXTURE_SIZE, 1024}, {GL_MAX_TEXTURE_UNITS_ARB, 8}};
  for (auto [p, want] : ints) {
    wiiglGetIntegerv(p, &i);
    EXPECT_EQ(i, want) << "pname " << p;
  }
  // A value no query returns, to show that an unknown name leaves the output alone. It doesn't
  // raise an error either.
  i = -7;
  wiiglGetIntegerv(0x9999, &i);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(wiiglGetError(), 0u);

  wiiglColor4f(2.0f, -1.0f, 0.5f, 1.0f);
  GLfloat f[16] = {};
  wiiglGetFloatv(GL_CURRENT_COLOR, f);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 0.0f);
  // 0.5 * 255 is 127.5, and the conversion to a byte drops the fraction, so reading back gives 127
  // / 255.
  EXPECT_FLOAT_EQ(f[2], 127 / 255.0f);
  EXPECT_FLOAT_EQ(f[3], 1.0f);

  wiiglTranslatef(1, 2, 3);
  wiiglGetFloatv(GL_MODELVIEW_MATRIX, f);
  // Column-major order puts the translation in elements 12 to 14; the transposed query puts it in
  // 3, 7 and 11.
  EXPECT_EQ(f[12], 1.0f);
  EXPECT_EQ(f[14], 3.0f);
  wiiglGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, f);
  EXPECT_EQ(f[3], 1.0f);
  EXPECT_EQ(f[11], 3.0f);
  // Must hold 16 values whatever is asked for, as a shorter array would be overrun even by an
  // unknown name.
  GLdouble d[16];
  wiiglGetDoublev(0x9999, d);  // always 16 values
  EXPECT_EQ(d[15], 0.0);
  wiiglGetDoublev(GL_MODELVIEW_MATRIX, d);
  EXPECT_EQ(d[13], 2.0);
}

TEST_F(Device, SameColourTwiceDirtiesOnceAndTouchesTwice) {
  wiiglColor3ub(10, 20, 30);
  EXPECT_TRUE(g_dirty.word & WIIGL_DIRTY_MATERIAL0);
  traceOf(drawTriangle);
  // Cleared after the draw, so the bit seen below can only come from the second call. Dirty means
  // the value changed and has to be sent; touched means it was set, even to the same value.
  g_touch.clear();
  wiiglColor3ub(10, 20, 30);
  EXPECT_FALSE(g_dirty.word & WIIGL_DIRTY_MATERIAL0);
  EXPECT_TRUE(g_touch.word & WIIGL_DIRTY_MATERIAL0);
  // Sends the next colour call to the second colour, which has its own dirty bit.
  g_activeColor = 1;
  wiiglColor4f(2.0f, -1.0f, 0.5f, 1.0f);
  const U8 want[4] = {255, 0, 127, 255};
  EXPECT_EQ(memcmp(g_state.currentColor[1], want, 4), 0);
  EXPECT_TRUE(g_dirty.word & WIIGL_DIRTY_MATERIAL1);
}

// ---- Matrices ----

TEST_F(Device, FrustumAndOrthoAreTheDevicesOwn) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglFrustum(-1, 1, -1, 1, 1, 100);
  // Indexed by row and column, unlike the column-major arrays the queries return.
  const F32(*p)[4] = wiiglStackTop(WIIGL_STACK_GX_PROJECTION);
  // The depth row has the opposite sign to OpenGL's. At z = -1, -101/99 + 200/99 = 1 with w = 1,
  // so the near plane maps to 1; at z = -100 the result is -100 over w = 100, so the far plane
  // maps to -1.
  EXPECT_FLOAT_EQ(p[2][2], 101.0f / 99.0f);
  EXPECT_FLOAT_EQ(p[2][3], 200.0f / 99.0f);
  EXPECT_EQ(p[3][2], -1.0f);
  EXPECT_EQ(p[3][3], 0.0f);
  traceOf(drawTriangle);
  EXPECT_EQ(xf(0x1026), (u32)GX_PERSPECTIVE);
  EXPECT_FLOAT_EQ(xfFloat(0x1024), 101.0f / 99.0f);
  EXPECT_EQ(g_state.projectionNear, 1.0f);
  EXPECT_EQ(g_state.projectionIsOrtho, 0);

  wiiglLoadIdentity();
  // Bottom is 480 and top 0, so y runs downwards and its scale is negative.
  wiiglOrtho(0, 640, 480, 0, 2, 10);
  p = wiiglStackTop(WIIGL_STACK_GX_PROJECTION);
  EXPECT_FLOAT_EQ(p[0][0], 2.0f / 640);
  EXPECT_FLOAT_EQ(p[0][3], -1.0f);
  EXPECT_FLOAT_EQ(p[1][1], -2.0f / 480);
  // With near 2 and far 10 the depth row is -1 / 8 and -10 / 8: z = -2 gives -1 and z = -10 gives
  // 0.
  EXPECT_FLOAT_EQ(p[2][2], -1.0f / 8);
  EXPECT_FLOAT_EQ(p[2][3], -10.0f / 8);
  traceOf(drawTriangle);
  EXPECT_EQ(xf(0x1026), (u32)GX_ORTHOGRAPHIC);
  EXPECT_EQ(g_state.projectionIsOrtho, 1);
}

TEST_F(Device, ProjectionModeTransformsFoldIntoThePositionMatrix) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(-1, 1, -1, 1, 0, 1);
  F32 gxBefore[4][4];
  memcpy(gxBefore, wiiglStackTop(WIIGL_STACK_GX_PROJECTION), sizeof gxBefore);
  // Sends what the set-up marked, so the dirty bits checked next come from the rotation alone.
  traceOf(drawTriangle);
  wiiglRotatef(90, 0, 0, 1);
  EXPECT_EQ(g_dirty.word & 0x300u, 0x300u);
  // GX's projection registers have no place for a rotation. It is kept in a stack of its own, and
  // the GX matrix must stay byte for byte the same.
  EXPECT_EQ(memcmp(gxBefore, wiiglStackTop(WIIGL_STACK_GX_PROJECTION), sizeof gxBefore), 0);
  EXPECT_NEAR(wiiglStackTop(WIIGL_STACK_PROJECTION_EXTRA)[0][1], -1.0f, 1e-6);
  // The query reads stack 1: ortho x rotation, transposed.
  GLfloat q[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, q);
  EXPECT_NEAR(q[4], -1.0f, 1e-6);  // element [0][1]
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglTranslatef(5, 0, 0);
  std::vector<std::string> t = traceOf(drawTriangle);
  // Six matrix parameters and the projection type.
  EXPECT_EQ(countOf(t, "XF_PROJECTION"), 7);
  // Position matrix = rotation x translation: row 0 (0 -1 0 0), row 1 (1 0 0 5).
  EXPECT_NEAR(xfFloat(1), -1.0f, 1e-6);
  EXPECT_NEAR(xfFloat(3), 0.0f, 1e-6);
  EXPECT_NEAR(xfFloat(4), 1.0f, 1e-6);
  EXPECT_NEAR(xfFloat(7), 5.0f, 1e-6);
}

TEST_F(Device, ViewportDepthRangeAndScissor) {
  std::vector<std::string> t = traceOf([] { wiiglViewport(0, 0, 640, 480); });
  EXPECT_TRUE(t.empty()) << "expected the stored viewport to send nothing";
  t = traceOf([] { wiiglViewport(10, 20, 300, 200); });
  EXPECT_EQ(countOf(t, "XF_VIEWPORT"), 6);
  // y flipped to a top-left origin: 480 - (20 + 200) = 260; scissor the same box.
  EXPECT_EQ(lineOf(t, "SCISSOR_TL"), "SCISSOR_TL top=260 left=10");
  // The bottom and right edges are inclusive: 260 + 200 - 1 = 459 and 10 + 300 - 1 = 309.
  EXPECT_EQ(lineOf(t, "SCISSOR_BR"), "SCISSOR_BR bottom=459 right=309");
  // Holds the middle of the box, 10 + 300 / 2, not its left edge.
  EXPECT_FLOAT_EQ(xfFloat(0x101A + 3), 10 + 150.0f);

  // An empty range is widened by 0.001 on both sides, which keeps the depth scale from becoming
  // zero.
  wiiglDepthRange(0.5, 0.5);
  EXPECT_FLOAT_EQ(g_state.viewport.depthNear, 0.499f);
  EXPECT_FLOAT_EQ(g_state.viewport.depthFar, 0.501f);
  // The stored range is 0.499 to 0.501, so it differs from these arguments, and the repeat still
  // has to be recognised as unchanged.
  EXPECT_TRUE(traceOf([] { wiiglDepthRange(0.5, 0.5); }).empty());
  wiiglDepthRange(-1, 3);
  EXPECT_EQ(g_state.viewport.depthNear, 0.0f);
  EXPECT_EQ(g_state.viewport.depthFar, 1.0f);

  // Written directly, so nothing is sent until the test is enabled. The top is 480 - (0 + 100) =
  // 380, and the negative left edge is cut to 0.
  g_state.scissorBox = TWiiglRect{-5, 0, 100, 100};
  t = traceOf([] { wiiglEnable(GL_SCISSOR_TEST); });
  EXPECT_EQ(lineOf(t, "SCISSOR_TL"), "SCISSOR_TL top=380 left=0");
  EXPECT_EQ(lineOf(t, "SCISSOR_OFFSET"), "SCISSOR_OFFSET x2=2 y2=0");  // offset 4, in pairs
  EXPECT_TRUE(traceOf([] { wiiglEnable(GL_SCISSOR_TEST); }).empty());
  t = traceOf([] { wiiglDisable(GL_SCISSOR_TEST); });
  // Turning the test off goes back to the viewport's box, as GX has no switch for the scissor
  // itself.
  EXPECT_EQ(lineOf(t, "SCISSOR_TL"), "SCISSOR_TL top=260 left=10");
}

TEST_F(Device, TexGenAndTextureMatricesPerUnitMode) {
  struct Case {
    const char* name;
    U32 mode;  // 0: no generation
    // What the registers have to show: the generator's kind, its source row and its post-matrix
    // row.
    u32 type, row, post;
  };
  // XF_TEXGEN: proj bit set for 3x4; source rows 0 position, 1 normal, 5 + n coordinate set n.
  // XF_POSTTEXGEN: post-matrix row (61 the identity).
  const Case cases[] = {{"plain", 0, GX_TG_MTX2x4, 5, 61},
                        {"sphere map", GL_SPHERE_MAP, GX_TG_MTX3x4, 1, 0},
                        {"object linear", GL_OBJECT_LINEAR, GX_TG_MTX2x4, 0, 61}};
  for (const Case& c : cases) {
    deviceReset();
    wiiglEnable(GL_TEXTURE_2D);
    if (c.mode) {
      g_state.texGen[0].modeS = g_state.texGen[0].modeT = c.mode;
      // The planes stand for s = 2x + 0.5 and t = 3y. Different scales and an offset make swapped
      // or dropped terms visible.
      const F32 ps[4] = {2, 0, 0, 0.5f}, pt[4] = {0, 3, 0, 0};
      memcpy(g_state.texGen[0].objectPlaneS, ps, 16);
      memcpy(g_state.texGen[0].objectPlaneT, pt, 16);
      wiiglEnable(GL_TEXTURE_GEN_S);
      wiiglEnable(GL_TEXTURE_GEN_T);
    }
    wiiglMatrixMode(GL_TEXTURE);
    wiiglScalef(4, 4, 1);
    wiiglMatrixMode(GL_MODELVIEW);
    // Only the sphere map may show this scale, since object-linear coordinates come from the
    // position before the model-view.
    wiiglScalef(2, 2, 2);
    std::vector<std::string> t = traceOf(drawTriangle);
    u32 gen = xf(0x1040), post = xf(0x1050);
    EXPECT_EQ((gen >> 7) & 31, c.row) << c.name;
    EXPECT_EQ((gen >> 1) & 1, c.type == GX_TG_MTX3x4 ? 1u : 0u) << c.name;
    EXPECT_EQ(post & 63, c.post) << c.name;
    // Bit 8 normalises the coordinate before the post matrix, which the sphere map needs because
    // the scaled model-view changes the normal's length.
    EXPECT_EQ((post >> 8) & 1, c.mode == GL_SPHERE_MAP ? 1u : 0u) << c.name;
    EXPECT_EQ((xf(0x1018) >> 6) & 63, (u32)GX_TEXMTX0) << c.name;
    f32 m00 = xfFloat(GX_TEXMTX0 * 4), m03 = xfFloat(GX_TEXMTX0 * 4 + 3);
    if (c.mode == 0) {
      EXPECT_FLOAT_EQ(m00, 4.0f) << c.name;  // the texture top
    } else if (c.mode == GL_OBJECT_LINEAR) {
      // Plane scale 2 times texture scale 4 is 8, and the plane's offset 0.5 times 4 is 2.
      EXPECT_FLOAT_EQ(m00, 8.0f) << c.name;  // texture top x planes
      EXPECT_FLOAT_EQ(m03, 2.0f) << c.name;
    } else {
      EXPECT_FLOAT_EQ(m00, 0.5f) << c.name;             // normal matrix of scale 2
      // The texture scale applies first and the sphere map's half scale and half offset after it:
      // 0.5 * 4 = 2, with the offset still 0.5. The other order would give an offset of 2.
      EXPECT_FLOAT_EQ(xfFloat(0x500), 2.0f) << c.name;  // sphere x texture top
      EXPECT_FLOAT_EQ(xfFloat(0x503), 0.5f) << c.name;
    }
  }
}

TEST_F(Device, UnsupportedMatrixModePanics) {
  deathTestsThreadsafe();
  EXPECT_DEATH(wiiglMatrixMode(0x1703), "wiiglMatrixMode: unsupported mode");
}

}  // namespace

namespace {

TEST_F(Device, PolygonOffsetIsAFixedDepthOffset) {
  // Kept to compare against, so the test depends on the shift and not on the register's absolute
  // value.
  f32 before = xfFloat(0x101A + 5);
  wiiglPolygonOffset(0, 0);
  EXPECT_EQ(g_state.polygonOffsetScale, 1.0f);
  wiiglPolygonOffset(2, 1);
  EXPECT_EQ(g_state.polygonOffsetScale, 1.05f);
  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  std::vector<std::string> t = traceOf(drawTriangle);
  EXPECT_EQ(countOf(t, "XF_VIEWPORT"), 6);
  // The offset moves the depth origin by a thousandth of the 24-bit range, about 16777 steps, with
  // one step allowed for rounding.
  EXPECT_NEAR(xfFloat(0x101A + 5) - before, 0.001f * 16777215.0f, 1.0f);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  traceOf(drawTriangle);
  // Compared exactly, so the value has to be worked out afresh and not by subtracting the offset
  // again.
  EXPECT_EQ(xfFloat(0x101A + 5), before);
}

TEST_F(Device, PointsAndDirectionsIntoViewSpace) {
  wiiglTranslatef(1, 2, 3);
  wiiglScalef(2, 2, 2);
  Vec p = {1, 1, 1}, d = {1, 0, 0};
  // Converts in place. The scale applies before the translation, so x = 2 * 1 + 1 = 3 and z = 2 *
  // 1 + 3 = 5; the direction ignores the translation.
  wiiglPointToView(&p);
  wiiglDirToView(&d);
  EXPECT_EQ(p.x, 3.0f);
  EXPECT_EQ(p.z, 5.0f);
  EXPECT_EQ(d.x, 0.5f);  // the inverse transpose of a uniform scale
  EXPECT_EQ(d.y, 0.0f);
}

TEST_F(Device, UnitsReadingAnEarlierCoordinateSetGetNoGenerator) {
  wiiglEnable(GL_TEXTURE_2D);
  g_activeTextureARB = 1;
  wiiglEnable(GL_TEXTURE_2D);
  // Makes the active unit 1 read coordinate set 0, which unit 0 already supplies.
  wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB);
  EXPECT_EQ(g_state.texCoordSource[1], 0u);
  // Bit n stands for unit n, so 0xFE is every unit but 0.
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXGEN] & 0xFE, 0xFE) << "expected units 1 to 7 marked";
  EXPECT_FALSE(wiiglNeedTextureCoords(1));
  wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB + 9);  // no such set: ignored
  EXPECT_EQ(g_state.texCoordSource[1], 0u);
  traceOf(drawTriangle);
  // Unit 0 has generator 0; unit 1 none, so texture matrix 1 is the identity.
  u32 idx = xf(0x1018);
  // Each coordinate has a six-bit matrix index in this register: coordinate 0 at bit 6, coordinate
  // 1 at bit 12.
  EXPECT_EQ((idx >> 6) & 63, (u32)GX_TEXMTX0);
  EXPECT_EQ((idx >> 12) & 63, (u32)GX_IDENTITY);
  // The draw clears the mark for unit 1 as well, although that unit has no generator; otherwise it
  // would be handled again on every draw.
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXGEN] & 3, 0);
}

}  // namespace
