// The terrain block: placement, height and normal queries, empty squares, the ghost update,
// material textures and their seams, and refused values.
#include <math.h>

#include <random>

#include "core/bitStream.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "net/netConnection.h"
#include "terrainTestEnv.h"

using namespace ttest;
using namespace Terrain;

namespace {

// A field of random samples (0..20,000) with random base materials, written to the disc.
void writeRandomTerrain(const std::string& rel, U32 seed) {
  // The fixed seed repeats the same samples from run to run. No sample is written into the tests:
  // expected heights are computed from the loaded field.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> height(0, 20000);
  TerrainFile file;
  for (U32 i = 0; i < BlockSquares; i++)
    file.mHeightMap[i] = U16(height(rng));
  writeDiscFile(rel, writeTerrain(file));
}

class TerrainBlockTest : public TerrainTest {};

}  // namespace

TEST_F(TerrainBlockTest, PlacementAndQueries) {
  writeRandomTerrain("terrain/random.ter", 5);
  TerrainBlock* block = addBlock("terrain/random.ter");
  ASSERT_NE(block, nullptr);
  // The block is centred on the world origin: 256 squares of 8 units make 2048, so its corner lies
  // at -1024 in x and y.
  EXPECT_EQ(block->getPosition(), Point3F(-1024, -1024, 0));
  EXPECT_TRUE(block->isGlobalBounds());
  EXPECT_EQ(block->getTypeMask(), 0x1u | 0x4u | 0x4000000u | 0x10000000u);
  EXPECT_EQ(block->getDataField(StringTable->insert("position"), nullptr)[0], 0);

  TerrainFile* f = block->getFilePtr();
  // Samples count in 1/32 of a unit, so 20,000 is a height of 625. The wrap is needed for the x +
  // 1 and y + 1 corners of square 255, which are samples of column or row 0.
  auto z = [&](S32 x, S32 y) { return f->mHeightMap[wrapIndex(x, y)] / 32.0f; };
  // A block-local point, the square it must fall in and its fraction across that square. With
  // squares of 8, 20.0 / 8 = 2.5 gives square 2 and 0.5; -0.5 / 8 = -0.0625 rounds down to -1,
  // which wraps to 255 and leaves 0.9375.
  struct Case {
    F32 px, py;
    S32 x, y;
    F32 fx, fy;
  } cases[] = {
      {-0.5f, 3.2f, 255, 0, 0.9375f, 0.4f},  // the field wraps to square 255
      {20.0f, 12.0f, 2, 1, 0.5f, 0.5f},
      {2047.9f, 4095.0f, 255, 255, 0.9875f, 0.875f},
      {8.1f, 8.0f, 1, 1, 0.0125f, 0.0f},
      {13.6f, 14.4f, 1, 1, 0.7f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + ", " + std::to_string(c.py));
    const S32 x = c.x, y = c.y;
    const F32 fx = c.fx, fy = c.fy;
    const bool split = block->findSquare(0, x, y)->flags & GridSquare::Split;
    // The diagonals alternate like a chessboard. Where x and y are both even or both odd, the cut
    // runs from corner (x, y) to (x + 1, y + 1); in the other squares it joins (x + 1, y) and (x,
    // y + 1).
    ASSERT_EQ(split, (x & 1) == (y & 1));
    F32 h;
    Point3F n;
    if (split && fx > fy) {
      h = z(x, y) + fx * (z(x + 1, y) - z(x, y)) + fy * (z(x + 1, y + 1) - z(x + 1, y));
      // Height drop along x, drop along y, and the square size as z: the triangle's normal before
      // scaling to length 1. The other three branches do the same with the edges of their own
      // triangle.
      n.set(z(x, y) - z(x + 1, y), z(x + 1, y) - z(x + 1, y + 1), 8);
    } else if (split) {
      h = z(x, y) + fx * (z(x + 1, y + 1) - z(x, y + 1)) + fy * (z(x, y + 1) - z(x, y));
      n.set(z(x, y + 1) - z(x + 1, y + 1), z(x, y) - z(x, y + 1), 8);
    } else if (1 - fx > fy) {
      // Measured from corner (x + 1, y), so 1 - fx is the distance travelled back along x. The
      // triangle holds the corners (x, y), (x + 1, y) and (x, y + 1).
      h = z(x + 1, y) + (1 - fx) * (z(x, y) - z(x + 1, y)) + fy * (z(x, y + 1) - z(x, y));
      n.set(z(x, y) - z(x + 1, y), z(x, y) - z(x, y + 1), 8);
    } else {
      h = z(x + 1, y) + (1 - fx) * (z(x, y + 1) - z(x + 1, y + 1)) +
          fy * (z(x + 1, y + 1) - z(x + 1, y));
      n.set(z(x, y + 1) - z(x + 1, y + 1), z(x + 1, y) - z(x + 1, y + 1), 8);
    }
    F32 got = 0;
    Point3F gotN;
    // With false as the last argument the normal keeps its raw length, which is why z can be
    // compared with exactly 8 below.
    ASSERT_TRUE(block->getNormalAndHeight(Point2F(c.px, c.py), &gotN, &got, false));
    EXPECT_NEAR(got, h, 0.01f);
    EXPECT_NEAR(gotN.x, n.x, 0.01f);
    EXPECT_NEAR(gotN.y, n.y, 0.01f);
    EXPECT_EQ(gotN.z, 8.0f);
    ASSERT_TRUE(block->getNormal(Point2F(c.px, c.py), &gotN, true));
    EXPECT_NEAR(gotN.len(), 1.0f, 1e-5f);
  }
  // Non-finite points have no height.
  F32 h = 5;
  EXPECT_FALSE(block->getHeight(Point2F(NAN, 0), &h));
  EXPECT_EQ(h, 5);
}

