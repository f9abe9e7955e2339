// The DRUV vehicle: a wheeled vehicle and its datablock under their own class names. The only
// difference is the collision mask, which also takes in type bit 0x80 (it has no script
// type-mask name). Wire formats, forces and drawing are the wheeled vehicle's; script methods
// defined for "WheeledVehicle" apply through the namespace link.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_DRUVVEHICLE_H
#define KALVO_GAME_VEHICLES_DRUVVEHICLE_H

#include "game/vehicles/wheeledVehicle.h"

class DRUVVehicleData : public WheeledVehicleData {
  typedef WheeledVehicleData Parent;

public:
  DECLARE_CONOBJECT(DRUVVehicleData);
};

class DRUVVehicle : public WheeledVehicle {
  typedef WheeledVehicle Parent;

public:
  static constexpr U32 sDRUVCollisionMask = sClientCollisionMask | 0x80;

  DECLARE_CONOBJECT(DRUVVehicle);
  U32 getCollisionMask() override { return sDRUVCollisionMask; }
};

#endif
