// Every reader on fixtures made by standard tools (makeFixtures.py: Pillow, ImageMagick, cjpeg and
// djpeg, struct-packed BMP, ".bm8" and ".tpl" files): each NAME.EXT loads with the format, size,
// level count and level-0 pixels of NAME.expect, or is refused and leaves the bitmap empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "bitmapFixture.h"
#include "platform/consoleLink.h"

namespace {

// Registered as a global environment, so SetUp runs once before the first test of the program and
// TearDown once after the last. The tests share the folder it fills and only read from it.
class Fixtures : public ::testing::Environment {
public:
  // A pointer, null until SetUp runs, so that the folder is made after the engine basics have
  // started and not during static construction. Nothing that runs before SetUp may use it.
  static btest::TempDir* dir;
  void SetUp() override {
    btest::startEngineBasics();
    dir = new btest::TempDir;
    // Without KALVO_SOURCE_DIR the script is looked up from the current directory, which must then
    // be the source root. The single quotes keep a path with spaces in one argument.
    const char* src = getenv("KALVO_SOURCE_DIR");
    std::string cmd = KALVO_TEST_PYTHON;
    cmd += " '";
    cmd += src ? src : ".";
    cmd += "/tests/src/graphics/makeFixtures.py' '";
    cmd += dir->root;
    cmd += "'";
    // A fatal failure here makes GoogleTest skip the tests but still run TearDown, which deletes
    // the folder.
    ASSERT_EQ(system(cmd.c_str()), 0) << "makeFixtures.py failed";
  }
  void TearDown() override { delete dir; }
};
btest::TempDir* Fixtures::dir = nullptr;
// GoogleTest takes ownership of the environment. The variable exists only so that the registration
// runs during static initialisation, ahead of main.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new Fixtures);

// Doubles as the filter of fixtureFiles: a file whose extension has no entry here, such as an
// .expect file, is skipped silently, so a new format needs its entry before its fixtures are
// tested. The match is case-sensitive.
const std::map<std::string, btest::Reader> kReaders = {
    {".png", &GBitmap::readPNG},  {".jpg", &GBitmap::readJPEG}, {".bmp", &GBitmap::readMSBmp},
    {".bm8", &GBitmap::readBmp8}, {".tpl", &GBitmap::readTPL},
};

std::vector<std::filesystem::path> fixtureFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(Fixtures::dir->root))
    if (kReaders.count(entry.path().extension().string()))
      files.push_back(entry.path());
  // directory_iterator gives no particular order; sorting makes runs and their failure output
  // repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BitmapReaders, FixturesLoadAsExpectedOrAreRefused) {
  const auto files = fixtureFiles();
  // Guards against passing on an empty or half-filled folder, where the loop would have little to
  // check.
  ASSERT_GT(files.size(), 40u);
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    const std::string stem = file.stem().string();
    // Fixtures are paired by stem, so two files that differ only in extension share one .expect
    // file. Its first line is "refuse" or "FORMAT width height levels"; what follows the newline
    // is raw r g b a bytes, or nothing when the pixels are not to be compared.
    const std::string expect = Fixtures::dir->read(stem + ".expect");
    const size_t eol = expect.find('\n');
    ASSERT_NE(eol, std::string::npos) << name;
    const std::string head = expect.substr(0, eol);
    const std::string pixels = expect.substr(eol + 1);
    // Taken before each read and compared after it, for refused files too, so an error path that
    // leaves frame memory allocated shows up under the file's name.
    const U32 mark = FrameAllocator::getWaterMark();
    GBitmap bitmap;
    const bool ok =
        btest::readBytes(bitmap, kReaders.at(file.extension().string()), Fixtures::dir->read(name));
    EXPECT_EQ(FrameAllocator::getWaterMark(), mark) << name << ": frame allocator mark restored";
    if (head == "refuse") {
      EXPECT_FALSE(ok) << name << ": expected a refusal";
      EXPECT_EQ(bitmap.pBits, nullptr) << name << ": a refused read leaves no pixels";
      EXPECT_EQ(bitmap.getWidth(), 0u) << name;
      continue;
    }
    ASSERT_TRUE(ok) << name << ": expected " << head << ", got a refusal";
    // %31s leaves room for the terminator in the 32 bytes.
    char fmt[32] = {};
    unsigned w = 0, h = 0, levels = 0;
    ASSERT_EQ(sscanf(head.c_str(), "%31s %u %u %u", fmt, &w, &h, &levels), 4) << name;
    EXPECT_STREQ(btest::formatName(bitmap.getFormat()), fmt) << name;
    EXPECT_EQ(bitmap.width, w) << name;
    EXPECT_EQ(bitmap.height, h) << name;
    EXPECT_EQ(bitmap.getNumMipLevels(), levels) << name;
    if (!pixels.empty()) {
      // Compared inside EXPECT_TRUE so that a mismatch does not print both binary strings.
      EXPECT_TRUE(btest::pixelsOf(bitmap) == pixels) << name << ": level-0 pixels differ";
    }
  }
}

