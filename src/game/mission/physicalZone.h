// Physical zones: invisible convex volumes that change the physics of the objects inside them.
//
// A `PhysicalZone` is a plain scene object (no datablock, no tick) with a volume
// (missionVolume.h), a gravity factor, a constant force and a velocity factor, ghosted to every
// client. It only answers questions: shape objects, refreshing their container state, multiply
// their gravity modifier by `gravityMod` and add `appliedForce` for every active zone whose
// `testObject` accepts them (installHooks puts that into the shape objects' hook table); the
// player scales its velocity by `velocityMod` of the active zones it touches. `onAdd` clamps the
// settings to their ranges (mods -40 .. 40, force components -40000 .. 40000), one message each.
//
// Ghost update (mask 0x1 settings, 0x2 active; a new ghost gets both): flag 0x1 [the
// object-to-world matrix as 16 raw F32 in storage order, the volume's wire form (scale and
// polyhedron), velocityMod, gravityMod, appliedForce x y z], then the active bit in every update. F32 and U32
// travel least significant byte first. Main thread only.
#ifndef KALVO_GAME_MISSION_PHYSICALZONE_H
#define KALVO_GAME_MISSION_PHYSICALZONE_H

#include "game/mission/missionVolume.h"
#include "scene/sceneObject.h"

class PhysicalZone : public SceneObject {
  typedef SceneObject Parent;

public:
  enum MaskBits : U32 {
    SettingsMask = 0x1,
    ActiveMask = 0x2,
  };

  PhysicalZone();
  ~PhysicalZone() override;
  DECLARE_CONOBJECT(PhysicalZone);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void buildConvex(const Box3F& box, Convex* convex) override;

  // Whether the object's polygons reach inside the volume; says nothing of `active`.
  bool testObject(SceneObject* obj);
  bool isActive() const { return mActive; }
  F32 getVelocityMod() const { return mVelocityMod; }
  F32 getGravityMod() const { return mGravityMod; }
  const Point3F& getForce() const { return mAppliedForce; }
  // Mark ActiveMask only when the state changes.
  void activate();
  void deactivate();
  // Replaces the volume exactly as Trigger::setTriggerPolyhedron does.
  void setPolyhedron(const Polyhedron& poly);
  const Polyhedron& getPolyhedron() const { return mPolyhedron; }

  // Installs the shape objects' PhysicalZoneHooks table (start-up; tests).
  static void installHooks();

private:
  F32 mVelocityMod = 1.0f;
  F32 mGravityMod = 1.0f;
  Point3F mAppliedForce = Point3F(0, 0, 0);
  Polyhedron mPolyhedron;
  EarlyOutPolyList mClippedList;
  bool mActive = true;
  Convex* mConvexList;
};

#endif
