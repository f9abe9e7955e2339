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

#include "game/vehicles/wheeledVehicle.h"

class AIWheeledVehicle : public WheeledVehicle {
  typedef WheeledVehicle Parent;

public:
  enum MoveState : S32 { Stopped = 0, Moving = 1 };
  // The last steering evaluation's result.
  enum SteerState : S32 { Straight = 0, TurnNegative = 1, TurnPositive = 2, Recentre = 3 };
  // Within this distance of the destination a drive with slowdown scales its speed down.
  static constexpr F32 SlowdownDistance = 5.0f;
  // Within this angle of the nose (degrees) the destination counts as straight ahead.
  static constexpr F32 StraightAngle = 5.0f;

  AIWheeledVehicle();
  ~AIWheeledVehicle() override;
  DECLARE_CONOBJECT(AIWheeledVehicle);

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
  // The steering change of this tick (radians) from the nose's angle to the destination;
  // updates the steering state and the last steering value.
  F32 getSteeringAngle();
  S32 getSteerState() const { return mSteerState; }
  F32 getLastSteering() const { return mLastSteering; }

private:
  // Calls the datablock's method with the datablock and this vehicle; false when that deleted
  // the vehicle.
  bool throwCallback(const char* name);

  S32 mMoveState = Stopped;
  F32 mMoveSpeed = 1.0f;
  F32 mMoveTolerance = 0.25f;
  Point3F mMoveDestination = Point3F(0, 0, 0);
  Point3F mLastLocation = Point3F(0, 0, 0);
  bool mLastLocationSet = false;  // a test of this drive stored mLastLocation
  bool mMoveSlowdown = true;
  S32 mSteerState = Straight;
  F32 mLastSteering = 0.0f;
};

#endif
