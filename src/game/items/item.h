// Items: shape objects that lie in the world for scripts to pick up, simulated as a box.
//
// `ItemData` holds the item's physics (friction, elasticity, sticky, gravityMod, maxVelocity)
// and its light. It changes the shape-base defaults: shadows on (enable, move, animate), drag
// 0.5, density 2, shadow detail levels 0.4 and 0.01. Datablock packet after ShapeBaseData's:
//   friction and elasticity as 10-bit unit floats (n / 1023), flag sticky, flag gravityMod != 1
//   [11-bit signed unit float], flag maxVelocity != -1 [F32], flag lightType != 0 [lightType in
//   2 bits, lightColor as four 7-bit unit floats, S32 lightTime, F32 lightRadius, flag
//   lightOnlyStatic]. F32 and S32 travel as four bytes, least significant first. pickUpName and
//   dynamicType stay on the server. Only [0, 1] of friction and elasticity and [-1, 1] of
//   gravityMod can travel, so preload clamps them (with a warning) and the server simulates
//   what its clients predict.
//
// `Item` (item.cpp) is either static, at rest, or moving: gravity -20 x gravityMod, a speed cap,
// container buoyancy and drag, then a move of its object box (axis-aligned in the world, rotation
// and scale ignored) against terrain, interiors, static shapes, players, vehicles and static
// three-space objects: a ray from the box's top centre to its bottom centre at the end, then up
// to three swept steps. A contact reflects the speed into the surface times (1 + elasticity)
// plus 0.002, friction takes at most its share of the sliding speed; below 0.15 against static
// objects only the item rests, and a resting item wakes on the 65th tick (not a static or sticky
// one). A sticky item stops at its first terrain or interior contact. The server delivers
// "onCollision", "onStickyCollision", "onEnterLiquid" and "onLeaveLiquid" as datablock methods.
// Speeds are world units per second; per-tick values per 8 ms tick.
//
// Ghost update after ShapeBase's (each block behind a flag):
//   initial: flags rotate static collidable, flag scale != 1 [3 F32]; timeout: 12-bit ghost
//   index of the timeout object; rotation (not for rotating items): flag axis z < 0, F32 angle;
//   position: 3 F32, flag atRest, [3 F32 velocity unless at rest], flag warp.
// The ghost snaps on its first position and when the server set the transform; otherwise it
// warps over 1 .. Item::maxWarpTicks ticks when the offset is more than Item::minWarpTicks ticks
// of travel, and blends into its interpolation below that.
//
// Main thread only. The box polyhedron, the extruded list and the early-out list of the move
// are shared by every item and valid only within one move.
#ifndef KALVO_GAME_ITEMS_ITEM_H
#define KALVO_GAME_ITEMS_ITEM_H

#include "collision/boxConvex.h"
#include "console/consoleTypes.h"
#include "game/objects/shapeBase.h"

// Type bits an item adds of its datablock's dynamicType; the rest of that field is ignored.
constexpr U32 DamagableItemObjectType = 0x08000000;
constexpr U32 TerrainObjectType = 0x4;

class ItemData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  enum LightType : S32 { NoLight, ConstantLight, PulsingLight, NumLightTypes };
  enum : U32 { UnitBits = 10, GravityModBits = 11, LightTypeBits = 2, LightColorBits = 7 };

  ItemData();
  DECLARE_CONOBJECT(ItemData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  StringTableEntry pickUpName;
  F32 friction = 0.0f;
  F32 elasticity = 0.0f;
  bool sticky = false;
  F32 gravityMod = 1.0f;
  F32 maxVelocity = -1.0f;  // 0 or less: no cap
  S32 dynamicType = 0;
  S32 lightType = NoLight;
  ColorF lightColor = ColorF{1, 1, 1, 1};
  S32 lightTime = 1000;  // milliseconds, the pulsing light's half period
  F32 lightRadius = 10.0f;
  bool lightOnlyStatic = false;
};

