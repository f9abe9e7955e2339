// The detail-level block and the vehicle block on the tool's files: sizes, byte-exact round trips,
// the version gates of blocks 0 to 14, the packed light-map planes, the padding and trailer words,
// and hostile blocks (huge counts, bad indices, cut streams) refused with one message and without
// keeping memory.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "interiorFixtures.h"

namespace itest {
namespace {

// Formats one number through a caller-supplied printf format. The callers use %.9g, whose nine
// significant digits tell apart any two different F32 values, so equal text means equal
// coordinates. Such a result is well under the 64 bytes of the buffer.
std::string fmt(const char* f, double a) {
  char buf[64];
  snprintf(buf, sizeof(buf), f, a);
  return buf;
}

// What every block version holds alike, one record a line (BSP children through the accessors).
std::string commonModel(const Interior& it) {
  // Builds a text dump so that interiors read from different block versions can be compared as one
  // string. The file version, raw BSP child values, edges, normals and texture matrices stay out
  // because they differ between versions; a field added here must read the same from version 0 to
  // 14.
  std::string o;
  auto add = [&](const std::string& s) { o += s + "\n"; };
  add("detail " + std::to_string(it.detailLevel) + " " + std::to_string(it.minPixels) + " alarm " +
      std::to_string(it.hasAlarmState()) + " entries " + std::to_string(it.numLightStateEntries));
  for (const PlaneF& p : it.planes)
    add("plane " + fmt("%.9g", p.x) + fmt(" %.9g", p.y) + fmt(" %.9g", p.z) + fmt(" %.9g", p.d));
  for (const ItrPaddedPoint& p : it.points)
    add("point " + fmt("%.9g", p.point.x) + fmt(" %.9g", p.point.y) + fmt(" %.9g", p.point.z));
  // Raw child values cannot be compared, because the leaf bits sit in different places before
  // version 14 and from it on. The accessors decode them by the interior's own version, giving a
  // node number, a solid leaf's index or an empty leaf's zone.
  auto child = [&](U32 c) {
    if (!it.isBSPLeafIndex(c))
      return "node " + std::to_string(c);
    return std::string(it.isBSPSolidLeaf(c) ? "solid " : "empty ") +
           std::to_string(it.isBSPSolidLeaf(c) ? it.getBSPSolidLeafIndex(c)
                                               : it.getBSPEmptyLeafZone(c));
  };
  for (const Interior::IBSPNode& n : it.bspNodes)
    add("bsp " + std::to_string(n.planeIndex) + " " + child(n.frontIndex) + " " +
        child(n.backIndex) + " terminal " + std::to_string(n.terminalZone));
  for (U32 w : it.windings)
    add("winding " + std::to_string(w));
  for (const Interior::Zone& z : it.zones)
    add("zone " + std::to_string(z.portalStart) + " " + std::to_string(z.portalCount) + " " +
        std::to_string(z.surfaceStart) + " " + std::to_string(z.surfaceCount) + " planes " +
        std::to_string(z.planeStart) + " " + std::to_string(z.planeCount));
  for (const Interior::Portal& p : it.portals)
    add("portal " + std::to_string(p.planeIndex) + " " + std::to_string(p.triFanStart) + " " +
        std::to_string(p.zoneFront) + " " + std::to_string(p.zoneBack));
  // Surfaces, light-map planes, both light-map index lists and surfaceZone are parallel arrays,
  // all indexed by the surface number.
  for (U32 i = 0; i < it.surfaces.size(); i++) {
    const Interior::Surface& s = it.surfaces[i];
    // Just two of the eight plane numbers go into the record, as a sample of the unpacked
    // light-map planes; PackedLightMapPlanes checks the unpacking in full.
    const Interior::TexGenPlanes& l = it.lmTexGenEQs[i];
    add("surface " + std::to_string(s.windingStart) + " " + std::to_string(s.windingCount) + " " +
        std::to_string(s.planeIndex) + " " + std::to_string(s.textureIndex) + " " +
        std::to_string(s.surfaceFlags) + " " + std::to_string(s.fanMask) + " map " +
        std::to_string(s.mapOffsetX) + " " + std::to_string(s.mapSizeY) + " lights " +
        std::to_string(s.lightCount) + " lm " + fmt("%.9g", l.planeX.y) + fmt(" %.9g", l.planeX.d) +
        " lmap " + std::to_string(it.normalLMapIndices[i]) + " " +
        std::to_string(it.alarmLMapIndices[i]) + " zone " + std::to_string(it.surfaceZone[i]));
  }
  for (const Interior::NullSurface& n : it.nullSurfaces)
    add("null " + std::to_string(n.windingStart) + " " + std::to_string(n.windingCount));
  for (U32 i = 0; i < it.lightMaps.size(); i++)
    add("lightmap " + std::to_string(it.lightMaps[i]->getWidth()) + " keep " +
        std::to_string(it.lightMapKeep[i]));
  // The light's name is looked up and written out, so the record compares the text that nameIndex
  // leads to and not the offset itself.
  for (const Interior::AnimatedLight& l : it.animatedLights)
    add(std::string("light ") + it.getName(l.nameIndex) + " " + std::to_string(l.flags));
  add("triggerable " + std::to_string(it.numTriggerableLights) + " buffer " +
      std::to_string(it.stateDataBuffer.size()));
  for (const Interior::ConvexHull& h : it.convexHulls)
    add("hull " + std::to_string(h.hullStart) + " " + std::to_string(h.surfaceCount) + " " +
        std::to_string(h.polyListStringStart) + " static " + std::to_string(h.staticMesh));
  add("strings " + std::to_string(it.polyListStrings.size()) + " bins " +
      std::to_string(it.coordBinIndices.size()) + " border " +
      std::to_string(it.getLightMapBorderSize()));
  // These arrays are rebuilt by the read and are not stored in the block, so their sizes show that
  // the geometry came out alike from every version.
  add("geometry " + std::to_string(it.texCoords.size()) + " " +
      std::to_string(it.lightMapTexCoords.size()));
  return o;
}

TEST_F(InteriorTest, EmptyBlockAndResourceHaveTheirSizes) {
  // Both sizes pin the layout that other code here counts on: the offsets in
  // HugeCountsAreRefusedBeforeAllocating, and vehicleBlockOf, which splits the 2391 bytes into 9
  // of header, 2294 of block, 24 of counts and flag, 60 of vehicle block and 4 of final flag.
  EXPECT_EQ(toolBlock("empty").size(), 2294u);
  EXPECT_EQ(toolResource("empty").size(), 2391u);
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("empty")));
  EXPECT_EQ(it.fileVersion, 14u);
  EXPECT_EQ(it.getLightMapBorderSize(), 0u);
  EXPECT_EQ(it.getSurfaceCount() + it.getNumZones() + it.planes.size(), 0u);
  EXPECT_EQ(printed().size(), 0u) << printedText();
}

