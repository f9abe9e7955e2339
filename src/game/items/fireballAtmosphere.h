// Fireball atmosphere: a mission object that makes burning debris rain around the viewer. The
// server holds the settings and sends them once (the initial update); each client's ghost drops
// one fireball (a client-only Debris of the datablock's `fireball` debris type) every
// 60 / dropsPerMinute seconds of its frame time, at most one a frame, falling in a cone about
// `dropDir` onto a point of the plane z = 0 between 10 % and 100 % of `dropRadius` from the
// camera, from the height `dropHeight`. It draws nothing itself. Main thread only.
//
// Datablock packet: fireball flag + id - 3 in 10 bits. Ghost update, after the game base's:
// initial flag + dropRadius, dropsPerMinute, maxDropAngle, minDropAngle, startVelocity,
// dropHeight, dropDir x, y, z as f32.
#ifndef KALVO_GAME_ITEMS_FIREBALLATMOSPHERE_H
#define KALVO_GAME_ITEMS_FIREBALLATMOSPHERE_H

#include "game/gameBase.h"
#include "game/objects/effectData.h"

class FireballAtmosphereData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(FireballAtmosphereData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  DebrisData* fireball = nullptr;
  U32 fireballId = 0;  // received; resolved by onAdd
};

class FireballAtmosphere : public GameBase {
  typedef GameBase Parent;

public:
  FireballAtmosphere();
  DECLARE_CONOBJECT(FireballAtmosphere);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState*, SceneRenderImage*) override {}
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void advanceTime(F32 dt) override;

  // The drop timing of one frame: true when a fireball falls in it (the interval is taken off
  // the timer). A rate of 0 or below drops nothing.
  bool takeDrop(F32 dt);
  // The launch of one fireball seen from `camera`: its start point and velocity; false when the
  // direction has no downward part (nothing to drop).
  bool dropFrom(const Point3F& camera, Point3F* start, Point3F* velocity);
  // Drops one fireball around the camera of the connection to the server.
  void dropNewFireball();

  F32 getDropTimer() const { return mDropTimer; }
  const Point3F& getDropDir() const { return mDropDir; }

  F32 mDropRadius = 600.0f;
  F32 mDropsPerMinute = 3.0f;
  F32 mMinDropAngle = 0.0f;  // degrees from dropDir
  F32 mMaxDropAngle = 30.0f;
  F32 mStartVelocity = 20.0f;
  F32 mDropHeight = 500.0f;
  Point3F mDropDir = Point3F(0.5f, 0.5f, -0.5f);

private:
  FireballAtmosphereData* mFireData = nullptr;
  F32 mDropTimer = 0.0f;
  bool mInScene = false;
};

#endif
