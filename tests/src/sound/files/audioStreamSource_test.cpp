// The stream sources on the real device: the factory's names, the Vorbis stream's set-up, end,
// loop and seek, the WAVE stream's header rules and warnings, and the fed stream's buffers.
#include <string.h>

#include <set>

#include "platform/consoleLink.h"
#include "sound/audioStreamSource.h"
#include "sound/oggMixedStreamSource.h"
#include "sound/vorbisStreamSource.h"
#include "sound/wavStreamSource.h"
#include "soundFilesFixture.h"

namespace sfiles {
namespace {

class Streams : public SoundFiles {
protected:
  void SetUp() override {
    SoundFiles::SetUp();
    alGenSources(1, &source);
  }
  void TearDown() override {
    delete stream;
    SoundFiles::TearDown();
  }
  template <class T>
  T* make(const char* name, bool looping = false) {
    AudioStreamSource* s = AudioStreamSourceFactory::getNewInstance(name);
    T* t = dynamic_cast<T*>(s);
    EXPECT_NE(t, nullptr) << name;
    if (!t) {
      delete s;
      return nullptr;
    }
    t->source = source;
    t->description.isLooping = looping;
    stream = t;
    return t;
  }
  // Frames with an update every 125 ms (42 frames) until the stream finishes; the updates made.
  int playOut(int maxUpdates) {
    int updates = 0;
    while (!stream->finished && updates < maxUpdates) {
      runFrames(42);
      stream->updateBuffers();
      updates++;
    }
    return updates;
  }

  ALuint source = 0;
  AudioStreamSource* stream = nullptr;
};

TEST_F(Streams, FactoryNames) {
  StringTable->insert("oggMixedStream");
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"oggMixedStream", "mixed"}, {"OGGMIXEDSTREAM", "mixed"}, {"music.OGG", "vorbis"},
      {"a/b/music.ogg", "vorbis"}, {".ogg", "vorbis"},          {"music.Wav", "wave"},
      {"music.mp3", nullptr},      {"ogg", nullptr},            {"", nullptr},
  };
  for (const auto& c : cases) {
    AudioStreamSource* s = AudioStreamSourceFactory::getNewInstance(c.name);
    const char* kind = !s                                          ? nullptr
                       : dynamic_cast<OggMixedStreamSource*>(s) ? "mixed"
                       : dynamic_cast<VorbisStreamSource*>(s)   ? "vorbis"
                       : dynamic_cast<WavStreamSource*>(s)      ? "wave"
                                                                : "other";
    EXPECT_STREQ(kind, c.kind) << c.name;
    if (s) {
      EXPECT_STRCASEEQ(s->filename, c.name) << "interned without regard to case";
      EXPECT_EQ(s->handle, 0u);
      EXPECT_EQ(s->source, 0u);
      EXPECT_FALSE(s->ready);
      EXPECT_FALSE(s->finished);
      EXPECT_EQ(s->pitch, 1.0f);
      EXPECT_EQ(s->direction.y, 1.0f);
    }
    delete s;
  }
  EXPECT_EQ(AudioStreamSourceFactory::getNewInstance(nullptr), nullptr);
}

TEST_F(Streams, ShortVorbisFileFillsOneBufferAndEndsByItself) {
  VorbisStreamSource* v = make<VorbisStreamSource>("short.ogg");
  ASSERT_TRUE(v->initStream(true));
  EXPECT_TRUE(v->ready);
  EXPECT_TRUE(v->endOfFile);
  EXPECT_EQ(v->queuedCount, 1u);
  EXPECT_EQ(sourcei(source, AL_BUFFERS_QUEUED), 1);
  EXPECT_EQ(sourcei(source, AL_LOOPING), 0);
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(v->totalBytes, 8000u * 2);
  EXPECT_NEAR(v->getTotalTime(), 0.25f, 1e-6f);
  // 0.25 s of sound and a ring of silence: finished within a second of updates, not before the
  // sound has played.
  const int updates = playOut(40);
  EXPECT_TRUE(v->finished);
  EXPECT_GE(updates, 2);
  EXPECT_LE(updates, 4);
  EXPECT_FALSE(v->updateBuffers()) << "a finished stream reports it";
  v->freeStream();
  EXPECT_FALSE(v->initialized);
  EXPECT_TRUE(v->ready) << "ready survives freeStream";
  EXPECT_EQ(v->bufferList[0], 0u);
}

