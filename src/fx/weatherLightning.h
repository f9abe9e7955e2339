// The textured lightning storm: a box in the world (position = centre, scale = size) whose
// server copy times strikes as the lightning storm does (lightningStrikeInterval) and sends each
// as a WeatherLightningStrikeEvent with a random point of the box; a client copy turns each into
// a WeatherLightningBolt, a vertical strip from the box top down to the first static object,
// terrain, interior or water below the point (the box bottom without one), drawn with a thin
// strike ribbon, a wide fuzzy glow and a flash square at the top, whose brightness envelopes run
// over `flashDuration` (0.35 s). The strike sound plays at the ground point, a thunder later
// from the bolt point nearest the listener. It never aims at objects and calls no script.
//
// Random choices draw from the module's own generator. Main thread only. Wire forms in
// weatherLightning.cpp.
#ifndef KALVO_FX_WEATHERLIGHTNING_H
#define KALVO_FX_WEATHERLIGHTNING_H

#include "fx/lightning.h"

class WeatherLightningData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { MaxStrikeTextures = 6, MaxFlashTextures = 4, MaxFuzzyTextures = 2, MaxThunders = 4 };

  WeatherLightningData();
  DECLARE_CONOBJECT(WeatherLightningData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  StringTableEntry strikeTextures[MaxStrikeTextures];
  StringTableEntry flashTextures[MaxFlashTextures];
  StringTableEntry fuzzyTextures[MaxFuzzyTextures];
  AudioProfile* strikeSound = nullptr;
  AudioProfile* thunderSounds[MaxThunders];
  TextureHandle strikeTextureObjects[MaxStrikeTextures];
  TextureHandle flashTextureObjects[MaxFlashTextures];
  TextureHandle fuzzyTextureObjects[MaxFuzzyTextures];
  U32 strikeTextureCount = 0;
  U32 flashTextureCount = 0;
  U32 fuzzyTextureCount = 0;
  S32 strikeSoundDbId = -1;
  S32 thunderSoundDbIds[MaxThunders];
  U32 thunderCount = 0;
};

struct WeatherLightningBolt {
  Point3F startPoint = Point3F(0, 0, 0);
  Point3F endPoint = Point3F(0, 0, 0);
  F32 age = 0.0f;
  F32 deathAge = 1.0f;
  F32 flashDuration = 0.35f;
  const TextureHandle* strikeTexture = nullptr;
  const TextureHandle* flashTexture = nullptr;
  const TextureHandle* fuzzyTexture = nullptr;

  // The ribbon's and the glow's alpha at the bolt's age (the device clamps them to 0..1).
  F32 strikeAlpha() const;
  F32 glowAlpha() const;
  void render(const Point3F& cameraPosition) const;
};

class WeatherLightning : public GameBase {
  typedef GameBase Parent;

public:
  struct SoundEvent {
    S32 soundIndex = -1;  // thunder slot, -1 for none
    MatrixF transform;
    F32 delay = 0.0f;
  };

  WeatherLightning();
  ~WeatherLightning() override;
  DECLARE_CONOBJECT(WeatherLightning);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;

  // Server: one event with a random point of the box to every client connection.
  void strikeRandomPoint();
  // Client: a bolt, its thunder and its strike sound from one event.
  void processEvent(class WeatherLightningStrikeEvent* event);

  // The point of the segment start..end nearest the listener (its projection, clamped).
  static Point3F nearestPoint(const Point3F& start, const Point3F& end, const Point3F& listener);

  U32 getStrikeClock() const { return mStrikeClock; }
  const Vector<WeatherLightningBolt*>& getBolts() const { return mBolts; }
  const Vector<SoundEvent>& getSoundEvents() const { return mSoundEvents; }

  S32 strikesPerMinute = 9;
  F32 boltDeathAge = 1.0f;

private:
  const TextureHandle* getRandomStrike();
  const TextureHandle* getRandomFlash();
  const TextureHandle* getRandomFuzzy();
  S32 getRandomSound();

  WeatherLightningData* mDataBlock = nullptr;
  U32 mStrikeClock = 0;
  Vector<WeatherLightningBolt*> mBolts;  // owned; removal moves the last into the slot
  Vector<SoundEvent> mSoundEvents;
};

class WeatherLightningStrikeEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  WeatherLightningStrikeEvent() = default;
  DECLARE_CONOBJECT(WeatherLightningStrikeEvent);
  void write(NetConnection* connection, BitStream* stream) override;
  void pack(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;

  F32 startX = 0.0f;
  F32 startY = 0.0f;
  SimObjectPtr<WeatherLightning> lightning;
};

#endif
