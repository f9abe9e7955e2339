// Game objects and their datablocks.
//
// `GameBase` is the base of every game object in the world: a scene object that is ghosted from
// the server to the clients, ticks on its side's process list (processList.h), may be controlled
// by a client connection and is described by a `GameBaseData` datablock. Every game class comes
// as a pair (object class, datablock class); script code meets game objects through their
// datablock's namespace, which `GameBaseData::onAdd` links as
//   <native class> -> [className] -> <datablock name>.
//
// Network mask bits (subclasses add theirs above these):
//   0x1 scale, 0x2 initial update (a ghost's first update has every bit set), 0x4 datablock,
//   0x8 extended information (inspectPostApply), 0x10 controlling client.
//
// Ghost update of GameBase (subclasses append theirs after it):
//   flag  scale changed:     x, y, z as 32-bit floats, each as its 4 bytes little-endian
//   flag  datablock changed: the datablock id - 3 in 10 bits
// A datablock reference elsewhere in a stream is a flag (set when there is one) followed by the
// same 10 bits (PACK_DB_ID / UNPACK_DB_ID). Datablock ids run 3..1026.
//
// Main thread only.
#ifndef KALVO_GAME_GAMEBASE_H
#define KALVO_GAME_GAMEBASE_H

#include <type_traits>

#include "console/simDatablock.h"
#include "game/processList.h"
#include "scene/sceneObject.h"

class BitStream;
class GameConnection;
struct Move;

// Type-mask bits of the game's object classes that the game framework itself tests.
enum GameObjectTypes : U32 {
  GameBaseObjectType = 0x400,
  PlayerObjectType = 0x4000,
  ItemObjectType = 0x8000,
  VehicleObjectType = 0x10000,  // every vehicle carries it (the speedometer's test)
  ProjectileObjectType = 0x40000,
};

enum : U32 {
  DataBlockIdBits = 10,  // log2 of the 1,024 datablock ids
};

class GameBaseData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  GameBaseData();
  DECLARE_CONOBJECT(GameBaseData);
  ~GameBaseData() override;
  static void initPersistFields();

  bool onAdd() override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  bool packed = false;  // fields came from the network (unpackData), cleared by preload
  StringTableEntry category;
  StringTableEntry className;
};

class GameBase : public SceneObject {
  typedef SceneObject Parent;
  friend class ProcessList;

public:
  enum MaskBits : U32 {
    ScaleMask = 0x1,
    InitialUpdateMask = 0x2,
    DataBlockMask = 0x4,
    ExtendedInfoMask = 0x8,
    ControlMask = 0x10,
    NextFreeMask = 0x20,
  };

  GameBase();
  DECLARE_CONOBJECT(GameBase);
  ~GameBase() override;
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  F32 getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;

  virtual bool onNewDataBlock(GameBaseData* data);
  // move is null for an object ticked without a move. The base resets the last interpolation.
  virtual void processTick(const Move* move);
  // delta: 0 draws the object at its last tick, up to 0.875 back toward the tick before.
  virtual void interpolateTick(F32 delta);
  // Elapsed seconds of the frame (client objects only).
  virtual void advanceTime(F32 dt);
  virtual void preprocessMove(Move* move) {}
  virtual void writePacketData(GameConnection* connection, BitStream* stream) {}
  virtual void readPacketData(GameConnection* connection, BitStream* stream) {}
  virtual U32 getPacketDataChecksum(GameConnection* connection) { return 0; }
  virtual void setControllingClient(GameConnection* client);

  // Before the object is added: only stores the pointer (true). On a ghost or an added object:
  // onNewDataBlock when the datablock changes (its result), true when it is the same.
  bool setDataBlock(GameBaseData* data);
  GameBaseData* getDataBlock() const { return mDataBlock; }
  GameConnection* getControllingClient() const { return mControllingClient; }

