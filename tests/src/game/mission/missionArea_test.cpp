// The mission area: one per server, the static last area and who sets it, and the ghost update
// through a real bit stream carrying setArea to the client copy.
#include "console/console.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "game/mission/missionArea.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "platform/platform.h"

namespace {

struct ClientArea : MissionArea {
  ClientArea() { mNetworkFlags = GhostFlag; }
};

using MissionAreaTest = GameTest;

TEST_F(MissionAreaTest, OnePerServerAndTheStaticFollowsServerAndNewGhosts) {
  MissionArea* area = new MissionArea;
  adopt(area);
  ASSERT_TRUE(area->isProperlyAdded());
  EXPECT_EQ(MissionArea::getServerObject(), area);
  EXPECT_EQ(area->getArea(), RectI(768, 768, 512, 512));
  EXPECT_EQ(area->getFlightCeiling(), 2000.0f);
  EXPECT_EQ(area->getFlightCeilingRange(), 50.0f);

  MissionArea* second = new MissionArea;
  EXPECT_FALSE(second->registerObject());
  delete second;
  EXPECT_EQ(MissionArea::getServerObject(), area);

  area->clearMaskBits(0xFFFFFFFFu);
  area->setArea(RectI(0, 0, 100, 200));
  EXPECT_EQ(MissionArea::getLastArea(), RectI(0, 0, 100, 200));
  EXPECT_EQ(area->getDirtyBits(), U32(MissionArea::AreaMask));

  // The update carries the new rectangle to the copy; reading it leaves the static alone, which
  // only a new copy's onAdd sets.
  U8 first[64] = {}, second_[64] = {};
  BitStream out(first, sizeof(first));
  area->packUpdate(nullptr, MissionArea::AreaMask, &out);
  EXPECT_EQ(out.getBitPosition(), 1 + 6 * 32);
  ClientArea* ghost = new ClientArea;
  area->setArea(RectI(5, 5, 5, 5));
  BitStream in(first, sizeof(first));
  ghost->unpackUpdate(nullptr, &in);
  EXPECT_EQ(ghost->getArea(), RectI(0, 0, 100, 200));
  EXPECT_EQ(MissionArea::getLastArea(), RectI(5, 5, 5, 5));
  BitStream again(second_, sizeof(second_));
  ghost->packUpdate(nullptr, MissionArea::AreaMask, &again);
  EXPECT_EQ(again.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(memcmp(first, second_, sizeof(first)), 0);
  adopt(ghost);
  EXPECT_EQ(MissionArea::getLastArea(), RectI(0, 0, 100, 200));
  EXPECT_EQ(MissionArea::getServerObject(), area) << "a client copy is no server object";

  // Script: the text form, and setArea refused on the copy.
  EXPECT_STREQ(Con::executef(area, 1, "getArea"), "5 5 5 5");
  Con::executef(ghost, 5, "setArea", "1", "2", "3", "4");
  EXPECT_EQ(ghost->getArea(), RectI(0, 0, 100, 200));
  Con::executef(area, 5, "setArea", "1", "x", "3", "4");
  EXPECT_EQ(area->getArea(), RectI(1, 0, 3, 4));
}

TEST_F(MissionAreaTest, RectangleStreamFormFailsOnAShortStream) {
  U8 bytes[16] = {};
  MemStream out(sizeof(bytes), bytes);
  ASSERT_TRUE(writeRectI(&out, RectI(-1, 2, 3, 0x01020304)));
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[12], 0x04) << "least significant byte first";
  RectI r;
  MemStream in(sizeof(bytes), bytes);
  ASSERT_TRUE(readRectI(&in, &r));
  EXPECT_EQ(r, RectI(-1, 2, 3, 0x01020304));
  MemStream shortIn(12, bytes);
  EXPECT_FALSE(readRectI(&shortIn, &r));
}

}  // namespace
