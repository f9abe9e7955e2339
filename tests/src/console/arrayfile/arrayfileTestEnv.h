// Shared set-up of the Array and FileObject tests: the string table, the console and the
// resource manager start once per binary, on a temporary disc filled by real tools (zip,
// Python); every test gets a fresh sim.
#ifndef KALVO_TESTS_CONSOLE_ARRAYFILE_ARRAYFILETESTENV_H
#define KALVO_TESTS_CONSOLE_ARRAYFILE_ARRAYFILETESTENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../core/zip/zipFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "../printCapture.h"

namespace aftest {

// The temporary disc (mounted for the whole binary).
ztest::TempDisc& disc();

class SimTest : public ::testing::Test {
protected:
  void SetUp() override { Sim::init(); }
  void TearDown() override { Sim::shutdown(); }
  static std::string run(const std::string& text) {
    return Con::evaluate(text.c_str(), false, "arrayfile.cs");
  }
};

using ::PrintCapture;

}  // namespace aftest

#endif