TEST_F(TerrainBlockTest, EmptySquares) {
  writeRandomTerrain("terrain/random.ter", 6);
  struct Case {
    // Each number packs one run: the low 16 bits are the first square (x + 256 * y), the high 16
    // bits the length. 196624 is 3 * 65536 + 16, three squares from 16; 65545 is one square at 9.
    // A run may end on square 65,535 but not pass it.
    const char* runs;
    bool added;
    std::vector<U32> holes;     // squares that must be holes
    std::vector<U32> whole;     // squares that must not
    size_t errors;
  } cases[] = {
      {"196624", true, {16, 17, 18}, {15, 19}, 0},  // 0x00030010
      {"196624 65545", true, {16, 17, 18, 9}, {8, 10, 19}, 0},
      {"196607", false, {}, {}, 1},  // start 65,535, length 2
      {"131071", true, {65535}, {65534, 0}, 0},  // start 65,535, length 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    tapOn();
    TerrainBlock* block = addBlock("terrain/random.ter", 8, true, {{"emptySquares", c.runs}});
    EXPECT_EQ(countPrinted("TerrainBlock::unpackEmpties: invalid entry."), c.errors);
    tapOff();
    // An invalid run refuses the whole block, not just that entry: registration fails and addBlock
    // gives null.
    ASSERT_EQ(block != nullptr, c.added);
    if (!block)
      continue;
    for (U32 sq : c.holes) {
      EXPECT_TRUE(block->getMaterial(sq & 255, sq >> 8)->flags & SquareMaterial::Empty) << sq;
      F32 h = -1;
      // The centre of the square, well away from edges shared with solid neighbours. Square 16
      // gives (132, 4).
      const Point2F inside((F32(sq & 255) + 0.5f) * 8, (F32(sq >> 8) + 0.5f) * 8);
      EXPECT_FALSE(block->getHeight(inside, &h)) << sq;
      EXPECT_EQ(h, -1) << "a refused query writes nothing";
    }
    for (U32 sq : c.whole)
      EXPECT_FALSE(block->getMaterial(sq & 255, sq >> 8)->flags & SquareMaterial::Empty) << sq;
    // Packing gives the runs back.
    block->packEmptySquares();
    std::string packed;
    for (U32 i = 0; i < block->getEmptySquareRuns().size(); i++)
      packed += (i ? " " : "") + std::to_string(block->getEmptySquareRuns()[i]);
    // Packing lists the runs in square order, not in the order they were given, so the two-run
    // case comes back with square 9 ahead of square 16.
    EXPECT_EQ(packed, std::string(c.runs).find(' ') == std::string::npos ? c.runs : "65545 196624");
    block->deleteObject();
  }

  // Grid squares and chunks follow: a 16 x 16 block of holes makes its level-4 square Empty.
  TerrainBlock* block = addBlock("terrain/random.ter", 8, true,
                                 {{"emptySquares", [] {
                                     std::string s;
                                     // One run per row, 16 squares long from x = 16. The first is
                                     // 4112 + 16 * 65536 = 1052688. The list ends in a space,
                                     // which the parser has to accept.
                                     for (U32 y = 16; y < 32; y++)
                                       s += std::to_string((16 + 256 * y) | (16 << 16)) + " ";
                                     return s;
                                   }()}});
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->findSquare(4, 16, 16)->flags & GridSquare::Empty);
  // The level-5 square covers 32 x 32 squares and only a quarter of them are holes, so it must not
  // count as empty.
  EXPECT_FALSE(block->findSquare(5, 0, 0)->flags & GridSquare::Empty);
  // Chunks are 4 x 4 squares, 64 to a row, with one flag bit per square. Chunk (4, 4) starts at
  // square (16, 16) and is all holes; chunk (3, 4) ends at x = 15, just outside.
  EXPECT_EQ(block->getFilePtr()->mChunkMap[4 + 4 * 64].emptyFlags, 0xFFFF);
  EXPECT_EQ(block->getFilePtr()->mChunkMap[3 + 4 * 64].emptyFlags, 0);

  // More than 100 runs: the first 100 persist, with the warning.
  for (U32 i = 0; i < BlockSquares; i++)
    block->getMaterial(i & 255, i >> 8)->flags =
        (i % 4 == 0 && i < 4 * 150) ? SquareMaterial::Empty : 0;
  tapOn();
  block->packEmptySquares();
  EXPECT_EQ(countPrinted("TerrainBlock::packEmptySquares: More than 100 run pairs encountered.  "
                         "Extras will not persist."),
            1u);
  EXPECT_EQ(block->getEmptySquareRuns().size(), 100u);
}

