// The sound device's entry points: names, errors, strings, buffer conversions and the rules of
// sources and queues, through the public calls (frames are not run here).
#include <stdio.h>
#include <string.h>

#include <functional>

#include "platform/memory.h"
#include "wiialFixture.h"

namespace {

// Gives every byte the device holds for a buffer, as allocatedSize bytes from data[0]. For two
// channels that covers both, because the second channel lies directly behind the first. An unknown
// name or a buffer without data gives an empty vector, so the comparison fails instead of reading
// through null.
std::vector<U8> stored(ALuint name) {
  const TWiialBuffer* b = wiialFindBuffer(name);
  if (!b || !b->data[0])
    return {};
  return std::vector<U8>(b->data[0], b->data[0] + b->allocatedSize);
}

// A fresh program's first buffer and source are both named 1; a deleted name is never given
// again. Checked in a child that re-runs this test alone, so the counters start fresh.
TEST_F(Wiial, NamesStartAtOneAndAreNeverReused) {
  // The threadsafe style starts the test program anew for the child. A child that was merely
  // forked would inherit name counters already moved on by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto child = [this] {
    ALuint b = 0, s = 0;
    alGenBuffers(1, &b);
    alGenSources(1, &s);
    alDeleteSources(1, &s);
    const ALuint s2 = source();
    alDeleteBuffers(1, &b);
    ALuint b2 = 0;
    alGenBuffers(1, &b2);
    fprintf(stderr, "names %u %u %u %u\n", b, s, s2, b2);
    // The exit code carries the verdict and the printed line shows which name was off; EXPECT_EXIT
    // checks both. The last condition holds the deleted name 1 invalid even after another buffer
    // has been made.
    exit(b == 1 && s == 1 && s2 == 2 && b2 == 2 && !alIsBuffer(1) ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "names 1 1 2 2");
}

TEST_F(Wiial, ErrorsAreReadAndClearedAndStringsAreFixed) {
  const ALuint s = source();
  alSourcePlay(0);
  alSourcef(s, AL_GAIN, 0.5f);  // a successful call leaves the pending error
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the second read";
  // The first call asks an empty queue for one buffer. The second has an unknown name and a count
  // of 0, so the name is checked even when there is nothing to unqueue. The later error wins here,
  // whereas standard OpenAL keeps the first one until it is read.
  alSourceUnqueueBuffers(s, 1, nullptr);
  alSourceUnqueueBuffers(77, 0, nullptr);  // overwrites
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);

  EXPECT_STREQ(alGetString(AL_VENDOR), "Kestro Games");
  EXPECT_STREQ(alGetString(AL_VERSION), "1.1 (wiigl version 0.1)");
  EXPECT_STREQ(alGetString(AL_RENDERER), "Wii AX Library");
  EXPECT_STREQ(alGetString(AL_EXTENSIONS), "");
  EXPECT_EQ(alGetString(0xB005), nullptr);
  EXPECT_TRUE(Audio::OpenALDLLInit());
}

