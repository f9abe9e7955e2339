// The set-up the player's C++ tests share: the demo disc's player, ground and crate shapes (the
// ground's top at z = 0; the crate 2 x 2 x 2 standing on z = 0 round its origin), small fixture
// shapes (written by tools/shapeWriter.py) in the test disc's base/world, the resource manager
// over "base", a tap on the console's print lines, and a player class that can be made a client
// copy.
#ifndef KALVO_TESTS_GAME_PLAYER_PLAYERTESTWORLD_H
#define KALVO_TESTS_GAME_PLAYER_PLAYERTESTWORLD_H

#include <string>
#include <vector>

#include "../gameTestEnv.h"
#include "game/player/player.h"

// A player whose tests may make it a client copy before it is registered and mark it drawn in
// the last frame.
class TestPlayer : public Player {
public:
  void makeClientObject() { mNetworkFlags = GhostFlag; }
  void markRendered() { mLastRenderFrame = sLastRenderFrame; }
  bool trigger(U32 i) const { return mTrigger[i]; }
  void setMountWait(S32 ticks) { mMountWaitTicks = ticks; }
  S32 mountWait() const { return mMountWaitTicks; }
  void setWater(F32 coverage, bool inLiquid) {
    mWaterCoverage = coverage;
    mInLiquid = inLiquid;
  }
  void setAppliedForce(const Point3F& force) { mAppliedForce = force; }
  void setBodyHeading(F32 heading) { mBodyRot.set(0, 0, heading); }
  void setJumpDelay(S32 ticks) { mJumpDelay = ticks; }
  void setServerObject(NetObject* server) { mSourceObject = server; }
};

// A client copy of a vehicle (a crate shape with the vehicle type bit) in the client container,
// where a client player's foot and landing rays look.
class ClientVehicle : public ShapeBase {
public:
  ClientVehicle();
  bool onAdd() override;
  void onRemove() override;
  // A registered one on the demo crate with its top at z = 0 round the origin.
  static ClientVehicle* onTheGround();
};

// The sound tap's record: the names of the profiles played since `clear`.
std::vector<std::string>& playedSounds();
void recordPlays(const AudioProfile* profile, U32 handle, bool play);

class PlayerTest : public GameTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // `datablock PlayerData(<name>) { shapeFile = "base/world/<shape>.dts"; <fields> };`, or null
  // when it did not preload.
  static PlayerData* playerData(const char* name, const char* shape = "player",
                                const char* fields = "");
  // A registered player on the datablock at the position (a client copy when client is set).
  static TestPlayer* player(PlayerData* data, const Point3F& pos = Point3F(0, 0, 0),
                            bool client = false);
  // A profile <slot>P (a 3D sound of base/none.wav) for each sound slot, and a datablock on the
  // player shape that uses them (with `more` fields).
  static PlayerData* soundData(const char* name, const std::vector<const char*>& slots,
                               const char* more = "");
  // The print lines since the test began that contain `text`.
  static U32 printed(const char* text);

public:
  static std::vector<std::string> sLines;  // the print lines of the current test
};

#endif
