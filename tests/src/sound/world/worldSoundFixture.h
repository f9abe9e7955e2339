// What the world-sound tests share: the real console, sim, both scene graphs, resource manager,
// sound layer and device on a small disc (tone.wav 0.5 s and hum.wav 2 s, at 32 kHz) written
// here and read into device buffers before each test, AX frames run by the virtual clock, and the
// console's lines collected. Emitters are made by script on the
// server side; their ghosts are test copies flagged as client objects before they are added, fed
// by the server object's own packUpdate over a real BitStream.
#ifndef KALVO_TESTS_SOUND_WORLD_WORLDSOUNDFIXTURE_H
#define KALVO_TESTS_SOUND_WORLD_WORLDSOUNDFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/world/audioEmitter.h"

namespace wsound {

// An emitter made a client copy (a ghost) before it is added, as the network layer makes one.
class GhostEmitter : public AudioEmitter {
public:
  GhostEmitter() { mNetworkFlags = GhostFlag; }
};

class WorldSound : public ::testing::Test {
public:
  void SetUp() override;
  void TearDown() override;

  static std::string ev(const std::string& code);
  static bool logged(const std::string& line);
  static void clearLog();

  // `new AudioEmitter(name) { fields };` on the server; the registered object.
  static AudioEmitter* serverEmitter(const char* name, const char* fields);
  // One update of `from` with `mask`, read by `to` when given; the bits written.
  U32 pack(AudioEmitter* from, U32 mask, AudioEmitter* to = nullptr);
  // A registered ghost of `server` (its initial update, then onAdd).
  AudioEmitter* ghostOf(AudioEmitter* server);
  // Moves the virtual clock and sim time in 8 ms steps, with the cadenced sound update after
  // each, as the client step does.
  static void advance(U32 ms);

  U8 buf[1024];
};

}  // namespace wsound

#endif
