// The ".ter" reader and writer against files of tools/terWriter.py, and the grid map and chunk
// deviances against a brute force over random fields.
#include <string.h>

#include <algorithm>
#include <random>

#include "terrainTestEnv.h"

using namespace ttest;
using namespace Terrain;

namespace {

// Keeps only the low byte of the value; the builders below use it for the version byte and for the
// length in front of a name.
std::string u8(U32 v) { return std::string(1, char(v)); }
// Writes the low byte first whatever the host's byte order, so 1 << 30 becomes 00 00 00 40.
std::string le32(U32 v) {
  std::string s(4, '\0');
  for (U32 i = 0; i < 4; i++)
    s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
// The table has eight slots whatever the list's size: missing names go out as a lone zero length
// byte, and names past the eighth are dropped. {"a"} gives 2 + 7 = 9 bytes.
std::string names(const std::vector<std::string>& list) {
  std::string out;
  for (U32 i = 0; i < 8; i++) {
    const std::string n = i < list.size() ? list[i] : "";
    out += u8(U32(n.size())) + n;
  }
  return out;
}
// A file of the layout, with flat heights and square bytes given.
std::string fileBytes(U32 version, const std::string& squares, const std::vector<std::string>& nameList,
                      const std::string& tail) {
  // The zero bytes are the heights, two per point. Neither the squares' size nor the tail is
  // checked, so a caller can pass too few maps to build a short file.
  return u8(version) + std::string(2 * BlockSquares, '\0') + squares + names(nameList) + tail;
}

}  // namespace

TEST(TerrainFileWriter, ToolAndEngineWriteTheSameHills) {
  const std::string tool = terWriter("hills");
  // 1 version byte, 2 * 65536 of heights, 65536 of squares, 8 empty names of one byte and two
  // empty scripts of four bytes: 196625, with no alpha map.
  ASSERT_EQ(tool.size(), 196625u);
  TerrainFile file;
  const StringTableEntry name = StringTable->insert("Default", true);
  file.makeTestHills(1, &name);
  EXPECT_EQ(file.getHeight(64, 64), 20000);
  EXPECT_EQ(writeTerrain(file), tool) << "the hills of the engine and of the tool differ";
  // The material without an alpha map was written empty and cleared in the instance.
  EXPECT_EQ(file.mMaterialFileName[0], nullptr);
}

TEST(TerrainFileWriter, DemoRoundTripsAtEveryVersion) {
  struct Case {
    U32 version;
    bool maps;
    bool scripts;
  } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    const std::string bytes = terWriter("demo --version " + std::to_string(c.version));
    ASSERT_FALSE(bytes.empty());
    // Each tapOn starts a fresh capture, which the later tests rely on when they call it again
    // without a tapOff. The captured lines can still be read after tapOff.
    tapOn();
    TerrainFile* file = readTerrain(bytes);
    tapOff();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(countPrinted(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!"),
              c.version < 3 ? 1u : 0u);
    // The resave notice is one of these seven lines, so this also catches any extra message; a
    // version-3 file must load silently.
    EXPECT_EQ(printed().size(), c.version < 3 ? 7u : 0u);
    EXPECT_STREQ(file->mMaterialFileName[0], "world/terrain_grass");
    EXPECT_STREQ(file->mMaterialFileName[1], "world/terrain_rock");
    EXPECT_EQ(file->mMaterialFileName[2], nullptr);
    EXPECT_EQ(file->mTextureScript != nullptr, c.scripts);
    if (c.version == 1) {
      // A map per base slot in use, 255 at each point of that slot's squares.
      ASSERT_NE(file->mMaterialAlphaMap[1], nullptr);
      for (U32 i = 0; i < BlockSquares; i++)
        ASSERT_EQ(file->mMaterialAlphaMap[file->mBaseMaterialMap[i]][i], 255) << i;
      EXPECT_EQ(file->mMaterialAlphaMap[2], nullptr);
    }
    // Only version 3 can match byte for byte: the writer puts out version 3, so an older file
    // would differ from its first byte on.
    if (c.version == 3) {
      EXPECT_STREQ(file->getTextureScript(), "grass below, rock on the slopes");
      EXPECT_EQ(writeTerrain(*file), bytes) << "a version-3 file written back differs";
    }
    // The reader hands over ownership of the instance, so each successful read in these tests ends
    // in a delete.
    delete file;
  }
}

TEST(TerrainFileReader, VersionsAndDamage) {
  const std::string v3 = terWriter("demo");
  ASSERT_FALSE(v3.empty());
  // Version 0 reads like version 2 (alpha maps, no scripts).
  std::string v0 = terWriter("demo --version 2");
  // The version is the first byte, so overwriting it changes how the rest is read without moving
  // anything.
  v0[0] = 0;
  tapOn();
  TerrainFile* file = readTerrain(v0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(printed().size(), 7u);
  EXPECT_NE(file->mMaterialAlphaMap[1], nullptr);
  EXPECT_EQ(file->mTextureScript, nullptr);
  delete file;

  // Above version 3: refused without a message.
  std::string v4 = v3;
  v4[0] = 4;
  tapOn();
  EXPECT_EQ(readTerrain(v4), nullptr);
  EXPECT_TRUE(printed().empty());

  // Short files, cut in every part of the layout: refused once, naming the fault.
  const size_t cuts[] = {0, 1, 1000, SquaresOffset + 10, NamesOffset + 3, NamesOffset + 40,
                         v3.size() - 70000, v3.size() - 30, v3.size() - 1};
  // The cuts fall before the version, after it, in the heights, in the squares, inside the first
  // name, among the empty name slots, in the first of the two maps, inside the last script and one
  // byte before the end. The scripts with their lengths take 98 bytes, so 70000 from the end is
  // 69902 from the end of the maps, more than one map of 65536.
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    tapOn();
    EXPECT_EQ(readTerrain(v3.substr(0, cut)), nullptr);
    EXPECT_EQ(countPrinted("constructTerrainFile: short file"), 1u);
    EXPECT_EQ(printed().size(), 1u);
  }
  tapOff();
  // A script length past the end is refused too: the texture script's length replaced.
  const std::string texture = "grass below, rock on the slopes";
  const std::string heightfield = "flat ground, a bowl for the pond, hills towards the horizon";
  // Counts back from the end, where each script follows its own length: 59 + 4 + 31 + 4 = 98
  // bytes. The assertion below proves the position before the length is overwritten.
  const size_t lengthAt = v3.size() - heightfield.size() - 4 - texture.size() - 4;
  ASSERT_EQ(v3.substr(lengthAt, 4), le32(U32(texture.size())));
  // Claims 2^30 bytes of script while fewer than 100 remain; the texts themselves are left whole,
  // so the length alone must cause the refusal.
  const std::string damaged = v3.substr(0, lengthAt) + le32(1u << 30) + v3.substr(lengthAt + 4);
  tapOn();
  EXPECT_EQ(readTerrain(damaged), nullptr);
  EXPECT_EQ(countPrinted("constructTerrainFile: short file"), 1u);
  tapOff();
}

TEST(TerrainFileReader, NamesPackAndVersionOneMaps) {
  // Slots "", "b", "", "d", then four empty ones: two names in slots 0 and 1, two maps read.
  std::string mapB(BlockSquares, '\x11'), mapD(BlockSquares, '\x22');
  const std::string packed =
      fileBytes(2, std::string(BlockSquares, '\0'), {"", "b", "", "d"}, mapB + mapD);
  TerrainFile* file = readTerrain(packed);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->mMaterialFileName[0], "b");
  EXPECT_STREQ(file->mMaterialFileName[1], "d");
  for (U32 i = 2; i < 8; i++)
    EXPECT_EQ(file->mMaterialFileName[i], nullptr) << i;
  // Maps are stored one per non-empty name, in name order, so the first map belongs to "b" and
  // moves with it to slot 0. Indexing them by the file's slots would pair names with the wrong
  // maps.
  EXPECT_EQ(file->mMaterialAlphaMap[0][123], 0x11);
  EXPECT_EQ(file->mMaterialAlphaMap[1][123], 0x22);
  EXPECT_EQ(file->mMaterialAlphaMap[2], nullptr);
  delete file;
  // One map short: refused.
  tapOn();
  // The two non-empty names call for two maps and only one follows.
  EXPECT_EQ(readTerrain(fileBytes(2, std::string(BlockSquares, '\0'), {"", "b", "", "d"}, mapB)),
            nullptr);
  tapOff();
  // Names are interned case-sensitively.
  file = readTerrain(fileBytes(2, std::string(BlockSquares, '\0'), {"Grass"}, mapB));
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->mMaterialFileName[0], "Grass");
  delete file;

  // Version 1: a square of base material 5 gives map 5 the value 255 at its point; the stored
  // flag is kept, bits 3-6 are dropped.
  std::string squares(BlockSquares, '\0');
  // The byte is 0xFD: the stored flag in bit 7, bits 3-6 all set, and base material 5 in the low
  // three bits.
  squares[300] = char(0x80 | 0x78 | 5);
  tapOn();
  // The tail is empty because version 1 carries neither maps nor scripts; the maps checked below
  // are made from the square bytes.
  file = readTerrain(fileBytes(1, squares, {"a"}, ""));
  tapOff();
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->mMaterialAlphaMap[5], nullptr);
  EXPECT_EQ(file->mMaterialAlphaMap[5][300], 255);
  EXPECT_EQ(file->mMaterialAlphaMap[5][301], 0);
  // Every other square has byte 0 and so base material 0, which is why map 0 exists although only
  // square 300 was set.
  EXPECT_EQ(file->mMaterialAlphaMap[0][301], 255);
  for (U32 m : {1u, 2u, 3u, 4u, 6u, 7u})
    EXPECT_EQ(file->mMaterialAlphaMap[m], nullptr) << m;
  EXPECT_EQ(file->mBaseMaterialMap[300], 5);
  EXPECT_EQ(file->mMaterialMap[300].flags, SquareMaterial::Stored);
  // Written back: slot 5 and the stored flag, nothing of bits 3-6.
  const std::string written = writeTerrain(*file);
  // The cast matters where char is signed: 0x85 would otherwise compare as a negative number.
  EXPECT_EQ(U8(written[SquaresOffset + 300]), 0x85);
  delete file;
}