TEST_F(Streams, LongerVorbisStreamRefillsAndFinishes) {
  // 2 s of 32 kHz mono: 128,000 bytes, four buffers of the ring.
  VorbisStreamSource* v = make<VorbisStreamSource>("music.ogg");
  ASSERT_TRUE(v->initStream(true));
  EXPECT_EQ(v->queuedCount, 4u);
  EXPECT_TRUE(v->endOfFile);
  EXPECT_EQ(v->remainingBytes, 0u);
  const int updates = playOut(100);
  EXPECT_TRUE(v->finished);
  EXPECT_GE(updates, 16);  // 2 s at 125 ms an update
  EXPECT_LE(updates, 18);
}

TEST_F(Streams, VorbisStreamThatRanDryPlaysOnFromNewData) {
  // 10 s: more than the 16 buffers (8.2 s) hold. Without updates the source plays its queue out
  // and stops; the next update refills it from where decoding was and it plays on.
  VorbisStreamSource* v = make<VorbisStreamSource>("long.ogg");
  ASSERT_TRUE(v->initStream(true));
  EXPECT_EQ(v->queuedCount, 16u);
  EXPECT_FALSE(v->endOfFile);
  const U32 left = v->remainingBytes;
  runFrames(2900);  // 8.7 s
  ASSERT_EQ(sourcei(source, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_TRUE(v->updateBuffers());
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_TRUE(v->endOfFile);
  EXPECT_EQ(v->remainingBytes, 0u);
  EXPECT_EQ(sourcei(source, AL_BUFFERS_QUEUED), 16);
  // The rest of the file (115,712 bytes) went into four of the processed buffers, queued behind
  // the twelve others, which stay queued and processed: the source plays the four.
  EXPECT_EQ(left, 640000u - 16 * 32768);
  EXPECT_EQ(sourcei(source, AL_BUFFERS_PROCESSED), 12);
  U32 held = 0;
  for (U32 b : v->bufferList)
    held += wiialFindBuffer(b)->bytesPerChannel;
  EXPECT_EQ(held, 12u * 32768 + left);
  playOut(40);
  EXPECT_TRUE(v->finished);
}

TEST_F(Streams, LoopingVorbisStreamNeverFinishes) {
  VorbisStreamSource* v = make<VorbisStreamSource>("short.ogg", true);
  ASSERT_TRUE(v->initStream(true));
  EXPECT_TRUE(v->endOfFile);
  EXPECT_TRUE(v->updateBuffers());
  EXPECT_FALSE(v->endOfFile) << "sought back to sample 0 at the next update";
  playOut(40);  // 5 s: twenty times the file
  EXPECT_FALSE(v->finished);
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(sourcei(source, AL_LOOPING), 0) << "looping is the stream's, not the source's";
}

TEST_F(Streams, VorbisSeek) {
  VorbisStreamSource* v = make<VorbisStreamSource>("music.ogg");
  ASSERT_TRUE(v->initStream(true));
  runFrames(10);
  ASSERT_TRUE(v->seekToTime(100.0f));
  // Clamped to 0.001 s before the end: 32 samples of the 64,000 are left.
  const TWiialBuffer* first = wiialFindBuffer(v->bufferList[0]);
  EXPECT_NEAR(double(first->bytesPerChannel), 64.0, 4.0);
  EXPECT_TRUE(v->endOfFile);
  EXPECT_NEAR(v->getElapsedTime(), 2.0f, 1e-4f);
  ASSERT_TRUE(v->seekToTime(0.5f));
  // 1.5 s left: 96,000 bytes in three buffers, the last of 30,464.
  EXPECT_EQ(v->remainingBytes, 0u);
  EXPECT_TRUE(v->endOfFile);
  EXPECT_EQ(sourcei(source, AL_BUFFERS_QUEUED), 3);
  EXPECT_EQ(wiialFindBuffer(v->bufferList[2])->bytesPerChannel, 30464u);
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PLAYING);
  // Paused stays paused after a seek; stopped refuses one.
  v->pause();
  ASSERT_TRUE(v->seekToTime(0.1f));
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PAUSED);
  v->unpause();
  alSourceStop(source);
  EXPECT_FALSE(v->seekToTime(0.2f));
}

