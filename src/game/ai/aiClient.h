// An AI connection that builds its own move every server tick: it turns its control object (a
// player) towards an aim location and walks it towards a destination at a set speed, reporting
// through script callbacks on the client itself ("onMove", "onStop", "onStuck", "onUnStuck",
// "onReachDestination", "onTargetEnterLOS", "onTargetExitLOS").
//
// Modes: Stopped (the tick's move is the null move), Moving and Stuck (steering). Setting a
// destination never starts a walk: `move` (setMoveMode(Moving)) does. The destination counts as
// reached inside a square of half-width `tolerance` (inclusive); a speed of 0 reports arrival on
// the next steering tick. Stuck: the player's position equals, exactly, the one the previous
// steering tick of the same walk read; each test stores the position it read, and a walk starts
// with none stored, so a walk that makes progress is never stuck and one blocked for a whole
// tick is.
//
// Script methods (namespace AIConnection, for every AI connection): on a connection that is not
// an AI client they warn once per call and answer the neutral value. Main thread only.
#ifndef KALVO_GAME_AI_AICLIENT_H
#define KALVO_GAME_AI_AICLIENT_H

#include "game/ai/aiConnection.h"

class Player;

class AIClient : public AIConnection {
  typedef AIConnection Parent;

public:
  enum MoveMode : S32 { Stopped = 0, Moving = 1, Stuck = 2 };

  AIClient();
  ~AIClient() override;
  DECLARE_CONOBJECT(AIClient);

  void getMoveList(Move** moves, U32* count) override;

  // 0 for 0 or less, else at most 1.
  void setMoveSpeed(F32 speed);
  F32 getMoveSpeed() const { return mMoveSpeed; }
  // Out-of-range modes become Stopped; a change calls its callback.
  void setMoveMode(S32 mode);
  S32 getMoveMode() const { return mMoveMode; }
  // At least 0.1.
  void setMoveTolerance(F32 tolerance);
  F32 getMoveTolerance() const { return mMoveTolerance; }
  void setMoveDestination(const Point3F& dest);
  const Point3F& getMoveDestination() const { return mMoveDestination; }
  void setAimLocation(const Point3F& loc);
  const Point3F& getAimLocation() const { return mAimLocation; }
  void clearAim();
  void setTargetObject(ShapeBase* target);
  S32 getTargetObject() const;
  const Point3F& getLocation() const { return mLocation; }
  bool isTargetInLOS() const { return mTargetInLOS; }
  void missionCycleCleanup() { setMoveMode(Stopped); }

  // Links a namespace `scriptClass` below the current one when the names differ, then calls
  // "onAdd". (The registration's onAdd stays the connection's.)
  using Parent::onAdd;
  void onAdd(const char* scriptClass);
  // Creates and registers a client as if a player had joined, in the client group: "onConnect"
  // with the name, then onAdd(scriptClass, or "AIClient").
  static AIClient* addPlayer(const char* name, const char* scriptClass);

private:
  // Calls the method on this client with the client as its only argument; false when the
  // client was deleted by it.
  bool throwCallback(const char* name);

  F32 mMoveSpeed = 1.0f;
  S32 mMoveMode = Stopped;
  F32 mMoveTolerance = 0.25f;
  bool mTriggers[Move::MaxTriggerKeys] = {};
  Player* mPlayer = nullptr;
  Point3F mMoveDestination = Point3F(0, 0, 0);
  Point3F mLocation = Point3F(0, 0, 0);
  Point3F mLastLocation = Point3F(0, 0, 0);
  bool mLastLocationSet = false;  // a steering tick of this walk stored mLastLocation
  bool mAimToDestination = true;
  Point3F mAimLocation = Point3F(0, 0, 0);
  bool mTargetInLOS = false;
  SimObjectPtr<ShapeBase> mTargetObject;
};

#endif