TEST(TerrainFileWriter, SaveClearsUnmappedNames) {
  TerrainFile file;
  file.mMaterialFileName[0] = StringTable->insert("zero", true);
  file.mMaterialFileName[1] = StringTable->insert("kept", true);
  file.mMaterialFileName[2] = StringTable->insert("none", true);
  // The trailing parentheses zero the array. An all-zero map counts as no map, so slot 0 loses its
  // name just as slot 2 does, which has no map at all; one nonzero byte is enough to keep slot 1.
  file.mMaterialAlphaMap[0] = new U8[BlockSquares]();
  file.mMaterialAlphaMap[1] = new U8[BlockSquares]();
  file.mMaterialAlphaMap[1][7] = 9;
  const std::string bytes = writeTerrain(file);
  EXPECT_EQ(file.mMaterialFileName[0], nullptr);
  EXPECT_STREQ(file.mMaterialFileName[1], "kept");
  EXPECT_EQ(file.mMaterialFileName[2], nullptr);
  // "", "kept", "" ... one map, two empty scripts.
  EXPECT_EQ(bytes.size(), NamesOffset + 1 + 5 + 6 + BlockSquares + 8u);
  // Reading packs the names, so what was saved from slot 1 comes back in slot 0 together with its
  // map.
  TerrainFile* back = readTerrain(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->mMaterialFileName[0], "kept");
  EXPECT_EQ(back->mMaterialAlphaMap[0][7], 9);
  delete back;
  // The console cannot write files: save fails.
  EXPECT_FALSE(file.save("terrain/out.ter"));
}