TEST_F(InteriorTest, WriteOfReadGivesTheToolsBytesForEveryPreset) {
  for (const char* preset : kPresets) {
    const std::string bytes = toolBlock(preset);
    Interior it;
    ASSERT_TRUE(readBlock(it, bytes)) << preset << "\n" << printedText();
    // Comparing inside EXPECT_TRUE makes a mismatch report the preset alone; EXPECT_EQ would print
    // both binary strings.
    EXPECT_TRUE(writeBlock(it) == bytes) << preset;
  }
  // The preset two-rooms is left out because vehicleBlockOf finds the vehicle block by a sum that
  // holds just for resources with one detail level.
  for (const char* preset : {"empty", "box", "hulls"}) {
    const std::string bytes = vehicleBlockOf(preset);
    MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
    Interior it;
    ASSERT_TRUE(it.readVehicleCollision(in)) << preset;
    // The reader must stop exactly at the end of the block, since in a resource the game-entity
    // flag follows at once.
    EXPECT_EQ(in.getPosition(), bytes.size()) << preset;
    // The 16 spare bytes let a writer that produces too much get past the end, so that the longer
    // output fails the comparison below.
    std::string out(bytes.size() + 16, '\0');
    MemStream s(U32(out.size()), out.data(), false, true);
    ASSERT_TRUE(it.writeVehicleCollision(s));
    EXPECT_TRUE(out.substr(0, s.getPosition()) == bytes) << preset;
  }
  EXPECT_EQ(printed().size(), 0u) << printedText();
}

