// AudioBuffer: finding files by the three extensions, the asynchronous read's states, and the
// three readers on real files and on hand-made malformed ones.
#include <string.h>
#include <unistd.h>

#include "core/frameAllocator.h"
#include "platform/fileStream.h"
#include "soundFilesFixture.h"

namespace sfiles {
namespace {

using Files = SoundFiles;

TEST_F(Files, FindPrefersDspThenOggThenWav) {
  // boom.dsp, boom.ogg and boom.wav hold three different sounds.
  for (const char* asked : {"boom.wav", "boom.ogg", "boom.dsp", "BOOM.WAV"}) {
    // The extension asked for doesn't matter: it is replaced by each of the three in turn and the
    // first file found wins. Upper case finds the same file, under its lower-case name.
    Resource<AudioBuffer> b = AudioBuffer::find(asked);
    ASSERT_TRUE(b) << asked;
    EXPECT_STREQ(b->filename, "boom.dsp") << asked;
  }
  Resource<AudioBuffer> music = AudioBuffer::find("music.wav");
  ASSERT_TRUE(music);
  EXPECT_STREQ(music->filename, "music.ogg") << "an .ogg file wins over the .wav file";
  Resource<AudioBuffer> again = AudioBuffer::find("music.dsp");
  EXPECT_EQ(static_cast<AudioBuffer*>(again), static_cast<AudioBuffer*>(music))
      << "one AudioBuffer per file";
  // music and again hold one lock each on the same resource object.
  EXPECT_EQ(again.getObject()->lockCount, 2);
}

TEST_F(Files, FindOfShortAndMissingNames) {
  // A name of 1 to 3 characters loses its last character: "x" looks for dsp, ogg and wav.
  Resource<AudioBuffer> x = AudioBuffer::find("x");
  ASSERT_TRUE(x);
  EXPECT_STREQ(x->filename, "wav");
  // "ab" loses its b and gets "dsp" appended without a dot, which makes "adsp".
  Resource<AudioBuffer> ab = AudioBuffer::find("ab");
  ASSERT_TRUE(ab);
  EXPECT_STREQ(ab->filename, "adsp");
  EXPECT_FALSE(AudioBuffer::find("gone.wav"));
  EXPECT_FALSE(AudioBuffer::find(""));
  EXPECT_FALSE(AudioBuffer::find(nullptr));
  // A name of 1,500 characters is cut to 1,023 before its extension is replaced: not found.
  EXPECT_FALSE(AudioBuffer::find(std::string(1500, 'a').c_str()));
}

TEST_F(Files, AsyncReadStates) {
  Resource<AudioBuffer> b = AudioBuffer::find("tone.wav");
  ASSERT_TRUE(b);
  // Not reading: finished, and ending does nothing.
  EXPECT_TRUE(b->isAsyncLoadFinished());
  EXPECT_TRUE(b->endAsyncLoad());
  EXPECT_EQ(b->alBuffer, 0u);

  // The start only opens the stream and sets loading. The device buffer appears when endAsyncLoad
  // decodes what was read, and that call also drops the stream.
  ASSERT_TRUE(b->beginAsyncLoad());
  EXPECT_TRUE(b->loading);
  ASSERT_NE(b->stream, nullptr);
  EXPECT_FALSE(b->beginAsyncLoad()) << "a second start while reading";
  // At least 50 microseconds for each of up to 100000 rounds allows about 5 seconds or more. A
  // read that never ends then fails the assertion below instead of hanging the test.
  for (int i = 0; i < 100000 && !b->isAsyncLoadFinished(); i++)
    usleep(50);
  ASSERT_TRUE(b->isAsyncLoadFinished());
  ASSERT_TRUE(b->endAsyncLoad());
  EXPECT_FALSE(b->loading);
  EXPECT_EQ(b->stream, nullptr);
  ASSERT_NE(b->alBuffer, 0u);
  ALint size = 0;
  alGetBufferi(b->alBuffer, AL_SIZE, &size);
  EXPECT_EQ(size, 25600);

  // Ready: a start returns true without reading; getALBuffer gives the same buffer.
  const U32 name = b->alBuffer;
  // A true result doesn't mean that a read is under way, since it is also the answer for a buffer
  // that is ready. The loading field tells the two apart.
  EXPECT_TRUE(b->beginAsyncLoad());
  EXPECT_FALSE(b->loading);
  EXPECT_EQ(b->stream, nullptr);
  EXPECT_EQ(b->getALBuffer(), name);

  // getALBuffer during a read finishes it.
  Resource<AudioBuffer> m = AudioBuffer::find("music.ogg");
  ASSERT_TRUE(m->beginAsyncLoad());
  // getALBuffer completes the pending read itself, so the caller needs neither to poll nor to call
  // endAsyncLoad.
  EXPECT_NE(m->getALBuffer(), 0u);
  EXPECT_FALSE(m->loading);
}

TEST_F(Files, EndingAReadWithoutStreamOrWithABufferIsFatal) {
  // Each fatal statement runs in a newly started process, so it doesn't depend on threads that a
  // plain fork would not carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        AudioBuffer b(StringTable->insert("tone.wav"));
        b.loading = true;
        b.endAsyncLoad();
      },
      "audioBuffer.*AudioBuffer::endAsyncLoad - no stream");
  EXPECT_DEATH(
      {
        Resource<AudioBuffer> b = AudioBuffer::find("tone.wav");
        b->alBuffer = 7;
        b->beginAsyncLoad();
        b->endAsyncLoad();
      },
      "audioBuffer.*AudioBuffer::endAsyncLoad - already has buffer");
}

