// The mission area: the playable rectangle of a mission on the ground plane, with the height of
// its flight ceiling.
//
// One `MissionArea` per server, named "MissionArea" by the mission (the player and the flying
// vehicle find it by that name), ghosted to every client whatever its scope. The static
// `smMissionArea` holds the rectangle most recently set by any mission area of the program,
// server or client: a server area sets it in onAdd and setArea, a client copy in its onAdd only
// (a later update changes the copy's own area, not the static). A second area on a server is
// refused at onAdd. Ghost update: flag AreaMask [area point x, point y, extent x, extent y as
// signed 32-bit, flightCeiling, flightCeilingRange as F32], least significant byte first.
// Main thread only.
#ifndef KALVO_GAME_MISSION_MISSIONAREA_H
#define KALVO_GAME_MISSION_MISSIONAREA_H

#include "core/stream.h"
#include "math/mRect.h"
#include "net/netObject.h"

// The stream form of a rectangle: point x, point y, extent x, extent y, each a signed 32-bit
// little-endian integer; true only when all four transfers succeeded.
bool readRectI(Stream* stream, RectI* rect);
bool writeRectI(Stream* stream, const RectI& rect);

class MissionArea : public NetObject {
  typedef NetObject Parent;

public:
  enum MaskBits : U32 {
    AreaMask = 0x1,
  };

  MissionArea();
  DECLARE_CONOBJECT(MissionArea);
  static void initPersistFields();

  bool onAdd() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;

  void setArea(const RectI& area);
  const RectI& getArea() const { return mArea; }
  F32 getFlightCeiling() const { return mFlightCeiling; }
  F32 getFlightCeilingRange() const { return mFlightCeilingRange; }

  // The first mission area of the ghost-always set (the server's), or null.
  static MissionArea* getServerObject();
  static const RectI& getLastArea() { return smMissionArea; }

private:
  static RectI smMissionArea;

  RectI mArea = RectI(768, 768, 512, 512);
  F32 mFlightCeiling = 2000.0f;
  F32 mFlightCeilingRange = 50.0f;
};

#endif
