// Con: print functions, consumers, the in-memory log, log mode, colour stripping, script file
// names and the interpreter link.
#include <gtest/gtest.h>

#include <string>

#include "consoleTestEnv.h"

namespace {

// Shared by both consumers, so a single check covers them. It is not reset between tests; one call
// from a print function would make it non-zero.
int gConsumerCalls = 0;
void consumerA(ConsoleLogEntry::Level, const char*) { gConsumerCalls++; }
void consumerB(ConsoleLogEntry::Level, const char*) { gConsumerCalls++; }

TEST(ConPrint, PrintingReachesNoConsumerAndNoLog) {
  // Counts and positions below are relative to this, since consumers may already be registered
  // when the test starts.
  const S32 base = Con::getConsumerCount();
  Con::addConsumer(consumerA);
  Con::addConsumer(consumerB);
  Con::addConsumer(consumerA);
  ConsoleLogEntry* entries = nullptr;
  U32 before = 0;
  // getLockLog leaves the log locked, so each look at it is followed by unlockLog. Only the count
  // is compared; the entries pointer must not be used after unlocking.
  Con::getLockLog(entries, before);
  Con::unlockLog();
  Con::printf("a %d", 1);
  Con::warnf("b");
  Con::errorf(ConsoleLogEntry::Script, "c");
  EXPECT_EQ(gConsumerCalls, 0);
  U32 after = 0;
  Con::getLockLog(entries, after);
  Con::unlockLog();
  EXPECT_EQ(after, before);

  // Removing a consumer added twice removes only its first registration.
  Con::removeConsumer(consumerA);
  // Registered as A, B, A. Taking out the first A leaves B at base and A at base + 1.
  ASSERT_EQ(Con::getConsumerCount(), base + 2);
  EXPECT_EQ(Con::getConsumer(base), &consumerB);
  EXPECT_EQ(Con::getConsumer(base + 1), &consumerA);
  Con::removeConsumer(consumerA);
  Con::removeConsumer(consumerB);
  Con::removeConsumer(consumerB);  // absent: nothing happens
  EXPECT_EQ(Con::getConsumerCount(), base);
  EXPECT_EQ(Con::getConsumer(-1), nullptr);
}

TEST(ConPrint, TheTapSeesFormattedLinesCut) {
  PrintCapture cap;
  Con::printf("%s-%d", "x", 5);
  std::string big(6000, 'q');
  Con::errorf("%s", big.c_str());
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_EQ(cap.lines[0], "x-5");
  // The 6000 characters are cut to 4095, while the line is still delivered.
  EXPECT_EQ(cap.lines[1].size(), 4095u);
}

TEST(ConLog, ClsEmptiesUnlessLocked) {
  Con::addLogEntry(ConsoleLogEntry::Warning, ConsoleLogEntry::General, "one");
  Con::addLogEntry(ConsoleLogEntry::Normal, ConsoleLogEntry::Script, nullptr);
  ConsoleLogEntry* entries = nullptr;
  U32 count = 0;
  Con::getLockLog(entries, count);
  ASSERT_GE(count, 2u);
  // Counted from the end, because earlier tests may have left entries. A null text is stored as an
  // empty one.
  EXPECT_STREQ(entries[count - 2].mString, "one");
  EXPECT_STREQ(entries[count - 1].mString, "");
  const char* cls[] = {"cls"};
  Con::execute(1, cls);  // locked: kept
  U32 stillThere = 0;
  // Asking again while the log is locked returns at once, and the single unlockLog below is enough
  // to release it: the next cls empties the log.
  Con::getLockLog(entries, stillThere);
  EXPECT_EQ(stillThere, count);
  Con::unlockLog();
  Con::execute(1, cls);
  Con::getLockLog(entries, count);
  Con::unlockLog();
  EXPECT_EQ(count, 0u);
}

TEST(ConLog, LogModeActsOnTheLowBits) {
  Con::setLogMode(2);
  EXPECT_EQ(Con::getLogMode(), 2);
  // 6 is 110 and 2 is 010 in binary, equal in the two low bits, so the old mode stays. 5 is 101
  // and differs there, so the whole value 5 is taken over, high bit included.
  Con::setLogMode(6);  // same low bits: nothing changes
  EXPECT_EQ(Con::getLogMode(), 2);
  Con::setLogMode(5);
  EXPECT_EQ(Con::getLogMode(), 5);
  Con::setLogMode(0);
  EXPECT_EQ(Con::getLogMode(), 0);
  FILE* f = fopen("console.log", "r");  // the log file is never written on this console
  // The path is relative, so a console.log left in the working directory by something else fails
  // this check too.
  EXPECT_EQ(f, nullptr);
  if (f)
    fclose(f);
}

TEST(ConText, StripColorChars) {
  // The first input is split into two literals because "\x03b" would be read as one hex escape.
  // Tab, newline, carriage return and backspace stay although they are control characters.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\x03" "b", "ab"},
      {"\x01\x02\x11x\x12", "x\x12"},
      {"t\tl\nc\rb\b", "t\tl\nc\rb\b"},
      {"\x80\xC3\xA9\xFF", "\x80\xC3\xA9\xFF"},  // bytes 0x80..0xFF are text, kept
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string buf = c.in;
    Con::stripColorChars(buf.data());
    // The text is shortened in place, so buf keeps its old size. Going through c_str() compares up
    // to the new terminator only.
    EXPECT_EQ(std::string(buf.c_str()), c.out) << "input of " << c.in.size() << " bytes";
  }
}

TEST(ConText, ScriptFileNamesWithoutARunningScript) {
  char buf[16];
  EXPECT_TRUE(Con::expandScriptFilename(buf, sizeof(buf), "~/a/b.cs"));
  EXPECT_STREQ(buf, "~/a/b.cs");
  EXPECT_TRUE(Con::expandScriptFilename(buf, sizeof(buf), "./c.cs"));
  EXPECT_STREQ(buf, "./c.cs");
  PrintCapture cap;
  // The name has 19 characters and needs 20 bytes with its terminator, but the buffer has 16. On
  // failure the buffer is emptied, not filled with a cut name.
  EXPECT_FALSE(Con::expandScriptFilename(buf, sizeof(buf), "a/very/long/name.cs"));
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0], "Buffer overflow attempting to expand filename: a/very/long/name.cs");
}

TEST(ConLink, EvaluateRunsScriptText) {
  EXPECT_TRUE(Con::isActive());
  EXPECT_TRUE(Con::isMainThread());
  Con::evaluate("$x = 1;");
  EXPECT_STREQ(Con::getVariable("x"), "1");
  // The format is filled in first and the resulting text "$x = 2;" is then run as script.
  Con::evaluatef("$x = %d;", 2);
  EXPECT_STREQ(Con::getVariable("x"), "2");
}

}  // namespace