TEST_F(InteriorTest, EveryVersionReadsIntoTheSameModel) {
  Interior latest;
  ASSERT_TRUE(readBlock(latest, toolBlock("two-rooms", 14)));
  const std::string want = commonModel(latest);
  // Without edges and normals in the model, the per-version checks in the loop would compare 0
  // with 0 and prove nothing.
  ASSERT_GT(latest.edges.size(), 0u);
  ASSERT_GT(latest.normals.size(), 0u);
  for (int v : {0, 1, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE("version " + std::to_string(v));
    Interior it;
    ASSERT_TRUE(readBlock(it, toolBlock("two-rooms", v))) << printedText();
    EXPECT_EQ(it.fileVersion, U32(v));
    // The dump leaves out fileVersion, so the text must match to the last character although the
    // blocks are laid out differently.
    EXPECT_EQ(commonModel(it), want);
    // Edges and zone static meshes from 12, normals and tex matrices from 11.
    EXPECT_EQ(it.edges.size(), v >= 12 ? latest.edges.size() : 0u);
    EXPECT_EQ(it.normals.size(), v >= 11 ? latest.normals.size() : 0u);
    EXPECT_EQ(it.texMatrices.size(), v >= 11 ? latest.texMatrices.size() : 0u);
    // There is one texture matrix index for each winding entry, hence the comparison with the
    // winding count.
    EXPECT_EQ(it.texMatIndices.size(), v >= 11 ? latest.windings.size() : 0u);
    // Children before 14 are the U16 values as stored, leaf bit 0x8000.
    for (const Interior::IBSPNode& n : it.bspNodes)
      for (U32 c : {n.frontIndex, n.backIndex}) {
        // A child widened from U16 stays below 0x10000, so it can never carry the version-14 leaf
        // bit 0x80000. Code must therefore ask isBSPLeafIndex of the same interior and not test a
        // fixed bit.
        EXPECT_LT(c, 0x10000u);
        EXPECT_EQ(it.isBSPLeafIndex(c), (c & 0x8000) != 0);
      }
    // Light direction maps read from these blocks are null entries, so code walking the list has
    // to expect null pointers.
    for (GBitmap* dir : it.lightDirMaps)
      EXPECT_EQ(dir, nullptr);
    // From 12 on a block carries everything the version-14 one does: written again it is the
    // tool's version-14 block (children moved to the version-14 bits).
    if (v >= 12) {
      // The writer emits version 14 whatever version was read. Blocks before 12 are not compared,
      // because they carry no edges and the output would lack them.
      EXPECT_TRUE(writeBlock(it) == toolBlock("two-rooms", 14));
    }
  }
  // The leaf value of a version-13 child is an ordinary node index in a version-14 interior.
  Interior v13;
  ASSERT_TRUE(readBlock(v13, toolBlock("two-rooms", 13)));
  // The front child of the root is a leaf in this preset, which gives a real stored leaf value to
  // try on both interiors.
  const U32 leaf = v13.bspNodes[0].frontIndex;
  EXPECT_TRUE(v13.isBSPLeafIndex(leaf));
  EXPECT_EQ(leaf & 0x8000, 0x8000u);
  EXPECT_FALSE(latest.isBSPLeafIndex(leaf));
  EXPECT_EQ(printed().size(), 0u) << printedText();
}

// The packed word holds an axis pair in its top three bits, the x exponent from bit 6 and the y
// exponent from bit 0; a scale is 2 to the minus exponent. In the second case, pair 3 with
// exponents 5 and 8 gives planeX.y = 1/32 and planeY.z = 1/256. The third reaches the largest
// exponent, 63.
TEST_F(InteriorTest, PackedLightMapPlanes) {
  struct Case {
    U16 packed;
    F32 x[4], y[4];
  } cases[] = {
      {U16(0 << 13), {1, 0, 0, 0.5f}, {0, 1, 0, -2}},                        // exponent 0: 1
      {U16((3 << 13) | (5 << 6) | 8), {0, 1.0f / 32, 0, 0.5f}, {0, 0, 1.0f / 256, -2}},
      {U16((4 << 13) | (63 << 6) | 1), {0, 0, F32(1.0 / 9223372036854775808.0), 0.5f},
       {0.5f, 0, 0, -2}},
  };
  for (const Case& c : cases) {
    // A packed plane pair takes ten bytes: the U16 word, then the two F32 offsets that become the
    // d of each plane. They are copied with memcpy because offsets 2 and 6 need not be aligned for
    // an F32.
    char bytes[10];
    const F32 dx = 0.5f, dy = -2;
    memcpy(bytes, &c.packed, 2);
    memcpy(bytes + 2, &dx, 4);
    memcpy(bytes + 6, &dy, 4);
    MemStream in(10, bytes, true, false);
    Interior it;
    PlaneF px, py;
    ASSERT_TRUE(it.readLMapTexGen(in, px, py)) << c.packed;
    // Powers of two are exact in an F32, so the components are compared for equality and not
    // within a tolerance. This also checks that the unused axes are set to 0.
    const F32 gx[4] = {px.x, px.y, px.z, px.d}, gy[4] = {py.x, py.y, py.z, py.d};
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(gx[k], c.x[k]) << c.packed << " x" << k;
      EXPECT_EQ(gy[k], c.y[k]) << c.packed << " y" << k;
    }
    char back[10];
    MemStream out(10, back, false, true);
    ASSERT_TRUE(it.writeLMapTexGen(out, px, py));
    // The writer must recover the axis pair and both exponents from the planes alone and arrive at
    // the same ten bytes.
    EXPECT_EQ(memcmp(back, bytes, 10), 0) << c.packed;
  }
  // Three bits can hold 0 to 7, but 6 and 7 name no axis pair, so the read has to fail with its
  // message.
  for (U16 axis : {6, 7}) {
    printed().clear();
    char bytes[10] = {};
    const U16 packed = U16(axis << 13);
    memcpy(bytes, &packed, 2);
    MemStream in(10, bytes, true, false);
    Interior it;
    PlaneF px, py;
    EXPECT_FALSE(it.readLMapTexGen(in, px, py));
    EXPECT_EQ(printedText(), "Invalid st coord encoding in Interior::readLMapTG\n");
  }
  // A scale that is no power of two cannot be written.
  printed().clear();
  char back[10];
  MemStream out(10, back, false, true);
  Interior it;
  // The x scale 0.3 has no exponent that would give it back, while the y scale 0.5 is 2 to the
  // minus 1 and would pass; one bad scale is enough to refuse the pair.
  EXPECT_FALSE(it.writeLMapTexGen(out, PlaneF(0.3f, 0, 0, 0), PlaneF(0, 0.5f, 0, 0)));
  EXPECT_EQ(printedText(), "Not a power of 2?  Something wrong\n");
}

