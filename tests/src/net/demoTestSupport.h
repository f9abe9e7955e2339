// Demo test support (tests only): the connection's own writer recording into memory, a session
// to record, and one fuzz input of the demo reader, shared by the DemoPlayback and NetFuzzDemo
// tests and the libFuzzer target tests/fuzz/demo_file.cpp.
//
// The console cannot write a file, so DemoConnection::recordInto starts the connection's writer
// on a stream that appends to a vector. DemoConnection also plays the game connection's part:
// every data packet it writes is preceded by a type-2 block (its "move"), and playing a type-2
// block writes the data packet again, so a played-back connection acknowledges what the live one
// did.
#ifndef KALVO_TESTS_NET_DEMOTESTSUPPORT_H
#define KALVO_TESTS_NET_DEMOTESTSUPPORT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "core/stream.h"
#include "netTestSupport.h"

// Appends everything written to a vector the caller owns; reads nothing.
class VectorStream : public Stream {
public:
  explicit VectorStream(std::vector<U8>* out) : mOut(out) { setStatus(Ok); }
  bool _read(U32, void*) override { return false; }
  bool _write(U32 size, const void* data) override;
  bool hasCapability(Capability c) const override { return c == WriteCapability; }
  U32 getPosition() const override { return U32(mOut->size()); }
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return U32(mOut->size()); }

private:
  std::vector<U8>* mOut;
};

class DemoConnection : public TestConnection {
public:
  typedef TestConnection Parent;
  enum { MoveBlock = 2 };
  DECLARE_CONOBJECT(DemoConnection);
  bool recordInto(std::vector<U8>* out) { return beginDemoRecord(new VectorStream(out)); }
  void writePacket(BitStream* stream, PacketNotify* note) override;
  void sendPacket(BitStream* stream) override;
  void handleRecordedBlock(U32 type, U32 size, void* data) override;
  void demoPlaybackComplete() override;

  bool passBlocks = true;                  // false: blocks are only logged
  static std::vector<std::string> blocks;  // "type:size" of every block handled
  static U32 dropToClient;                 // data packets the server half loses next
  static U32 completed;                    // demoPlaybackComplete calls
  static std::vector<std::string> finalGhosts;  // ghostsOf at the last completion
};

// Every ghost of a receiving connection as "index class value a b" (TestGhost) or
// "index class" (others), by index.
std::vector<std::string> ghostsOf(NetConnection* connection);

// A live local pair mid-session (the client half returned, null on failure): three TestGhosts
// (`objs`) and a SimpleNetObject "DemoSimple" ghosted, strings mapped, one ordered event lost
// with four waiting behind it (two commands with new tags and their mapping events), and three
// data packets of the client not acknowledged yet. clientCmdLog(a, b) appends "a=b;" to $log.
DemoConnection* startDemoSession(std::vector<TestGhost*>* objs);
// The rest of that session: ghost changes, a kill, a new ghost, a message and a command with a
// new tag, run until everything arrived.
void finishDemoSession(DemoConnection* client, std::vector<TestGhost*>* objs);

namespace DemoFuzzDriver {
// Writes the bytes as the disc file demo/fuzz.dem and plays them into a fresh DemoConnection.
// False (with why) when a playback that started does not end within one block per two bytes or
// leaves its connection behind.
bool feed(const U8* data, size_t size, std::string* why);
// A session recorded from its middle to its end (the seed of the mutations).
std::vector<U8> sampleDemo();
}  // namespace DemoFuzzDriver

#endif
