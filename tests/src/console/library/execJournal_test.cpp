// exec during journal playback: a journaled exec, and every exec nested in it, reads its script
// from the journal; the next exec at the same depth reads the disc again; a record marked "not
// read" and a record whose size exceeds what the journal holds both give false.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "libraryTestEnv.h"
#include "platform/gameInterface.h"
#include "sdk/dvd/dvd.h"

using libtest::call;

namespace {

std::string record(const std::string& name, bool found, const std::string& script,
                   unsigned sizeOverride = 0) {
  std::string r;
  r += char(name.size());
  r += name;
  r += char(found ? 1 : 0);
  if (found) {
    const unsigned size = sizeOverride ? sizeOverride : unsigned(script.size());
    for (int i = 0; i < 4; i++)
      r += char((size >> (8 * i)) & 0xff);
    r += script;
  }
  return r;
}

TEST(ExecJournal, PlaybackFeedsJournaledScripts) {
  const std::string journal =
      record("game/outer.cs", true, "$libj::outer = 1; exec(\"game/inner.cs\");") +
      record("game/inner.cs", true, "$libj::inner = 2;") + record("game/gone.cs", false, "") +
      record("game/big.cs", true, "x", 0x7fffff00u);
  {
    std::ofstream(libtest::discRoot() + "/game/play.jrn", std::ios::binary) << journal;
  }
  hostDvdRescan();
  GameInterface* game = new GameInterface;
  game->playJournal("game/play.jrn");
  ASSERT_TRUE(game->isJournalReading());

  libtest::PrintCapture cap;
  EXPECT_EQ(call({"exec", "game/outer.cs", "0", "1"}), "1");
  EXPECT_EQ(std::string(Con::getVariable("$libj::outer")), "1");
  EXPECT_EQ(std::string(Con::getVariable("$libj::inner")), "2") << "the nested exec was journaled too";
  EXPECT_TRUE(cap.contains("Executing (journal-read) game/inner.cs."));

  // Unjournaled again at the outer depth: from the disc.
  Con::setVariable("$lib::top", "");
  EXPECT_EQ(call({"exec", "game/top.cs"}), "1");
  EXPECT_EQ(std::string(Con::getVariable("$lib::top")), "top");

  EXPECT_EQ(call({"exec", "game/gone.cs", "0", "1"}), "0");
  EXPECT_TRUE(cap.contains("Journal script read (failed) for game/gone.cs"));
  EXPECT_EQ(call({"exec", "game/big.cs", "0", "1"}), "0") << "oversized record refused";
  delete game;
  Game = nullptr;
}

// A record whose name runs past the end of the journal is a failed read: the message names
// nothing rather than bytes that were never read.
TEST(ExecJournal, ANameCutShortByTheEndOfTheJournalIsEmpty) {
  {
    std::ofstream(libtest::discRoot() + "/game/cut.jrn", std::ios::binary)
        << std::string(1, char(200)) << "game/cu";
  }
  hostDvdRescan();
  GameInterface* game = new GameInterface;
  game->playJournal("game/cut.jrn");
  libtest::PrintCapture cap;
  EXPECT_EQ(call({"exec", "game/cut.cs", "0", "1"}), "0");
  ASSERT_FALSE(cap.lines.empty());
  EXPECT_EQ(cap.lines.back(), "Journal script read (failed) for ");
  delete game;
  Game = nullptr;
}

}  // namespace
