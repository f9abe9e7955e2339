// ConsoleLogger's shared consumer, called directly (the console's print functions never call it):
// levels, attachment order and the CR LF ending, with each logger's lines sent to a string stream
// because the console's files cannot be written.
#include <string>

#include "chunksTestEnv.h"
#include "console/consoleLogger.h"

namespace {

class ConsoleLoggerTest : public ChunkSimTest {};

// Whether the console's consumer list holds the shared consumer exactly once.
int consumerCount() {
  int n = 0;
  for (S32 i = 0; i < Con::getConsumerCount(); i++)
    n += Con::getConsumer(i) == ConsoleLogger::logCallback;
  return n;
}

TEST_F(ConsoleLoggerTest, LevelsOrderAndLineEnds) {
  ConsoleLogger normal("normal.log", false), warning("warning.log", false),
      error("error.log", true);
  EXPECT_EQ(consumerCount(), 1) << "the named constructor adds the shared consumer once";
  StringStream outNormal, outWarning, outError;
  normal.setOutput(&outNormal);
  warning.setOutput(&outWarning);
  error.setOutput(&outError);
  warning.setDataField(StringTable->insert("level"), nullptr, "warning");
  error.setDataField(StringTable->insert("level"), nullptr, "error");
  EXPECT_EQ(warning.getLevel(), ConsoleLogger::LevelWarning);
  EXPECT_STREQ(error.getDataField(StringTable->insert("level"), nullptr), "error");

  // Attachment order is the order of delivery: error first, then normal.
  ASSERT_TRUE(error.attach());
  ASSERT_TRUE(normal.attach());
  ASSERT_TRUE(warning.attach());
  EXPECT_FALSE(normal.attach()) << "a second attach";
  ASSERT_EQ(ConsoleLogger::mActiveLoggers.size(), 3u);
  EXPECT_EQ(ConsoleLogger::mActiveLoggers[0], &error);
  EXPECT_EQ(ConsoleLogger::mActiveLoggers[1], &normal);

  ConsoleLogger::logCallback(ConsoleLogEntry::Normal, "n");
  ConsoleLogger::logCallback(ConsoleLogEntry::Warning, "w");
  ConsoleLogger::logCallback(ConsoleLogEntry::Error, "e");
  EXPECT_EQ(outNormal.text, "n\r\nw\r\ne\r\n");
  EXPECT_EQ(outWarning.text, "w\r\ne\r\n");
  EXPECT_EQ(outError.text, "e\r\n");

  // A detached logger receives nothing; the others keep their order.
  EXPECT_TRUE(normal.detach());
  EXPECT_FALSE(normal.detach());
  ConsoleLogger::logCallback(ConsoleLogEntry::Error, "x");
  EXPECT_EQ(outNormal.text, "n\r\nw\r\ne\r\n");
  EXPECT_EQ(outError.text, "e\r\nx\r\n");
  ASSERT_EQ(ConsoleLogger::mActiveLoggers.size(), 2u);
  EXPECT_EQ(ConsoleLogger::mActiveLoggers[1], &warning);
  EXPECT_EQ(consumerCount(), 1);
}

TEST_F(ConsoleLoggerTest, AttachNeedsAFileNameAndDestructionDetaches) {
  {
    ConsoleLogger unnamed;
    PrintCapture capture;
    EXPECT_FALSE(unnamed.attach());
    EXPECT_TRUE(capture.contains("ConsoleLogger failed to attach: no filename supplied."));
    ConsoleLogger named("gone.log", false);
    EXPECT_TRUE(named.attach());
    EXPECT_EQ(ConsoleLogger::mActiveLoggers.size(), 1u);
  }
  EXPECT_EQ(ConsoleLogger::mActiveLoggers.size(), 0u) << "a destroyed logger leaves the list";
  ConsoleLogger::logCallback(ConsoleLogEntry::Error, "nobody");
}

}  // namespace