TEST_F(TerrainBlockTest, GhostUpdateRoundTrip) {
  writeRandomTerrain("terrain/random.ter", 7);
  TerrainBlock* server = addBlock("terrain/random.ter", 4, false,
                                  {{"emptySquares", "196624 65545"},
                                   {"detailTexture", "terrain/detail"},
                                   {"bumpScale", "0"},
                                   {"zeroBumpScale", "5"}});
  ASSERT_NE(server, nullptr);
  const U32 crc = server->getCRC();
  std::vector<U8> buffer(4096);
  BitStream out(buffer.data(), S32(buffer.size()));
  tapOn();
  // The zero bump scale is corrected while packing, so the warning is counted around this call and
  // the ghost below receives 0.0001.
  server->packUpdate(nullptr, TerrainBlock::FullUpdateMask, &out);
  EXPECT_EQ(countPrinted("Bump scale cannot be less than or equal to 0.  Setting to 0.0001."), 1u);
  tapOff();
  const S32 fullBits = out.getBitPosition();

  TerrainBlock ghost;
  BitStream in(buffer.data(), S32(buffer.size()));
  // The reader is cut to the bytes really written. Reading too far then shows as a stream error
  // instead of quietly taking the zeros behind the data.
  in.setBuffer(buffer.data(), (fullBits + 7) / 8);
  // The last error is shared by all connections, so it is cleared first; otherwise an earlier
  // message could be taken for one from this unpack.
  NetConnection::setLastError("%s", "");
  ghost.unpackUpdate(nullptr, &in);
  EXPECT_FALSE(in.getError());
  EXPECT_EQ(in.getBitPosition(), fullBits);
  EXPECT_STREQ(NetConnection::getLastError(), "");
  EXPECT_EQ(ghost.getCRC(), crc);
  EXPECT_EQ(ghost.getSquareSize(), 4);
  EXPECT_FALSE(ghost.isTiling());
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("terrainFile"), nullptr),
               "terrain/random.ter");
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("zeroBumpScale"), nullptr), "5");
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("bumpScale"), nullptr), "0.0001");
  ASSERT_EQ(ghost.getEmptySquareRuns().size(), 2u);
  EXPECT_EQ(ghost.getEmptySquareRuns()[1], 65545);

  // The empty squares alone.
  std::vector<U8> small(256);
  BitStream out2(small.data(), S32(small.size()));
  server->packUpdate(nullptr, TerrainBlock::EmptySquaresMask, &out2);
  // Two flags, a 32-bit count and two 32-bit runs: 98 bits. The malformed packets below are built
  // by hand in the same layout.
  EXPECT_EQ(out2.getBitPosition(), 2 + 32 + 2 * 32);
  TerrainBlock ghost2;
  BitStream in2(small.data(), S32(small.size()));
  ghost2.unpackUpdate(nullptr, &in2);
  ASSERT_EQ(ghost2.getEmptySquareRuns().size(), 2u);
  EXPECT_EQ(ghost2.getEmptySquareRuns()[0], 196624);

  // Counts the packet cannot hold, or above the field's squares: the connection error, nothing
  // more read.
  for (U32 count : {3u, 65537u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    std::vector<U8> bad(16);
    BitStream w(bad.data(), S32(bad.size()));
    w.writeFlag(false);
    w.writeFlag(true);
    w.write(count);
    w.write(S32(196624));
    const S32 afterCount = 2 + 32;
    BitStream r(bad.data(), S32(bad.size()));
    // Nine bytes are 72 bits. After the 34 bits of flags and count 38 remain, enough for one run
    // but not for three.
    r.setBuffer(bad.data(), count == 3 ? 9 : S32(bad.size()));
    NetConnection::setLastError("%s", "");
    TerrainBlock g;
    g.unpackUpdate(nullptr, &r);
    EXPECT_STRNE(NetConnection::getLastError(), "");
    // The count must be refused before the first run is read, so the position stays right behind
    // it.
    EXPECT_EQ(r.getBitPosition(), afterCount);
    EXPECT_TRUE(g.getEmptySquareRuns().empty());
  }
  NetConnection::setLastError("%s", "");
}

