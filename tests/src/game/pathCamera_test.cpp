// The path camera's own logic in C++: a camera added without knots, the knot window at the front,
// the mask groups of the ghost update and its round trip, and the refused knot counts. The script
// side (states, targets, "onNode", the back of the window) runs in the real program on
// pathDisc/main.cs.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/pathCamera.h"
#include "gameGhostFuzzDriver.h"
#include "gameTestEnv.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "../net/netTestSupport.h"

namespace {

class PathCameraTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    if (!GNet)
      new DemoNetInterface;
    // Ids 4-6 taken as in the ghost fuzz driver, so that PathTestData has its id 7 there too.
    Con::evaluate("datablock ShapeBaseData(PadA) { mass = 1; };"
                  "datablock StaticShapeData(PadB) { mass = 1; };"
                  "datablock CameraData(PadC) { mass = 1; };"
                  "datablock PathCameraData(PathTestData) { mass = 1; };");
    ASSERT_TRUE(Sim::findObject("PathTestData", pathData));
    connection = new GameConnection;
    connection->registerObject();
  }
  PathCamera* camera(const Point3F& at) {
    PathCamera* c = new PathCamera;
    c->setDataBlock(pathData);
    MatrixF m(true);
    m.setPosition(at);
    c->setTransform(m);
    adopt(c);
    return c;
  }
  static CameraSpline::Knot* knot(F32 x, F32 speed = 1) {
    return new CameraSpline::Knot(Point3F(x, 0, 0), QuatF(0, 0, 0, 1), speed,
                                  CameraSpline::Knot::KINK, CameraSpline::Knot::LINEAR);
  }
  // The update for `mask` to a connection that does not control the camera; its length in bits.
  S32 pack(PathCamera* cam, U32 mask, U8* buf, U32 size) {
    BitStream out(buf, S32(size));
    cam->packUpdate(connection, mask, &out);
    return out.getBitPosition();
  }
  PathCameraData* pathData = nullptr;
  GameConnection* connection = nullptr;
};

TEST_F(PathCameraTest, AddedWithoutKnotsHoldsItsPlaceInEveryState) {
  PathCamera* cam = camera(Point3F(3, 4, 5));
  ASSERT_EQ(cam->getKnotCount(), 1);
  CameraSpline::Knot* k = cam->getSpline().front();
  EXPECT_EQ(k->mPosition, Point3F(3, 4, 5));
  EXPECT_EQ(k->mSpeed, 1.0f);
  EXPECT_EQ(k->mType, CameraSpline::Knot::NORMAL);
  EXPECT_EQ(k->mPath, CameraSpline::Knot::SPLINE);
  EXPECT_EQ(cam->getState(), PathCamera::Forward);
  for (PathCamera::State s : {PathCamera::Forward, PathCamera::Backward, PathCamera::Stop}) {
    cam->setState(s);
    cam->processTick(nullptr);
    EXPECT_EQ(cam->getPathPosition(), 0.0f);
    EXPECT_EQ(cam->getTransform().getPosition(), Point3F(3, 4, 5));
  }
}

TEST_F(PathCameraTest, WindowAtTheFrontAndPopFront) {
  PathCamera* cam = camera(Point3F(0, 0, 0));
  for (S32 i = 1; i < 20; i++)
    cam->pushBack(knot(F32(i)));
  cam->setPosition(19.5f);  // clamped to the last knot
  EXPECT_EQ(cam->getPathPosition(), 19.0f);
  cam->pushFront(knot(-1));  // full: the back (x = 19) goes, the base falls to -1
  EXPECT_EQ(cam->getWindowBase(), -1);
  EXPECT_EQ(cam->getKnotCount(), 20);
  EXPECT_EQ(cam->getPathPosition(), 18.0f);  // above base + 19: pulled back
  EXPECT_EQ(cam->getSpline().back()->mPosition.x, 18.0f);
  EXPECT_EQ(cam->getSpline().front()->mPosition.x, -1.0f);

  for (S32 i = 0; i < 25; i++)
    cam->popFront();
  EXPECT_EQ(cam->getKnotCount(), 1);  // never below one knot
  EXPECT_EQ(cam->getWindowBase(), -1);
  EXPECT_EQ(cam->getSpline().front()->mPosition.x, 18.0f);

  cam->reset(0);  // speed 0 keeps the interpolated speed
  EXPECT_EQ(cam->getSpline().front()->mSpeed, 1.0f);
  EXPECT_EQ(cam->getWindowBase(), 0);
  EXPECT_EQ(cam->getPathPosition(), 0.0f);
}

