// Hostile shape files: cut at every length, counts beyond what the stream, the areas or the
// frame allocator hold, and files whose indices disagree with their arrays (hostile.json) are all
// refused with "Error: bad shape file.", keep no memory and give the frame allocator's mark back.
#include <gtest/gtest.h>

#include <sstream>

#include "core/frameAllocator.h"
#include "platform/memory.h"
#include "shapeDisc.h"

namespace stest {
namespace {

class HostileShapes : public Shapes {
protected:
  // Reads bytes that must be refused; checks the message, the mark and the arena bytes.
  static void expectRefused(const std::string& bytes, const std::string& why) {
    const U32 mark = FrameAllocator::getWaterMark();
    const U32 inUse = wiiGetAllocTotal();
    printed().clear();
    TSShape* shape = readBytes(bytes);
    EXPECT_EQ(shape, nullptr) << why;
    delete shape;
    EXPECT_TRUE(printedLine("Error: bad shape file.")) << why;
    EXPECT_EQ(FrameAllocator::getWaterMark(), mark) << why;
    EXPECT_EQ(wiiGetAllocTotal(), inUse) << why << ": a refused file keeps no memory";
  }
  static void warmUp(const std::string& bytes) {
    // The first good read grows the reader's reused lists and interns the names.
    delete readBytes(bytes);
  }
  static void putWord(std::string& bytes, size_t at, U32 value) { memcpy(&bytes[at], &value, 4); }
};

TEST_F(HostileShapes, CutAtEveryLength) {
  tapOn();
  for (const char* f : kFixtures) {
    const std::string bytes = readFile(discPath(std::string("shapes/") + f + ".dts"));
    ASSERT_FALSE(bytes.empty());
    warmUp(bytes);
    for (size_t cut = 0; cut < bytes.size(); cut++)
      expectRefused(bytes.substr(0, cut), std::string(f) + " cut at " + std::to_string(cut));
  }
}

TEST_F(HostileShapes, CountsBeyondTheStreamTheAreasOrTheFrameAllocator) {
  tapOn();
  const std::string good = readFile(discPath("shapes/cube.dts"));
  warmUp(good);
  // Words of the v25 32-bit area (byte 16 on): 0 nodes, 1 objects, 2 decals, 3 sub-shapes, 4 IFL
  // materials, 5-9 keyframe and scale counts, 10 ground frames, 11 object states, 12 decal
  // states, 13 triggers, 14 details, 15 meshes, 16 names, 18 smallest visible detail.
  struct Patch {
    size_t at;
    U32 value;
    const char* why;
  } patches[] = {
      {4, 0x7FFFFFFF, "N beyond the stream"},
      {4, 2, "N below A8"},
      {8, 0xFFFFFFF0, "A16 beyond A8"},
      {12, 0xFFFFFFF0, "A8 beyond N"},
      {16 + 0 * 4, 193, "193 nodes"},
      {16 + 0 * 4, 0x40000000, "nodes x 5 beyond 31 bits"},
      {16 + 1 * 4, U32(-1), "a negative object count"},
      {16 + 2 * 4, 7, "decals beyond the area"},
      {16 + 3 * 4, 100000, "sub-shapes beyond the area"},
      {16 + 5 * 4, 0x20000000, "node rotations beyond the area"},
      {16 + 6 * 4, 5000, "node translations beyond the area"},
      {16 + 7 * 4, 0x7FFFFFF0, "uniform scales beyond the area"},
      {16 + 10 * 4, 3000, "ground frames beyond the area"},
      {16 + 11 * 4, 0, "no rest state for the objects"},
      {16 + 13 * 4, 0x10000000, "triggers beyond the area"},
      {16 + 14 * 4, 99999, "details beyond the area"},
      {16 + 15 * 4, 0x00FFFFFF, "meshes beyond the area"},
      {16 + 16 * 4, 1000000, "names beyond the byte area"},
      {16 + 18 * 4, 9, "the smallest visible detail beyond the details"},
      // The list ends in: U8 1, U32 count, "\4wood", seven words.
      {good.size() - 7 * 4 - 5 - 4, 0x7FFFFFFF, "a material count beyond the bytes left"},
  };
  for (const Patch& p : patches) {
    std::string bytes = good;
    putWord(bytes, p.at, p.value);
    expectRefused(bytes, p.why);
  }
  // A map index that names no material.
  {
    std::string bytes = good;
    putWord(bytes, bytes.size() - 6 * 4, 5);  // the reflectance map of the one material
    expectRefused(bytes, "a reflectance map beyond the list");
  }
  // Areas that do not fit the frame allocator's free space.
  {
    const U32 mark = FrameAllocator::getWaterMark();
    const U32 free = FrameAllocator::getHighWaterMark() - mark;
    FrameAllocator::alloc(free - 1024);
    expectRefused(good, "areas beyond the frame allocator's free space");
    FrameAllocator::setWaterMark(mark);
  }
  TSShape* shape = readBytes(good);
  EXPECT_NE(shape, nullptr) << "the unpatched file still reads";
  delete shape;
}

TEST_F(HostileShapes, IndicesThatDisagreeWithTheirArrays) {
  tapOn();
  std::istringstream reasons(readFile(discPath("shapes/hostile.txt")));
  std::string why;
  int i = 0;
  for (; std::getline(reasons, why); i++) {
    const std::string bytes = readFile(discPath("shapes/hostile_" + std::to_string(i) + ".dts"));
    ASSERT_FALSE(bytes.empty()) << why;
    // A first read may intern the case's names: the string table keeps its chunks for the
    // process, which is not memory the refused file keeps.
    delete readBytes(bytes);
    expectRefused(bytes, why);
  }
  EXPECT_GT(i, 20);
}

// The skin record of the tool's skinned ribbon (6 vertices, 3 bones on the shape's 3 nodes, 12
// entries): an entry's vertex or bone, a bone's node, or the skin's own vertex count outside what
// the mesh and the shape hold is refused.
TEST_F(HostileShapes, SkinIndicesAndCountsOutsideTheMesh) {
  tapOn();
  const std::string good = readFile(discPath("shapes/skin.dts"));
  warmUp(good);
  auto word = [&](size_t at) {
    S32 v;
    memcpy(&v, good.data() + at, 4);
    return v;
  };
  // The entries: their count 12, then the vertices of the first five (skin.json's weights).
  U32 a16;
  memcpy(&a16, good.data() + 8, 4);
  size_t entries = 0;
  const S32 head[] = {12, 5, 5, 5, 0, 1};
  for (size_t w = 16; w + sizeof(head) <= 16 + 4 * size_t(a16) && !entries; w += 4)
    if (memcmp(good.data() + w, head, sizeof(head)) == 0)
      entries = w;
  ASSERT_NE(entries, 0u);
  // Before the entries: the skin's vertex count and 6 x 3 positions and normals, the bone
  // transform count and 3 x 16 floats (the per-vertex bytes of 22 on lie in the 8-bit area).
  const size_t vertexCount = entries - 4 * (1 + 18 + 18 + 1 + 48);
  const size_t bones = entries + 4 * 37;  // after the count and 12 vertices, bones, weights
  ASSERT_EQ(word(vertexCount), 6);
  ASSERT_EQ(word(vertexCount + 4 * 37), 3) << "the bone transform count";
  ASSERT_EQ(word(bones), 3) << "the bones' node count";
  struct Patch {
    size_t at;
    S32 value;
    const char* why;
  } patches[] = {
      {entries + 4, 6, "an entry's vertex beyond the skin's vertices"},
      {entries + 4, -1, "a negative entry vertex"},
      {entries + 4 * 13, 3, "an entry's bone beyond the bones"},
      {entries + 4 * 13, -1, "a negative entry bone"},
      {bones + 4, 3, "a bone on a node beyond the shape's nodes"},
      {bones + 4 * 3, -1, "a bone on a negative node"},
      {vertexCount, 5, "a skin vertex count below the mesh's"},
      {vertexCount, 7, "a skin vertex count above the mesh's"},
      {vertexCount, 0x7FFFFFFF, "a skin vertex count beyond the area"},
  };
  for (const Patch& p : patches) {
    std::string bytes = good;
    putWord(bytes, p.at, U32(p.value));
    expectRefused(bytes, p.why);
  }
  TSShape* shape = readBytes(good);
  EXPECT_NE(shape, nullptr) << "the unpatched file still reads";
  delete shape;
}

TEST_F(HostileShapes, AShareParentMustComeEarlierWithTheSameVertexCount) {
  tapOn();
  const std::string good = readFile(discPath("shapes/sharing.dts"));
  warmUp(good);
  // The low mesh's share-parent word: its record starts after the high mesh's. Find it as the
  // word 0 (the high mesh's index) that follows the low mesh's frame counts 1, 1.
  U32 n, a16;
  memcpy(&n, good.data() + 4, 4);
  memcpy(&a16, good.data() + 8, 4);
  size_t at = 0;
  for (size_t w = 16 + 4 * 20; w + 12 <= 16 + 4 * size_t(a16); w += 4) {
    S32 a, b, c;
    memcpy(&a, good.data() + w, 4);
    memcpy(&b, good.data() + w + 4, 4);
    memcpy(&c, good.data() + w + 8, 4);
    if (a == 1 && b == 1 && c == 0)
      at = w + 8;
  }
  ASSERT_NE(at, 0u);
  for (const U32 parent : {1u, 2u, 0xFFFFFFFEu}) {
    std::string bytes = good;
    putWord(bytes, at, parent);
    expectRefused(bytes, "share parent " + std::to_string(S32(parent)));
  }
}

}  // namespace
}  // namespace stest
