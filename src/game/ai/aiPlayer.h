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

#include "game/ai/aiDrive.h"
#include "game/player/player.h"

class AIPlayer : public Player, public AIDrive {
  typedef Player Parent;

public:
  // Set in every AI player's type mask; it has no $TypeMasks:: name.
  static constexpr U32 AIPlayerObjectType = 0x02000000;

  AIPlayer();
  ~AIPlayer() override;
  DECLARE_CONOBJECT(AIPlayer);

  bool getAIMove(Move* move) override;

  void setAimObject(GameBase* target, const Point3F& offset = Point3F(0, 0, 0));
  GameBase* getAimObject() const { return mAimObject; }
  void setAimLocation(const Point3F& loc);
  const Point3F& getAimLocation() const { return mAimLocation; }
  void clearAim();
  bool isTargetInLOS() const { return mTargetInLOS; }

private:
  SimObjectPtr<GameBase> mAimObject;
  bool mAimLocationSet = false;
  Point3F mAimLocation = Point3F(0, 0, 0);
  bool mTargetInLOS = false;
  Point3F mAimOffset = Point3F(0, 0, 0);
};

#endif
