// Datablocks: shared, static descriptions of a kind of thing that many objects refer to.
//
// A datablock takes its id from its own range, 3..1026 (FirstDataBlockId..LastDataBlockId), in
// declaration order, and every datablock with an id in that range lives in "DataBlockGroup".
// The range is never allowed to run into ordinary object ids: once it is used up, further
// datablocks are refused (their registration fails) until "deleteDataBlocks" resets the counter.
//
// Each datablock carries a modification key from one global counter: registration takes the
// counter after incrementing it, a static-field change takes it before (post-increment), so the
// keys order datablocks by when they were last created or changed. `SimDataBlockGroup::sort`
// orders the group by those keys, and does nothing when no key changed since the last sort.
//
// Packing for clients (`packData`/`unpackData`) and `preload` are the subclasses' business; the
// base writes and reads nothing and preloads successfully.
#ifndef KALVO_CONSOLE_SIMDATABLOCK_H
#define KALVO_CONSOLE_SIMDATABLOCK_H

#include "console/simBase.h"

class BitStream;

class SimDataBlock : public SimObject {
  typedef SimObject Parent;

public:
  SimDataBlock();
  DECLARE_CONOBJECT(SimDataBlock);
  ~SimDataBlock() override;

  bool onAdd() override;
  void onStaticModified(const char* slotName) override;
  void write(Stream& stream, U32 tabStop, U32 flags = 0) override;

  virtual void packData(BitStream* stream) {}
  virtual void unpackData(BitStream* stream) {}
  // Loads what the datablock refers to. On failure, false with a message in errorBuffer
  // (errorSize bytes, always terminated).
  virtual bool preload(bool server, char* errorBuffer, U32 errorSize) { return true; }

  // Gives the datablock the next datablock id unless its id already lies in the range. When the
  // range is used up the id is left alone and the datablock is marked so that its registration
  // fails with an error.
  void assignId();

  U32 getModifiedKey() const { return modifiedKey; }
  static U32 getNextModifiedKey() { return sNextModifiedKey; }
  static bool isDataBlockId(U32 id) { return id >= FirstDataBlockId && id <= LastDataBlockId; }
  // Deletes every member of the datablock group, last first, and resets both counters.
  static void deleteAll();

  static U32 sNextObjectId;
  static U32 sNextModifiedKey;

protected:
  U32 modifiedKey = 0;

private:
  bool mIdRefused = false;
};

class SimDataBlockGroup : public SimGroup {
  typedef SimGroup Parent;

public:
  SimDataBlockGroup() = default;
  DECLARE_CONOBJECT(SimDataBlockGroup);

  // Ascending by modification key; no work when nothing changed since the last sort.
  void sort();

private:
  U32 lastModifiedKey = 0;
};

#endif
