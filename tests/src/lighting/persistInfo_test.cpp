// The lighting cache file against tools/mlWriter.py, which writes and parses it from the layout
// alone: the engine reads the tool's files, writes them back, and the tool's field-by-field dump
// of the engine's bytes must equal its dump of its own file. Then the encoding classes (PNG at
// quality 0, the bitmap stream else), vertex-lighting mode, the terrain texel, and hostile files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/zipSubStream.h"
#include "graphics/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/persistInfo.h"
#include "lighting/sceneLighting.h"
#include "lightingTestEnv.h"

namespace {

// The tool's seed files, in a folder of this test process's own (ctest runs every test of the
// suite in a process of its own, at the same time).
std::string kWork;

std::string tool(const std::string& args) {
  return std::string(KALVO_TEST_PYTHON) + " " + KALVO_SOURCE_DIR + "/tools/mlWriter.py " + args;
}

std::vector<U8> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<U8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

// The tool's dump of a file ("" when it refuses it).
std::string dump(const std::string& path, bool png) {
  const std::string out = path + ".dump";
  if (system((tool("dump " + path + (png ? "" : " --dbm")) + " > " + out).c_str()) != 0)
    return "";
  const std::vector<U8> text = readFile(out);
  return std::string(text.begin(), text.end());
}

bool readBytes(std::vector<U8> bytes, PersistInfo* info) {
  bytes.push_back(0);  // never empty; the stream's end stays at the file's size
  MemStream stream(U32(bytes.size() - 1), bytes.data(), true, false);
  return info->read(stream);
}

std::vector<U8> writeBytes(PersistInfo& info) {
  std::vector<U8> buffer(4 << 20);
  MemStream stream(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(info.write(stream));
  buffer.resize(stream.getPosition());
  return buffer;
}

class PersistInfoTest : public LightingTest {
protected:
  // The PNG codec takes its scratch memory from the frame allocator.
  static void SetUpTestSuite() {
    FrameAllocator::startUp(FrameAllocator::DefaultSize);
    std::filesystem::create_directories(KALVO_TEST_WORK);
    std::string folder = std::string(KALVO_TEST_WORK) + "/seeds_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    kWork = folder;
    ASSERT_EQ(system(tool("seeds " + kWork).c_str()), 0);
  }
  static void TearDownTestSuite() {
    FrameAllocator::shutDown();
    std::error_code ec;
    std::filesystem::remove_all(kWork, ec);
  }
  void TearDown() override {
    LightManager::qvLightingProfileQuality = 0;
    SceneLighting::smUseVertexLighting = false;
    LightingTest::TearDown();
  }
};

TEST_F(PersistInfoTest, ToolFilesReadAndWriteBackFieldByField) {
  const struct {
    const char* file;
    bool png;
  } cases[] = {{"mission-only", true},          {"interior-png", true},
               {"interior-alarm-png", true},    {"interior-dbm", false},
               {"interior-alarm-same-dbm", false}, {"terrain", true}};
  for (const auto& c : cases) {
    LightManager::qvLightingProfileQuality = c.png ? 0 : 1;
    const std::string path = kWork + "/" + c.file;
    PersistInfo info;
    ASSERT_TRUE(readBytes(readFile(path), &info)) << c.file;
    const std::string again = path + ".engine";
    writeFile(again, writeBytes(info));
    const std::string expected = dump(path, c.png);
    ASSERT_FALSE(expected.empty()) << c.file;
    EXPECT_EQ(dump(again, c.png), expected) << c.file << ": the engine's bytes, parsed by the tool";
  }
}

TEST_F(PersistInfoTest, ReadGivesTheToolsValues) {
  PersistInfo info;
  ASSERT_TRUE(readBytes(readFile(kWork + "/interior-alarm-png"), &info));
  ASSERT_EQ(info.chunks.size(), 2u);
  EXPECT_EQ(info.chunks[0]->chunkType, 0u);
  EXPECT_EQ(info.chunks[0]->chunkCRC, 0x1234u);
  auto* interior = static_cast<PersistInfo::InteriorChunk*>(info.chunks[1]);
  ASSERT_EQ(interior->chunkType, 1u);
  EXPECT_EQ(interior->chunkCRC, 7u);
  ASSERT_EQ(interior->detailLightMapCounts.size(), 2u);
  EXPECT_EQ(interior->detailLightMapIndices[1], 3u);
  ASSERT_EQ(interior->lightMaps.size(), 3u);
  EXPECT_EQ(interior->lightMaps[2]->getWidth(), 4u);
  EXPECT_EQ(interior->lightMaps[2]->getAddress(0, 0)[0], 80);
  EXPECT_TRUE(interior->hasAlarmState);
  ASSERT_EQ(interior->normalVertexColors.size(), 5u);
  ASSERT_EQ(interior->alarmVertexColors.size(), 5u);
  EXPECT_EQ(interior->normalVertexColors[4].red, 40);
  EXPECT_EQ(interior->alarmVertexColors[2].red, 20) << "level 0 copied as the same";
  EXPECT_EQ(interior->alarmVertexColors[3].red, 1) << "level 1 read as its own";

  PersistInfo terrain;
  ASSERT_TRUE(readBytes(readFile(kWork + "/terrain"), &terrain));
  auto* t = static_cast<PersistInfo::TerrainChunk*>(terrain.chunks[1]);
  ASSERT_NE(t->lightMap, nullptr);
  EXPECT_EQ(t->lightMap[0], 0xFFFF) << "0xFFFE is stored as 31,31,31 and bit 0 reads back as 1";
}

// The same-as-normal flag costs 4 bytes a level instead of its colours; without alarm state no
// flag is written.
TEST_F(PersistInfoTest, AlarmColoursEqualToNormalAreWrittenAsAFlag) {
  auto make = [](bool alarm, bool same) {
    auto* c = new PersistInfo::InteriorChunk;
    c->chunkCRC = 5;
    c->hasAlarmState = alarm;
    c->detailVertexCounts.push_back(2);
    c->detailVertexCounts.push_back(1);
    for (U8 i = 0; i < 3; i++) {
      c->normalVertexColors.push_back(ColorI{i, 1, 2, 3});
      if (alarm)
        c->alarmVertexColors.push_back(ColorI{U8(same ? i : 9), 1, 2, 3});
    }
    return c;
  };
  const struct {
    bool alarm, same;
    int colourBytes;
  } cases[] = {{false, false, 4 + 4 + 8 + 12}, {true, true, 4 + 4 + 8 + 12 + 8},
               {true, false, 4 + 4 + 8 + 12 + 8 + 12}};
  for (const auto& c : cases) {
    PersistInfo info;
    info.chunks.push_back(new PersistInfo::MissionChunk);
    info.chunks.push_back(make(c.alarm, c.same));
    const std::string path = kWork + "/alarm.ml";
    writeFile(path, writeBytes(info));
    const std::string text = dump(path, true);
    EXPECT_NE(text.find("'colour_bytes': " + std::to_string(c.colourBytes)), std::string::npos)
        << "alarm " << c.alarm << " same " << c.same << ": " << text;
  }
}

TEST_F(PersistInfoTest, LightMapEncodingFollowsTheQualityInForce) {
  PersistInfo pngUnderOne, dbmUnderZero;
  LightManager::qvLightingProfileQuality = 1;
  EXPECT_FALSE(readBytes(readFile(kWork + "/interior-png"), &pngUnderOne));
  LightManager::qvLightingProfileQuality = 0;
  EXPECT_FALSE(readBytes(readFile(kWork + "/interior-dbm"), &dbmUnderZero));

  // Vertex lighting skips the light-map block by its size, whatever its encoding.
  SceneLighting::smUseVertexLighting = true;
  LightManager::qvLightingProfileQuality = 1;
  PersistInfo skipped;
  ASSERT_TRUE(readBytes(readFile(kWork + "/interior-png"), &skipped));
  auto* interior = static_cast<PersistInfo::InteriorChunk*>(skipped.chunks[1]);
  EXPECT_EQ(interior->lightMaps.size(), 0u);
  EXPECT_EQ(interior->normalVertexColors.size(), 5u);
}

TEST_F(PersistInfoTest, WriteFailsWithoutTerrainTexels) {
  PersistInfo info;
  info.chunks.push_back(new PersistInfo::MissionChunk);
  info.chunks.push_back(new PersistInfo::TerrainChunk);
  std::vector<U8> buffer(1024);
  MemStream stream(U32(buffer.size()), buffer.data());
  EXPECT_FALSE(info.write(stream));
}

// Hostile headers and counts: each is refused (the fuzz target checks that none allocates past
// the file).
TEST_F(PersistInfoTest, HostileCountsAndTruncationsAreRefused) {
  const std::vector<U8> good = readFile(kWork + "/interior-png");
  ASSERT_GT(good.size(), 60u);
  auto putU32 = [](std::vector<U8>& b, size_t at, U32 v) {
    for (int i = 0; i < 4; i++)
      b[at + i] = U8(v >> (8 * i));
  };
  // Offsets: version 0, count 4, mission type 8 and CRC 12, interior type 16, CRC 20, S1 24,
  // D 28 (2 counts), K 40 (3 indices), M 56.
  const struct {
    const char* what;
    size_t at;
    U32 value;
  } cases[] = {{"chunk count past the file", 4, 0x10000000u}, {"chunk count 0", 4, 0},
               {"version 16", 0, 16},           {"first chunk not the mission", 8, 1},
               {"chunk type 3", 16, 3},          {"second mission chunk", 16, 0},
               {"S1 past the end", 24, 0x7FFFFFFFu}, {"D past S1", 28, 0x40000000u},
               {"K past S1", 40, 0xFFFFFFFFu},   {"M above K", 56, 4}};
  for (const auto& c : cases) {
    std::vector<U8> bad = good;
    putU32(bad, c.at, c.value);
    PersistInfo info;
    EXPECT_FALSE(readBytes(bad, &info)) << c.what;
  }
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    PersistInfo info;
    EXPECT_FALSE(readBytes(std::vector<U8>(good.begin(), good.begin() + cut), &info))
        << "cut at " << cut;
  }
}

// V and the vertex counts live inside the compressed block: counts that the block cannot hold are
// refused before the colour lists are sized.
TEST_F(PersistInfoTest, HostileVertexCountsAreRefused) {
  // A file of the mission chunk and one interior whose colour block inflates to `words`.
  auto craft = [](const std::vector<U32>& words) {
    std::vector<U8> buffer(1 << 16);
    MemStream out(U32(buffer.size()), buffer.data());
    for (U32 v : {17u, 2u, 0u, 0u, 1u, 7u, 12u, 0u, 0u, 0u, 0u})
      out.write(v);
    const U32 s2 = out.getPosition() - 4;
    ZipSubWStream zip;
    zip.attachStream(&out);
    for (U32 w : words)
      zip.write(w);
    zip.detachStream();
    const U32 end = out.getPosition();
    out.setPosition(s2);
    out.write(U32(end - s2 - 4));
    buffer.resize(end);
    return buffer;
  };
  PersistInfo fine;
  EXPECT_TRUE(readBytes(craft({0, 1, 1, 0x01020304u}), &fine)) << "one level of one colour";
  const struct {
    const char* what;
    std::vector<U32> words;
  } cases[] = {{"V past the block", {0, 0x40000000u}},
               {"a count past the block", {0, 1, 0xFFFFFFFFu}},
               {"counts summing past the block", {1, 2, 0x80000000u, 0x80000000u}},
               {"colours missing", {0, 1, 3, 0x01020304u}}};
  for (const auto& c : cases) {
    PersistInfo info;
    EXPECT_FALSE(readBytes(craft(c.words), &info)) << c.what;
  }
}

}  // namespace
