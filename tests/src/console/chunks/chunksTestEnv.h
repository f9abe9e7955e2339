// Shared set-up of the chunk, documentation-dump, logger and unit-test harness tests: the string
// table, the resource manager, the console and the chunk registry are started once for the
// binary; tests that make objects derive from ChunkSimTest for a fresh sim each.
#ifndef KALVO_TESTS_CONSOLE_CHUNKS_CHUNKSTESTENV_H
#define KALVO_TESTS_CONSOLE_CHUNKS_CHUNKSTESTENV_H

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/simBase.h"
#include "../printCapture.h"
#include "../stringStream.h"

class ChunkSimTest : public ::testing::Test {
protected:
  void SetUp() override { Sim::init(); }
  void TearDown() override { Sim::shutdown(); }
};

#endif
