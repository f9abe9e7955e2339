// What the sound-file tests share: one disc made once by real tools (sox, oggenc, make_dsp.py),
// the resource manager on it with the sound extensions registered, AX frames run by hand on the
// standing virtual clock, and one device with one current context per test.
#ifndef KALVO_TESTS_SOUND_FILES_SOUNDFILESFIXTURE_H
#define KALVO_TESTS_SOUND_FILES_SOUNDFILESFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/resManager.h"
#include "sdk/ax/ax.h"
#include "sound/audioBuffer.h"
#include "sound/device/wiial.h"
#include "sound/device/wiial_local.h"
#include "../../core/zip/zipFixture.h"

namespace sfiles {

// The shared disc's folder (made on first use), making it the disc, and one of its files.
const std::string& discRoot();
void mountDisc();
std::string readDiscFile(const std::string& rel);

// Little-endian pieces of hand-made RIFF files.
inline std::string le32(U32 v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
inline std::string le16(U16 v) { return std::string{char(v), char(v >> 8)}; }
inline std::string chunk(const char* id, const std::string& body) {
  std::string c = std::string(id, 4) + le32(U32(body.size())) + body;
  if (body.size() & 1)
    c += '\0';
  return c;
}
inline std::string fmtChunk(U16 tag, U16 channels, U32 rate, U16 bits) {
  const U16 align = U16(channels * bits / 8);
  return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * align) +
                           le16(align) + le16(bits));
}
inline std::string riff(const std::string& chunks) {
  return "RIFF" + le32(U32(chunks.size() + 4)) + "WAVE" + chunks;
}

class SoundFiles : public ::testing::Test {
protected:
  void SetUp() override {
    mountDisc();
    ResManager::create();
    AudioBuffer::registerExtensions();
    ResourceManager->searchPath("/");
    AXInit();
    device = alcOpenDevice(nullptr);
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGetError();
  }
  void TearDown() override {
    ResManager::destroy();  // deletes every AudioBuffer and its device buffer
    alcCloseDevice(device);
    AXQuit();
    EXPECT_EQ(g_bufferMemUsed.load(), 0) << "every device buffer freed";
  }

  // A fresh device buffer filled by one of the readers from the bytes.
  template <class Reader>
  static U32 decodeBytes(const std::string& bytes, Reader reader, bool* ok) {
    std::string copy = bytes;
    MemStream s(U32(copy.size()), copy.data(), true, false);
    AudioBuffer b(StringTable->insert("mem.wav"));
    alGenBuffers(1, &b.alBuffer);
    *ok = (b.*reader)(s);
    const U32 name = b.alBuffer;
    b.alBuffer = 0;  // kept for the caller, who deletes it
    return name;
  }
  static void runFrames(int n) {
    for (int i = 0; i < n; i++)
      hostAxRunFrame();
  }
  static ALint sourcei(ALuint s, ALenum p) {
    ALint v = -1;
    alGetSourcei(s, p, &v);
    return v;
  }

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
};

}  // namespace sfiles

#endif
