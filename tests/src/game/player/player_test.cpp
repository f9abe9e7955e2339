// The player object on the demo player shape: the split of a move between the player and its
// control object, a client copy's prediction, the recover state's timers, damage locations and
// the corpse type, and taking a control object from its controller.
#include "../../net/netTestSupport.h"
#include "console/console.h"
#include "playerTestWorld.h"

namespace {

// A shape object that records the moves its controller hands it.
class RecordingShape : public ShapeBase {
public:
  void processTick(const Move* move) override {
    ShapeBase::processTick(move);
    ticks++;
    hadMove = move != nullptr;
    if (move)
      last = *move;
  }
  U32 ticks = 0;
  bool hadMove = false;
  Move last;
};

class PlayerObjectTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data = playerData("ObjectData", "player", "maxDamage = 1;");
    ASSERT_NE(data, nullptr);
    Con::evaluate("datablock ShapeBaseData(VehicleData) { shapeFile = \"base/world/crate.dts\"; };");
    Sim::findObject("VehicleData", vehicleData);
    ASSERT_NE(vehicleData, nullptr);
  }
  RecordingShape* vehicle() {
    RecordingShape* v = new RecordingShape;
    v->setDataBlock(vehicleData);
    adopt(v);
    return v;
  }
  static Move driving() {
    Move m;
    m.y = 1;
    m.yaw = 0.3f;
    m.pitch = 0.1f;
    m.freeLook = true;
    m.trigger[0] = true;
    m.trigger[2] = true;
    return m;
  }
  PlayerData* data = nullptr;
  ShapeBaseData* vehicleData = nullptr;
};

TEST_F(PlayerObjectTest, ControlObjectGetsTheMoveWithoutThePlayersShare) {
  TestPlayer* p = player(data);
  RecordingShape* car = vehicle();
  car->mountObject(p, 0);
  p->setControlObject(car);
  ASSERT_EQ(p->getControlObject(), car);
  EXPECT_EQ(car->getControllingObject(), p);

  const Move move = driving();
  p->processTick(&move);
  ASSERT_TRUE(car->hadMove);
  // Free look turns the player's head, trigger 2 (dismount) stays with the mounted player.
  EXPECT_FALSE(car->last.freeLook);
  EXPECT_EQ(car->last.yaw, 0.0f);
  EXPECT_EQ(car->last.pitch, 0.0f);
  EXPECT_FALSE(car->last.trigger[2]);
  EXPECT_TRUE(car->last.trigger[0]);
  EXPECT_EQ(car->last.y, 1.0f);
  const Move& own = p->getLastMove();
  EXPECT_TRUE(own.freeLook);
  EXPECT_FLOAT_EQ(own.yaw, 0.3f);
  EXPECT_FLOAT_EQ(own.pitch, 0.1f);
  EXPECT_TRUE(own.trigger[2]);
  EXPECT_FALSE(own.trigger[0]);
  EXPECT_EQ(own.y, 0.0f);
  EXPECT_TRUE(p->trigger(2));

  // Without a move the control object ticks without one.
  p->processTick(nullptr);
  EXPECT_FALSE(car->hadMove);

  // A dead player's control object gets the null move; the player turns into a corpse.
  p->setDamageState(ShapeBase::Disabled);
  EXPECT_STREQ(p->getStateName(), "Dead");
  EXPECT_EQ(p->getTypeMask() & (PlayerObjectType | CorpseObjectType), CorpseObjectType);
  p->processTick(&move);
  ASSERT_TRUE(car->hadMove);
  EXPECT_EQ(car->last.y, 0.0f);
  EXPECT_FALSE(car->last.trigger[0]);
  EXPECT_FALSE(car->last.freeLook);
}

TEST_F(PlayerObjectTest, ControlObjectIsTakenFromItsController) {
  TestPlayer* a = player(data);
  TestPlayer* b = player(data, Point3F(3, 0, 0));
  RecordingShape* car = vehicle();
  a->setControlObject(car);
  b->setControlObject(car);
  EXPECT_EQ(a->getControlObject(), nullptr);
  EXPECT_EQ(b->getControlObject(), car);
  EXPECT_EQ(car->getControllingObject(), b);
  // The player itself clears it, and the object hears that nothing controls it.
  b->setControlObject(b);
  EXPECT_EQ(b->getControlObject(), nullptr);
  EXPECT_EQ(car->getControllingObject(), nullptr);
}