extern EnumTable gItemLightTypeTable;

class Item : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 {
    CollisionTimeoutMask = 0x08000000,
    PositionMask = 0x10000000,
    RotationMask = 0x20000000,
  };
  // Terrain, interiors, static shapes, players, vehicles and static three-space objects.
  static constexpr U32 sCollisionMask = 0x0101600C;
  // What a sticky item sticks to: terrain and interiors.
  static constexpr U32 sStickyMask = TerrainObjectType | InteriorObjectType;
  static constexpr U32 sCollisionTimeoutTicks = 15;
  static constexpr S32 sRestWakeTicks = 64;
  static constexpr F32 sAtRestVelocity = 0.15f;

  Item();
  ~Item() override;
  DECLARE_CONOBJECT(Item);
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject* object) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void registerLights(LightManager* manager, bool lightingScene) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  Point3F getVelocity() const override { return mVelocity; }
  void setVelocity(const Point3F& vel) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void applyImpulse(const Point3F& pos, const Point3F& vec) override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;

  // Steps 1 to 3 of the moving tick (gravity, the cap, buoyancy and drag) over dt seconds.
  void updateVelocity(F32 dt);
  void setCollisionTimeout(ShapeBase* obj);
  bool isStatic() const { return mStatic; }
  bool isRotating() const { return mRotate; }
  bool isAtRest() const { return mAtRest; }
  ItemData* getItemData() const { return mDataBlock; }
  ShapeBase* getCollisionObject() const { return mCollisionObject; }
  U32 getCollisionTimeout() const { return mCollisionTimeout; }
  S32 getWarpTicks() const { return mWarpTicks; }
  const Point3F& getDeltaPos() const { return mDeltaPos; }
  const Point3F& getStickyCollisionPos() const { return mStickyCollisionPos; }
  const Point3F& getStickyCollisionNormal() const { return mStickyCollisionNormal; }
  // The light as registerLights fills it for a sim time in milliseconds; false when the item
  // gives no light then (no light type, or lightOnlyStatic on a non-static item).
  bool buildLight(U32 simTime, LightInfo* light) const;
  const LightInfo& getLight() const { return mLight; }
  // Rebuilds of a working list by any item since the program started (a counter for the bench).
  static U32 sWorkingSetRebuilds;

  static F32 mGravity;
  static F32 sMinWarpTicks;
  static S32 sMaxWarpTicks;

protected:
  void updateWorkingCollisionSet(U32 mask, F32 dt);
  void updatePos(U32 mask, F32 dt);
  // Reflects the velocity off a contact of normal n with b = -(velocity . n) >= 0.
  void contactResponse(const Point3F& n, F32 b, SceneObject* hit, bool* contact,
                       bool* nonStatic);
  // Sets the position on the scene object directly, the rotation kept.
  void placeAt(const Point3F& pos);

  Point3F mDeltaPos = Point3F(0, 0, 0);
  Point3F mDeltaPosVec = Point3F(0, 0, 0);
  S32 mWarpTicks = 0;
  Point3F mWarpOffset = Point3F(0, 0, 0);
  F32 mDeltaDt = 1.0f;
  ItemData* mDataBlock = nullptr;
  bool mCollidable = false;
  bool mStatic = false;
  bool mRotate = false;
  Point3F mVelocity = Point3F(0, 0, 0);
  bool mAtRest = true;
  S32 mAtRestCounter = 0;
  bool mInLiquid = false;
  ShapeBase* mCollisionObject = nullptr;
  U32 mCollisionTimeout = 0;
  U32 mDropTime = 0;
  LightInfo mLight;
  Point3F mStickyCollisionPos = Point3F(0, 0, 0);
  Point3F mStickyCollisionNormal = Point3F(0, 0, 0);
  OrthoBoxConvex mConvex;
  Box3F mWorkingQueryBox;
};

#endif