TEST_F(Files, NothingWithoutContextAndBadFilesGiveNoBuffer) {
  Resource<AudioBuffer> b = AudioBuffer::find("tone.wav");
  alcMakeContextCurrent(nullptr);
  EXPECT_FALSE(b->beginAsyncLoad());
  EXPECT_EQ(b->getALBuffer(), 0u);
  // The context must be back before the loop. Otherwise the bad files would be refused for the
  // missing context and not for their contents.
  alcMakeContextCurrent(context);
  for (const char* name : {"bad.ogg", "bad.wav", "bad.dsp"}) {
    // bad.* are text: each kind of reader refuses it, and the next try fails the same way.
    AudioBuffer a(StringTable->insert(name));
    EXPECT_EQ(a.getALBuffer(), 0u) << name;
    EXPECT_EQ(a.alBuffer, 0u) << name;
    // Starting succeeds even for a bad file, because its contents are judged only when
    // endAsyncLoad decodes them. The failed getALBuffer before it leaves nothing that blocks a new
    // start.
    ASSERT_TRUE(a.beginAsyncLoad()) << name;
    while (!a.isAsyncLoadFinished())
      usleep(50);
    EXPECT_FALSE(a.endAsyncLoad()) << name;
    EXPECT_EQ(a.alBuffer, 0u) << name;
    EXPECT_EQ(a.stream, nullptr) << name;
  }
  // An unknown extension is not decoded.
  AudioBuffer odd(StringTable->insert("wav"));
  EXPECT_EQ(odd.getALBuffer(), 0u);
}

