// What the scene layer needs of the subsystems above it: one table per provider (the sky, the
// terrain, interiors, the lighting system, shapes), each installed once at start-up by its
// provider as a pointer to a const table that lives for the rest of the run (tests install
// doubles, and null to remove them). Every call goes through the inline wrapper of its entry,
// which gives the neutral answer when no table is installed or the entry is null, so no call
// site tests for a table. Main thread only.
//
//   - SkyHooks: whether an object is the sky (the graph's current sky), and its environment
//     map; none: no object is, and the map is an empty handle.
//   - TerrainHooks: the height under an x, y point of the terrain's own space, its ray cast (the
//     terrain's SceneObject::castRay, in its own space), its lowest and highest heights in units
//     of 1/32, and the light map ambient sampling reads; none: the terrain hides nothing, the fog
//     texture is built as without a terrain and no hit counts as a terrain.
//   - InteriorHooks: what ambient sampling reads of the interior under a scene object (a
//     surface's strip, points, plane and vertex colours); none: no hit counts as an interior.
//   - LightingHooks: the light manager a scene graph embeds (created with the graph, destroyed
//     with it), the per-object device lights, the frame's global lights, whether an object is a
//     light object, and what shape drawing asks: the exposure set-up and reset of the active
//     texture unit and the self-illumination colour. None: no manager; the exposure set-up does
//     nothing and its reset puts the active unit back to replace with RGB scale 1 when
//     multi-texturing and combining are there (default lighting: the base texture replaces the
//     lit colour); no device light, no light reaches an object, no self-illumination (the given
//     colour comes back), no special light (the sun's slot), no
//     lighting filter (colours unchanged). Installed by the lighting system
//     (lighting/lightManager.h) when the shell makes the scene graphs.
//   - ShapeHooks: whether an object draws with the shape render state (shape objects, static
//     shapes, projectiles, explosions, debris), the reset of that state, and the detail pass
//     around the traversal's preparation; none: no object does, nothing is reset, no pass runs.
#ifndef KALVO_SCENE_SCENEHOOKS_H
#define KALVO_SCENE_SCENEHOOKS_H

#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;
class SimObject;
class LightManager;
class GBitmap;
class PlaneF;
struct ColorI;
struct ColorF;
struct LightInfo;
struct RayInfo;

namespace SkyHooks {
struct Table {
  bool (*isSky)(SceneObject* obj);
  TextureHandle (*getEnvironmentMap)(SceneObject* sky);
};
extern const Table* gTable;  // installed by the sky, or null
inline void install(const Table* table) { gTable = table; }

inline bool isSky(SceneObject* obj) { return gTable && gTable->isSky && gTable->isSky(obj); }
inline TextureHandle getEnvironmentMap(SceneObject* sky) {
  return gTable && gTable->getEnvironmentMap && sky ? gTable->getEnvironmentMap(sky)
                                                    : TextureHandle();
}
}  // namespace SkyHooks

// The terrain's light map (two texels a square, 512 across), square size and position.
struct SceneTerrainLightMap {
  const GBitmap* lightMap;
  S32 squareSize;
  Point3F position;
};

namespace TerrainHooks {
struct Table {
  bool (*getHeight)(SceneObject* terrain, const Point2F& point, F32* height);
  bool (*castRay)(SceneObject* terrain, const Point3F& start, const Point3F& end, RayInfo* info);
  void (*getHeightRange)(SceneObject* terrain, U16* lowest, U16* highest);
  // False when the object is no terrain.
  bool (*getLightMap)(SceneObject* obj, SceneTerrainLightMap* out);
};
extern const Table* gTable;  // installed by the terrain, or null
inline void install(const Table* table) { gTable = table; }

inline bool present() { return gTable != nullptr; }
inline bool getHeight(SceneObject* terrain, const Point2F& point, F32* height) {
  *height = 0.0f;
  return gTable && gTable->getHeight && gTable->getHeight(terrain, point, height);
}
inline bool castRay(SceneObject* terrain, const Point3F& start, const Point3F& end,
                    RayInfo* info) {
  return gTable && gTable->castRay && gTable->castRay(terrain, start, end, info);
}
inline void getHeightRange(SceneObject* terrain, U16* lowest, U16* highest) {
  *lowest = *highest = 0;
  if (gTable && gTable->getHeightRange)
    gTable->getHeightRange(terrain, lowest, highest);
}
inline bool getLightMap(SceneObject* obj, SceneTerrainLightMap* out) {
  return gTable && gTable->getLightMap && gTable->getLightMap(obj, out);
}
}  // namespace TerrainHooks

