/*
 * Starts the sound layer afresh for a test and takes it down afterwards. The disc, console and
 * resource manager are set up by the first SetUp in the process and kept, while the sim, AX and
 * the driver start and stop with the test. Two sound files are looked up and their device buffers
 * demanded before the test body runs. The helpers then build descriptions, play them and read
 * gains back from the device.
 */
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
#include "../testProcess.h"
#include "../testWav.h"
#include "sound/device/wiial_local.h"

namespace slayer {
namespace {

// The tests' sound files, read into device buffers once per test (as a preloaded profile holds
// them), so that every play's read is finished at once.
Resource<AudioBuffer> sLong, sShort;

using soundtest::wavOf;

void writeFiles(const std::string& root) {
  std::ofstream(root + "/long.wav", std::ios::binary) << wavOf(2000);
  std::ofstream(root + "/short.wav", std::ios::binary) << wavOf(100);
  // Never read ahead by the set-up: the first play of it starts its read.
  std::ofstream(root + "/unread.wav", std::ios::binary) << wavOf(100);
  std::filesystem::copy_file(KALVO_SOURCE_DIR "/disc/sound/click.dsp", root + "/click.dsp");
}

}  // namespace

void SoundLayer::SetUp() {
  soundtest::startOnce("kalvo_sound_layer", writeFiles);
  Sim::init();
  AXInit();
  // Cleared before the driver starts, because the limit decides how many sources that start can
  // get.
  g_sourceLimit = 0;
  ASSERT_EQ(ev("return OpenALInitDriver();"), "1");
  sLong = AudioBuffer::find("long.wav");
  sShort = AudioBuffer::find("short.wav");
  ASSERT_NE(sLong->getALBuffer(), 0u);
  ASSERT_NE(sShort->getALBuffer(), 0u);
  // Drops what the set-up printed, so a test sees just its own lines.
  soundtest::lines().clear();
}

// The buffers live in the device, so they are given back while the driver is still up.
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

bool SoundLayer::logged(const std::string& line) { return soundtest::logged(line); }

std::vector<std::string>& SoundLayer::lines() { return soundtest::lines(); }

Audio::Description SoundLayer::oneShot(F32 volume) {
  // Zeroed first, so the sound is 2D, does not loop and sits on channel 0 unless a test changes
  // it.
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
  // A source gain is never negative, so a result of -1 means that no gain was read.
  F32 gain = -1.0f;
  alGetSourcef(alxFindSource(handle), AL_GAIN, &gain);
  return gain;
}

}  // namespace slayer
