// The game's root object: Init seeds the C library's sequence from the real clock at each call,
// and the script methods keep their exact argument counts.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "kalvo/kalvo.h"
#include "kalvoTestEnv.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

namespace {

// What rand() gives first after srand(seed).
int firstDraw(unsigned seed) {
  // Reseeds the one sequence shared by the whole process, so a draw that a test wants to keep must
  // be taken before this is called.
  srand(seed);
  return rand();
}

TEST_F(KalvoTest, InitSeedsFromTheRealClockEachTime) {
  // The virtual clock moves only when the test advances it, so the time read just before Init is
  // the very seed that Init uses.
  hostSetVirtualClock(TRUE);
  Kalvo game;
  EXPECT_FALSE(game.isInitialized());

  hostAdvanceMilliseconds(1500);
  const U32 first = Platform::getRealMilliseconds();
  game.Init();
  // Must be the first draw after Init; another rand() in between would shift the sequence and
  // break the comparison with firstDraw.
  const int afterFirst = rand();
  EXPECT_TRUE(game.isInitialized());

  hostAdvanceMilliseconds(2750);
  const U32 second = Platform::getRealMilliseconds();
  ASSERT_NE(first, second);
  game.Init();
  const int afterSecond = rand();
  EXPECT_TRUE(game.isInitialized());

  EXPECT_EQ(firstDraw(first), afterFirst) << "seeded with the clock at the first Init";
  EXPECT_EQ(firstDraw(second), afterSecond) << "re-seeded with the later clock";
  EXPECT_NE(firstDraw(first), afterSecond);
}

TEST_F(KalvoTest, ScriptMethodsTakeExactlyTheirArguments) {
  run("new Kalvo(Game);");
  ASSERT_EQ("1", run("return isObject(Game);"));
  EXPECT_EQ("Kalvo", run("return Game.getClassName();"));

  struct Case {
    const char* call;
    bool refused;
  } cases[] = {
      {"Game.Trace(\"hello\");", false}, {"Game.Trace();", true}, {"Game.Trace(1, 2);", true},
      {"Game.Init();", false},           {"Game.Init(1);", true}, {"Game.Quit();", false},
      {"Game.Quit(1);", true},           {"Game.WiiFlashInit();", false},
      {"Game.WiiFlashInit(1);", true},
  };
  for (const Case& c : cases) {
    // Without this, the refusal printed for an earlier call would be found again for a call that
    // was accepted.
    smLines.clear();
    EXPECT_EQ("", run(c.call)) << c.call;
    EXPECT_EQ(c.refused, printed("wrong number of arguments")) << c.call;
  }
  run("Game.delete();");
}

}  // namespace