TEST_F(Streams, VorbisSetUpFailures) {
  for (const char* name : {"gone.ogg", "bad.ogg"}) {
    VorbisStreamSource v(name);
    v.source = source;
    EXPECT_FALSE(v.initStream(true)) << name;
    v.freeStream();
  }
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Streams, WaveStreamPlaysOutAndWarns) {
  WavStreamSource* w = make<WavStreamSource>("stream.wav");
  ASSERT_TRUE(w->initStream(false));
  EXPECT_EQ(w->dataStart, 44u);
  EXPECT_EQ(w->totalBytes, 128000u);
  EXPECT_EQ(w->queuedCount, 4u);
  EXPECT_TRUE(w->endOfFile);
  const int updates = playOut(100);
  EXPECT_TRUE(w->finished);
  EXPECT_GE(updates, 16);
  EXPECT_LE(updates, 18);

  static std::vector<std::string> lines;
  lines.clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { lines.push_back(line); });
  EXPECT_EQ(w->getElapsedTime(), -1.0f);
  EXPECT_EQ(w->getTotalTime(), -1.0f);
  EXPECT_FALSE(w->seekToTime(1.0f));
  Con::setPrintTap(nullptr);
  const std::vector<std::string> want = {"GetElapsedTime not implemented in WaveStreams yet",
                                         "GetTotalTime not implemented in WaveStreams yet",
                                         "seekToTime not implemented in WaveStreams yet"};
  EXPECT_EQ(lines, want);
}

TEST_F(Streams, LoopingWaveStreamNeverFinishes) {
  WavStreamSource* w = make<WavStreamSource>("tone.wav", true);
  ASSERT_TRUE(w->initStream(false));
  playOut(40);
  EXPECT_FALSE(w->finished);
  EXPECT_EQ(sourcei(source, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(Streams, WaveStreamTakesOnlyTheFixedLayout) {
  const std::string pcm(400, '\x10');
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"the fixed layout", riff(fmtChunk(1, 1, 32000, 16) + chunk("data", pcm)), true},
      {"8-bit stereo", riff(fmtChunk(1, 2, 22050, 8) + chunk("data", pcm)), true},
      {"a fmt chunk of 18 bytes",
       riff(chunk("fmt ", fmtChunk(1, 1, 32000, 16).substr(8) + std::string(2, '\0')) + chunk("data", pcm)),
       false},
      {"a LIST chunk before the data",
       riff(fmtChunk(1, 1, 32000, 16) + chunk("LIST", "abcd") + chunk("data", pcm)), false},
      {"data beyond the file",
       riff(fmtChunk(1, 1, 32000, 16) + "data" + le32(100000) + pcm), false},
      {"not PCM", riff(fmtChunk(3, 1, 32000, 32) + chunk("data", pcm)), false},
      {"not RIFF", "RIFX" + riff(fmtChunk(1, 1, 32000, 16) + chunk("data", pcm)).substr(4),
       false},
      {"shorter than the header", riff(fmtChunk(1, 1, 32000, 16)), false},
  };
  // On a disc of their own (the shared one is not written).
  ztest::TempDisc own;
  for (size_t i = 0; i < std::size(cases); i++)
    own.write("layout" + std::to_string(i) + ".wav", cases[i].bytes);
  own.mount();
  ResManager::destroy();
  ResManager::create();
  ResourceManager->searchPath("/");
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "layout" + std::to_string(i++) + ".wav";
    WavStreamSource w(name.c_str());
    w.source = source;
    EXPECT_EQ(w.initStream(false), c.ok) << c.what;
    w.freeStream();
  }
}

TEST_F(Streams, MixedStreamHandsOut128NamesThenRecycles) {
  OggMixedStreamSource* m = make<OggMixedStreamSource>("oggMixedStream");
  EXPECT_EQ(m->GetAvailableBuffer(), 0u) << "no buffers before initStream";
  ASSERT_TRUE(m->initStream(false));
  EXPECT_TRUE(m->ready);
  EXPECT_TRUE(m->updateBuffers());
  std::set<U32> names;
  std::vector<S16> silence(96, 0);
  for (int i = 0; i < 128; i++) {
    const U32 b = m->GetAvailableBuffer();
    ASSERT_NE(b, 0u);
    names.insert(b);
    alBufferData(b, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * 2), 32000);
    ASSERT_TRUE(m->QueueBuffer(b));
  }
  EXPECT_EQ(names.size(), 128u);
  // All in use: a processed one comes back, or none while nothing is processed.
  const ALint processed = sourcei(source, AL_BUFFERS_PROCESSED);
  const U32 again = m->GetAvailableBuffer();
  if (processed > 0)
    EXPECT_TRUE(names.count(again));
  else
    EXPECT_EQ(again, 0u);
  runFrames(20);
  ASSERT_GT(sourcei(source, AL_BUFFERS_PROCESSED), 0);
  const U32 recycled = m->GetAvailableBuffer();
  EXPECT_TRUE(names.count(recycled)) << "a processed buffer, taken off the queue";
  EXPECT_EQ(m->getElapsedTime(), 0.0f);
  EXPECT_EQ(m->getTotalTime(), 1.0f);
  EXPECT_FALSE(m->seekToTime(0.5f));
  EXPECT_FALSE(m->QueueBuffer(0x7FFFFFFF)) << "an unknown name";
}

}  // namespace
}  // namespace sfiles
