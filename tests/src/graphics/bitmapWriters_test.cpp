// The PNG and JPEG writers, checked by independent tools: pngcheck validates every PNG, Pillow
// and djpeg decode what was written, and the readers read it back.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "bitmapFixture.h"

namespace {

// The caller deletes the result. Values stay within 127.5 ± 120, so the cast to U8 never
// overflows, and the first byte is 127. Each channel gets its own wave, which exposes swapped
// channels, while the slow change from pixel to pixel keeps the JPEG loss small.
GBitmap* smoothBitmap(GBitmap::BitmapFormat format, U32 w, U32 h) {
  GBitmap* b = new GBitmap(w, h, false, format);
  const U32 bpp = b->getBytesPerPixel();
  for (U32 y = 0; y < h; y++)
    for (U32 x = 0; x < w; x++)
      for (U32 c = 0; c < bpp; c++)
        b->getAddress(x, y)[c] =
            U8(127.5 + 120 * sin(0.11 * x * (c + 1) + 0.07 * y + c) * cos(0.05 * y * (c + 1)));
  return b;
}

// Takes the rows as lying back to back without padding: 37 x 23 in RGB is 2553 bytes.
std::string level0(const GBitmap& b) {
  return std::string(reinterpret_cast<const char*>(b.getAddress(0, 0)),
                     b.getWidth() * b.getHeight() * b.getBytesPerPixel());
}

// GoogleTest builds a new fixture object for each test, so each one works in its own folder.
class BitmapWriters : public ::testing::Test {
protected:
  btest::TempDir dir;
  void SetUp() override { btest::startEngineBasics(); }
  // Pillow's decode of a file as raw bytes in the file's own mode.
  std::string pillowRaw(const std::string& file) {
    // tobytes() gives packed rows with as many bytes per pixel as the image mode has channels, the
    // layout level0 returns, so the two strings can be compared directly. The file name goes into
    // the program unescaped and must not contain a quote.
    std::string program = "from PIL import Image\nim = Image.open('";
    program += file;
    program += "')\nopen('";
    program += file;
    program += ".raw', 'wb').write(im.tobytes())\n";
    btest::python(dir, program);
    return dir.read(file + ".raw");
  }
};

TEST_F(BitmapWriters, PngDecodesToTheBitmapsPixelsAndPassesPngcheck) {
  for (GBitmap::BitmapFormat format : {GBitmap::RGB, GBitmap::RGBA, GBitmap::Alpha}) {
    // The odd width would reveal a writer or reader that pads or aligns rows.
    GBitmap* b = smoothBitmap(format, 37, 23);
    const std::string plain = btest::writeBytes([b](Stream& s) { return b->writePNG(s, false); });
    const std::string hard = btest::writeBytes([b](Stream& s) { return b->writePNG(s, true); });
    const char* name = btest::formatName(format);
    ASSERT_FALSE(plain.empty()) << name;
    ASSERT_FALSE(hard.empty()) << name;
    EXPECT_LE(hard.size(), plain.size()) << name << ": the search never loses to the plain write";
    for (const auto& [file, bytes] : {std::pair{"plain.png", plain}, std::pair{"hard.png", hard}}) {
      dir.write(file, bytes);
      EXPECT_EQ(dir.run(std::string("pngcheck -q ") + file), 0) << name << " " << file;
      EXPECT_TRUE(pillowRaw(file) == level0(*b)) << name << " " << file << ": Pillow's pixels";
      GBitmap r;
      ASSERT_TRUE(btest::readBytes(r, &GBitmap::readPNG, bytes)) << name;
      EXPECT_EQ(r.getFormat(), format) << name;
      EXPECT_TRUE(level0(r) == level0(*b)) << name << " " << file << ": read back";
    }
    delete b;
  }
}

// Peak signal-to-noise ratio in dB over all bytes. Strings of different or zero length give 0 and
// so fail a minimum; identical ones give 99, which avoids dividing by zero. With every byte off by
// 4 the mean square is 16 and the result about 36.1; off by 5 it is about 34.2, below the 35 asked
// for.
double psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty())
    return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) {
    // char may be signed, so without the U8 cast a byte of 200 could count as -56.
    const double d = double(U8(a[i])) - double(U8(b[i]));
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
}

TEST_F(BitmapWriters, JpegAtQuality90DecodesWithin35dB) {
  for (GBitmap::BitmapFormat format : {GBitmap::RGB, GBitmap::Alpha}) {
    GBitmap* b = smoothBitmap(format, 64, 48);
    const std::string jpeg = btest::writeBytes([b](Stream& s) { return b->writeJPEG(s); });
    ASSERT_FALSE(jpeg.empty());
    dir.write("out.jpg", jpeg);
    const std::string pnm = dir.capture("djpeg -pnm out.jpg");
    const bool grey = format == GBitmap::Alpha;
    const std::string header = grey ? "P5\n64 48\n255\n" : "P6\n64 48\n255\n";
    // Has to be an ASSERT: if djpeg printed less than the header, the substr below would throw.
    ASSERT_EQ(pnm.substr(0, header.size()), header) << "a greyscale bitmap writes a greyscale JPEG";
    const std::string decoded = pnm.substr(header.size());
    EXPECT_GE(psnr(decoded, level0(*b)), 35.0) << btest::formatName(format);
    GBitmap r;
    ASSERT_TRUE(btest::readBytes(r, &GBitmap::readJPEG, jpeg));
    EXPECT_EQ(r.getFormat(), format);
    // Compared with djpeg's output and not with the source bitmap, because JPEG is lossy and only
    // two decodes of the same file can match exactly.
    EXPECT_TRUE(level0(r) == decoded) << "readJPEG gives djpeg's pixels";
    delete b;
  }
}

// writeBytes turns a failed write into an empty string, so every case here expects one. RGBA is
// tried with JPEG alone, since the PNG writer accepts it.
TEST_F(BitmapWriters, FormatsAndStreamsTheWritersDoNotTakeFail) {
  GBitmap pal(4, 4, false, GBitmap::Palettized);
  // With a palette set, a missing one cannot be the reason for the refusal.
  pal.setPalette(new GPalette);
  GBitmap rgba(4, 4, false, GBitmap::RGBA);
  GBitmap tall(1, 4096, false, GBitmap::RGB);
  GBitmap empty;
  auto png = [](const GBitmap& b) {
    return btest::writeBytes([&b](Stream& s) { return b.writePNG(s); });
  };
  auto jpeg = [](const GBitmap& b) {
    return btest::writeBytes([&b](Stream& s) { return b.writeJPEG(s); });
  };
  EXPECT_TRUE(png(pal).empty());
  EXPECT_TRUE(jpeg(pal).empty());
  EXPECT_TRUE(jpeg(rgba).empty());
  EXPECT_TRUE(png(tall).empty());
  EXPECT_TRUE(jpeg(tall).empty());
  EXPECT_TRUE(png(empty).empty());
  // A stream too small for the file: the library's write error, reported as a failure.
  GBitmap* b = smoothBitmap(GBitmap::RGB, 64, 64);
  // The write breaks off part way through, so this checks that the error path also gives back its
  // frame memory.
  const U32 mark = FrameAllocator::getWaterMark();
  EXPECT_TRUE(btest::writeBytes([b](Stream& s) { return b->writePNG(s); }, 100).empty());
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
  EXPECT_TRUE(btest::writeBytes([b](Stream& s) { return b->writeJPEG(s); }, 500).empty());
  delete b;
}

}  // namespace