// ---- The grid map ------------------------------------------------------------------------------

namespace {

// Independent measures, in the form of the definitions.
U32 planeDev(const PlaneF& p, F32 k, F32 l, F32 h) {
  // Solves the plane equation for z at (k, l). The division is sound because the triangles passed
  // in cover a real area in xy, so p.z is not zero; the sign of the normal cancels out.
  const F32 ph = -(p.x * k + p.y * l + p.d) / p.z;
  const F32 dev = fabsf(ph - h);
  // The fraction is dropped, so a deviation of 0.9 counts as 0, and large values are capped at the
  // 16-bit maximum.
  return dev > 65535.0f ? 65535u : U32(dev);
}

// Expected values for one grid square: the height range over its points, and whether all or any of
// its unit squares are empty.
struct Brute {
  U16 lo, hi;
  bool split;  // the deviation rule alone (devSplit < devOther)
  bool all, any;
};

// Measures square (i, j) of level L straight from the height samples. It spans 2^L steps a side,
// so level 3, i = 2 covers x = 16 to 24, both ends included.
Brute bruteSquare(const TerrainFile& f, U32 L, U32 i, U32 j) {
  const S32 s = 1 << L;
  const S32 x = S32(i) * s, y = S32(j) * s;
  auto h = [&](S32 px, S32 py) { return F32(f.mHeightMap[wrapIndex(px, py)]); };
  const F32 fs = F32(s);
  // Corners are relative to the square's own origin, so k and l go into the planes unchanged. A
  // and B meet along the p0-p2 diagonal, C and D along p1-p3.
  const Point3F p0{0, 0, h(x, y)}, p1{0, fs, h(x, y + s)}, p2{fs, fs, h(x + s, y + s)},
      p3{fs, 0, h(x + s, y)};
  const PlaneF A(p0, p1, p2), B(p0, p2, p3), C(p0, p1, p3), D(p1, p2, p3);
  // The range starts inverted and all starts true, so the first sample and the first square settle
  // them.
  Brute b{0xFFFF, 0, false, true, false};
  U32 devSplit = 0, devOther = 0;
  for (S32 l = 0; l <= s; l++)
    for (S32 k = 0; k <= s; k++) {
      const F32 v = h(x + k, y + l);
      b.lo = std::min<U16>(b.lo, U16(v));
      b.hi = std::max<U16>(b.hi, U16(v));
      const U32 a1 = planeDev(A, F32(k), F32(l), v), b1 = planeDev(B, F32(k), F32(l), v);
      // A lies where k < l and B where k > l; a point on the diagonal belongs to both and takes
      // the larger deviation.
      devSplit = std::max(devSplit, k < l ? a1 : k > l ? b1 : std::max(a1, b1));
      const U32 c1 = planeDev(C, F32(k), F32(l), v), d1 = planeDev(D, F32(k), F32(l), v);
      devOther = std::max(devOther, k + l < s ? c1 : k + l > s ? d1 : std::max(c1, d1));
      // There are s + 1 points a side but only s squares, so the last row and column count for
      // heights and not for emptiness.
      if (k < s && l < s) {
        const bool e = f.mMaterialMap[wrapIndex(x + k, y + l)].flags & SquareMaterial::Empty;
        b.all = b.all && e;
        b.any = b.any || e;
      }
    }
  // The comparison is strict: equal deviations, as on a flat field, give no split.
  b.split = devSplit < devOther;
  return b;
}

// Random heights reach at most 4000 + 1999, well inside 16 bits. The flat field makes every
// deviation tie at zero, and about one square in ten is empty in both.
void randomField(TerrainFile& f, std::mt19937& rng, bool flat) {
  std::uniform_int_distribution<int> height(0, 4000), coin(0, 9);
  for (U32 i = 0; i < BlockSquares; i++) {
    f.mHeightMap[i] = flat ? 777 : U16(height(rng) + ((i * 37) % 2000));
    f.mMaterialMap[i].flags = coin(rng) == 0 ? SquareMaterial::Empty : 0;
  }
  // Whole empty blocks so that coarser levels see Empty too.
  for (U32 y = 32; y < 48; y++)
    for (U32 x = 64; x < 80; x++)
      f.mMaterialMap[x + (y << 8)].flags = SquareMaterial::Empty;
  // Map 0 is present but all zero, map 3 has scattered ones, so the test can tell a map that
  // exists from one that is used.
  f.mMaterialAlphaMap[0] = new U8[BlockSquares]();
  f.mMaterialAlphaMap[3] = new U8[BlockSquares]();
  for (U32 i = 0; i < BlockSquares; i += 97)
    f.mMaterialAlphaMap[3][i] = 1;
}

// Error at a middle point when the line from a to b replaces it. The halving is in integers: ends
// 5 and 8 give 6, so a middle of 9 deviates by 3.
U32 lineDev(const TerrainFile& f, S32 x0, S32 y0, S32 ai, S32 aj, S32 bi, S32 bj, S32 mi, S32 mj) {
  const S32 a = f.mHeightMap[wrapIndex(x0 + ai, y0 + aj)];
  const S32 b = f.mHeightMap[wrapIndex(x0 + bi, y0 + bj)];
  const S32 m = f.mHeightMap[wrapIndex(x0 + mi, y0 + mj)];
  return U32(abs((a + b) / 2 - m));
}

}  // namespace