TEST_F(InteriorTest, PaddingAndTrailerWords) {
  // The version-9 empty block ends in three old-version words and the trailer flag.
  const std::string v9 = toolBlock("empty", 9);
  const std::string v14 = toolBlock("empty", 14);
  // The four closing words of the version-9 block start 16, 12, 8 and 4 bytes before its end,
  // which is where the substr cuts come from. The third-word case sets just the highest byte, so
  // the whole word has to be tested. Trailer flag 1 is followed by the border size and an end word
  // that must be 0. The strings need explicit lengths because they contain zero bytes.
  struct Case {
    std::string bytes;
    bool ok;
    U32 border;
    const char* why;
  } cases[] = {
      {v9, true, 0, "version 9 as written"},
      {v9.substr(0, v9.size() - 16) + std::string("\1\0\0\0", 4) + v9.substr(v9.size() - 12),
       false, 0, "first old-version word"},
      {v9.substr(0, v9.size() - 8) + std::string("\0\0\0\1", 4) + v9.substr(v9.size() - 4),
       false, 0, "third old-version word"},
      {v14.substr(0, v14.size() - 4) + std::string("\1\0\0\0\7\0\0\0\0\0\0\0", 12), true, 7,
       "trailer with a border"},
      {v14.substr(0, v14.size() - 4) + std::string("\1\0\0\0\7\0\0\0\5\0\0\0", 12), false, 0,
       "trailer end not 0"},
      {v14.substr(0, v14.size() - 4) + std::string("\2\0\0\0", 4), true, 0,
       "another trailer flag ends the block"},
      {v14.substr(0, v14.size() - 4) + std::string("\1\0\0\0\7\0\0\0", 8), false, 0,
       "trailer cut short"},
  };
  for (const Case& c : cases) {
    Interior it;
    EXPECT_EQ(readBlock(it, c.bytes), c.ok) << c.why;
    // The border is compared only after a successful read; a refused interior's fields are not
    // part of the contract.
    if (c.ok) {
      EXPECT_EQ(it.getLightMapBorderSize(), c.border) << c.why;
    }
  }
}

