// The mission lighting filter: a world object without a shape that tints the lights of its zone
// (LightManager::qvGetFilteredLightColor walks the client ghosts in
// "qvMissionLightingFilterSet"; a filter in zone 0 is the outside filter).
//
// qvMissionLightingFilterData fields: CinematicFilter (bool, false), LightingIntensity (1),
// LightingFilter (1 1 1 1), CinematicFilterAmount (1), CinematicFilterReferenceIntensity (1),
// CinematicFilterReferenceColor (1 1 1 1). Colour channels outside 0..1 are clamped when the
// datablock is added, with a warning naming it (they travel as bytes and would wrap).
//
// Datablock packet (168 bits, after GameBaseData's, which writes nothing): CinematicFilter as
// one byte 0/1 (any non-zero reads as true); LightingIntensity as an F32 (4 bytes, little-
// endian); LightingFilter as 4 bytes r, g, b, a, each trunc(255 c + 0.5), read back as byte /
// 255; CinematicFilterAmount and CinematicFilterReferenceIntensity as F32;
// CinematicFilterReferenceColor as 4 bytes like LightingFilter.
//
// qvMissionLightingFilter: type bits 0x05000001 (static, static 3-space, static rendered),
// ghostable and scope-always. Ghost update after GameBase's: the transform as an affine
// transform, on every update whatever the mask. Only the client ghost joins the set, from onAdd
// to onRemove. A datablock of another class leaves filterData null (the filter then changes
// nothing). Main thread only.
#ifndef KALVO_LIGHTING_MISSIONLIGHTINGFILTER_H
#define KALVO_LIGHTING_MISSIONLIGHTINGFILTER_H

#include "game/gameBase.h"

class qvMissionLightingFilterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  qvMissionLightingFilterData();
  DECLARE_CONOBJECT(qvMissionLightingFilterData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  F32 LightingIntensity = 1.0f;
  ColorF LightingFilter = {1, 1, 1, 1};
  bool CinematicFilter = false;
  F32 CinematicFilterAmount = 1.0f;
  F32 CinematicFilterReferenceIntensity = 1.0f;
  ColorF CinematicFilterReferenceColor = {1, 1, 1, 1};
};

class qvMissionLightingFilter : public GameBase {
  typedef GameBase Parent;

public:
  qvMissionLightingFilter();
  DECLARE_CONOBJECT(qvMissionLightingFilter);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool onNewDataBlock(GameBaseData* data) override;

  const qvMissionLightingFilterData* getFilterData() const { return filterData; }

private:
  qvMissionLightingFilterData* filterData = nullptr;
};

#endif
