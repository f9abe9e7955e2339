/*
 * Brings up the sim, scene graphs, sound device and sound layer for each test and takes them down
 * in an order that lets sounds and ghosts go before what they rest on. Emitter state travels from
 * server object to ghost through one in-memory buffer, which pack fills and ghostOf uses to make a
 * registered copy. Time moves only through advance, which keeps the device clock, the sim and the
 * sound update in step.
 */
#include "worldSoundFixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/ax/ax.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "../testProcess.h"
#include "../testWav.h"
#include "sound/audio.h"
#include "sound/audioBuffer.h"
#include "sound/audioDataBlock.h"
#include "sound/world/ambientAudioManager.h"

namespace wsound {
namespace {

// The test files, read into device buffers once per test (as preloaded profiles hold them), so
// that no play waits for a disc read that runs on real time.
Resource<AudioBuffer> sTone, sHum;

using soundtest::wavOf;

// The argument of wavOf is the length in milliseconds; tests count on tone.wav lasting 500 when
// they work out when a play ends.
void writeFiles(const std::string& root) {
  std::ofstream(root + "/tone.wav", std::ios::binary) << wavOf(500);
  std::ofstream(root + "/hum.wav", std::ios::binary) << wavOf(2000);
}

}  // namespace

// The driver needs AX running, and the buffers need the driver. The log is emptied last, so that
// start-up lines are not taken for a test's own.
void WorldSound::SetUp() {
  soundtest::startOnce("kalvo_world_sound", writeFiles);
  Sim::init();
  SceneGraph::createGraphs();
  AXInit();
  ASSERT_EQ(ev("return OpenALInitDriver();"), "1");
  sTone = AudioBuffer::find("tone.wav");
  sHum = AudioBuffer::find("hum.wav");
  ASSERT_NE(sTone->getALBuffer(), 0u);
  ASSERT_NE(sHum->getALBuffer(), 0u);
  soundtest::lines().clear();
}

// The tap and test world go first, so teardown no longer calls into a test. The emitter count is
// checked after the sim has shut down, and the buffers are released while the driver still exists.
void WorldSound::TearDown() {
  alxSetCallTap(nullptr);
  AmbientAudioManager::setWorld(nullptr);
  Sim::shutdown();
  gAmbientAudioManager.stopInteriorAudio();
  gAmbientAudioManager.setPowerProfiles(nullptr, nullptr);
  EXPECT_EQ(gAmbientAudioManager.getEmitterCount(), 0u) << "every ghost left the manager";
  Audio::releaseBuffer(sTone);
  Audio::releaseBuffer(sHum);
  ev("OpenALShutdownDriver();");
  SceneGraph::destroyGraphs();
  AXQuit();
}

std::string WorldSound::ev(const std::string& code) {
  return Con::evaluate(code.c_str(), false, nullptr);
}

bool WorldSound::logged(const std::string& line) { return soundtest::logged(line); }

void WorldSound::clearLog() { soundtest::lines().clear(); }

// Null when the script made no object of that name, so callers check the result.
AudioEmitter* WorldSound::serverEmitter(const char* name, const char* fields) {
  ev(std::string("new AudioEmitter(") + name + ") { " + fields + " };");
  AudioEmitter* e = nullptr;
  Sim::findObject(name, e);
  return e;
}

// The buffer is zeroed first so that unused bits compare equal in a memcmp. A further call
// overwrites the earlier update.
U32 WorldSound::pack(AudioEmitter* from, U32 mask, AudioEmitter* to) {
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  from->packUpdate(nullptr, mask, &out);
  const U32 written = U32(out.getBitPosition());
  if (to) {
    BitStream in(buf, sizeof(buf));
    to->unpackUpdate(nullptr, &in);
  }
  return written;
}

// The update is read before registration, so onAdd already finds the settings. A ghost that fails
// to register belongs to nobody and is deleted here.
AudioEmitter* WorldSound::ghostOf(AudioEmitter* server) {
  GhostEmitter* ghost = new GhostEmitter;
  pack(server, AudioEmitter::InitialUpdateMask, ghost);
  if (!ghost->registerObject()) {
    delete ghost;
    return nullptr;
  }
  return ghost;
}

// The last step takes the remainder: 20 ms runs as 8, 8 and 4. Zero does nothing.
void WorldSound::advance(U32 ms) {
  while (ms) {
    const U32 step = ms < 8 ? ms : 8;
    hostAdvanceMilliseconds(step);
    Sim::advanceTime(step);
    alxCadenceUpdate();
    ms -= step;
  }
}

}  // namespace wsound