TEST(TerrainGridMap, AgainstBruteForceOverRandomFields) {
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat field" : "random field");
    std::mt19937 rng(flat ? 7 : 11);
    TerrainFile* f = new TerrainFile;
    randomField(*f, rng, flat);
    f->buildGridMap();
    U32 mismatches = 0;
    for (U32 L = 0; L < GridLevels; L++) {
      const U32 n = BlockSize >> L;
      for (U32 j = 0; j < n; j++)
        for (U32 i = 0; i < n; i++) {
          // findSquare takes sample coordinates, not square indices, hence the shift back up by
          // the level.
          const GridSquare& sq = *f->findSquare(L, Point2I(S32(i << L), S32(j << L)));
          const Brute b = bruteSquare(*f, L, i, j);
          const bool checker = (i & 1) == (j & 1);
          bool split = b.split;
          if (L == 0) {
            split = checker;
          } else if (L <= 3) {
            // On levels 1 to 3 the checker pattern wins when it equals the parent's split flag;
            // otherwise the deviation rule stands. Square (2, 3) has checker false: under an
            // unsplit parent it is unsplit whatever its deviations, under a split parent they
            // decide. The parent's flag comes from the built map and is itself checked when its
            // level is reached.
            const GridSquare& parent = *f->findSquare(L + 1, Point2I(S32(i << L), S32(j << L)));
            if (checker == ((parent.flags & GridSquare::Split) != 0))
              split = checker;
          }
          const bool ok = sq.minHeight == b.lo && sq.maxHeight == b.hi &&
                          ((sq.flags & GridSquare::Split) != 0) == split &&
                          ((sq.flags & GridSquare::Empty) != 0) == b.all &&
                          ((sq.flags & GridSquare::HasEmpty) != 0) == b.any;
          // Every mismatch is counted, but only the first five are reported, which keeps a broken
          // build readable.
          if (!ok && mismatches++ < 5)
            ADD_FAILURE() << "level " << L << " square (" << i << ", " << j << "): expected "
                          << b.lo << ".." << b.hi << " split " << split << ", got "
                          << sq.minHeight << ".." << sq.maxHeight << " flags " << sq.flags;
          // Ties leave the coarse levels unsplit, and an unsplit parent then gives false on either
          // branch, down to level 1. Level 0 follows the checker pattern even on flat ground.
          if (flat && L > 0) {
            EXPECT_FALSE(sq.flags & GridSquare::Split);
          }
        }
    }
    // Material bits: level 0 from the four corners, level 1 the OR of the children, none above.
    for (U32 y = 0; y < BlockSize; y++)
      for (U32 x = 0; x < BlockSize; x++) {
        const U8* m = f->mMaterialAlphaMap[3];
        const bool present = m[wrapIndex(x, y)] || m[wrapIndex(x + 1, y)] ||
                             m[wrapIndex(x, y + 1)] || m[wrapIndex(x + 1, y + 1)];
        const U16 flags = f->mGridMap[0][x + (y << 8)].flags;
        // Material m has bit 0x8 << m, so the eight maps fill the mask 0x7F8 used below.
        ASSERT_EQ((flags & (0x8 << 3)) != 0, present) << x << ", " << y;
        ASSERT_EQ(flags & 0x8, 0);  // map 0 is all zero
      }
    for (U32 y = 0; y < 128; y++)
      for (U32 x = 0; x < 128; x++) {
        U16 expected = 0;
        // The low bit of c steps in x and the high bit in y: for (5, 2), c = 3 is the child (11,
        // 5).
        for (U32 c = 0; c < 4; c++)
          expected |= f->mGridMap[0][(2 * x + (c & 1)) + ((2 * y + (c >> 1)) << 8)].flags & 0x7F8;
        ASSERT_EQ(f->mGridMap[1][x + (y << 7)].flags & 0x7F8, expected);
      }
    for (U32 L = 2; L < GridLevels; L++)
      for (U32 i = 0; i < (BlockSize >> L) * (BlockSize >> L); i++)
        ASSERT_EQ(f->mGridMap[L][i].flags & 0x7F8, 0);

    // Chunk deviances as the three cumulative steps over the wrapped 5 x 5 points.
    for (U32 cy = 0; cy < 64; cy++)
      for (U32 cx = 0; cx < 64; cx++) {
        // A chunk is 4 squares a side, and its fifth row and column of points wrap to the opposite
        // border at the block's edge.
        const S32 x0 = S32(cx * 4), y0 = S32(cy * 4);
        U32 d0 = 0;
        for (S32 j = 0; j <= 4; j += 2)
          d0 = std::max({d0, lineDev(*f, x0, y0, 0, j, 2, j, 1, j), lineDev(*f, x0, y0, 2, j, 4, j, 3, j)});
        for (S32 i = 0; i <= 4; i += 2)
          d0 = std::max({d0, lineDev(*f, x0, y0, i, 0, i, 2, i, 1), lineDev(*f, x0, y0, i, 2, i, 4, i, 3)});
        // Each step starts from the one before, so the deviances never decrease. This one adds the
        // centres of the four 2 x 2 cells, measured against both diagonals.
        U32 d1 = d0;
        for (S32 cj = 1; cj <= 3; cj += 2)
          for (S32 ci = 1; ci <= 3; ci += 2)
            d1 = std::max({d1, lineDev(*f, x0, y0, ci - 1, cj - 1, ci + 1, cj + 1, ci, cj),
                           lineDev(*f, x0, y0, ci + 1, cj - 1, ci - 1, cj + 1, ci, cj)});
        // Adds the middle of each outer side against the full four-step line.
        const U32 d2 = std::max({d1, lineDev(*f, x0, y0, 0, 0, 4, 0, 2, 0),
                                 lineDev(*f, x0, y0, 0, 4, 4, 4, 2, 4),
                                 lineDev(*f, x0, y0, 0, 0, 0, 4, 0, 2),
                                 lineDev(*f, x0, y0, 4, 0, 4, 4, 4, 2)});
        // One bit per square, row by row: dx = 1, dy = 2 is bit 9.
        U16 empty = 0;
        for (U32 dy = 0; dy < 4; dy++)
          for (U32 dx = 0; dx < 4; dx++)
            if (f->mMaterialMap[wrapIndex(x0 + S32(dx), y0 + S32(dy))].flags & SquareMaterial::Empty)
              empty |= U16(1u << (4 * dy + dx));
        const GridChunk& c = f->mChunkMap[cx + cy * 64];
        ASSERT_EQ(c.deviance[0], d0) << cx << ", " << cy;
        ASSERT_EQ(c.deviance[1], d1) << cx << ", " << cy;
        ASSERT_EQ(c.deviance[2], d2) << cx << ", " << cy;
        ASSERT_EQ(c.emptyFlags, empty) << cx << ", " << cy;
        // Checking the last is enough, since d2 is at least d1 and d1 at least d0.
        if (flat) {
          ASSERT_EQ(d2, 0u);
        }
      }
    delete f;
  }
}
