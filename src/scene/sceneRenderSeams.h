// What a frame's drawing needs of subsystems above the scene layer: one table each, installed at
// start-up by the subsystem that provides it (tests install doubles). Without a table each answer
// is the neutral one:
//
//   - shapes: whether an object draws with the shape render state (shape objects, static shapes,
//     projectiles, explosions, debris) and the reset of that state; none: no object does, and
//     nothing is reset;
//   - terrain: the height under an x, y point of the terrain's own space, its ray cast (the
//     terrain's SceneObject::castRay, in its own space) and its lowest and highest heights in
//     units of 1/32; none: the terrain hides nothing and the fog texture is built as without a
//     terrain;
//   - sky: its environment map; none: an empty handle;
//   - lighting: the registration of the frame's global lights after the traversal; none: nothing.
#ifndef KALVO_SCENE_SCENERENDERSEAMS_H
#define KALVO_SCENE_SCENERENDERSEAMS_H

#include "graphics/textureHandle.h"
#include "math/mPoint.h"

class SceneObject;
class LightManager;
struct RayInfo;

struct SceneShapeRenderHooks {
  bool (*isShapeObject)(SceneObject* obj);
  void (*resetRenderState)();
};

struct SceneTerrainHooks {
  bool (*getHeight)(SceneObject* terrain, const Point2F& point, F32* height);
  bool (*castRay)(SceneObject* terrain, const Point3F& start, const Point3F& end, RayInfo* info);
  void (*getHeightRange)(SceneObject* terrain, U16* lowest, U16* highest);
};

struct SceneSkyHooks {
  TextureHandle (*getEnvironmentMap)(SceneObject* sky);
};

struct SceneLightHooks {
  void (*registerGlobalLights)(LightManager* manager, bool staticLighting);
};

namespace SceneRenderSeam {
// Each install takes a table that lives for the rest of the run, or null to remove it.
void installShapeRenderHooks(const SceneShapeRenderHooks* hooks);
void installTerrainHooks(const SceneTerrainHooks* hooks);
void installSkyHooks(const SceneSkyHooks* hooks);
void installLightHooks(const SceneLightHooks* hooks);

bool isShapeObject(SceneObject* obj);
void resetShapeRenderState();
bool hasTerrain();
bool terrainHeight(SceneObject* terrain, const Point2F& point, F32* height);
bool terrainCastRay(SceneObject* terrain, const Point3F& start, const Point3F& end, RayInfo* info);
void terrainHeightRange(SceneObject* terrain, U16* lowest, U16* highest);
TextureHandle skyEnvironmentMap(SceneObject* sky);
void registerGlobalLights(LightManager* manager, bool staticLighting);
}  // namespace SceneRenderSeam

#endif
