// The events a game connection's server sends its client (formats in gameConnectionEvents.cpp):
// one datablock, a sound without and with a position, and the mission's CRC. Every class is
// registered for the server-to-client direction only and posted guaranteed and ordered.
#ifndef KALVO_GAME_GAMECONNECTIONEVENTS_H
#define KALVO_GAME_GAMECONNECTIONEVENTS_H

#include "math/mMatrix.h"
#include "net/netConnection.h"

class AudioProfile;
class SimDataBlock;

// One datablock of the datablock group. The constructor stores the datablock's id, not the
// object; on the client `unpack` creates the object, which the event owns until `process`
// hands it on.
class SimDataBlockEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit SimDataBlockEvent(SimDataBlock* block = nullptr, U32 index = 0, U32 total = 0,
                             U32 sequence = 0)
      : mObjId(block ? block->getId() : 0), mIndex(index), mTotal(total), mSequence(sequence) {
    mGuaranteeType = GuaranteedOrdered;
  }
  ~SimDataBlockEvent() override { delete mObj; }
  DECLARE_CONOBJECT(SimDataBlockEvent);

  void write(NetConnection* connection, BitStream* stream) override;
  void pack(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;
  void notifyDelivered(NetConnection* connection, bool madeIt) override;

  U32 mObjId;
  SimDataBlock* mObj = nullptr;
  U32 mIndex;
  U32 mTotal;
  U32 mSequence;
  bool mProcess = false;
};

class Sim2DAudioEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit Sim2DAudioEvent(const AudioProfile* profile = nullptr) : mProfile(profile) {}
  DECLARE_CONOBJECT(Sim2DAudioEvent);
  void pack(NetConnection* connection, BitStream* stream) override;
  void write(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;
  const AudioProfile* mProfile;
};

// The position travels with an accuracy of 0.5 (a compressed point relative to the stream's
// compression point); the rotation only when the profile's description has a cone.
class Sim3DAudioEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  // Without a transform: the identity.
  explicit Sim3DAudioEvent(const AudioProfile* profile = nullptr,
                           const MatrixF* transform = nullptr);
  DECLARE_CONOBJECT(Sim3DAudioEvent);
  void pack(NetConnection* connection, BitStream* stream) override;
  void write(NetConnection* connection, BitStream* stream) override { pack(connection, stream); }
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;
  const AudioProfile* mProfile;
  MatrixF mTransform;
};

class SetMissionCRCEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  explicit SetMissionCRCEvent(U32 crc = 0xFFFFFFFFu) : mCrc(crc) {}
  DECLARE_CONOBJECT(SetMissionCRCEvent);
  void pack(NetConnection* connection, BitStream* stream) override;
  void write(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;
  U32 mCrc;
};

#endif
