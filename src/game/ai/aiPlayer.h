// A player that steers itself on the server: with no connection driving it, each server tick
// the player asks getAIMove for its move, which turns the body and head towards the aim point
// (an object's position plus an offset, a fixed location, or while walking without aim the
// destination) and walks along the body frame towards the destination at the move speed,
// slowing within 5 units when asked. Client copies never steer.
//
// Callbacks on the datablock, with the datablock and the player: "onReachDestination" (the eye
// inside the square of half-width `tolerance` round the destination; the state is Stopped
// before the call, so a destination set inside it walks from the next tick), "onMoveStuck" (the
// eye exactly where the previous evaluation of the same walk found it; the state ends Stopped,
// even when the callback set a new destination), "onTargetEnterLOS" and "onTargetExitLOS" (the
// aim object's box centre coming into or going out of sight, once per change).
//
// The type bit AIPlayerObjectType marks the object as AI-driven. Main thread only.
#ifndef KALVO_GAME_AI_AIPLAYER_H
#define KALVO_GAME_AI_AIPLAYER_H

#include "game/player/player.h"

class AIPlayer : public Player {
  typedef Player Parent;

public:
  enum MoveState : S32 { Stopped = 0, Moving = 1 };
  // Set in every AI player's type mask; it has no $TypeMasks:: name.
  static constexpr U32 AIPlayerObjectType = 0x02000000;
  // Within this distance of the destination a walk with slowdown scales its speed down.
  static constexpr F32 SlowdownDistance = 5.0f;

  AIPlayer();
  ~AIPlayer() override;
  DECLARE_CONOBJECT(AIPlayer);

  bool getAIMove(Move* move) override;

  // Clamped to 0..1.
  void setMoveSpeed(F32 speed);
  F32 getMoveSpeed() const { return mMoveSpeed; }
  void stopMove() { mMoveState = Stopped; }
  S32 getMoveState() const { return mMoveState; }
  // At least 0.1.
  void setMoveTolerance(F32 tolerance);
  F32 getMoveTolerance() const { return mMoveTolerance; }
  void setMoveDestination(const Point3F& dest, bool slowdown);
  const Point3F& getMoveDestination() const { return mMoveDestination; }
  void setAimObject(GameBase* target, const Point3F& offset = Point3F(0, 0, 0));
  GameBase* getAimObject() const { return mAimObject; }
  void setAimLocation(const Point3F& loc);
  const Point3F& getAimLocation() const { return mAimLocation; }
  void clearAim();
  bool isTargetInLOS() const { return mTargetInLOS; }

private:
  // Calls the datablock's method with the datablock and this player; false when that deleted
  // the player.
  bool throwCallback(const char* name);

  S32 mMoveState = Stopped;
  F32 mMoveSpeed = 1.0f;
  F32 mMoveTolerance = 0.25f;
  Point3F mMoveDestination = Point3F(0, 0, 0);
  Point3F mLastLocation = Point3F(0, 0, 0);
  bool mLastLocationSet = false;  // an evaluation of this walk stored mLastLocation
  bool mMoveSlowdown = true;
  SimObjectPtr<GameBase> mAimObject;
  bool mAimLocationSet = false;
  Point3F mAimLocation = Point3F(0, 0, 0);
  bool mTargetInLOS = false;
  Point3F mAimOffset = Point3F(0, 0, 0);
};

#endif