TEST(BitmapReaders, TextureFileIsKeptWholeAndItsTexturesAreChecked) {
  const std::string file = Fixtures::dir->read("texture.tpl");
  GBitmap bitmap;
  ASSERT_TRUE(btest::readBytes(bitmap, &GBitmap::readTPL, file));
  EXPECT_EQ(uintptr_t(bitmap.pBits) % 32, 0u) << "the file starts 32-byte aligned";
  // The size is rounded up to a multiple of 32: a 100-byte file would give 128, and one of 128
  // bytes stays at 128.
  EXPECT_EQ(bitmap.byteSize, (file.size() + 31) & ~size_t(31));
  EXPECT_EQ(bitmap.getBytesPerPixel(), 0u);
  for (U32 i = 0; i < GBitmap::MaxMipLevels; i++)
    EXPECT_EQ(bitmap.mipLevelOffsets[i], 0u);
  ASSERT_EQ(bitmap.getTPLTextureCount(), 2u);
  GBitmap::TPLTexture t0, t1;
  ASSERT_TRUE(bitmap.getTPLTexture(0, &t0));
  ASSERT_TRUE(bitmap.getTPLTexture(1, &t1));
  // Index 2 is one past the last texture. The checks on t1 below also rely on this refused call
  // leaving its output as the previous call filled it.
  EXPECT_FALSE(bitmap.getTPLTexture(2, &t1));
  EXPECT_EQ(t0.format, 1u);
  EXPECT_EQ(t0.image, bitmap.pBits + 0x80);
  EXPECT_EQ(t0.imageSize, 32u);
  EXPECT_EQ(t0.paletteHeader, nullptr);
  EXPECT_EQ(t0.header[0x23], 1) << "unpacked byte set";
  EXPECT_EQ(t1.format, 9u);
  EXPECT_EQ(t1.paletteEntries, 4u);
  EXPECT_EQ(t1.paletteData, bitmap.pBits + 0xC0);
  EXPECT_EQ(t1.paletteHeader[2], 1) << "palette unpacked byte set";
  // Offsets stay relative to the file: nothing was patched.
  EXPECT_EQ(bitmap.pBits[0x28], 0);
  // The image offset is stored big-endian in the file, so its low byte 0x80 is the last of the
  // four, in line with t0.image at pBits + 0x80.
  EXPECT_EQ(bitmap.pBits[0x2B], 0x80);
  // Stops at 0x23 bytes because the unpacked bytes checked above are written into the loaded data,
  // which therefore need not equal the file throughout.
  EXPECT_EQ(memcmp(bitmap.pBits, file.data(), 0x23), 0);
  // A dump and a copy keep it usable.
  GBitmap copy(bitmap);
  EXPECT_TRUE(copy.getTPLTexture(1, &t1));
  // The pointer must lie in the copy's own memory, not in that of the bitmap it was copied from.
  EXPECT_EQ(t1.paletteData, copy.pBits + 0xC0);
}

// At file scope because the print tap is a plain function and cannot capture a local.
std::string sLog;
void tap(ConsoleLogEntry::Level, const char* line) {
  sLog += line;
  sLog += '\n';
}

TEST(BitmapReaders, RefusalsAreLoggedNotFatal) {
  // The checks below are all EXPECT, so a failure cannot leave the test before the tap is removed
  // at its end.
  Con::setPrintTap(tap);
  sLog.clear();
  GBitmap bitmap;
  EXPECT_FALSE(btest::readBytes(bitmap, &GBitmap::readTPL, Fixtures::dir->read("badversion.tpl")));
  EXPECT_NE(sLog.find("invalid version number for texture palette"), std::string::npos) << sLog;
  sLog.clear();
  EXPECT_FALSE(btest::readBytes(bitmap, &GBitmap::readPNG, Fixtures::dir->read("tall.png")));
  EXPECT_NE(sLog.find("Error, cannot load pngs taller than 2048 pixels!"), std::string::npos)
      << sLog;
  sLog.clear();
  EXPECT_FALSE(btest::readBytes(bitmap, &GBitmap::readPNG, Fixtures::dir->read("cut.png")));
  EXPECT_NE(sLog.find("Error reading PNG file:\n "), std::string::npos) << sLog;
  Con::setPrintTap(nullptr);
}

TEST(BitmapReaders, PngWhoseLibraryMemoryDoesNotFitTheFrameAllocatorFails) {
  const std::string png = Fixtures::dir->read("interlaced.png");
  // Restarts the allocator with 2048 bytes. The default size must be back before the test ends,
  // since later tests use the same allocator; loading the same bytes afterwards shows that only
  // memory was lacking.
  FrameAllocator::startUp(2048);
  GBitmap bitmap;
  EXPECT_FALSE(btest::readBytes(bitmap, &GBitmap::readPNG, png));
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  EXPECT_TRUE(btest::readBytes(bitmap, &GBitmap::readPNG, png));
}

}  // namespace