TEST_F(TerrainBlockTest, RefusedValues) {
  writeRandomTerrain("terrain/random.ter", 8);
  for (S32 size : {0, -8}) {
    tapOn();
    EXPECT_EQ(addBlock("terrain/random.ter", size), nullptr);
    // Counts everything printed, so a refused square size must give exactly one message.
    EXPECT_EQ(printed().size(), 1u);
    tapOff();
  }
  tapOn();
  EXPECT_EQ(addBlock("terrain/missing.ter"), nullptr);
  EXPECT_EQ(countPrinted("TerrainBlock::onAdd: unable to load terrain file: terrain/missing.ter"), 1u);
  EXPECT_EQ(addBlock("../outside.ter"), nullptr);
  tapOff();
  TerrainBlock* block = addBlock("terrain/random.ter", 8);
  ASSERT_NE(block, nullptr);
  RayInfo info;
  const Point3F bad[] = {Point3F(NAN, 0, 10), Point3F(0, INFINITY, 10), Point3F(0, 0, -INFINITY)};
  for (const Point3F& p : bad) {
    // Each non-finite point is tried as the start of the ray and then as its end, with the other
    // end finite; neither may report a hit.
    EXPECT_FALSE(block->castRay(p, Point3F(10, 10, -10), &info));
    EXPECT_FALSE(block->castRay(Point3F(10, 10, 1000), p, &info));
  }
}

