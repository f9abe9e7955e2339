// Shared set-up of the datablock, script-object and persistence tests: the string table and the
// console start once per binary; every test gets a fresh sim and fresh datablock counters.
#ifndef KALVO_TESTS_CONSOLE_OBJECTS_OBJECTSTESTENV_H
#define KALVO_TESTS_CONSOLE_OBJECTS_OBJECTSTESTENV_H

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simDatablock.h"
#include "core/stream.h"

class ObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SimDataBlock::sNextObjectId = FirstDataBlockId;
    SimDataBlock::sNextModifiedKey = 0;
    Sim::init();
  }
  void TearDown() override { Sim::shutdown(); }
  static std::string run(const char* text) { return Con::evaluate(text, false, "objects.cs"); }
};

// A write-only stream that appends to a string.
class StringStream : public Stream {
public:
  std::string text;
  bool _read(U32, void*) override { return false; }
  bool _write(U32 size, const void* buffer) override {
    text.append(static_cast<const char*>(buffer), size);
    return true;
  }
  bool hasCapability(Capability c) const override { return c == WriteCapability; }
  U32 getPosition() const override { return U32(text.size()); }
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return U32(text.size()); }
};

#endif