// Counts of 0xFFFFFFFF at every count of the empty block: refused before anything is allocated
// (an allocation of that many entries would stop the program in the memory layer).
TEST_F(InteriorTest, HugeCountsAreRefusedBeforeAllocating) {
  const std::string good = toolBlock("empty");
  // Byte offsets into the version-14 empty block, where counts of empty lists often follow each
  // other four bytes apart. They are fixed numbers, so a change of the block's layout means
  // working them out again.
  std::vector<size_t> counts = {57, 61, 65, 69, 73, 77, 81, 90, 94, 98, 102, 106, 110, 114, 118,
                                122, 126, 130, 134, 138, 142, 146, 150, 154, 158, 166, 170, 174,
                                178, 182, 186, 190, 194, 198, 202, 206, 2258, 2274, 2278, 2282,
                                2286};
  const U32 inUse = wiiGetAllocTotal();
  for (size_t at : counts) {
    std::string bytes = good;
    // Four bytes of 0xFF read as the count 4294967295, the number looked for in the message.
    memset(&bytes[at], 0xFF, 4);
    printed().clear();
    {
      Interior it;
      EXPECT_FALSE(readBlock(it, bytes)) << "count at " << at;
    }
    // Exactly one message means that the read stopped at the bad count and did not go on to
    // complain about what follows.
    EXPECT_EQ(printed().size(), 1u) << "count at " << at << "\n" << printedText();
    // The message is checked in two pieces because the list's name, which differs from count to
    // count, stands between them.
    EXPECT_NE(printedText().find("Interior::read: count 4294967295 of "), std::string::npos)
        << "count at " << at << "\n" << printedText();
    EXPECT_NE(printedText().find(" exceeds the block"), std::string::npos) << at;
  }
  // Each interior has left its scope by now, so the total shows what refused reads leave behind
  // after destruction.
  EXPECT_EQ(wiiGetAllocTotal(), inUse);
}