TEST_F(Wiial, BufferDataIsConvertedByFormat) {
  // One format with its input, the bytes the device must hold afterwards and what alGetBufferi
  // must report. The size is that of one channel, so 8 bytes of 16-bit stereo report 4.
  struct Case {
    const char* what;
    ALenum format;
    std::vector<U8> in;
    std::vector<U8> stored;
    ALint bits, channels, size;
  };
  // An ADPCM block is a 64-byte header followed by 8-byte frames of 14 samples each. The header
  // opens with the sample count, high byte first, so index 3 is its low byte. The 16 bytes of
  // frames hold up to 28 samples, so a count of 20 is accepted.
  std::vector<U8> adpcm(64 + 16, 0);
  adpcm[3] = 20;  // 20 samples in two frames
  adpcm[64] = 0x11;
  // Stereo ADPCM is two complete blocks in a row, each with its own header. It is therefore
  // already split by channel and is copied as it is: 160 bytes in, 80 for each channel.
  std::vector<U8> adpcm2 = adpcm;
  adpcm2.insert(adpcm2.end(), adpcm.begin(), adpcm.end());
  // Unsigned 8-bit samples become signed by flipping the top bit: 0x00 gives 0x80, 0x80 gives
  // 0x00, 0xFF gives 0x7F. Interleaved stereo is stored as all of the left channel, then all of
  // the right. In the 8-bit case left is 01 02 and right is 81 82, so 81 82 01 02 is stored.
  const Case cases[] = {
      {"mono8 becomes signed", AL_FORMAT_MONO8, {0x00, 0x80, 0xFF}, {0x80, 0x00, 0x7F}, 8, 1, 3},
      {"mono16 kept", AL_FORMAT_MONO16, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0x34, 0xAB, 0xCD}, 16, 1,
       4},
      {"stereo8 split and signed", AL_FORMAT_STEREO8, {0x01, 0x81, 0x02, 0x82},
       {0x81, 0x82, 0x01, 0x02}, 8, 2, 2},
      {"stereo16 split", AL_FORMAT_STEREO16, {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1},
       {0xA0, 0xA1, 0xC0, 0xC1, 0xB0, 0xB1, 0xD0, 0xD1}, 16, 2, 4},
      {"adpcm block copied", AL_FORMAT_MONO_DSPADPCM, adpcm, adpcm, 4, 1, 80},
      {"two adpcm blocks copied", AL_FORMAT_STEREO_DSPADPCM, adpcm2, adpcm2, 4, 2, 80},
  };
  for (const Case& c : cases) {
    const ALuint b = buffer(c.format, c.in, 22050);
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.what;
    EXPECT_EQ(stored(b), c.stored) << c.what;
    ALint v = 0;
    alGetBufferi(b, AL_BITS, &v);
    EXPECT_EQ(v, c.bits) << c.what;
    alGetBufferi(b, AL_CHANNELS, &v);
    EXPECT_EQ(v, c.channels) << c.what;
    alGetBufferi(b, AL_SIZE, &v);
    EXPECT_EQ(v, c.size) << c.what << ": bytes of one channel";
    alGetBufferi(b, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 22050) << c.what;
    // The second channel's pointer lies size bytes into the same block as data[0], and is null for
    // mono. stored() relies on this layout when it reads both channels from data[0].
    const TWiialBuffer* rec = wiialFindBuffer(b);
    EXPECT_EQ(rec->data[1], c.channels == 2 ? rec->data[0] + c.size : nullptr) << c.what;
  }
}