  // The datablock's script callbacks, server objects only; subclasses call them at the end of
  // their own onAdd, onNewDataBlock and onRemove ("onRemove" only with a datablock).
  void scriptOnAdd();
  void scriptOnNewDataBlock();
  void scriptOnRemove();
  // The onNewDataBlock of most game classes: `typed` takes `data` when it is of the class's own
  // datablock class (null otherwise), the parent's step runs, then the script's callback. False
  // when `data` is of another class or the parent refuses it.
  template <class Data, class ParentStep>
  bool newDataBlockStep(GameBaseData* data, Data*& typed, ParentStep&& parentStep) {
    static_assert(!std::is_same_v<Data, GameBaseData>, "the class's own pointer, not the base's");
    typed = dynamic_cast<Data*>(data);
    if (!typed || !parentStep())
      return false;
    scriptOnNewDataBlock();
    return true;
  }

  // ---- Process list --------------------------------------------------------------------------
  void plUnlink() { mProcessLink.unlink(); }
  void plLinkAfter(GameBase* other) { mProcessLink.linkAfter(&other->mProcessLink); }
  void plLinkBefore(GameBase* other) { mProcessLink.linkBefore(&other->mProcessLink); }
  void plLinkBefore(ProcessLink* head) { mProcessLink.linkBefore(head); }
  void plJoin(ProcessLink* head) { mProcessLink.join(head); }
  void removeFromProcessList() { plUnlink(); }
  bool isOnProcessList() const { return !mProcessLink.isAlone(); }
  ProcessLink* getProcessLink() { return &mProcessLink; }
  const ProcessLink* getProcessLink() const { return &mProcessLink; }

  // Tick after obj (null: no constraint); a two-object cycle is broken at once, in favour of this
  // request. The list of the object's side re-orders before its next advance.
  void processAfter(GameBase* obj);
  // Drops the after object; the order stays as it is until the next rebuild.
  void clearProcessAfter();
  GameBase* getProcessAfter() const { return static_cast<GameBase*>(mAfterObject); }
  U32 getProcessTag() const { return mProcessTag; }
  bool getProcessTick() const { return mProcessTick; }
  void setProcessTick(bool tick) { mProcessTick = tick; }
  F32 getLastInterpDelta() const { return mLastDelta; }

  // ---- Deletion during a tick ----------------------------------------------------------------
  // Code inside processTick may delete the ticking object: its own end of life, a script
  // callback's `delete`, another object's callback. runTick holds the object's deletion while
  // processTick runs (SimObject::holdDeletion): a deleteObject meanwhile only marks it, the tick
  // checks the mark after each of its callbacks to stop early, and the object is deleted once
  // processTick has returned. False when it was deleted.
  bool runTick(const Move* move);
  // The same hold round other work that runs the object's callbacks outside its own tick (a
  // pusher's displacement), nestable: releaseDelete deletes an object marked meanwhile and then
  // answers false.
  void holdDelete();
  bool releaseDelete();
  bool isDeletedDuringTick() const { return isDeletionPending(); }

  // Debugging aid: the object box in magenta inside the (render) transform, the world box in cyan.
  void drawBoundingBox(bool useRenderTransform);

  // Read by the subsystems that draw bounding boxes; nothing sets it.
  static bool gShowBoundingBox;

protected:
  GameBaseData* mDataBlock = nullptr;
  StringTableEntry mNameTag;

private:
  // Hot fields of the tick, together.
  ProcessLink mProcessLink;
  U32 mProcessTag = 0;
  bool mProcessTick = true;
  SimObject* mAfterObject = nullptr;  // registered reference: becomes null when it is deleted
  GameConnection* mControllingClient = nullptr;
  F32 mLastDelta = 0;
  U32 mTickDepth = 0;  // nested holds of this object's deletion
};

// Datablock references in a bit stream: a flag, then the id - 3 in 10 bits. PACK_DB_ID returns
// the flag; an id outside 3..1026 is written as a null reference (false).
bool PACK_DB_ID(BitStream* stream, U32 id);
// True with id set to the value read + 3; false (id untouched) for a null reference.
bool UNPACK_DB_ID(BitStream* stream, U32& id);
// Resolves a datablock reference inside a datablock's preload (see gameBase.cpp). Errors are
// logged; false fails the preload.
bool PRELOAD_DB(U32& id, SimDataBlock** block, bool server, const char* clientError = nullptr,
                const char* serverError = nullptr);

extern S32 TypeGameBaseDataPtr;  // GameBaseData*, shown by name (or id)

#endif