// Blocks whose indices leave their tables, made by changing the tool's model and writing it.
TEST_F(InteriorTest, IndicesOutsideTheirTablesAreRefused) {
  // Each change breaks one rule of a model that read well. Several use the smallest bad value: an
  // index equal to the table's size, or a count of 33 where 32 is the limit. Pointing the last
  // node's back child at node 0 closes a loop in the BSP, and a map starting at size - 63 has only
  // 63 bytes left.
  struct Case {
    const char* preset;
    std::function<void(Interior&)> change;
    const char* message;
  } cases[] = {
      {"two-rooms", [](Interior& it) { it.bspNodes.last().backIndex = 0; },
       "Interior::read: the BSP from node 0 is not a tree of depth 4096 or less"},
      {"box", [](Interior& it) { it.bspNodes[2].frontIndex = it.bspNodes.size(); },
       "Interior::read: BSP child index out of range"},
      {"box", [](Interior& it) { it.bspNodes[2].frontIndex = 0x80000 | 0x40000 | 99; },
       "Interior::read: BSP solid leaf index out of range"},
      {"two-rooms", [](Interior& it) { it.animatedLights[0].nameIndex = it.nameBuffer.size(); },
       "Interior::read: light name index out of range"},
      {"two-rooms", [](Interior& it) { it.nameBuffer.last() = 'x'; },
       "Interior::read: name buffer (no final zero byte) index out of range"},
      {"two-rooms", [](Interior& it) { it.surfaces[0].windingCount = 33; },
       "Interior::read: surface winding longer than 32 entries"},
      {"two-rooms",
       [](Interior& it) {
         // The portal keeps its valid fan index; the fan itself gets start 0 and count 33, one
         // more than allowed.
         it.windingIndices[it.portals[0].triFanStart] = Interior::TriFan{0, 33};
       },
       "Interior::read: portal fan longer than 32 entries"},
      {"two-rooms", [](Interior& it) { it.portals[1].zoneBack = 3; },
       "Interior::read: portal zone index out of range"},
      {"two-rooms", [](Interior& it) { it.windings[5] = it.points.size(); },
       "Interior::read: winding point index out of range"},
      {"two-rooms", [](Interior& it) { it.surfaces[3].textureIndex = 6; },
       "Interior::read: surface texture index out of range"},
      {"two-rooms", [](Interior& it) { it.normalLMapIndices[3] = 4; },
       "Interior::read: normal light-map index out of range"},
      {"two-rooms", [](Interior& it) { it.stateData[0].mapIndex = it.stateDataBuffer.size() - 63; },
       "Interior::read: intensity map index out of range"},
      {"two-rooms", [](Interior& it) { it.hullSurfaceIndices[0] = 0x80000000u | 1; },
       "Interior::read: hull surface index out of range"},
      {"two-rooms", [](Interior& it) { it.coordBins[17].binCount = 9999; },
       "Interior::read: coord bin run index out of range"},
      {"two-rooms", [](Interior& it) { it.zoneSurfaces[0] = it.surfaces.size(); },
       "Interior::read: zone surface index out of range"},
  };
  for (const Case& c : cases) {
    Interior it;
    ASSERT_TRUE(readBlock(it, toolBlock(c.preset)));
    // The change comes after the read because the reader would refuse such a model; the writer
    // passes it on unchecked.
    c.change(it);
    const std::string bytes = writeBlock(it);
    // writeBlock returns an empty string on failure, and reading that would fail for a reason
    // other than the one under test.
    ASSERT_FALSE(bytes.empty()) << c.message;
    printed().clear();
    const U32 inUse = wiiGetAllocTotal();
    {
      Interior again;
      EXPECT_FALSE(readBlock(again, bytes)) << c.message;
    }
    // The full text is compared, so a second message or a different check firing first fails the
    // case.
    EXPECT_EQ(printedText(), std::string(c.message) + "\n");
    EXPECT_EQ(wiiGetAllocTotal(), inUse) << c.message;
  }
}

// A block cut at any length fails at its first failed read and keeps no memory.
TEST_F(InteriorTest, CutBlocksFailAndKeepNothing) {
  const std::string box = toolBlock("box");
  { Interior warm; ASSERT_TRUE(readBlock(warm, box)); }
  tapOff();  // the tap's own lines would count as memory kept
  // The baseline is taken after one complete read, so anything a first read allocates for good is
  // already counted in it.
  const U32 inUse = wiiGetAllocTotal();
  // The cuts run from 0 bytes to one short of the whole block; the uncut block is the warm-up read
  // above, which must succeed.
  for (size_t cut = 0; cut < box.size(); cut++) {
    {
      Interior it;
      ASSERT_FALSE(readBlock(it, box.substr(0, cut))) << "cut at " << cut;
    }
    // Checked outside the inner braces, once the interior and its partly filled lists are
    // destroyed. The asserts end the loop at the first bad length instead of reporting thousands.
    ASSERT_EQ(wiiGetAllocTotal(), inUse) << "cut at " << cut;
  }
  // A version above 14.
  std::string v15 = box;
  // The version is the block's first word, low byte first, so changing this byte turns 14 into 15.
  v15[0] = 15;
  // The tap was off for the memory counts; turning it on again also clears the recorded lines,
  // leaving just the version message to compare.
  tapOn();
  Interior it;
  EXPECT_FALSE(readBlock(it, v15));
  EXPECT_EQ(printedText(), "Interior::read: incompatible file version found.\n");
}

}  // namespace
}  // namespace itest
