// Sun: the mission's directional light, a networked object without a place in the scene
// (ghostable, always in scope, type bit 2, the environment objects' bit).
//
// The server turns `azimuth` (degrees about the vertical, limited to 0..359) and `elevation`
// (degrees above the horizon, limited to -360..360) into the light's direction: the negation of
// (sin a cos e, cos a cos e, sin e), the way the light travels. Colour and ambient are limited to
// 0..1 per channel and the direction normalised (conformLight) before they are sent.
//
// The client copy joins Sim::gLightSet; the light manager asks it every frame to register its
// light (registerLights): the light passes through the mission lighting filters and becomes the
// manager's special light of slot 0 (the sun slot terrain and water read), or, while the scene
// is relit, a global light that casts shadows. Both go through the scene layer's LightingHooks,
// so this folder does not include the lighting system's.
//
// Ghost update, one block:
//   flag (mask & InitialMask): F32 x3 direction, F32 x4 colour, F32 x4 ambient, flag castsShadows
// (F32 as 4 bytes little-endian). Main thread only.
#ifndef KALVO_TERRAIN_SUN_H
#define KALVO_TERRAIN_SUN_H

#include "net/netObject.h"
#include "scene/lightInfo.h"

class Sun : public NetObject {
  typedef NetObject Parent;

public:
  enum UpdateMaskBits : U32 { InitialMask = 0x1 };

  Sun();
  DECLARE_CONOBJECT(Sun);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void registerLights(LightManager* manager, bool relighting) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;

  // Normalises the light's direction and limits its colour and ambient to 0..1.
  void conformLight();
  // The direction from azimuth and elevation (degrees), as the server computes it.
  static Point3F lightDirection(F32 azimuth, F32 elevation);

  const LightInfo& getLight() const { return mLight; }
  const LightInfo& getRegisteredLight() const { return mRegisteredLight; }

  F32 mAzimuth = 0.0f;
  F32 mElevation = 35.0f;

private:
  LightInfo mLight;
  LightInfo mRegisteredLight;  // a copy of mLight made at every registration
};

#endif