TEST_F(Files, PurgingAPlayingBufferStopsItsSource) {
  Resource<AudioBuffer> b = AudioBuffer::find("tone.wav");
  ALuint s = 0;
  alGenSources(1, &s);
  alSourcei(s, AL_BUFFER, ALint(b->getALBuffer()));
  alSourcePlay(s);
  runFrames(3);
  ASSERT_EQ(sourcei(s, AL_SOURCE_STATE), AL_PLAYING);
  // The object is fetched while b still refers to it. The lock is then given up before the purge,
  // so that the resource is no longer in use.
  ResourceObject* obj = b.getObject();
  b.unlock();
  EXPECT_TRUE(ResourceManager->purge(obj));
  // The purged AudioBuffer must take its device buffer out of the source first. The device refuses
  // to delete a queued buffer, and the error check at the end would show that.
  EXPECT_EQ(sourcei(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(sourcei(s, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// ---- WAVE ---------------------------------------------------------------------------------------

struct WavCase {
  // A WAVE file built in memory, whether readWAV must accept it, and what the device buffer then
  // reports. The size is in bytes of one channel; the four numbers are not read for files that are
  // refused.
  const char* what;
  std::string bytes;
  bool ok;
  ALint channels, bits, frequency, size;
};

TEST_F(Files, WaveLayouts) {
  const std::string pcm16 = std::string("\x01\x02\x03\x04\x05\x06", 6);
  const std::string bigData = chunk("data", std::string(8, '\x11'));
  // Six bytes of 8-bit stereo make 3 per channel. RIFF pads chunks to an even length, so skipping
  // the 3-byte unknown chunk means stepping over 4 bytes. A format must come before the data, and
  // one that isn't PCM ends the file even if a good one follows. The two oversized chunks test the
  // size check itself: 0xFFFFFFFF would turn into -1 in signed arithmetic, and 0x7FFFFFF0 could
  // overflow when added to a position.
  const WavCase cases[] = {
      {"16-bit mono", riff(fmtChunk(1, 1, 32000, 16) + chunk("data", pcm16)), true, 1, 16, 32000,
       6},
      {"8-bit stereo", riff(fmtChunk(1, 2, 22050, 8) + chunk("data", pcm16)), true, 2, 8, 22050, 3},
      {"a smpl chunk and an odd unknown chunk before the data",
       riff(fmtChunk(1, 1, 32000, 16) + chunk("smpl", std::string(60, '\x7f')) +
            chunk("junk", "abc") + chunk("data", pcm16)),
       true, 1, 16, 32000, 6},
      {"a second data chunk replaces the first",
       riff(fmtChunk(1, 1, 32000, 16) + bigData + chunk("data", pcm16)), true, 1, 16, 32000, 6},
      {"data before fmt ", riff(chunk("data", pcm16) + fmtChunk(1, 1, 32000, 16)), false, 0, 0, 0,
       0},
      {"not PCM", riff(fmtChunk(0x11, 1, 32000, 4) + chunk("data", pcm16)), false, 0, 0, 0, 0},
      {"not PCM, then PCM",
       riff(fmtChunk(0x11, 1, 32000, 4) + fmtChunk(1, 1, 32000, 16) + chunk("data", pcm16)), false,
       0, 0, 0, 0},
      {"no data", riff(fmtChunk(1, 1, 32000, 16)), false, 0, 0, 0, 0},
      {"a fmt chunk of 14 bytes", riff(chunk("fmt ", std::string(14, '\1')) + chunk("data", pcm16)),
       false, 0, 0, 0, 0},
      {"a data size beyond the file",
       riff(fmtChunk(1, 1, 32000, 16) + "data" + le32(0x7FFFFFF0) + pcm16), false, 0, 0, 0, 0},
      {"an unknown chunk's size beyond the file",
       riff(fmtChunk(1, 1, 32000, 16) + "LIST" + le32(0xFFFFFFFF) + pcm16), false, 0, 0, 0, 0},
      {"odd bytes of 16-bit data", riff(fmtChunk(1, 1, 32000, 16) + chunk("data", "abc")), false, 0,
       0, 0, 0},
      {"sample rate 0", riff(fmtChunk(1, 1, 0, 16) + chunk("data", pcm16)), false, 0, 0, 0, 0},
      {"a RIFF header only", "RIFF" + le32(4) + "WAVE", false, 0, 0, 0, 0},
      {"eleven bytes", "RIFF\x04\0\0\0WAV", false, 0, 0, 0, 0},
  };
  for (const WavCase& c : cases) {
    bool ok = false;
    // A device buffer is returned even when decoding fails, so each case can look it up and must
    // delete it. After a failure its channel count is still 0, which shows that no data was sent.
    U32 name = decodeBytes(c.bytes, &AudioBuffer::readWAV, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    TWiialBuffer* b = wiialFindBuffer(name);
    ASSERT_NE(b, nullptr);
    if (c.ok) {
      EXPECT_EQ(b->channels, c.channels) << c.what;
      EXPECT_EQ(b->bits, c.bits) << c.what;
      EXPECT_EQ(ALint(b->frequency), c.frequency) << c.what;
      EXPECT_EQ(ALint(b->bytesPerChannel), c.size) << c.what;
    } else {
      EXPECT_EQ(b->channels, 0) << c.what << ": no data in the device buffer";
    }
    alDeleteBuffers(1, &name);
  }
}

TEST_F(Files, WaveSamplesAreSwappedOnlyWhen16Bit) {
  const std::string pcm = std::string("\x01\x02\x03\x04\x05\x06", 6);
  bool ok = false;
  // WAVE stores 16-bit samples low byte first and the device expects the high byte first, so the
  // pair 01 02 must arrive as 02 01.
  U32 mono16 =
      decodeBytes(riff(fmtChunk(1, 1, 32000, 16) + chunk("data", pcm)), &AudioBuffer::readWAV, &ok);
  ASSERT_TRUE(ok);
  const U8 swapped[] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
  EXPECT_EQ(memcmp(wiialFindBuffer(mono16)->data[0], swapped, 6), 0) << "0x1101: big-endian";
  U32 stereo8 =
      decodeBytes(riff(fmtChunk(1, 2, 32000, 8) + chunk("data", pcm)), &AudioBuffer::readWAV, &ok);
  ASSERT_TRUE(ok);
  // 0x1102: not swapped; the device splits the channels and makes the bytes signed.
  const TWiialBuffer* b = wiialFindBuffer(stereo8);
  // Left is bytes 01 03 05 and right is 02 04 06, each with the top bit flipped. If 8-bit data
  // were swapped like 16-bit data, the two channels would change places.
  const U8 left[] = {0x81, 0x83, 0x85}, right[] = {0x82, 0x84, 0x86};
  EXPECT_EQ(memcmp(b->data[0], left, 3), 0);
  EXPECT_EQ(memcmp(b->data[1], right, 3), 0);
  alDeleteBuffers(1, &mono16);
  alDeleteBuffers(1, &stereo8);
}

// ---- ADPCM --------------------------------------------------------------------------------------

TEST_F(Files, DspFiles) {
  Resource<AudioBuffer> stereo = AudioBuffer::find("stereo.dsp");
  ASSERT_NE(stereo->getALBuffer(), 0u);
  const TWiialBuffer* b = wiialFindBuffer(stereo->alBuffer);
  const S32 fileSize = Platform::getFileSize("stereo.dsp");
  EXPECT_EQ(b->channels, 2) << "0x1111";
  EXPECT_EQ(b->bits, 4);
  EXPECT_EQ(b->frequency, 32000u);
  // Everything after the 32-byte file header goes to the device, half for each channel.
  EXPECT_EQ(S32(b->bytesPerChannel * 2), fileSize - 32) << "size - 32 bytes";

  // Hand-made files through a memory stream (the frame allocator's path, released after).
  std::string file = readDiscFile("boom.dsp");
  ASSERT_GT(file.size(), 200u);
  // Each bad file is the good one with a few header bytes replaced or its end cut off. The rate is
  // at offset 8 and the channel count at offset 12, high byte first. The explicit lengths are
  // needed because those strings begin with a zero byte. In the odd-size case the last byte is
  // dropped, so the data no longer divides into two equal channels. 96 bytes is the file header of
  // 32 plus a block header of 64, with no frame.
  struct {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"the file", file, true},
      {"three channels", file.substr(0, 12) + std::string("\0\3", 2) + file.substr(14), false},
      {"no channels", file.substr(0, 12) + std::string("\0\0", 2) + file.substr(14), false},
      {"two channels over an odd size",
       file.substr(0, 12) + std::string("\0\2", 2) + file.substr(14, file.size() - 15), false},
      {"rate 0", file.substr(0, 8) + std::string(4, '\0') + file.substr(12), false},
      {"header and a block header without a frame", file.substr(0, 96), false},
      {"a header alone", file.substr(0, 32), false},
      {"nothing", "", false},
  };
  // Every case must bring the frame allocator back to this mark, the refused ones too, so an early
  // return can't keep the temporary memory.
  const U32 mark = FrameAllocator::getWaterMark();
  for (const auto& c : cases) {
    bool ok = false;
    U32 name = decodeBytes(c.bytes, &AudioBuffer::readDsp, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(FrameAllocator::getWaterMark(), mark) << c.what;
    alDeleteBuffers(1, &name);
  }
}

// ---- Ogg Vorbis ---------------------------------------------------------------------------------

TEST_F(Files, OggDecodesWhatTheFileHolds) {
  // The whole file: oggdec's length (0.25 s at 32 kHz, mono).
  Resource<AudioBuffer> b = AudioBuffer::find("short.ogg");
  ASSERT_NE(b->getALBuffer(), 0u);
  const TWiialBuffer* tb = wiialFindBuffer(b->alBuffer);
  // 0.25 s at 32000 samples a second is 8000 samples of 2 bytes each.
  EXPECT_EQ(tb->bytesPerChannel, 8000u * 2);
  EXPECT_EQ(tb->channels, 1);
  Resource<AudioBuffer> wide = AudioBuffer::find("wide.ogg");
  ASSERT_NE(wide->getALBuffer(), 0u);
  EXPECT_EQ(wiialFindBuffer(wide->alBuffer)->channels, 2);
  EXPECT_EQ(wiialFindBuffer(wide->alBuffer)->bytesPerChannel, 16000u * 2);

  // A file cut short: only what was decoded reaches the device, never the length the stream
  // claims in its headers.
  Resource<AudioBuffer> cut = AudioBuffer::find("cut.ogg");
  ASSERT_NE(cut->getALBuffer(), 0u);
  const U32 bytes = wiialFindBuffer(cut->alBuffer)->bytesPerChannel;
  EXPECT_GT(bytes, 0u);
  // Two seconds of 16-bit samples at 32 kHz are 128000 bytes per channel. Reaching that would mean
  // that the claimed length was passed on.
  EXPECT_LT(bytes, 2u * 32000 * 2) << "half the file holds less than its 2 s";
  // Starts as true so that the check proves the reader reported the failure.
  bool ok = true;
  U32 name = decodeBytes("OggS but nothing else", &AudioBuffer::readOgg, &ok);
  EXPECT_FALSE(ok);
  alDeleteBuffers(1, &name);
}

}  // namespace
}  // namespace sfiles