// One surface of an interior's detail level 0 as the ambient sampler reads it: the interior's
// winding list (point numbers), points (pointStride bytes apart: the interior keeps padded
// points) and planes, the surface's strip (winding start and count)
// and plane index (bit 15: the plane is used negated), and the instance's first vertex-colour
// list (one colour per winding index; none when the resource is not loaded or the list empty).
// The arrays stay valid until the next call into the scene layer.
struct SceneInteriorSurface {
  const U32* windings;
  U32 windingCount;
  const Point3F* points;
  U32 pointCount;
  U32 pointStride;  // bytes from one point to the next
  const PlaneF* planes;
  U32 planeCount;
  U32 windingStart;
  U32 stripCount;
  U16 planeIndex;
  const ColorI* vertexColors;
  U32 vertexColorCount;
};

namespace InteriorHooks {
struct Table {
  // Interior::smLightingCastRays, true while the ambient sampler casts.
  void (*setLightingCastRays)(bool on);
  bool (*isInteriorInstance)(SceneObject* obj);
  // Surface `surface` of the instance's detail level 0; false when it has none of that number.
  bool (*getSurface)(SceneObject* obj, U32 surface, SceneInteriorSurface* out);
};
extern const Table* gTable;  // installed by interiors, or null
inline void install(const Table* table) { gTable = table; }

inline void setLightingCastRays(bool on) {
  if (gTable && gTable->setLightingCastRays)
    gTable->setLightingCastRays(on);
}
inline bool isInteriorInstance(SceneObject* obj) {
  return gTable && gTable->isInteriorInstance && gTable->isInteriorInstance(obj);
}
inline bool getSurface(SceneObject* obj, U32 surface, SceneInteriorSurface* out) {
  return gTable && gTable->getSurface && gTable->getSurface(obj, surface, out);
}
}  // namespace InteriorHooks