TEST_F(TerrainBlockTest, MaterialTexturesAndSeams) {
  // Two 64 x 64 material bitmaps made with Pillow: RGB and RGBA, random pixels.
  const std::string cmd = std::string(KALVO_TEST_PYTHON) +
                          " -c \"import random; from PIL import Image; random.seed(3)\n"
                          "for mode in ('RGB', 'RGBA'):\n"
                          "  im = Image.new(mode, (64, 64))\n"
                          "  im.putdata([tuple(random.randrange(256) for c in mode) for i in range(64 * 64)])\n"
                          "  im.save('" + discPath("terrain/mat_") + "' + mode.lower() + '.png')\"";
  ASSERT_EQ(system(cmd.c_str()), 0);
  // The bitmaps were written by another process, so the disc is scanned again before the block
  // looks for them.
  rescanDisc();
  TerrainFile file;
  const StringTableEntry names[3] = {StringTable->insert("terrain/mat_rgb", true),
                                     StringTable->insert("mat_rgba", true),
                                     StringTable->insert("terrain/nothing", true)};
  file.makeTestHills(3, names);
  for (U32 i = 0; i < 3; i++) {
    // The map starts as zeros and gets a single nonzero sample, at square i, so each of the three
    // materials is present somewhere in the field.
    file.mMaterialAlphaMap[i] = new U8[BlockSquares]();
    file.mMaterialAlphaMap[i][i] = 1;
  }
  writeDiscFile("terrain/textured.ter", writeTerrain(file));
  TerrainBlock* block = addBlock("terrain/textured.ter");
  ASSERT_NE(block, nullptr);
  tapOn();
  EXPECT_TRUE(block->initMMXBlender());  // a server object: a missing texture is no failure
  // The doubled folder shows the order of the search: the name as it stands, then the same name
  // below the terrain file's folder, which is the one reported.
  EXPECT_EQ(countPrinted("Missing terrain texture: terrain/terrain/nothing"), 1u);
  tapOff();
  const Vector<GBitmap*>& sources = block->getBlenderSources();
  ASSERT_EQ(sources.size(), 3u);
  // The second name was found beside the terrain file and renamed.
  EXPECT_STREQ(block->getFilePtr()->mMaterialFileName[1], "terrain/mat_rgba");
  // The missing material still fills its place in the list, with a 256-pixel bitmap, so the
  // indices of sources and materials stay in step.
  EXPECT_EQ(sources[2]->getWidth(), 256u);

  for (U32 k = 0; k < 2; k++) {
    SCOPED_TRACE(k ? "RGBA" : "RGB");
    const GBitmap* seamed = sources[k];
    GBitmap* plain = TextureManager::loadBitmapInstance(k ? "terrain/mat_rgba" : "terrain/mat_rgb",
                                                        false);
    ASSERT_NE(plain, nullptr);
    // The mip levels come from the unseamed picture. Away from the seams the block's levels must
    // match them byte for byte, so the block has to average its seams after building its mips, not
    // before.
    plain->extrudeMipLevels();
    const U32 bpp = seamed->getBytesPerPixel();
    ASSERT_EQ(bpp, k ? 4u : 3u);
    ASSERT_EQ(seamed->getNumMipLevels(), 7u);
    for (U32 level = 0; level < 7; level++) {
      const U32 w = seamed->getWidth(level);
      for (U32 y = 0; y < w; y++)
        for (U32 x = 0; x < w; x++) {
          // Seams lie along the outer edges and both sides of the middle, on the three largest
          // levels only. At 64 pixels these are columns and rows 0, 31, 32 and 63.
          const bool onSeam = level < 3 && (x == 0 || x == w - 1 || x == w / 2 - 1 || x == w / 2 ||
                                            y == 0 || y == w - 1 || y == w / 2 - 1 || y == w / 2);
          const U8* a = seamed->getAddress(x, y, level);
          const U8* b = plain->getAddress(x, y, level);
          if (!onSeam) {
            ASSERT_EQ(memcmp(a, b, bpp), 0) << "level " << level << " " << x << ", " << y;
            continue;
          }
          if (y == 0 || y == w - 1 || y == w / 2 - 1 || y == w / 2)
            continue;  // rows are averaged after the columns
          // A column pair away from the seamed rows: the average of the pair, every byte.
          const U32 mate = x == 0 ? w - 1 : x == w - 1 ? 0 : x == w / 2 ? w / 2 - 1 : w / 2;
          // Partners at 64 pixels are 0 with 63, which touch when the picture repeats, and 31 with
          // 32. Both come from the plain copy, since the seamed one already holds the averages.
          const U8* m = plain->getAddress(mate, y, level);
          // Alpha is averaged like the colours, and halves round down: 10 and 13 give 11.
          for (U32 c = 0; c < bpp; c++)
            ASSERT_EQ(a[c], (U32(b[c]) + m[c]) / 2) << "level " << level << " " << x << ", " << y;
        }
    }
    delete plain;
  }
}
