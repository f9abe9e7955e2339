// Test helper shared by the console's test folders: a write-only stream that appends everything
// written to it to a string, so a test can read what was written as text.
#ifndef KALVO_TESTS_CONSOLE_STRINGSTREAM_H
#define KALVO_TESTS_CONSOLE_STRINGSTREAM_H

#include <string>

#include "core/stream.h"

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
