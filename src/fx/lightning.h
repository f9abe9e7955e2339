// The lightning storm: an invisible box placed in a mission (position = the box centre, scale =
// its size, 512 x 512 x 300 until set) from whose top bolts strike down at random points or at
// the highest exposed player, vehicle or damageable item below.
//
// Server: `processTick` adds 8 ms a tick to `strikeClock` and strikes once when the clock passes
// the interval (lightningStrikeInterval), at most once per tick. A strike picks its point as
// fractions of the box's x and y extent, may aim at a candidate (the datablock's script method
// "applyDamage" hears of it), and posts one LightningStrikeEvent to every client connection.
// Client: each event becomes a strike of three bolts (lightningBolt.h) that lives 1.6 s, the
// strike sound at the strike point and one thunder sound after the horizontal distance from the
// camera / 330 s (at once up to 0.03 s). The bolts are drawn additively with the first strike
// texture; fading bolts in `fadeColor`.
//
// Random choices draw from gRandGen, except the thunder slot, which draws from the module's own
// generator. Main thread only.
//
// Wire forms (the datablock's, the update's and the event's) are written where they are read,
// in lightning.cpp.
#ifndef KALVO_FX_LIGHTNING_H
#define KALVO_FX_LIGHTNING_H

#include "console/simBase.h"
#include "console/simSet.h"
#include "core/stream.h"
#include "fx/lightningBolt.h"
#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "net/netConnection.h"

class AudioProfile;

// What both storms share: the type bits they query, the 10-bit unit fractions of a strike point,
// and their datablocks' sound references (a flag, then id - 3 in 10 bits).
namespace LightningShared {
constexpr U32 kStaticObjectType = 0x1;
constexpr U32 kEnvironmentObjectType = 0x2;
constexpr U32 kTerrainObjectType = 0x4;
constexpr U32 kInteriorObjectType = 0x8;
constexpr U32 kWaterObjectType = 0x10;
constexpr U32 kPlayerObjectType = 0x4000;
constexpr U32 kVehicleObjectType = 0x10000;
constexpr U32 kDamagableItemObjectType = 0x8000000;
// What a bolt's downward ray stops at, and what a strike may aim at.
constexpr U32 kGroundMask =
    kStaticObjectType | kTerrainObjectType | kInteriorObjectType | kWaterObjectType;
constexpr U32 kTargetMask = kPlayerObjectType | kVehicleObjectType | kDamagableItemObjectType;
constexpr S32 kGhostIndexBits = 13;  // log2 of the next power of two above 4097
constexpr S32 kFractionBits = 10;
constexpr S32 kDataBlockIdBits = 10;

// A received id (-1: none) resolved into an empty slot as an AudioProfile; on failure the
// message (one %d for the id) is logged and the slot stays empty.
void resolveSound(AudioProfile** slot, S32 id, const char* message);
void writeSoundRef(BitStream* stream, const AudioProfile* profile);
// The received id, or -1 for an unset flag.
S32 readSoundRef(BitStream* stream);
// Set pointers first (descending by address, null last); returns the number of set ones.
U32 sortSounds(AudioProfile** slots, U32 count);

// A server tick: 8 ms onto the clock; true, with the interval taken off, when a strike is due.
bool tickStrikeClock(U32* clock, S32 strikesPerMinute);
// One translucent render image (sort type 6) per scene-state key while the storm is rendered.
void prepStormImage(SceneObject* storm, SceneState* state, U32 stateKey);
// The update's placement: position, then scale, as raw F32.
void writePlacement(BitStream* stream, const SceneObject* storm);
void readPlacement(BitStream* stream, Point3F* position, Point3F* scale);
// An event's storm and point: a flag for the storm's ghost on the connection (false, one 0 bit,
// when it has none), its index and the two 10-bit fractions. `unpackStrikePoint` is false when
// the flag is 0 (nothing follows); `storm` gets the resolved ghost, null when the index names
// nothing.
bool packStrikePoint(NetConnection* connection, BitStream* stream, NetObject* storm, F32 x, F32 y);
bool unpackStrikePoint(NetConnection* connection, BitStream* stream, NetObject** storm, F32* x,
                       F32* y);
// Every connection of the client group, in order.
template <class F> void forEachClient(F f) {
  if (SimGroup* clients = Sim::gClientGroup)
    for (U32 i = 0; i < clients->size(); i++)
      if (NetConnection* connection = dynamic_cast<NetConnection*>((*clients)[i]))
        f(connection);
}
}  // namespace LightningShared

