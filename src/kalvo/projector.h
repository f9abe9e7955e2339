// Projector: the game's paint object, a static shape that projects a tool from a "light" (a
// position and a direction) onto the surfaces in front of it and keeps, per texel of a square
// projection, how much paint lies there.
//
// The server object carries only the configuration (the script fields) and sends it to its client
// copy in its ghost update; only the client copy holds a Projection (projection.h), counts the
// paint in its paint step (projectorPaint.cpp) and answers the measuring script methods
// (projectorMethods.cpp), which find it through the local connection pair (GetClientObject).
//
// Ghost update, behind StaticShape's:
//   flag assets (the initial-update bit): strings projMask, projPattern, projTexture (at most 255
//        characters each), projMode in 2 bits;
//   flag parameters (the initial-update or the parameter bit, bit 28): 93 bytes written with the
//        byte-oriented stream write at the bit position: enabled (one byte, 0 or 1); toolId,
//        toolType (S32); toolSpeedRange x y; surfaceId (S32); projTextureTiling x y;
//        projTextureOffset x y; lightColor r g b a; lightPos x y z; lightDir x y z; projBitValue;
//        projRadius; projDist; pencilWidth - every 32-bit value as four bytes, least significant
//        first, floats as their IEEE pattern.
// The client copy makes a new projection (static) from every asset block; every parameter block
// sets tiling, offset and radius, the object box (+-10 x max(projDist, projRadius) on every axis),
// restarts the tool's motion measurement and empties the partition.
//
// Operations need the projection (client copy): without one they do nothing and return 0, false
// or the zero point. Main thread only.
#ifndef KALVO_KALVO_PROJECTOR_H
#define KALVO_KALVO_PROJECTOR_H

#include "console/consoleTypes.h"
#include "game/objects/staticShape.h"
#include "kalvo/projection.h"

class Projector : public StaticShape {
  typedef StaticShape Parent;

public:
  typedef ::ProjectorMode ProjectorMode;
  enum ToolType : S32 { Brush = 0, Pencil = 1 };
  static constexpr U32 ProjectorParamMask = 1u << 28;
  enum { ModeBits = 2, ParameterBlockBytes = 93 };

  Projector();
  ~Projector() override;
  DECLARE_CONOBJECT(Projector);
  static void initPersistFields();

  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  void processTick(const Move* move) override;
  // The paint step without the device: the tool's motion, the amount from the ticks counted
  // since the last step, the partition and the brush stroke or pencil line. `tool` is the tool's
  // client copy (null: the projector stands for it). True when the projection is to be drawn.
  // The tick count is 0 afterwards.
  bool paintStep(const Point3F& cameraPosition, ShapeBase* tool);

  void Reset();
  void FullReset();
  void Clear();
  void Fill();
  void Fill(U8 value);
  void FillPattern(U8 channel);
  void DisableBlend(bool disable);
  void DisablePaint(bool disable);
  void DrawLine(const Point3F& a, const Point3F& b, F32 halfWidth, U8 value);
  bool SaveToFile();
  bool LoadFromFile();
  bool TakeSnapshot();
  bool RestoreSnapshot();
  void SetProjectionTransform(const Point3F& pos, const Point3F& dir, F32 radius, F32 dist);
  Point3F GetProjectedPoint(const Point3F& world) const;
  Point3F GetUnprojectedPoint(const Point3F& texel) const;
  bool SnapPointToPattern(U8 channel, const Point3F& in, Point3F& out, S32 range, F32 factor);
  bool SnapToPattern(S32 channel, const Point3F& world, Point3F& out, SimObject* obj, S32 range,
                     F32 factor);
  Point3F GetToolPosition();
  Point3F GetToolVelocity() const { return mToolVelocity; }
  Point3F GetToolAcceleration() const { return mToolAcceleration; }
  U32 GetFillPercentage(U8 threshold) const;
  U32 TestPattern(U8 channel, U8 checkCoverage, bool brush) const;
  U32 TestPattern(U8 channel, Point2I texel) const;

  Projection* getProjection() const { return mProjection; }
  bool isEnabled() const { return enabled; }
  S32 getTickCount() const { return mTickCount; }
  // The client copy of the shape object whose server-side id this is, or null.
  static ShapeBase* findClientShape(S32 id);

  // Fields (persistent, group "Projector").
  bool enabled = false;
  S32 projMode = Additive;
  S32 toolId = 0;
  S32 toolType = Brush;
  Point2F toolSpeedRange;
  S32 surfaceId = 0;
  StringTableEntry projTexture;
  StringTableEntry projMask;
  StringTableEntry projPattern;
  Point4F lightColor = Point4F(1, 0, 0, 1);
  Point3F lightPos = Point3F(0, 0, 0);
  Point3F lightDir = Point3F(0, 10, 0);
  F32 projRadius = 1.0f;
  Point2F projTextureTiling = Point2F(1, 1);
  Point2F projTextureOffset = Point2F(0, 0);
  F32 projBitValue = 1.0f;
  F32 projDist = 10.0f;
  F32 pencilWidth = 1.0f;

private:
  bool mPaintingBefore = false;
  Projection* mProjection = nullptr;
  S32 mTickCount = 0;
  Point3F mLastToolPosition = Point3F(0, 0, 0);
  Point3F mToolVelocity = Point3F(0, 0, 0);
  Point3F mToolAcceleration = Point3F(0, 0, 0);
  Point3F mPencil[3] = {Point3F(0, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0)};

  void readParameters(BitStream* stream);
};

extern EnumTable gProjectorModesTable;
extern EnumTable gToolTypesTable;

#endif