TEST_F(Wiial, BadBufferDataChangesNothing) {
  // 63 bytes is one short of the block header. 64 bytes is a whole header with no frame behind it,
  // which must be refused although the header claims 14 samples.
  std::vector<U8> shortBlock(63, 0), noFrame(64, 0);
  noFrame[3] = 14;  // claims a frame it does not hold
  struct Case {
    const char* what;
    ALenum format;
    std::vector<U8> data;
    ALsizei rate;
    ALenum error;
  };
  // The last two rows raise no error, so a caller can't learn from alGetError that nothing was
  // stored. They are held to the same unchanged state as the rows that fail.
  const Case cases[] = {
      {"frequency 0", AL_FORMAT_MONO16, {1, 2}, 0, AL_INVALID_VALUE},
      {"odd 16-bit size", AL_FORMAT_MONO16, {1, 2, 3}, 8000, AL_INVALID_VALUE},
      {"stereo16 not whole pairs", AL_FORMAT_STEREO16, {1, 2, 3, 4, 5, 6}, 8000, AL_INVALID_VALUE},
      {"stereo8 odd size", AL_FORMAT_STEREO8, {1, 2, 3}, 8000, AL_INVALID_VALUE},
      {"adpcm block under 64 bytes", AL_FORMAT_MONO_DSPADPCM, shortBlock, 8000, AL_INVALID_VALUE},
      {"adpcm block without a frame", AL_FORMAT_MONO_DSPADPCM, noFrame, 8000, AL_INVALID_VALUE},
      {"unknown format", 0x1234, {1, 2}, 8000, AL_NO_ERROR},
      {"size 0", AL_FORMAT_MONO8, {}, 8000, AL_NO_ERROR},
  };
  for (const Case& c : cases) {
    const ALuint b = buffer(AL_FORMAT_MONO8, {0x10, 0x20}, 11025);
    // Taken after the good buffer exists, so the comparison below covers the refused call alone
    // and shows any allocation or release that it left behind.
    const S32 memBefore = g_bufferMemUsed.load();
    // The data pointer of an empty vector may be null. An empty string keeps it valid, so that row
    // tests the size of 0 and nothing else.
    alBufferData(b, c.format, c.data.empty() ? "" : (const char*)c.data.data(),
                 ALsizei(c.data.size()), c.rate);
    EXPECT_EQ(alGetError(), c.error) << c.what;
    // The good data 0x10 0x20 was made signed when it was stored, hence 0x90 0xA0.
    EXPECT_EQ(stored(b), (std::vector<U8>{0x90, 0xA0})) << c.what << ": data unchanged";
    ALint v = 0;
    alGetBufferi(b, AL_FREQUENCY, &v);
    EXPECT_EQ(v, 11025) << c.what;
    alGetBufferi(b, AL_CHANNELS, &v);
    EXPECT_EQ(v, 1) << c.what;
    EXPECT_EQ(g_bufferMemUsed.load(), memBefore) << c.what;
  }
  alBufferData(999, AL_FORMAT_MONO8, "x", 1, 8000);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

// An ADPCM block's sample count is clamped to what its frames hold.
TEST_F(Wiial, AdpcmSampleCountIsClampedToTheFrames) {
  std::vector<U8> block(64 + 16, 0);
  block[0] = 0xFF;  // claims 0xFF000000 samples
  EXPECT_EQ(wiialAdpcmSamples(block.data(), U32(block.size())), 28u);
  block[0] = 0;
  // Two frames hold 28 samples, so a count of 15 is within range and comes back unchanged. Only
  // larger claims are cut down.
  block[3] = 15;
  EXPECT_EQ(wiialAdpcmSamples(block.data(), U32(block.size())), 15u);
}

// Data larger than the console's memory: the device refuses it and keeps what the buffer held.
// (The data is never read: the copy is refused before it starts.)
TEST_F(Wiial, DataThatDoesNotFitInMemoryLeavesTheBufferAsItWas) {
  const ALuint b = buffer(AL_FORMAT_MONO16, {1, 2, 3, 4});
  static const U8 tiny[4] = {};
  // The size is even, so it passes the whole-sample check for 16-bit data and reaches the
  // allocation. An odd size would end earlier with AL_INVALID_VALUE.
  alBufferData(b, AL_FORMAT_MONO16, tiny, 0x7FFFFFF0, 32000);
  EXPECT_EQ(alGetError(), AL_OUT_OF_MEMORY);
  ALint size = 0;
  alGetBufferi(b, AL_SIZE, &size);
  EXPECT_EQ(size, 4) << "the old samples stay";
}

TEST_F(Wiial, QueuedBuffersCannotBeDeletedOrRefilled) {
  const ALuint a = buffer(AL_FORMAT_MONO8, {1, 2}), b = buffer(AL_FORMAT_MONO8, {3, 4});
  const ALuint s = source();
  alSourceQueueBuffers(s, 1, &b);
  const ALuint both[] = {a, b};
  // Deleting is all or nothing: a is free, but it stays because b in the same list is queued.
  alDeleteBuffers(2, both);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_TRUE(alIsBuffer(a) && alIsBuffer(b)) << "neither deleted";
  // Name 0 counts as unknown here and blocks the whole list, whereas standard OpenAL accepts
  // deleting 0 and ignores it.
  const ALuint withUnknown[] = {a, 0};
  alDeleteBuffers(2, withUnknown);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_TRUE(alIsBuffer(a));
  // Refilling a queued buffer reports AL_INVALID_VALUE, while deleting one reports
  // AL_INVALID_OPERATION.
  alBufferData(b, AL_FORMAT_MONO8, "xy", 2, 8000);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "refilling a queued buffer";

  // Disconnecting takes the buffer out of the source that holds it. That drops the last use of b,
  // so the same delete that was refused above now succeeds.
  alDisconnectBuffer(b);
  EXPECT_EQ(state(s), AL_STOPPED) << "a holder that played stops";
  EXPECT_EQ(geti(s, AL_BUFFERS_QUEUED), 0);
  alDeleteBuffers(2, both);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(a) || alIsBuffer(b));
  alDisconnectBuffer(b);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(Wiial, StaticAndStreamingSourcesFollowTheirRules) {
  const ALuint data = buffer(AL_FORMAT_MONO16, be16(std::vector<S16>(4000, 100)));
  const ALuint other = buffer(AL_FORMAT_MONO16, be16(std::vector<S16>(4000, 200)));

  // AL_BUFFER: processed at once; refused while playing, queue untouched.
  const ALuint st = source();
  alSourcei(st, AL_BUFFER, ALint(data));
  EXPECT_EQ(geti(st, AL_BUFFERS_QUEUED), 1);
  EXPECT_EQ(geti(st, AL_BUFFERS_PROCESSED), 1);
  EXPECT_EQ(geti(st, AL_BUFFER), ALint(data));
  alSourceQueueBuffers(st, 1, &other);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION) << "queueing on a static source";
  alSourcePlay(st);
  EXPECT_EQ(state(st), AL_PLAYING);
  EXPECT_EQ(geti(st, AL_BUFFERS_PROCESSED), 0) << "play rewinds";
  EXPECT_EQ(g_voiceCount.load(), 1);
  alSourcei(st, AL_BUFFER, ALint(other));
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_EQ(geti(st, AL_BUFFER), ALint(data)) << "queue left alone";
  // On an idle source an unknown buffer name gives AL_INVALID_NAME. While the source plays, the
  // state error is reported instead.
  alSourcei(st, AL_BUFFER, 12345);
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION) << "the state is checked first";

  // Pause, resume without rewinding, stop.
  alSourcePause(st);
  EXPECT_EQ(state(st), AL_PAUSED);
  // The offset is set by hand because no frame runs here to advance it. A play that rewound would
  // put it back to 0.
  wiialFindSource(st)->queueHead->offset = 768;
  alSourcePlay(st);
  EXPECT_EQ(state(st), AL_PLAYING);
  EXPECT_EQ(wiialFindSource(st)->queueHead->offset, 768u) << "a paused source resumes";
  alSourceStop(st);
  EXPECT_EQ(state(st), AL_STOPPED);
  EXPECT_EQ(geti(st, AL_BUFFERS_PROCESSED), 1) << "stop: processed = queued";
  EXPECT_EQ(g_voiceCount.load(), 0) << "a stopped source holds no voice";
  alSourcePause(st);
  EXPECT_EQ(state(st), AL_STOPPED) << "pause of a stopped source does nothing";
  // Buffer 0 empties the queue and returns the source to the undetermined type a new source has.
  alSourcei(st, AL_BUFFER, 0);
  EXPECT_EQ(geti(st, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(wiialFindSource(st)->sourceType, AL_UNDETERMINED);

  // Queueing makes a new source streaming and playing; unqueue only up to processed.
  const ALuint sq = source();
  const ALuint two[] = {data, other};
  // Queueing alone starts the source, with no alSourcePlay. Standard OpenAL leaves it in its old
  // state.
  alSourceQueueBuffers(sq, 2, two);
  EXPECT_EQ(state(sq), AL_PLAYING);
  EXPECT_EQ(wiialFindSource(sq)->sourceType, AL_STREAMING);
  EXPECT_EQ(geti(sq, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(geti(sq, AL_BUFFERS_PROCESSED), 0);
  ALuint out[2] = {0, 0};
  alSourceUnqueueBuffers(sq, 1, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << "one more than processed";
  EXPECT_EQ(geti(sq, AL_BUFFERS_QUEUED), 2);
  // Stopping marks both entries as processed, which is what allows both to be unqueued. The names
  // come back in the order they were queued.
  alSourceStop(sq);
  alSourceUnqueueBuffers(sq, 2, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], data);
  EXPECT_EQ(out[1], other);
  EXPECT_EQ(geti(sq, AL_BUFFERS_QUEUED), 0);
  // Both users have let go by now: the static source when its buffer was set to 0, the streaming
  // one when it was unqueued.
  EXPECT_EQ(wiialFindBuffer(data)->refCount, 0);
}

TEST_F(Wiial, PlayAndStopCheckEveryNameFirst) {
  const ALuint good = source(), empty = source();
  const ALuint b = buffer(AL_FORMAT_MONO8, std::vector<U8>(1000, 0));
  alSourcei(good, AL_BUFFER, ALint(b));
  // The good name comes first on purpose: code that started each source while still checking the
  // list would already have started it on meeting the bad one.
  const ALuint withBad[] = {good, 0};
  alSourcePlayv(2, withBad);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_EQ(state(good), AL_INITIAL) << "one bad name plays neither";
  // Playing with nothing queued moves the source from AL_INITIAL straight to AL_STOPPED.
  alSourcePlay(empty);
  EXPECT_EQ(state(empty), AL_STOPPED) << "an empty source that does not loop";
  EXPECT_EQ(g_voiceCount.load(), 0) << "and takes no voice";
  alSourcePlay(good);
  const ALuint stopBad[] = {good, 999};
  alSourceStopv(2, stopBad);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_EQ(state(good), AL_PLAYING) << "one bad name stops neither";
}

TEST_F(Wiial, UnknownSourceNamesChangeNothing) {
  const ALuint s = source();
  // The last two calls use a valid source with an unknown buffer. The error must come before the
  // source takes a type or a state, which the checks after the loop confirm.
  const std::function<void()> calls[] = {
      [] { alSourcei(999, AL_LOOPING, 1); },
      [] { alSourcef(999, AL_GAIN, 0.1f); },
      [] { alSource3f(999, AL_POSITION, 1, 2, 3); },
      [] { ALint v; alGetSourcei(999, AL_SOURCE_STATE, &v); },
      [] { ALfloat v; alGetSourcef(999, AL_GAIN, &v); },
      [] { const ALuint n = 999; alDeleteSources(1, &n); },
      [] { alSourcePause(999); },
      [] { const ALuint b = 1; alSourceQueueBuffers(999, 1, &b); },
      [s] { const ALuint b = 999; alSourceQueueBuffers(s, 1, &b); },
      [s] { alSourcei(s, AL_BUFFER, 999); },
  };
  for (size_t i = 0; i < std::size(calls); i++) {
    calls[i]();
    EXPECT_EQ(alGetError(), AL_INVALID_NAME) << "call " << i;
  }
  EXPECT_EQ(state(s), AL_INITIAL);
  EXPECT_EQ(wiialFindSource(s)->sourceType, AL_UNDETERMINED);
  // The failed delete in the list must not have lowered the count of sources.
  EXPECT_EQ(g_sourceCount.load(), 1);
}

TEST_F(Wiial, SourceParametersAreStoredAndReadBack) {
  const ALuint s = source();
  // Each parameter gets its own value, from 0.25 for the first to 9.25 for the last, so a leftover
  // from the previous one would show. Values are stored unclamped: the outer cone gain reads back
  // as 8.25. Quarters are exact in a float, so plain equality is enough.
  const ALenum floats[] = {AL_CONE_INNER_ANGLE, AL_CONE_OUTER_ANGLE, AL_PITCH, AL_GAIN,
                           AL_MIN_GAIN, AL_MAX_GAIN, AL_REFERENCE_DISTANCE, AL_ROLLOFF_FACTOR,
                           AL_CONE_OUTER_GAIN, AL_MAX_DISTANCE};
  for (size_t i = 0; i < std::size(floats); i++) {
    // Cleared before each call, so that a flag set by an earlier parameter can't pass for this
    // one's.
    wiialFindSource(s)->dirty = false;
    alSourcef(s, floats[i], 0.25f + F32(i));
    ALfloat v = -1;
    alGetSourcef(s, floats[i], &v);
    EXPECT_EQ(v, 0.25f + F32(i)) << std::hex << floats[i];
    EXPECT_TRUE(wiialFindSource(s)->dirty);
  }
  ALfloat v = -1;
  alGetSourcef(s, 0x1234, &v);
  EXPECT_EQ(v, -1) << "an unknown parameter leaves the value";
  for (ALenum p : {AL_POSITION, AL_VELOCITY, AL_DIRECTION}) {
    // The middle coordinate is the parameter's own number, which makes the three vectors differ.
    alSource3f(s, p, 1.5f, F32(p), -2.0f);
    ALfloat xyz[3] = {};
    alGetSourcefv(s, p, xyz);
    EXPECT_EQ(xyz[0], 1.5f);
    EXPECT_EQ(xyz[1], F32(p));
    EXPECT_EQ(xyz[2], -2.0f);
  }
  // Any non-zero flag is stored as 1, so 5 reads back as 1.
  alSourcei(s, AL_SOURCE_RELATIVE, 5);
  alSourcei(s, AL_LOOPING, 1);
  EXPECT_EQ(geti(s, AL_SOURCE_RELATIVE), 1);
  EXPECT_EQ(geti(s, AL_LOOPING), 1);
  EXPECT_EQ(geti(s, 0x1234), -12345);
  alSourcei(s, AL_CONE_INNER_ANGLE, 90);
  alGetSourcef(s, AL_CONE_INNER_ANGLE, &v);
  EXPECT_EQ(v, 90.0f);
  wiialFindSource(s)->dirty = false;
  // This speaker is bit 2 of the mask, value 4. Any non-zero value turns the bit on, so the later
  // call with 7 leaves the mask equal and must not mark the source dirty.
  alSourcei(s, AL_REMOTE_SPEAKER2, 1);
  EXPECT_EQ(wiialFindSource(s)->remoteMask, 4u);
  EXPECT_TRUE(wiialFindSource(s)->dirty);
  wiialFindSource(s)->dirty = false;
  alSourcei(s, AL_REMOTE_SPEAKER2, 7);
  EXPECT_FALSE(wiialFindSource(s)->dirty) << "the bit did not change";
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Wiial, ListenerNeedsAContext) {
  // Without a current context the listener calls have nothing to act on. The fixture's context is
  // put back after the loop, because the rest of the test needs it.
  alcMakeContextCurrent(nullptr);
  const std::function<void()> calls[] = {
      [] { alListenerf(AL_GAIN, 0.5f); },
      [] { alListener3f(AL_POSITION, 1, 2, 3); },
      [] { const ALfloat o[6] = {}; alListenerfv(AL_ORIENTATION, o); },
      [] { ALfloat v; alGetListenerf(AL_GAIN, &v); },
      [] { alDistanceModel(AL_INVERSE_DISTANCE); },
  };
  for (size_t i = 0; i < std::size(calls); i++) {
    calls[i]();
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION) << "call " << i;
  }
  alcMakeContextCurrent(context);
  alListenerf(0xFF01, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  alDistanceModel(0x1234);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(context->distanceModel, AL_INVERSE_DISTANCE_CLAMPED) << "ignored";
  alDistanceModel(AL_INVERSE_DISTANCE);
  EXPECT_EQ(context->distanceModel, AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 1, 2, 3);
  alListenerf(AL_GAIN, 0.5f);
  ALfloat x, y, z, g;
  alGetListener3f(AL_POSITION, &x, &y, &z);
  alGetListenerf(AL_GAIN, &g);
  // Packs the three coordinates into one number: 1 + 20 + 300 = 321. Swapping x and z would give
  // 123.
  EXPECT_EQ(x + y * 10 + z * 100, 321.0f);
  EXPECT_EQ(g, 0.5f);
}

TEST_F(Wiial, AFullEntryPoolRefusesTheRequest) {
  const ALuint b = buffer(AL_FORMAT_MONO8, {1, 2});
  // One buffer may be queued many times, and each time uses an entry from a pool that all sources
  // share. Queueing one less than the whole pool leaves a single free entry.
  std::vector<ALuint> names(kWiialEntryCount, b);
  const ALuint s = source(), t = source();
  alSourceQueueBuffers(s, ALsizei(kWiialEntryCount - 1), names.data());
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  // Two entries are wanted and one is free. The request is refused as a whole, not filled halfway.
  alSourceQueueBuffers(t, 2, names.data());
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  EXPECT_EQ(geti(t, AL_BUFFERS_QUEUED), 0) << "nothing queued";
  EXPECT_EQ(state(t), AL_INITIAL);
  alSourceQueueBuffers(t, 1, names.data());
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the last entry";
  const ALuint u = source();
  // AL_BUFFER needs an entry as well, so it fails once the pool is used up.
  alSourcei(u, AL_BUFFER, ALint(b));
  EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
  // The count follows queue entries, not sources: all but one from s, one from t, and none from
  // the two refused requests.
  EXPECT_EQ(wiialFindBuffer(b)->refCount, ALint(kWiialEntryCount));
}

TEST_F(Wiial, ReportPrintsItsFiveLines) {
  const ALuint b = buffer(AL_FORMAT_STEREO16, std::vector<U8>(4000, 0));
  const ALuint s = source();
  source();
  alSourcei(s, AL_BUFFER, ALint(b));
  alSourcePlay(s);
  // One frame is run before the report, so that the device has handled the playing source. Being
  // stereo, it accounts for 2 voices; the second source never plays and is counted only among the
  // sources.
  hostAxRunFrame();
  testing::internal::CaptureStderr();
  wiialDumpMem();
  const std::string out = testing::internal::GetCapturedStderr();
  unsigned ticks = 0;
  double ms = -1;
  // The measured time differs from run to run, so this line is located and parsed separately, and
  // then copied as printed into the expected text.
  const size_t at = out.find("   Callback average time: ");
  ASSERT_NE(at, std::string::npos) << out;
  ASSERT_EQ(sscanf(out.c_str() + at, "   Callback average time: %lf ms (%u ticks)", &ms, &ticks),
            2);
  // The timer makes 60750 ticks in a millisecond, so 121500 ticks would print as 2 ms. The
  // tolerance allows for the rounding of the printed value.
  EXPECT_NEAR(ms, ticks / 60750.0, 0.001);
  char expected[512];
  // The precision given to %.*s runs from the start of the time line through its newline, which
  // leaves the other four lines to be compared exactly.
  snprintf(expected, sizeof(expected),
           "*** Wiial Report ***\n   Total Buffer Memory: 4000\n%.*s"
           "   Using 2 voices and %d cycles (out of %d)\n   Using 1 buffers and 2 sources\n",
           int(out.find('\n', at) + 1 - at), out.c_str() + at, S32(AXGetDspCycles()),
           S32(AXGetMaxDspCycles()));
  EXPECT_EQ(out, expected);

  // The heap report prints it through the hook the device installed.
  testing::internal::CaptureStderr();
  wiiDumpHeap();
  const std::string heap = testing::internal::GetCapturedStderr();
  EXPECT_NE(heap.find("*** Wiial Report ***\n   Total Buffer Memory: 4000\n"), std::string::npos)
      << heap;
}

}  // namespace