// The strike interval in milliseconds for a rate per minute: 1000 x (60 / rate) with the rate
// taken as unsigned, truncated; 2,147,483,647 (never, in practice) for 0 or anything beyond; 0
// (every tick) for a negative rate, which reads as a huge unsigned count. Both storms use it.
U32 lightningStrikeInterval(S32 strikesPerMinute);

class LightningData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { MaxThunders = 8, MaxTextures = 8 };

  LightningData();
  DECLARE_CONOBJECT(LightningData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  AudioProfile* strikeSound = nullptr;
  AudioProfile* thunderSounds[MaxThunders];
  StringTableEntry strikeTextures[MaxTextures];
  S32 thunderSoundDbIds[MaxThunders];
  S32 strikeSoundDbId = -1;
  TextureHandle strikeTextureObjects[MaxTextures];
  U32 thunderCount = 0;  // leading set thunder slots after preload's sort
};

class Lightning : public GameBase {
  typedef GameBase Parent;

public:
  struct Strike {
    F32 hitX = 0.0f;
    F32 hitY = 0.0f;
    F32 lifeSpan = 1.6f;
    F32 age = 0.0f;
    LightningBolt bolts[3];
    Strike* next = nullptr;
  };
  struct PendingThunder {
    F32 delay = 0.0f;
    PendingThunder* next = nullptr;
  };

  Lightning();
  ~Lightning() override;
  DECLARE_CONOBJECT(Lightning);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 dt) override;

  // Server: a strike at a random point of the box, aimed at a candidate when the chance allows.
  void strikeRandomPoint();
  // Server: an untargeted strike at a random point of the box on every client.
  void warningFlashes();
  // Server: the script callback for an aimed strike (nothing on a client or without a target).
  void applyDamage(const Point3F& position, const Point3F& normal, SceneObject* target);
  // Client: a strike event turned into a strike.
  void processEvent(class LightningStrikeEvent* event);

  // The world point of the centre of an object's box (box centre x scale, through its transform).
  static Point3F worldBoxCentre(const SceneObject* object);
  // The thunder delay in seconds for a camera and a strike point (the horizontal distance / 330).
  static F32 thunderDelay(const Point3F& camera, F32 hitX, F32 hitY);

  LightningData* getLightningData() const { return mDataBlock; }
  U32 getStrikeClock() const { return mStrikeClock; }
  const Strike* getStrikes() const { return mActiveStrikes; }
  const PendingThunder* getPendingThunders() const { return mPendingThunders; }

  S32 strikesPerMinute = 12;
  F32 strikeWidth = 2.5f;
  F32 strikeRadius = 20.0f;
  ColorF color = {1, 1, 1, 1};
  ColorF fadeColor = {0.1f, 0.1f, 1, 1};
  F32 chanceToHitTarget = 0.5f;
  F32 boltStartRadius = 20.0f;
  bool useFog = true;

private:
  void scheduleThunder(const Strike* strike);
  void playThunder();
  // Posts one event with these fractions and target to every connection of the client group.
  void postStrike(F32 fx, F32 fy, SceneObject* target);

  LightningData* mDataBlock = nullptr;
  U32 mStrikeClock = 0;
  Strike* mActiveStrikes = nullptr;
  PendingThunder* mPendingThunders = nullptr;
};

// One strike for one connection. The server makes it with its own objects; `unpack` resolves
// them as the connection's ghosts (a lightning that is none leaves the event without one, and
// `process` does nothing).
class LightningStrikeEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  LightningStrikeEvent() = default;
  DECLARE_CONOBJECT(LightningStrikeEvent);
  void write(NetConnection* connection, BitStream* stream) override;
  void pack(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;

  F32 startX = 0.0f;
  F32 startY = 0.0f;
  SimObjectPtr<SceneObject> target;
  SimObjectPtr<Lightning> lightning;
};

#endif
