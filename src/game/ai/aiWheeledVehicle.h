// A wheeled vehicle that drives itself on the server: each server tick the vehicle's tick asks
// getAIMove for its move, which replaces any connection's. While Moving the move's yaw is the
// steering change from getSteeringAngle (the vehicle takes it as its new steering angle), its
// x and y the drive direction towards the destination turned into the vehicle's frame (the
// vehicle takes y as its throttle), scaled by the move speed and, with slowdown, by the
// distance within 5 units. The triggers are those of image slots 0-3; 4 and 5 stay up.
//
// Callbacks on the datablock, with the datablock and the vehicle: "onReachDestination" (the
// position inside the square of half-width `tolerance` round the destination in x and y; the
// state is Stopped before the call) and "onMoveStuck" (the position exactly where the previous
// test of the same drive found it; the state ends Stopped).
//
// Steering: the angle at the world box centre between the nose (the object box's front face
// centre) and the destination, from the law of cosines in x and y. Within 5 degrees the first
// evaluation after a turn re-centres (minus the current steering angle), later ones answer 0;
// beyond, the wanted angle is the angle limited to maxSteeringAngle, on the destination's side.
// Main thread only.
#ifndef KALVO_GAME_AI_AIWHEELEDVEHICLE_H
#define KALVO_GAME_AI_AIWHEELEDVEHICLE_H

#include "game/ai/aiDrive.h"
#include "game/vehicles/wheeledVehicle.h"

class AIWheeledVehicle : public WheeledVehicle, public AIDrive {
  typedef WheeledVehicle Parent;

public:
  // The last steering evaluation's result.
  enum SteerState : S32 { Straight = 0, TurnNegative = 1, TurnPositive = 2, Recentre = 3 };
  // Within this angle of the nose (degrees) the destination counts as straight ahead.
  static constexpr F32 StraightAngle = 5.0f;

  AIWheeledVehicle();
  ~AIWheeledVehicle() override;
  DECLARE_CONOBJECT(AIWheeledVehicle);

  bool getAIMove(Move* move) override;

  // The steering change of this tick (radians) from the nose's angle to the destination;
  // updates the steering state and the last steering value.
  F32 getSteeringAngle();
  S32 getSteerState() const { return mSteerState; }
  F32 getLastSteering() const { return mLastSteering; }

private:
  S32 mSteerState = Straight;
  F32 mLastSteering = 0.0f;
};

#endif
