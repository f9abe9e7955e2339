// Static three-space objects on the demo ground and crate and two fixtures: the detail lists,
// collision without collision details, the render preparation against the fog, convexes, the
// ghost update and its refusals (also through the ghost fuzz driver, whose seeds these are).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <utility>

#include "../gameGhostFuzzDriver.h"
#include "ghostSeeds.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/bitStream.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "staticTestWorld.h"

namespace {

class TSStaticTest : public StaticWorld {
protected:
  // The names of the shape's details, in order.
  static std::string detailNames(const TSShape* shape) {
    std::string out;
    for (const TSShape::Detail& d : shape->details)
      out += std::string(out.empty() ? "" : " ") + shape->getName(d.nameIndex);
    return out;
  }
  static std::string list(const Vector<S32>& v) {
    std::string out;
    for (S32 i : v)
      out += std::string(out.empty() ? "" : " ") + std::to_string(i);
    return out;
  }
};

TEST_F(TSStaticTest, DetailNamesAreLowerCasedAndLineOfSightDetailsFoundWithoutCase) {
  TSStatic* obj = makeStatic("losCase.dts", Point3F(0, 0, 0), false);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(detailNames(obj->getShape()), "d2 collision-1 los-10 los-7");
  EXPECT_EQ(list(obj->getCollisionDetails()), "1");
  // "Los-10" for collision detail 1, then "LOS-7" once.
  EXPECT_EQ(list(obj->getLOSDetails()), "2 3");
  EXPECT_EQ(obj->getTypeMask() & 0x15000001u, 0x15000001u);
  EXPECT_TRUE(obj->isScopeLocal() == false && obj->isGhostAlways());
}

TEST_F(TSStaticTest, WithoutCollisionDetailsOnlyLineOfSightAnswers) {
  TSStatic* obj = makeStatic("losOnly.dts", Point3F(0, 0, 0), false);
  ASSERT_NE(obj, nullptr);
  EXPECT_TRUE(obj->getCollisionDetails().empty());
  EXPECT_EQ(list(obj->getLOSDetails()), "1");
  ConcretePolyList polys;
  EXPECT_FALSE(obj->buildPolyList(&polys, obj->getWorldBox(), obj->getWorldSphere()));
  EXPECT_TRUE(polys.isEmpty());
  Convex asker;
  obj->buildConvex(obj->getWorldBox(), &asker);
  EXPECT_EQ(asker.getWorkingList().wLink.mNext, &asker.getWorkingList()) << "no convex";
  // The ray from the side hits the box of the line-of-sight detail at x = -1.
  RayInfo info;
  ASSERT_TRUE(obj->castRay(Point3F(-5, 0, 1), Point3F(5, 0, 1), &info));
  EXPECT_NEAR(info.t, 0.4f, 1e-5);
  EXPECT_EQ(info.object, obj);
  EXPECT_FALSE(obj->castRay(Point3F(-5, 5, 1), Point3F(5, 5, 1), &info));
}

TEST_F(TSStaticTest, PolyListTakesTheCollisionDetailsInWorldSpace) {
  TSStatic* obj = makeStatic("losCase.dts", Point3F(10, 0, 0), false);
  ASSERT_NE(obj, nullptr);
  ConcretePolyList polys;
  ASSERT_TRUE(obj->buildPolyList(&polys, obj->getWorldBox(), obj->getWorldSphere()));
  EXPECT_EQ(polys.mPolyList.size(), 12u) << "the box's twelve triangles";
  for (const Point3F& p : polys.mVertexList)
    EXPECT_NEAR(mFabs(p.x - 10.0f), 1.0f, 1e-5);
}

TEST_F(TSStaticTest, FogAbove099QueuesNothing) {
  const struct {
    F32 y;
    bool queued;
  } cases[] = {{20, true}, {99.99f, false}};
  U32 key = 1;
  for (const auto& c : cases) {
    TSStatic* obj = makeStatic("crate.dts", Point3F(0, c.y, 0), true, false);
    ASSERT_NE(obj, nullptr);
    // The camera at the origin; haze from 50 to 100 units.
    SceneState* s = viewState(Point3F(0, 0, 0), gClientSceneGraph, 1000, 50, 100);
    DetailManager::beginPrepRender();
    obj->prepRenderImage(s, ++key, 0, false);
    DetailManager::endPrepRender();
    EXPECT_EQ(s->getNumImages() > 0, c.queued) << "at " << c.y;
    // Once per state key.
    const U32 before = s->getNumImages();
    obj->prepRenderImage(s, key, 0, false);
    EXPECT_EQ(s->getNumImages(), before) << "at " << c.y;
    delete s;
    obj->deleteObject();
  }
}

TEST_F(TSStaticTest, BuildConvexTwiceAddsOneConvexPerHull) {
  TSStatic* obj = makeStatic("crate.dts", Point3F(3, 0, 0), false, false);
  ASSERT_NE(obj, nullptr);
  Convex asker;
  const Box3F touching(Point3F(4, -1, 0), Point3F(6, 1, 2));  // touches the crate's x = 4 face
  obj->buildConvex(touching, &asker);
  obj->buildConvex(touching, &asker);
  U32 count = 0;
  CollisionWorkingList& wl = asker.getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
    count++;
    ASSERT_EQ(itr->mConvex->getType(), TSStaticConvexType);
    TSStaticConvex* hull = static_cast<TSStaticConvex*>(itr->mConvex);
    EXPECT_EQ(hull->pStatic, obj);
    EXPECT_EQ(hull->hullId, 0);
    const Box3F box = hull->getBoundingBox();
    EXPECT_NEAR(box.min.x, 2.0f, 1e-5);
    EXPECT_NEAR(box.max.x, 4.0f, 1e-5);
    EXPECT_NEAR(hull->support(Point3F(1, 1, 1)).z, 2.0f, 1e-5);
    ConvexFeature cf;
    hull->getFeatures(hull->getTransform(), Point3F(0, 0, 1), &cf);
    EXPECT_EQ(cf.object, obj);
    EXPECT_FALSE(cf.mVertexList.empty());
  }
  EXPECT_EQ(count, 1u) << "one convex for the crate's one collision detail";
  // A box apart from the crate adds nothing.
  Convex other;
  obj->buildConvex(Box3F(Point3F(20, 20, 20), Point3F(21, 21, 21)), &other);
  EXPECT_EQ(other.getWorkingList().wLink.mNext, &other.getWorkingList());
}

