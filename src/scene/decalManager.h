// Decals: textured quads laid on surfaces that live for a fixed time and fade out over its last
// quarter.
//
// `DecalData` is the datablock of a decal's look: half sizes along its two axes, a texture, an
// additive ("SelfIlluminated") or blended look and a lifespan in virtual milliseconds. It keeps the
// sim datablock as its base: the game framework's datablock base lives in a later layer
// (src/game), which the scene layer may not include (cmake/layers.txt).
//
// `DecalManager` is the one client-side scene object that owns every decal (gDecalManager, made
// at the game's start-up; not a registered sim object, not networked). Its boxes span the whole
// world so the outdoor zone always holds it, and type bit 9 tells the scene graph what it is.
// Decals come from blocks of 256 pooled records; the queue is bounded by
// "$pref::Decal::maxNumDecals" (a full queue evicts the decal nearest the end of its life; 0
// disables adding; a negative value, compared unsigned, means no limit). Each frame the manager
// inserts one translucent image (sort type 7), ages the queue and sorts it by datablock, then draws
// it in batches of one datablock and one blend mode, at most 16,384 decals (the 16-bit index
// limit) per draw. Main thread only.
#ifndef KALVO_SCENE_DECALMANAGER_H
#define KALVO_SCENE_DECALMANAGER_H

#include "console/simDatablock.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mPoint.h"
#include "scene/sceneObject.h"

class BitStream;

class DecalData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  DecalData();
  // Takes its decals out of gDecalManager.
  ~DecalData() override;
  DECLARE_CONOBJECT(DecalData);
  static void initPersistFields();

  // Negative sizes become 0 (with a warning); a missing texture name, or on a client a texture
  // that does not load, fails.
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  // sizeX, sizeY (32-bit floats), textureName (at most 255 characters), SelfIlluminated (8
  // bits), LifeSpan (32 bits).
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  F32 sizeX = 1.0f;
  F32 sizeY = 1.0f;
  StringTableEntry textureName = nullptr;
  bool selfIlluminated = false;
  S32 lifeSpan;
  TextureHandle textureHandle;
};

// Console type: a DecalData pointer, shown by name (or id); null for an empty text.
extern S32 TypeDecalDataPtr;

struct DecalInstance {
  DecalData* decalData;
  Point3F point[4];  // 0 = c + X + Y, 1 = c + X - Y, 2 = c - X - Y, 3 = c - X + Y
  U32 ownerId;
  bool hasOwner;     // only the owner form of addDecal sets it
  U32 allocTime;     // virtual milliseconds
  F32 fade;          // 1 down to 0, written by each preparation
  DecalInstance* next;  // free pool link
};

// The vertex of the decal draws.
struct DecalVert {
  Point3F point;
  F32 texCoord[2];
  U8 color[4];  // red, green, blue, alpha
};

class DecalManager : public SceneObject {
  typedef SceneObject Parent;

public:
  enum : U32 { DecalManagerObjectType = 1u << 9, csmFreePoolBlockSize = 256,
               csmMaxDecalsPerBatch = 16384 };

  DecalManager();
  ~DecalManager() override;
  DECLARE_CONOBJECT(DecalManager);
  static void consoleInit();

  void addDecal(const Point3F& position, Point3F normal, DecalData* data);
  void addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                DecalData* data);
  void addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                const Point3F& scale, DecalData* data);
  void addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                const Point3F& scale, DecalData* data, U32 ownerId);
  // Removes every decal of the owner at once.
  void ageDecal(U32 ownerId);
  // Removes every decal that uses the datablock.
  void dataDeleted(DecalData* data);
  void findSpace();

  DecalInstance* allocateDecalInstance();
  void freeDecalInstance(DecalInstance* decal);

  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  void renderDecal();

  const Vector<DecalInstance*>& getDecals() const { return mDecalQueue; }
  U32 getPoolBlockCount() const { return mPoolBlocks.size(); }

  // Tests: sees every batch renderDecal draws (decal count, datablock, blend mode, vertices and
  // 16-bit indices); the program leaves it empty.
  typedef void (*BatchTap)(U32 decals, const DecalData* data, bool selfIlluminated,
                           const DecalVert* verts, const U16* indices, U32 indexCount);
  static void setBatchTap(BatchTap tap) { smBatchTap = tap; }

  static bool smDecalsOn;
  static S32 smMaxNumDecals;
  static S32 smDecalTimeout;

private:
  // Steps 1 to 3 of every form; null when the decal is not added.
  DecalInstance* beginDecal(DecalData* data);
  void addOrientedDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                        const Point3F& scale, DecalData* data, bool owned, U32 ownerId);
  void finishDecal(DecalInstance* decal, const Point3F& center, const Point3F& x,
                   const Point3F& y);
  void flushBatch(const DecalData* data, bool selfIlluminated, U32 decals);

  Vector<DecalInstance*> mDecalQueue;
  bool mQueueDirty = false;
  Vector<DecalInstance*> mPoolBlocks;
  DecalInstance* mFreePool = nullptr;

  static Vector<DecalVert> smVerts;
  static Vector<U16> smIndices;
  static BatchTap smBatchTap;
};

extern DecalManager* gDecalManager;

// Start-up and shut-down: the manager made and entered into the client container and scene
// graph, and taken out of both and deleted.
void decalManagerCreate();
void decalManagerDestroy();

#endif
