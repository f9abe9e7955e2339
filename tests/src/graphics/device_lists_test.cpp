// Display lists: names, recording, the preset and changed masks, calls, deletion and the
// overflow panics.
#include "deviceTestUtil.h"
#include "sdk/os/os.h"

namespace {

// Gives n vertices of three floats, cycling through 0 to 6: n = 3 fills 0 1 2, 3 4 5, 6 0 1. A
// list refers to this array and doesn't copy it, so the memory has to outlive each call of the
// list.
f32* arenaPositions(u32 n) {
  f32* p = arena<f32>(3 * n);
  for (u32 i = 0; i < 3 * n; ++i) p[i] = (f32)(i % 7);
  return p;
}

// Sets the array up before wiiglNewList, so only the draw of vertices 0 to 2 lies between begin
// and end. p needs at least nine floats.
void recordTriangles(GLuint name, const f32* p, GLenum mode = WIIGL_LIST_FLUSH_ONCE) {
  wiiglVertexPointer(3, GL_FLOAT, 0, p);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglNewList(name, mode);
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  wiiglEndList();
}

TEST_F(Device, NamesAreReservedFirstFitAndReusedAfterAPurge) {
  // Takes names 1 to 3; the next request for three gets 4 to 6, which brings the count to 6.
  EXPECT_EQ(wiiglGenLists(3), 1u);
  EXPECT_EQ(wiiglGenLists(3), 4u);
  EXPECT_EQ(g_displayListCount, 6u);
  wiiglDeleteLists(1, 3);
  // Names 1 to 3 are deleted but still reserved and 4 to 6 are in use, so the first free pair is 7
  // and 8. Only after the purge does the search find 1 again.
  EXPECT_EQ(wiiglGenLists(2), 7u) << "expected deleted names to stay taken until the purge";
  wiiglPurgeLists();
  EXPECT_EQ(wiiglGenLists(2), 1u);
  EXPECT_EQ(wiiglGenLists(0), 0u);
  EXPECT_EQ(wiiglGenLists(-4), 0u);
  // Names outside 1-16384 do nothing.
  wiiglNewList(0, WIIGL_LIST_FLUSH_ONCE);
  EXPECT_EQ(g_pCurrentList, nullptr);
  wiiglNewList(WIIGL_DISPLAYLIST_MAX + 1, WIIGL_LIST_FLUSH_ONCE);
  EXPECT_EQ(g_pCurrentList, nullptr);
  wiiglCallList(0);
  wiiglCallList(0xFFFFFFFFu);
  // Starts on the last valid name and reaches four past it, so the loop over the range has to stop
  // at the table's end.
  wiiglDeleteLists(WIIGL_DISPLAYLIST_MAX, 5);
  EXPECT_EQ(wiiglIsList(0), 0);
  EXPECT_EQ(wiiglIsList(WIIGL_DISPLAYLIST_MAX + 1), 0);
}

TEST_F(Device, ListWithoutDrawsHasNoBlock) {
  GLuint n = wiiglGenLists(1);
  wiiglNewList(n, WIIGL_LIST_FLUSH_ONCE);
  wiiglEnable(GL_BLEND);
  wiiglEndList();
  EXPECT_EQ(wiiglIsList(n), 1);
  // Names start at 1 and the store at 0, so name n lives in entry n - 1. The name counts as a list
  // even with no block behind it.
  EXPECT_EQ(g_listStore[n - 1].data, nullptr);
  EXPECT_TRUE(fifoBytesOf([n] { wiiglCallList(n); }).empty());
}

TEST_F(Device, CompileModeRecordsNothing) {
  f32* p = arenaPositions(3);
  GLuint n = wiiglGenLists(1);
  std::vector<std::string> t = traceOf([&] { recordTriangles(n, p, GL_COMPILE); });
  EXPECT_EQ(countOf(t, "DRAW TRIANGLES"), 1) << "expected the draw to reach the screen";
  EXPECT_EQ(g_listStore[n - 1].data, nullptr);
  EXPECT_EQ(wiiglIsList(n), 0);
}

TEST_F(Device, CallReplaysTheRecordedDraw) {
  f32* p = arenaPositions(3);
  GLuint n = wiiglGenLists(1);
  std::vector<std::string> rec = traceOf([&] { recordTriangles(n, p); });
  EXPECT_EQ(countOf(rec, "DRAW"), 0) << "expected the recording not to draw";
  const TWiiglDisplayList& l = g_listStore[n - 1];
  ASSERT_NE(l.data, nullptr);
  // GX takes display lists only in whole 32-byte blocks, so the recorded size is padded up.
  EXPECT_EQ(l.size % 32, 0u);
  EXPECT_EQ(l.drawCount, 1);
  EXPECT_EQ(l.minIndex, 0);
  EXPECT_EQ(l.maxIndex, 2);
  EXPECT_EQ(g_displayListMemoryUsage, l.size);
  std::vector<std::string> t = traceOf([n] { wiiglCallList(n); });
  EXPECT_EQ(countOf(t, "CALL"), 1);
  // Recorded draws use vertex format 1, whereas drawTriangle draws with format 0.
  EXPECT_EQ(countOf(t, "DRAW TRIANGLES fmt=1 count=3"), 1);
  // The list names the client array itself.
  EXPECT_EQ(gdReadCP(hostGxGpu(), 0xA0), OSCachedToPhysical(p));
}

TEST_F(Device, BlendInsideAListIsPresetAndLeftChanged) {
  f32* p = arenaPositions(3);
  wiiglVertexPointer(3, GL_FLOAT, 0, p);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  GLuint n = wiiglGenLists(1);
  wiiglNewList(n, WIIGL_LIST_FLUSH_ONCE);
  wiiglEnable(GL_BLEND);
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  wiiglEndList();
  const TWiiglDisplayList& l = g_listStore[n - 1];
  // The preset mask names groups the list sets for itself, which a call needn't send first. The
  // changed mask names groups a call leaves different from g_state, which have to be marked dirty
  // afterwards.
  EXPECT_TRUE(l.presetMask.word & WIIGL_DIRTY_BLEND);
  EXPECT_TRUE(l.changedMask.word & WIIGL_DIRTY_BLEND);
  // What the recording sent reached only the list: a draw without calling it resends blend.
  EXPECT_TRUE(g_dirty.word & WIIGL_DIRTY_BLEND);
  // Runs outside the trace, so nothing it sends can be mistaken for a command of the call below.
  wiiglUpdateState(nullptr);
  // The call sends no blend before the list (which sets it itself) and leaves blend dirty.
  std::vector<std::string> t = traceOf([n] { wiiglCallList(n); });
  int call = firstOf(t, "CALL"), blend = firstOf(t, "BLENDMODE");
  EXPECT_GT(call, -1);
  EXPECT_GT(blend, call) << "expected the only blend command inside the list";
  EXPECT_TRUE(g_dirty.word & WIIGL_DIRTY_BLEND);
  EXPECT_EQ(countOf(traceOf(drawTriangle), "BLENDMODE"), 1);
}

TEST_F(Device, ReRecordingFreesTheOldBlockAndPurgeFreesDeleted) {
  f32* p = arenaPositions(3);
  GLuint n = wiiglGenLists(2);
  recordTriangles(n, p);
  U32 one = g_displayListMemoryUsage;
  recordTriangles(n, p);
  // The total equals one block, not two, so the second recording released the first one's memory.
  EXPECT_EQ(g_displayListMemoryUsage, one);
  recordTriangles(n + 1, p, WIIGL_LIST_FLUSH_ALWAYS);
  // Entry n belongs to name n + 1, the list recorded with the flush-always mode.
  EXPECT_TRUE(g_listStore[n].flags & WIIGL_LIST_FLUSH_EVERY_CALL);
  wiiglCallList(n + 1);
  // A flush-always list is still pending after its call, while a flush-once list drops the flag
  // once called.
  EXPECT_TRUE(g_listStore[n].flags & WIIGL_LIST_FLUSH_PENDING);
  wiiglCallList(n);
  EXPECT_FALSE(g_listStore[n - 1].flags & WIIGL_LIST_FLUSH_PENDING);
  wiiglDeleteLists(n, 2);
  wiiglDeleteLists(n, 2);
  EXPECT_EQ(g_displayListCount, 0u) << "expected a second delete not to count twice";
  // Deletion lowers the count at once but keeps both blocks, hence 2 * one until the purge.
  EXPECT_EQ(g_displayListMemoryUsage, 2 * one);
  wiiglPurgeLists();
  EXPECT_EQ(g_displayListMemoryUsage, 0u);
  EXPECT_EQ(wiiglIsList(n), 0);
}

TEST_F(Device, OverflowsPanicWithTheLimitToRaise) {
  deathTestsThreadsafe();
  f32* p = arenaPositions(3);
  // Each call asks for 4096 of the 16384 names, so four calls fill the table and the fifth panics.
  EXPECT_DEATH(
      {
        for (int i = 0; i < 6; ++i) wiiglGenLists(WIIGL_DISPLAYLIST_MAX / 4);
      },
      "wiiglGenLists: out of display lists; increase WIIGL_DISPLAYLIST_MAX");
  // The body runs in a child process, so the open list and the overwritten index never reach the
  // parent. With 16 left in the buffer, the draw itself has to notice that it doesn't fit.
  EXPECT_DEATH(
      {
        wiiglNewList(wiiglGenLists(1), WIIGL_LIST_FLUSH_ONCE);
        g_vertexIndex = WIIGL_VERTEX_BUFFER_SIZE - 16;
        wiiglVertexPointer(3, GL_FLOAT, 0, p);
        wiiglEnableClientState(GL_VERTEX_ARRAY);
        wiiglDrawArrays(GL_TRIANGLES, 0, 3);
      },
      "wiiglDrawIndicies: display list overflow");
  // Makes no draw: a pending write of 40 with 16 left has to be caught by wiiglEndList's own
  // check.
  EXPECT_DEATH(
      {
        wiiglNewList(wiiglGenLists(1), WIIGL_LIST_FLUSH_ONCE);
        g_vertexIndex = WIIGL_VERTEX_BUFFER_SIZE - 16;
        __writeSize = 40;
        wiiglEndList();
      },
      "wiiglEndList: listBuffer overflow; increase WIIGL_VERTEX_BUFFER_SIZE");
}

}  // namespace
