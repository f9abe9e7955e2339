// What the scene layer needs of subsystems that sit above it: one table each, installed at
// start-up by the subsystem that provides it. Until then each answer is the neutral one.
//
//   - the outdoor environment: whether an object is its `Sky` (the graph's current sky);
//   - the lighting system: the light manager a scene graph embeds (created with the graph,
//     destroyed with it; none until lighting lands), and whether an object is a light object;
//     and what shape drawing asks of the light manager: the exposure set-up and reset of the
//     active texture unit and the self-illumination colour. Without the table the exposure
//     rendering is off (the set-up does nothing; the reset puts the active unit back to replace
//     with RGB scale 1 when multi-texturing and combining are there) and there is no
//     self-illumination colour (the switch is off and the given colour comes back); the
//     per-object light set-up and reset, which without the table install no device light
//     (default lighting: the base texture replaces the lit colour, see the exposure reset); and
//     what static shape lighting asks: the lights that reach an object (without the table there
//     are none);
//   - interiors and the terrain: what ambient sampling reads of the object under a scene object
//     (an interior surface's strip, points, plane and vertex colours; the terrain's light map).
//     Until they are installed no hit counts as an interior or a terrain.
#ifndef KALVO_SCENE_SCENESEAMS_H
#define KALVO_SCENE_SCENESEAMS_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "platform/types.h"

class SceneObject;
class SimObject;
class LightManager;
struct LightInfo;
class GBitmap;
class PlaneF;
struct ColorI;
struct ColorF;
struct LightInfo;

struct SceneEnvironmentHooks {
  bool (*isSky)(SceneObject* obj);
};

struct SceneLightingHooks {
  LightManager* (*createLightManager)();
  void (*destroyLightManager)(LightManager* manager);
  // LightManager::qvSetupExposureRendering and qvResetExposureRendering.
  void (*setupExposureRendering)();
  void (*resetExposureRendering)();
  // The self-illumination switch (second byte of LightManager::qvLightingProperties).
  bool (*selfIlluminationOn)();
  // LightManager::qvGetSelfIlluminationColor: its colour when qvUseSelfIlluminationColor is
  // set, else the given one.
  ColorF (*getSelfIlluminationColor)(const ColorF& color);
  // LightManager::qvSetupLights(object) and qvResetLights on the manager of the object's scene
  // graph: the device lights for drawing one object, and their removal afterwards.
  void (*setupLights)(LightManager* manager, SceneObject* obj);
  void (*resetLights)(LightManager* manager);
  // LightManager::qvGetLightsForObj: the manager's selected lights for the object, copied into
  // `selected` (emptied first). The lights stay the lighting system's.
  void (*getLightsForObj)(LightManager* manager, const SceneObject* obj,
                          Vector<LightInfo*>* selected);
  // LightManager::qvRegisterGlobalLight: a light of this frame (the record stays the caller's
  // until the frame's lights are reset).
  void (*registerGlobalLight)(LightManager* manager, LightInfo* light);
};

// One surface of an interior's detail level 0 as the ambient sampler reads it: the interior's
// winding list (point numbers), points and planes, the surface's strip (winding start and count)
// and plane index (bit 15: the plane is used negated), and the instance's first vertex-colour
// list (one colour per winding index; none when the resource is not loaded or the list empty).
// The arrays stay valid until the next call into the scene layer.
struct SceneInteriorSurface {
  const U32* windings;
  U32 windingCount;
  const Point3F* points;
  U32 pointCount;
  const PlaneF* planes;
  U32 planeCount;
  U32 windingStart;
  U32 stripCount;
  U16 planeIndex;
  const ColorI* vertexColors;
  U32 vertexColorCount;
};

// The terrain's light map (two texels a square, 512 across), square size and position.
struct SceneTerrainLightMap {
  const GBitmap* lightMap;
  S32 squareSize;
  Point3F position;
};

struct SceneAmbientHooks {
  // Interior::smLightingCastRays, true while the ambient sampler casts.
  void (*setLightingCastRays)(bool on);
  bool (*isInteriorInstance)(SceneObject* obj);
  // Surface `surface` of the instance's detail level 0; false when it has none of that number.
  bool (*getInteriorSurface)(SceneObject* obj, U32 surface, SceneInteriorSurface* out);
  // False when the object is no terrain.
  bool (*getTerrainLightMap)(SceneObject* obj, SceneTerrainLightMap* out);
  // True for a light object (findLights).
  bool (*isLightObject)(SimObject* obj);
};

namespace SceneSeam {
// Each install takes a table that lives for the rest of the run, or null to remove it.
void installEnvironmentHooks(const SceneEnvironmentHooks* hooks);
void installLightingHooks(const SceneLightingHooks* hooks);
void installAmbientHooks(const SceneAmbientHooks* hooks);
// The installed table, or null.
const SceneAmbientHooks* ambientHooks();

bool isSky(SceneObject* obj);
LightManager* createLightManager();
void destroyLightManager(LightManager* manager);
void qvSetupExposureRendering();
void qvResetExposureRendering();
bool qvSelfIlluminationOn();
ColorF qvGetSelfIlluminationColor(const ColorF& color);
void qvSetupLights(LightManager* manager, SceneObject* obj);
void qvResetLights(LightManager* manager);
// Whether the lighting system has installed its table.
bool qvLightingPresent();
// The lights that reach an object (empty without the lighting system).
void qvGetLightsForObj(LightManager* manager, const SceneObject* obj, Vector<LightInfo*>* selected);
void qvRegisterGlobalLight(LightManager* manager, LightInfo* light);
}  // namespace SceneSeam

#endif