// Forward along three knots at speed 4 (0.032 units a tick): at the last knot the camera halts
// and stays in the forward state. The script's reset without a speed gives its knot speed 1, a
// speed given is taken, and 0 keeps the speed the spline had there (4, not 1).
TEST_F(PathCameraTest, HaltsForwardAtTheLastKnotAndResetWithoutASpeedGivesOne) {
  PathCamera* cam = camera(Point3F(0, 0, 0));
  cam->pushBack(knot(0.4f, 4));
  cam->pushBack(knot(0.8f, 4));
  cam->getSpline().front()->mSpeed = 4;
  for (S32 i = 0; i < 40; i++)
    cam->processTick(nullptr);
  EXPECT_EQ(cam->getPathPosition(), 2.0f);
  EXPECT_EQ(cam->getState(), PathCamera::Forward) << "halted, still forward";
  EXPECT_EQ(cam->getTransform().getPosition(), Point3F(0.8f, 0, 0));
  cam->processTick(nullptr);
  EXPECT_EQ(cam->getPathPosition(), 2.0f);
  EXPECT_EQ(cam->getState(), PathCamera::Forward);

  struct Case {
    const char* args;
    F32 speed;
  } cases[] = {{"", 1.0f}, {"2.5", 2.5f}, {"0", 4.0f}};
  for (const Case& c : cases) {
    cam->pushBack(knot(1.2f, 4));
    cam->setPosition(1.5f);
    cam->setState(PathCamera::Stop);
    Con::evaluatef("%d.reset(%s);", S32(cam->getId()), c.args);
    ASSERT_EQ(cam->getKnotCount(), 1) << c.args;
    EXPECT_EQ(cam->getSpline().front()->mSpeed, c.speed) << "reset(" << c.args << ")";
    EXPECT_EQ(cam->getState(), PathCamera::Forward) << c.args;
    EXPECT_EQ(cam->getPathPosition(), 0.0f) << c.args;
    cam->getSpline().front()->mSpeed = 4;  // the speed the next case's reset(0) keeps
  }
}

TEST_F(PathCameraTest, UpdateGroupsByMaskAndRoundTrip) {
  PathCamera* cam = camera(Point3F(0, 0, 0));
  cam->pushBack(knot(2, 3));
  cam->pushBack(knot(5, 4));
  cam->setPosition(2);
  cam->setTarget(1.5f);
  U8 buf[2048] = {};
  const S32 bare = pack(cam, 0, buf, sizeof(buf));  // four clear flags and the control flag
  const U32 path = PathCamera::PathMask;
  const S32 knotBits = 8 * 32 + 3;
  EXPECT_EQ(pack(cam, path, buf, sizeof(buf)) - bare,
            3 + 32 + 1 + 32 + 32 + 32 + 3 * knotBits);  // all four groups

  const S32 bits = pack(cam, path, buf, sizeof(buf));
  PathCamera* copy = camera(Point3F(9, 9, 9));
  BitStream in(buf, (bits + 7) / 8);
  NetConnection::setLastError("%s", "");
  copy->unpackUpdate(connection, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "");
  EXPECT_EQ(copy->getKnotCount(), 3);
  EXPECT_EQ(copy->getState(), PathCamera::Backward);
  EXPECT_TRUE(copy->isTargetSet());
  EXPECT_EQ(copy->getTarget(), 1.5f);
  CameraSpline::Knot* last = copy->getSpline().back();
  EXPECT_EQ(last->mPosition.x, 5.0f);
  EXPECT_EQ(last->mSpeed, 4.0f);
  EXPECT_EQ(last->mType, CameraSpline::Knot::KINK);
  EXPECT_EQ(last->mPath, CameraSpline::Knot::LINEAR);

  // The knot count sits before the knots and the control flag: 0 and 21 are refused before any
  // knot is made, and the copy keeps its window.
  const S32 countAt = bits - 1 - 3 * knotBits - 32;
  for (S32 bad : {0, 21, -1}) {
    U8 b[2048];
    memcpy(b, buf, sizeof(b));
    BitStream patch(b, sizeof(b));
    patch.setBitPosition(countAt);
    patch.write(bad);
    BitStream rd(b, (bits + 7) / 8);
    NetConnection::setLastError("%s", "");
    copy->unpackUpdate(connection, &rd);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << bad;
    EXPECT_EQ(copy->getKnotCount(), 3) << bad;
    EXPECT_EQ(copy->getSpline().size(), 3) << bad;
  }
  NetConnection::setLastError("%s", "");
}

// Seeds of the ghost fuzz target: a path camera's first update, good and with 21 knots. They
// are written into $KALVO_WRITE_FUZZ_SEEDS when it is set (by hand, after a format change).
TEST_F(PathCameraTest, FirstUpdatesThroughTheGhostFuzzDriver) {
  PathCamera* cam = camera(Point3F(1, 2, 3));
  cam->pushBack(knot(4));
  cam->setState(PathCamera::Stop);
  U8 buf[2048] = {};
  const U32 all = 0xFFFFFFFFu & ~U32(GameBase::ScaleMask);
  const S32 bits = pack(cam, all, buf, sizeof(buf));
  std::string good(1, char(5));
  good.append(reinterpret_cast<char*>(buf), size_t((bits + 7) / 8));
  std::string bad = good;
  {
    BitStream patch(reinterpret_cast<U8*>(&bad[1]), S32(bad.size() - 1));
    patch.setBitPosition(bits - 1 - 2 * (8 * 32 + 3) - 32);
    patch.write(S32(21));
  }
  cam->deleteObject();
  if (const char* dir = getenv("KALVO_WRITE_FUZZ_SEEDS")) {
    for (const auto& [name, seed] : {std::pair{"path_camera", &good}, {"path_camera_21", &bad}}) {
      FILE* f = fopen((std::string(dir) + "/" + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(seed->data(), 1, seed->size(), f);
      fclose(f);
    }
  }
  for (const std::string* seed : {&good, &bad}) {
    std::string why;
    EXPECT_TRUE(GameGhostFuzzDriver::feed(reinterpret_cast<const U8*>(seed->data()),
                                          seed->size(), &why))
        << why;
  }
}

}  // namespace
