#include "soundLayerFixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "sdk/ax/ax.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "../testWav.h"
#include "sound/device/wiial_local.h"

namespace slayer {
namespace {

std::vector<std::string> sLines;
// The tests' sound files, read into device buffers once per test (as a preloaded profile holds
// them), so that every play's read is finished at once.
Resource<AudioBuffer> sLong, sShort;

void consumer(ConsoleLogEntry::Level, const char* line) { sLines.push_back(line); }

using soundtest::wavOf;

// The resource manager lives for the whole process; its end gives back what its directory scans
// took, so leak checks stay quiet.
class SoundLayerEnvironment : public ::testing::Environment {
public:
  void TearDown() override {
    if (ResourceManager)
      ResManager::destroy();
  }
};
::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SoundLayerEnvironment);

void startOnce() {
  static bool started = false;
  if (started)
    return;
  started = true;
  if (!StringTable)
    _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0)
    FrameAllocator::startUp(3 * 1024 * 1024);
  // One disc for the whole process.
  char tmpl[] = "/tmp/kalvo_sound_layer_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::ofstream(root + "/long.wav", std::ios::binary) << wavOf(2000);
  std::ofstream(root + "/short.wav", std::ios::binary) << wavOf(100);
  // Never read ahead by the set-up: the first play of it starts its read.
  std::ofstream(root + "/unread.wav", std::ios::binary) << wavOf(100);
  std::filesystem::copy_file(KALVO_SOURCE_DIR "/disc/sound/click.dsp", root + "/click.dsp");
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
  hostSetVirtualClock(TRUE);
  Platform::getRealMilliseconds();  // its count starts at its first call: here, not in a test
  Con::init();
  Con::setPrintTap(consumer);  // every printed line
  ResManager::create();
  ResourceManager->searchPath("/");
}

}  // namespace

void SoundLayer::SetUp() {
  startOnce();
  Sim::init();
  AXInit();
  g_sourceLimit = 0;
  ASSERT_EQ(ev("return OpenALInitDriver();"), "1");
  sLong = AudioBuffer::find("long.wav");
  sShort = AudioBuffer::find("short.wav");
  ASSERT_NE(sLong->getALBuffer(), 0u);
  ASSERT_NE(sShort->getALBuffer(), 0u);
  sLines.clear();
}

void SoundLayer::TearDown() {
  Audio::releaseBuffer(sLong);
  Audio::releaseBuffer(sShort);
  ev("OpenALShutdownDriver();");
  Sim::shutdown();
  AXQuit();
  g_sourceLimit = 0;
}

std::string SoundLayer::ev(const std::string& code) {
  return Con::evaluate(code.c_str(), false, nullptr);
}

void SoundLayer::advance(U32 ms) { hostAdvanceMilliseconds(ms); }

bool SoundLayer::logged(const std::string& line) {
  for (const std::string& l : sLines)
    if (l == line)
      return true;
  return false;
}

std::vector<std::string>& SoundLayer::lines() { return sLines; }

Audio::Description SoundLayer::oneShot(F32 volume) {
  Audio::Description d{};
  d.volume = volume;
  d.referenceDistance = 1.0f;
  d.maxDistance = 100.0f;
  d.coneInsideAngle = d.coneOutsideAngle = 360;
  d.coneOutsideVolume = 1.0f;
  d.coneVector.set(0.0f, 0.0f, 1.0f);
  return d;
}

U32 SoundLayer::playOneShot(F32 volume, const char* file) {
  const Audio::Description d = oneShot(volume);
  return alxPlay(alxCreateSource(&d, file));
}

F32 SoundLayer::deviceGain(U32 handle) {
  F32 gain = -1.0f;
  alGetSourcef(alxFindSource(handle), AL_GAIN, &gain);
  return gain;
}

}  // namespace slayer
