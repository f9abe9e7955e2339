// What the sound device's tests share: AX started on the standing virtual clock (frames run by
// hand with hostAxRunFrame, each running the device's callback first), one device with one
// current context, and big-endian sample helpers.
#ifndef KALVO_TESTS_SOUND_DEVICE_WIIALFIXTURE_H
#define KALVO_TESTS_SOUND_DEVICE_WIIALFIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sound/device/wiial.h"
#include "sound/device/wiial_local.h"

class Wiial : public ::testing::Test {
protected:
  void SetUp() override {
    AXInit();
    AXSetMasterVolume(0x8000);
    hostAxUseReferenceMixer(FALSE);
    hostAxResetRemotes();
    device = alcOpenDevice(nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGetError();
  }
  void TearDown() override {
    alcCloseDevice(device);
    AXQuit();
    EXPECT_EQ(g_voiceCount.load(), 0) << "every voice released";
    EXPECT_EQ(g_bufferMemUsed.load(), 0) << "every buffer freed";
  }

  ALuint source() {
    ALuint s = 0;
    alGenSources(1, &s);
    return s;
  }
  ALuint buffer(ALenum format, const std::vector<U8>& data, ALsizei rate = 32000) {
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, format, data.data(), ALsizei(data.size()), rate);
    return b;
  }
  static ALint geti(ALuint s, ALenum p) {
    ALint v = -12345;
    alGetSourcei(s, p, &v);
    return v;
  }
  static ALint state(ALuint s) { return geti(s, AL_SOURCE_STATE); }

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
};

// 16-bit samples as big-endian bytes (the DSP's order, as alBufferData takes them).
inline std::vector<U8> be16(const std::vector<S16>& samples) {
  std::vector<U8> out;
  for (S16 s : samples) {
    out.push_back(U8(U16(s) >> 8));
    out.push_back(U8(s));
  }
  return out;
}

#endif
