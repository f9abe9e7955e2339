// VehicleBlocker: an invisible solid box placed in a mission to keep vehicles out of an area.
//
// A plain scene object of type VehicleBlockerObjectType alone: no datablock, no drawing, no tick.
// Its object box comes from `dimensions` (half-width x, half-depth y, full height z): from
// (-x, -y, 0) to (x, y, z), so the origin lies in the middle of the box's floor. Only objects
// whose collision mask has VehicleBlockerObjectType gather it into their working collision set,
// as one box convex per working list.
//
// Ghost update (always in scope, sent once: the blocker never marks itself dirty): the 16
// transform elements, the scale x y z and `dimensions` x y z, all as 32-bit floats.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_VEHICLEBLOCKER_H
#define KALVO_GAME_VEHICLES_VEHICLEBLOCKER_H

#include "collision/convex.h"
#include "scene/sceneObject.h"

class VehicleBlocker : public SceneObject {
  typedef SceneObject Parent;

public:
  VehicleBlocker();
  ~VehicleBlocker() override;
  DECLARE_CONOBJECT(VehicleBlocker);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void buildConvex(const Box3F& box, Convex* convex) override;

  const Point3F& getDimensions() const { return mDimensions; }

private:
  void setBoxFromDimensions();

  Convex* mConvexList;
  Point3F mDimensions = Point3F(0, 0, 0);
};

#endif
