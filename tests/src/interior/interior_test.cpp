// The encodings and the derivations that follow a block read: zone planes, zone-tree shortcuts
// (terminalZone) and surface zones, on the tool's interiors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "interiorFixtures.h"

namespace itest {
namespace {

TEST(InteriorEncodings, AccessorsFixTheBits) {
  Interior v14, v13;
  v14.fileVersion = 14;
  v13.fileVersion = 13;
  EXPECT_TRUE(Interior::planeIsFlipped(0x8005));
  EXPECT_EQ(Interior::getPlaneIndex(0x8005), 5);
  EXPECT_TRUE(v14.isBSPLeafIndex(0x80000) && !v14.isBSPLeafIndex(0x8000));
  EXPECT_TRUE(v13.isBSPLeafIndex(0x8000));
  EXPECT_TRUE(v14.isBSPSolidLeaf(0xC0007) && v14.isBSPEmptyLeaf(0x80007));
  EXPECT_EQ(v14.getBSPSolidLeafIndex(0xCFFFF), 0xFFFFu);
  EXPECT_EQ(v13.getBSPSolidLeafIndex(0xFFFF), 0x3FFFu);
  EXPECT_EQ(v13.getBSPEmptyLeafZone(0x8FFF), U32(Interior::kNoZone));
  EXPECT_TRUE(Interior::isNullSurfaceIndex(0x80000003));
  EXPECT_EQ(Interior::getNullSurfaceIndex(0xC0000003), 0x40000003u);
  EXPECT_EQ(Interior::getVehicleNullSurfaceIndex(0xC0000003), 3u);
  const char* names[] = {"TriggerableRamp", "<UNKNOWN>",          "TriggerableLoop", "AmbientLooping",
                         "TriggerableFlicker", "AmbientFlicker", "<UNKNOWN>",       "<UNKNOWN>"};
  for (int t = 0; t < 8; t++)
    EXPECT_STREQ(Interior::getLightTypeString(Interior::LightType(t)), names[t]) << t;
}

// Below every node with a shortcut, all leaves agree with it.
void expectShortcutsHold(const Interior& it, U32 node, U16 terminal) {
  for (U32 c : {it.bspNodes[node].frontIndex, it.bspNodes[node].backIndex}) {
    if (!it.isBSPLeafIndex(c)) {
      expectShortcutsHold(it, c, terminal);
      continue;
    }
    if (terminal == 0xFFFF) {
      EXPECT_TRUE(it.isBSPSolidLeaf(c));
    } else {
      EXPECT_EQ(0x8000 + it.getBSPEmptyLeafZone(c), terminal);
    }
  }
}

// Sets every leaf below a child to the given leaf value.
void setLeaves(Interior& it, U32 child, U32 leaf) {
  for (U32* c : {&it.bspNodes[child].frontIndex, &it.bspNodes[child].backIndex}) {
    if (it.isBSPLeafIndex(*c))
      *c = leaf;
    else
      setLeaves(it, *c, leaf);
  }
}

TEST_F(InteriorTest, ZoneTreeShortcuts) {
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("two-rooms")));
  // The building's BSP mixes zones and solid everywhere; whatever shortcut there is holds.
  EXPECT_EQ(it.bspNodes[0].terminalZone, 0);
  for (U32 n = 0; n < it.bspNodes.size(); n++)
    if (it.bspNodes[n].terminalZone != 0)
      expectShortcutsHold(it, n, it.bspNodes[n].terminalZone);

  // All leaves solid, or all in zone 1: only the root is marked.
  for (U32 leaf : {0xC0000u, 0x80001u}) {
    setLeaves(it, 0, leaf);
    it.truncateZoneTree();
    EXPECT_EQ(it.bspNodes[0].terminalZone, leaf == 0xC0000u ? 0xFFFF : 0x8001);
    for (U32 n = 1; n < it.bspNodes.size(); n++)
      EXPECT_EQ(it.bspNodes[n].terminalZone, 0) << "only the root is marked";
  }
  // The root's front is a leaf of the outside; everything behind it in zone 2: the root is
  // mixed, its node child gets the shortcut and nothing below it.
  ASSERT_TRUE(it.isBSPLeafIndex(it.bspNodes[0].frontIndex));
  ASSERT_FALSE(it.isBSPLeafIndex(it.bspNodes[0].backIndex));
  it.bspNodes[0].frontIndex = 0x80000;
  setLeaves(it, it.bspNodes[0].backIndex, 0x80002);
  it.truncateZoneTree();
  EXPECT_EQ(it.bspNodes[0].terminalZone, 0);
  EXPECT_EQ(it.bspNodes[it.bspNodes[0].backIndex].terminalZone, 0x8002);
  int marked = 0;
  for (const Interior::IBSPNode& n : it.bspNodes)
    marked += n.terminalZone != 0;
  EXPECT_EQ(marked, 1);
}

TEST_F(InteriorTest, SurfaceZonesAndZonePlanes) {
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("two-rooms")));
  ASSERT_EQ(it.getNumZones(), 3u);
  for (U32 s = 0; s < it.getSurfaceCount(); s++) {
    // The shell's outside is listed only by the outside zone.
    if (it.getSurface(s).surfaceFlags & Interior::SurfaceOutsideVisible) {
      EXPECT_EQ(it.surfaceZone[s], -1) << s;
    } else {
      EXPECT_TRUE(it.surfaceZone[s] == 0 || it.surfaceZone[s] == 1) << s;
    }
  }
  for (const Interior::Zone& z : it.zones) {
    std::set<U16> want;
    for (U32 k = 0; k < z.surfaceCount; k++)
      want.insert(Interior::getPlaneIndex(it.getSurface(it.zoneSurfaces[z.surfaceStart + k]).planeIndex));
    std::vector<U16> got(&it.zonePlanes[z.planeStart], &it.zonePlanes[z.planeStart] + z.planeCount);
    EXPECT_EQ(got, std::vector<U16>(want.begin(), want.end()));
  }
  // Surfaces no zone lists keep -1; a surface two zones list belongs to the later one.
  Interior hulls;
  ASSERT_TRUE(readBlock(hulls, toolBlock("hulls")));
  EXPECT_EQ(std::count(hulls.surfaceZone.begin(), hulls.surfaceZone.end(), -1),
            S32(hulls.getSurfaceCount()));
  it.zoneSurfaces[it.zones[2].surfaceStart] = it.zoneSurfaces[it.zones[1].surfaceStart];
  it.buildSurfaceZones();
  EXPECT_EQ(it.surfaceZone[it.zoneSurfaces[it.zones[1].surfaceStart]], 1);
}

}  // namespace
}  // namespace itest
