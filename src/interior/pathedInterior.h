// Pathed interiors: one sub-object interior of a ".dif" resource that moves along a mission path
// (a door, a lift).
//
// The object's path is the first `Path` of its own group (its key is resolved lazily on the
// server, on the first update or setter). Its path time (ms) runs toward a target that scripts
// set, or loops: target -1 forward, -2 backward. The server steps it 32 path-ms per tick (four
// times the game clock); the clients learn it only from setPathPosition / setTargetPosition. The
// world position is the path position (the origin in this system) + mOffset.
//
// Network mask bits, above GameBase's: 0x20 target, 0x40 path time.
// Update after GameBase's part:
//   flag initial (mask 0x2): resource name (string, 255 at most), interior index (32 bits LE),
//     base transform (affine), base scale (3 x F32 LE), path key (32 bits LE)
//   flag time fields (0x40 or 0x20, and a path), then: the width w = getPathTimeBits(key) as
//     w - 1 in 5 bits (so a client without the path stays in step);
//     flag path time (0x40): the time truncated, w bits
//     flag target (0x20): flag loop, then flag forward, or the target in w bits
// Datablock record: start, sustain, stop sound, each a PACK_DB_ID reference.
//
// An object without a path, or on a path of total time 0, keeps its path time: neither the tick
// nor the setters move it. It is never drawn as geometry (renderAsShape draws nothing) and
// never without a path. Main thread only.
#ifndef KALVO_INTERIOR_PATHEDINTERIOR_H
#define KALVO_INTERIOR_PATHEDINTERIOR_H

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "game/gameBase.h"
#include "interior/interiorRes.h"

class AudioProfile;
class Interior;
class Stream;

class PathedInteriorData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum Sounds : U32 { StartSound, SustainSound, StopSound, NumSounds };

  DECLARE_CONOBJECT(PathedInteriorData);
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  // Until a client's preload resolves them, an unpacked datablock holds the sounds' ids in
  // soundIds (0 = none) and null pointers.
  AudioProfile* sound[NumSounds] = {nullptr, nullptr, nullptr};
  U32 soundIds[NumSounds] = {0, 0, 0};
};

class PathedInterior : public GameBase {
  typedef GameBase Parent;

public:
  enum PathedMaskBits : U32 {
    TargetMask = Parent::NextFreeMask,         // 0x20
    PositionMask = Parent::NextFreeMask << 1,  // 0x40
    NextFreeMask = Parent::NextFreeMask << 2,
  };
  enum : U32 { NoPathKey = 0xFFFFFFFFu };
  enum : S32 { LoopForward = -1, LoopBackward = -2 };
  // Path-ms per server tick.
  static constexpr S32 kTickStep = 32;
  // Bits of the time width in the update (widths 1..32).
  static constexpr S32 kTimeWidthBits = 5;

  PathedInterior();
  ~PathedInterior() override;
  DECLARE_CONOBJECT(PathedInterior);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;

  // Both times to position clamped to 0..total; marks PositionMask | TargetMask.
  void setPathPosition(S32 position);
  // Below -2 becomes 0, above the total the total; a changed target marks TargetMask.
  void setTargetPosition(S32 target);
  // The index of the first Path in the object's group; NoPathKey without one.
  U32 getPathKey() const;
  // Server only, while the key is unknown.
  void resolvePathKey();

  // The client stepping of another build of the engine; nothing in this system calls it.
  void computeNextPathStep(U32 timeDelta);
  void advance(F64 delta);
  Point3F getVelocity() const override { return mCurrentVelocity; }
  PathedInterior* clone() const;
  // The file block (little-endian): name, resource name, index, path index, offset, names.
  bool readPI(Stream& stream);
  bool writePI(Stream& stream) const;

  F64 getPathTime() const { return mCurrentPosition; }
  S32 getTargetTime() const { return mTargetPosition; }
  U32 getPathKeyValue() const { return mPathKey; }
  Interior* getInterior() const { return mInterior; }
  PathedInteriorData* getPathedData() const { return mPIData; }
  static PathedInterior* getClientPathedInteriors() { return mClientPathedInteriors; }
  PathedInterior* getNextClientPI() const { return mNextClientPI; }

  // Set by the instance that makes the object from its resource's path follower.
  StringTableEntry mName = nullptr;
  U32 mPathIndex = 0;
  Vector<StringTableEntry> mNameList;
  Point3F mOffset = Point3F(0, 0, 0);
  StringTableEntry mInteriorResName = nullptr;
  S32 mInteriorResIndex = 0;
  MatrixF mBaseTransform = MatrixF(true);
  Point3F mBaseScale = Point3F(1, 1, 1);

private:
  // The total time of the path in the table of this copy's side; 0 without a path.
  U32 pathTotalTime() const;
  void unlinkClient();

  PathedInteriorData* mPIData = nullptr;
  U32 mSustainHandle = 0;
  Resource<InteriorResource> mInteriorRes;
  Interior* mInterior = nullptr;
  U32 mPathKey = NoPathKey;
  F64 mCurrentPosition = 0.0;
  S32 mTargetPosition = 0;
  Point3F mCurrentVelocity = Point3F(0, 0, 0);
  Box3F mExtrudedBox;
  bool mStopped = false;
  PathedInterior* mNextClientPI = nullptr;

  static PathedInterior* mClientPathedInteriors;
};

#endif