TEST_F(PlayerObjectTest, ClientCopyReplaysItsLastMoveForThirtyTicks) {
  struct Case {
    bool rendered;
    S32 recoverTicksLeft;
    S32 predictionLeft;
  } cases[] = {
      // Drawn last frame: 30 replays, then every tick ends before the state's timers.
      {true, 100 - 30, 0},
      // Unseen and controlled by nobody: the prediction count runs, the rest is skipped.
      {false, 100, 0},
  };
  for (const Case& c : cases) {
    TestPlayer* p = player(data, Point3F(0, 0, 0), true);
    ASSERT_TRUE(p->isGhost());
    p->setState(Player::StateRecover, 100);
    ASSERT_EQ(p->getRecoverTicks(), 100);
    for (U32 i = 0; i < 40; i++) {
      ShapeBase::incRenderFrame();  // a frame drawn, with or without the player
      if (c.rendered)
        p->markRendered();
      p->processTick(nullptr);
    }
    EXPECT_EQ(p->getRecoverTicks(), c.recoverTicksLeft) << "rendered " << c.rendered;
    EXPECT_EQ(p->getInterp().predictionTicksLeft, c.predictionLeft) << "rendered " << c.rendered;
    // News from the server allow 30 more.
    p->interp().predictionTicksLeft = Player::sMaxPredictionTicks;
    ShapeBase::incRenderFrame();
    if (c.rendered)
      p->markRendered();
    p->processTick(nullptr);
    EXPECT_EQ(p->getInterp().predictionTicksLeft, 29);
  }
}

TEST_F(PlayerObjectTest, RecoverStandsUpReversedAndEndsOnTimeOrWhenMoving) {
  struct Case {
    Point3F velocity;
    U32 moveAt;  // the updateState call after which the state is Move again
  } cases[] = {
      // 10 ticks down, then the land animation backward for 40 more.
      {Point3F(0, 0, 0), 52},
      // Below 1.3 units a second the stand-up runs its course.
      {Point3F(1.1f, 0.5f, 0), 52},
      // Faster: the stand-up phase ends at its first tick.
      {Point3F(1.3f, 0.1f, 0), 12},
  };
  for (const Case& c : cases) {
    TestPlayer* p = player(data);
    p->setVelocity(c.velocity);
    p->setState(Player::StateRecover, 10);
    EXPECT_EQ(p->getActionAnim().action, U32(PlayerData::LandAnim));
    EXPECT_EQ(p->getReverseTicks(), 40u);
    EXPECT_STREQ(p->getStateName(), "Recover");
    for (U32 call = 1; call <= 60; call++) {
      p->updateState();
      if (call == 10) {
        EXPECT_EQ(p->getReverseTicks(), 40u) << "the stand-up has not begun";
      }
      if (call == 11) {
        EXPECT_EQ(p->getReverseTicks(), 0u);
        EXPECT_EQ(p->getRecoverTicks(), 40);
        EXPECT_FALSE(p->getActionAnim().forward);
      }
      const bool moving = p->getState() == Player::StateMove;
      EXPECT_EQ(moving, call >= c.moveAt) << "call " << call << ", speed " << c.velocity.len();
    }
  }
}

TEST_F(PlayerObjectTest, DamageLocationBoundsAndTheHeadGrid) {
  // Box 2 wide (x) and 4 deep (y), 2 high: the head bounds are scaled by the x extent front to
  // back and by the y extent left to right.
  PlayerData* wide = playerData("WideData", "player",
                                "boundingBox = \"2 4 2\"; boxHeadBackPercentage = 0; "
                                "boxHeadFrontPercentage = 1; boxHeadLeftPercentage = 0; "
                                "boxHeadRightPercentage = 1;");
  ASSERT_NE(wide, nullptr);
  TestPlayer* p = player(data, Point3F(10, 20, 0));
  TestPlayer* w = player(wide, Point3F(0, 0, 0));
  const struct {
    TestPlayer* who;
    Point3F at;
    const char* vertical;
    const char* quadrant;
  } rows[] = {
      {p, Point3F(10.1f, 20.0f, 0.55f * 2.3f), "legs", "front_right"},
      {p, Point3F(9.9f, 19.9f, 1.27f), "torso", "back_left"},
      {p, Point3F(10.0f, 20.0f, 0.85f * 2.3f), "torso", "front_left"},
      {p, Point3F(10.4f, 20.4f, 2.2f), "head", "middle_middle"},
      {w, Point3F(0, -1.5f, 1.9f), "head", "middle_back"},
      {w, Point3F(0, 1.5f, 1.9f), "head", "middle_front"},
      {w, Point3F(-1.5f, 0, 1.9f), "head", "middle_middle"},
      {w, Point3F(-2.5f, -1.5f, 1.9f), "head", "left_back"},
      {w, Point3F(2.5f, 1.0f, 1.9f), "head", "right_middle"},
  };
  for (const auto& r : rows) {
    const char* vertical = nullptr;
    const char* quadrant = nullptr;
    r.who->getDamageLocation(r.at, vertical, quadrant);
    EXPECT_STREQ(vertical, r.vertical) << r.at.x << " " << r.at.y << " " << r.at.z;
    EXPECT_STREQ(quadrant, r.quadrant) << r.at.x << " " << r.at.y << " " << r.at.z;
  }
}

TEST_F(PlayerObjectTest, ScriptedDamageStateStandsUntilTheLevelChanges) {
  TestPlayer* p = player(data);
  p->setDamageState(ShapeBase::Disabled);
  EXPECT_STREQ(p->getStateName(), "Dead");
  p->setDamageLevel(0.5f);
  EXPECT_STREQ(p->getStateName(), "Move");
  p->setDamageLevel(1.0f);
  EXPECT_STREQ(p->getStateName(), "Dead");
  EXPECT_EQ(p->getDamageState(), ShapeBase::Disabled);
}

}  // namespace