namespace LightingHooks {
struct Table {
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
  // The frame's global lights, registered after the traversal's preparation.
  void (*registerGlobalLights)(LightManager* manager, bool staticLighting);
  // True for a light object (findLights).
  bool (*isLightObject)(SimObject* obj);
  // LightManager::qvSetSpecialLight and qvGetSpecialLight: slot `type` (0: the sun) of the
  // frame; the getter answers the default black vector light for an empty slot.
  void (*setSpecialLight)(LightManager* manager, U32 type, LightInfo* light);
  LightInfo* (*getSpecialLight)(LightManager* manager, U32 type);
  // Whether slot `type` holds a light this frame (the getter answers a default for none).
  bool (*hasSpecialLight)(LightManager* manager, U32 type);
  // The terrain's entries: $pref::LightManager::qvBlendedTerrainDynamicLighting where the
  // device allows it, and the cheap selection of up to `maxLights` lights near `position`
  // (`camera` is handed on unread), installed for the terrain's draw.
  bool (*allowBlendedTerrainDynamicLighting)();
  void (*setupLightsNear)(LightManager* manager, SceneObject* obj, const Point3F& position,
                          const Point3F& camera, F32 distance, U32 maxLights);
  // LightManager::qvGetFilteredLightColor: the mission lighting filter of the zone (or the
  // outside one) applied to a light's colour and ambient in place.
  void (*getFilteredLightColor)(ColorF* color, ColorF* ambient, S32 zone);
  // LightManager::qvGetAllUnsortedLights: the lights registered this frame, copied into `out`
  // (emptied first). The terrain's dynamic lights are chosen from them.
  void (*getAllLights)(LightManager* manager, Vector<LightInfo*>* out);
};
extern const Table* gTable;  // installed by the lighting system, or null
inline void install(const Table* table) { gTable = table; }

// Whether the lighting system has installed its table.
inline bool present() { return gTable != nullptr; }
inline LightManager* createLightManager() {
  return gTable && gTable->createLightManager ? gTable->createLightManager() : nullptr;
}
inline void destroyLightManager(LightManager* manager) {
  if (gTable && gTable->destroyLightManager && manager)
    gTable->destroyLightManager(manager);
}
inline void setupExposureRendering() {
  if (gTable && gTable->setupExposureRendering)
    gTable->setupExposureRendering();
}
// Out of line: its neutral answer sets the device's texture environment.
void resetExposureRendering();
inline bool selfIlluminationOn() {
  return gTable && gTable->selfIlluminationOn && gTable->selfIlluminationOn();
}
ColorF getSelfIlluminationColor(const ColorF& color);
inline void setupLights(LightManager* manager, SceneObject* obj) {
  if (gTable && gTable->setupLights)
    gTable->setupLights(manager, obj);
}
inline void resetLights(LightManager* manager) {
  if (gTable && gTable->resetLights)
    gTable->resetLights(manager);
}
// The lights that reach an object (empty without the lighting system).
inline void getLightsForObj(LightManager* manager, const SceneObject* obj,
                            Vector<LightInfo*>* selected) {
  selected->clear();
  if (gTable && gTable->getLightsForObj)
    gTable->getLightsForObj(manager, obj, selected);
}
inline void registerGlobalLight(LightManager* manager, LightInfo* light) {
  if (gTable && gTable->registerGlobalLight)
    gTable->registerGlobalLight(manager, light);
}
inline void registerGlobalLights(LightManager* manager, bool staticLighting) {
  if (gTable && gTable->registerGlobalLights)
    gTable->registerGlobalLights(manager, staticLighting);
}
inline bool isLightObject(SimObject* obj) {
  return gTable && gTable->isLightObject && gTable->isLightObject(obj);
}
inline void setSpecialLight(LightManager* manager, U32 type, LightInfo* light) {
  if (gTable && gTable->setSpecialLight)
    gTable->setSpecialLight(manager, type, light);
}
// Null without the lighting system.
inline LightInfo* getSpecialLight(LightManager* manager, U32 type) {
  return gTable && gTable->getSpecialLight ? gTable->getSpecialLight(manager, type) : nullptr;
}
// The light of slot `type` copied to *out; false when the slot is empty (or no lighting).
bool getSpecialLight(LightManager* manager, U32 type, LightInfo* out);
inline bool allowBlendedTerrainDynamicLighting() {
  return gTable && gTable->allowBlendedTerrainDynamicLighting &&
         gTable->allowBlendedTerrainDynamicLighting();
}
inline void setupLightsNear(LightManager* manager, SceneObject* obj, const Point3F& position,
                            const Point3F& camera, F32 distance, U32 maxLights) {
  if (gTable && gTable->setupLightsNear)
    gTable->setupLightsNear(manager, obj, position, camera, distance, maxLights);
}
// Leaves the colours as they are without the lighting system.
inline void getFilteredLightColor(ColorF* color, ColorF* ambient, S32 zone) {
  if (gTable && gTable->getFilteredLightColor)
    gTable->getFilteredLightColor(color, ambient, zone);
}
// Empty without the lighting system.
inline void getAllLights(LightManager* manager, Vector<LightInfo*>* out) {
  out->clear();
  if (gTable && gTable->getAllLights)
    gTable->getAllLights(manager, out);
}
}  // namespace LightingHooks

namespace ShapeHooks {
struct Table {
  bool (*isShapeObject)(SceneObject* obj);
  void (*resetRenderState)();
  // Around the objects' preparation of one scene render: the detail manager's pass.
  void (*beginDetailPass)();
  void (*endDetailPass)();
};
extern const Table* gTable;  // installed by shapes, or null
inline void install(const Table* table) { gTable = table; }

inline bool isShapeObject(SceneObject* obj) {
  return gTable && gTable->isShapeObject && gTable->isShapeObject(obj);
}
inline void resetRenderState() {
  if (gTable && gTable->resetRenderState)
    gTable->resetRenderState();
}
inline void beginDetailPass() {
  if (gTable && gTable->beginDetailPass)
    gTable->beginDetailPass();
}
inline void endDetailPass() {
  if (gTable && gTable->endDetailPass)
    gTable->endDetailPass();
}
}  // namespace ShapeHooks

#endif
