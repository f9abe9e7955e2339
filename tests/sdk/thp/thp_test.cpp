// The movie library's decoders: the luma plane against libjpeg's own grey decoding (djpeg), the
// pictures it refuses, and the audio block's decoding and bounds.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "sdk/thp/thp.h"

namespace {

// Checks the movie decoders against picture files under THP_PICTURES and against audio blocks
// built in memory. A picture is read whole into a vector and decoded, and untile puts its tiled
// luma back into rows for comparison with the grey reference. Audio blocks come from block, so a
// test can give a header that disagrees with the data behind it. A file that cannot be opened
// gives an empty vector, so the tests assert on the size of what they read.
std::vector<u8> readFile(const std::string& name) {
  std::vector<u8> data;
  char path[1024];
  snprintf(path, sizeof path, "%s/%s", THP_PICTURES, name.c_str());
  FILE* f = fopen(path, "rb");
  if (!f)
    return data;
  u8 buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// The rows of an I8 tiled plane.
std::vector<u8> untile(const std::vector<u8>& tiles, u32 w, u32 h) {
  std::vector<u8> rows(w * h);
  // Tiles are 8 by 4 texels, 32 bytes each, stored left to right and then down. With w = 64 the
  // texel (10, 5) is in tile 1 * 8 + 1 = 9, at byte 9 * 32 + 1 * 8 + 2 = 298. The formula needs w
  // to be a multiple of 8 and h a multiple of 4.
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x)
      rows[y * w + x] = tiles[((y / 4) * (w / 8) + x / 8) * 32 + (y % 4) * 8 + x % 8];
  return rows;
}

TEST(ThpVideoDecode, LumaPlaneIsLibjpegsGreyDecodingByteForByte) {
  for (const char* name : {"base", "prog"}) {
    std::vector<u8> jpeg = readFile(std::string(name) + ".jpg"), pgm = readFile(std::string(name) + ".pgm");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_GT(pgm.size(), 64u * 48u);
    // The 0xAA fill is there so that luma the decoder leaves unwritten differs from the picture.
    std::vector<u8> y(64 * 48, 0xAA), u(32 * 24, 0xAA), v(32 * 24, 0xAA), work(THP_WORK_SIZE);
    ASSERT_EQ(THP_OK, THPVideoDecode(jpeg.data(), (u32)jpeg.size(), y.data(), u.data(), v.data(),
                                     work.data(), 64, 48))
        << name;
    // The last 64 * 48 = 3072 bytes are the pixels, so the PGM's text header needs no parsing.
    const std::vector<u8> grey(pgm.end() - 64 * 48, pgm.end());
    EXPECT_EQ(untile(y, 64, 48), grey) << name;
  }
}

TEST(ThpVideoDecode, RefusesWhatIsNotA420PictureOfTheMovieSize) {
  std::vector<u8> base = readFile("base.jpg");
  std::vector<u8> truncated(base.begin(), base.begin() + 100);
  std::vector<u8> garbage(500, 0x5A);
  struct Case {
    std::vector<u8> data;
    u32 w, h;
    s32 result;
    const char* what;
  } cases[] = {
      {readFile("s444.jpg"), 64, 48, THP_ERROR_UNSUPPORTED, "4:4:4"},
      {readFile("s422.jpg"), 64, 48, THP_ERROR_UNSUPPORTED, "4:2:2"},
      {readFile("grey.jpg"), 64, 48, THP_ERROR_UNSUPPORTED, "grey"},
      {readFile("small.jpg"), 64, 48, THP_ERROR_WRONG_SIZE, "48x48 for 64x48"},
      {base, 64, 32, THP_ERROR_WRONG_SIZE, "64x48 for 64x32"},
      {truncated, 64, 48, THP_ERROR_NOT_JPEG, "cut in its header"},
      {garbage, 64, 48, THP_ERROR_NOT_JPEG, "no JPEG"},
      {base, 60, 48, THP_ERROR_BAD_ARGUMENT, "width not a multiple of 16"},
  };
  std::vector<u8> y(1024 * 64), u(1024 * 16), v(1024 * 16);
  for (const Case& c : cases) {
    ASSERT_FALSE(c.data.empty()) << c.what;
    EXPECT_EQ(c.result, THPVideoDecode(c.data.data(), (u32)c.data.size(), y.data(), u.data(),
                                       v.data(), nullptr, c.w, c.h))
        << c.what;
  }
  // Good data with a length of 0: the length decides, not the bytes behind the pointer.
  EXPECT_EQ(THP_ERROR_NOT_JPEG, THPVideoDecode(base.data(), 0, y.data(), u.data(), v.data(), nullptr, 64, 48));
}

// Builds a big-endian block: channel count, frame count, then 16-bit samples from byte 8. size
// must be at least 8; samples that do not fit are dropped and unused space stays zero.
std::vector<u8> block(u32 channels, u32 frames, const std::vector<s16>& samples, u32 size) {
  std::vector<u8> b(size, 0);
  auto put32 = [&](u32 at, u32 v) {
    for (int k = 0; k < 4; ++k) b[at + k] = (u8)(v >> (24 - 8 * k));
  };
  put32(0, channels);
  put32(4, frames);
  for (size_t i = 0; i < samples.size() && 8 + 2 * i + 1 < size; ++i) {
    b[8 + 2 * i] = (u8)((u16)samples[i] >> 8);
    b[9 + 2 * i] = (u8)samples[i];
  }
  return b;
}

TEST(ThpAudioDecode, DecodesToStereoPairsWithinTheComponent) {
  s16 out[8] = {};
  std::vector<u8> stereo = block(2, 2, {1, -2, 32767, -32768}, 32);
  EXPECT_EQ(2u, THPAudioDecode(out, stereo.data(), (u32)stereo.size(), 0));
  EXPECT_EQ((std::vector<s16>{1, -2, 32767, -32768}), std::vector<s16>(out, out + 4));
  std::vector<u8> mono = block(1, 3, {5, -6, 7}, 16);
  EXPECT_EQ(3u, THPAudioDecode(out, mono.data(), 16, 0));
  EXPECT_EQ((std::vector<s16>{5, 5, -6, -6, 7, 7}), std::vector<s16>(out, out + 6));
  // Malformed: three channels, samples past the size, a block shorter than its own header.
  EXPECT_EQ(-1, THPAudioCheckBlock(block(3, 1, {0, 0, 0}, 16).data(), 16));
  // Two channels of three frames take 8 + 2 * 3 * 2 = 20 bytes, more than the 16 given.
  EXPECT_EQ(-1, THPAudioCheckBlock(block(2, 3, {}, 16).data(), 16));
  EXPECT_EQ(-1, THPAudioCheckBlock(stereo.data(), 7));
  // 0x40000000 frames * 2 channels * 2 bytes is 2^32, which is 0 in 32 bits, so a size computed in
  // 32 bits would seem to fit.
  EXPECT_EQ(0u, THPAudioDecode(out, block(2, 0x40000000, {}, 16).data(), 16, 0));
  EXPECT_EQ(0, THPAudioCheckBlock(block(1, 0, {}, 8).data(), 8)) << "an empty block is well formed";
}

}  // namespace