// The first update of a server static, as its connection would send it (the lighting bit set).
std::string firstUpdate(TSStatic* obj) {
  U8 buffer[1024] = {};
  BitStream stream(buffer, sizeof(buffer));
  obj->packUpdate(nullptr, 0xFFFFFFFFu, &stream);
  return std::string(reinterpret_cast<char*>(buffer), stream.getPosition());
}

TEST_F(TSStaticTest, GhostUpdateCarriesPlacementNameAndLighting) {
  TSStatic* server = makeStatic("ground.dts", Point3F(1, 2, 3), false);
  ASSERT_NE(server, nullptr);
  server->setScale(Point3F(2, 2, 1));
  server->useCustomAmbientLighting = true;
  server->customAmbientLighting = ColorF{1, 0, 0, 1};
  std::string bytes = firstUpdate(server);
  {
    ClientStatic client;
    BitStream in(reinterpret_cast<U8*>(bytes.data()), S32(bytes.size()));
    NetConnection::setLastError("%s", "");
    client.unpackUpdate(nullptr, &in);
    EXPECT_STREQ(NetConnection::getLastError(), "");
    EXPECT_STREQ(client.getShapeName(), "base/world/ground.dts");
    EXPECT_EQ(client.getPosition(), Point3F(1, 2, 3));
    EXPECT_EQ(client.getScale(), Point3F(2, 2, 1));
    EXPECT_TRUE(client.receiveShadows);
    EXPECT_TRUE(client.useCustomAmbientLighting);
    EXPECT_EQ(client.customAmbientLighting.red, 1.0f);
  }
  // Not finite: a NaN in the transform, an infinite scale.
  const struct {
    const char* what;
    U32 offset;
    U32 bits;
  } bad[] = {{"a NaN transform element", 3 * 4, 0x7FC00000u},
             {"an infinite scale", 16 * 4 + 4, 0x7F800000u}};
  for (const auto& b : bad) {
    std::string broken = bytes;
    for (U32 k = 0; k < 4; k++)
      broken[b.offset + k] = char((b.bits >> (8 * k)) & 0xFF);
    ClientStatic client;
    const Point3F scale = client.getScale();
    BitStream in(reinterpret_cast<U8*>(broken.data()), S32(broken.size()));
    NetConnection::setLastError("%s", "");
    client.unpackUpdate(nullptr, &in);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << b.what;
    EXPECT_EQ(client.getScale(), scale) << b.what;
    EXPECT_TRUE(isfinite(client.getWorldBox().min.x)) << b.what;
  }
  NetConnection::setLastError("%s", "");
}

// Seeds of the ghost fuzz target: a ground's first update, with a name outside the disc, a
// missing file and a NaN transform. Written into $KALVO_WRITE_FUZZ_SEEDS when it is set (by
// hand, after a format change); every one passes the driver's oracle.
TEST_F(TSStaticTest, FirstUpdatesThroughTheGhostFuzzDriver) {
  const U8 classIndex = 7;  // TSStatic in the driver's class list
  std::pair<std::string, std::string> seeds[4];
  const char* const names[] = {"base/world/ground.dts", "../base/world/ground.dts",
                               "base/world/nosuch.dts"};
  const char* const seedNames[] = {"static", "static_outside", "static_missing", "static_nan"};
  for (U32 i = 0; i < 4; i++) {
    TSStatic* obj = makeStatic("ground.dts", Point3F(0, 0, 0), false);
    ASSERT_NE(obj, nullptr);
    if (i < 3)
      obj->setDataField(StringTable->insert("shapeName"), nullptr, names[i]);
    std::string update = firstUpdate(obj);
    if (i == 3)
      update[0] = update[1] = update[2] = update[3] = char(0xFF);  // element 0: a NaN
    seeds[i] = {seedNames[i], std::string(1, char(classIndex)) + update};
    obj->deleteObject();
  }
  writeAndFeedGhostSeeds(seeds);
}

}  // namespace
