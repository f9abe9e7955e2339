// Shared set-up of the game's class tests: the string table, the frame allocator (the save
// banner's record) and the console start once per binary; every test gets a fresh sim, and a
// print tap that keeps the lines printed during the test.
#ifndef KALVO_TESTS_SRC_KALVO_KALVOTESTENV_H
#define KALVO_TESTS_SRC_KALVO_KALVOTESTENV_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/simBase.h"

class KalvoTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Evaluates script text; what a top-level return gives, else "".
  static std::string run(const char* text) { return Con::evaluate(text, false, "kalvo.cs"); }
  // True when a line printed since SetUp contains `part`.
  static bool printed(const char* part);

  static std::vector<std::string> smLines;
};

#endif
