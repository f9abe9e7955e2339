// The light manager's per-object set-up (qvSetupLights, then qvResetLights) for 1,000 objects
// of 1 x 1 x 1 spread over a 200 x 200 field among 128 registered lights of radius 20:
//   plain:    point lights, no occlusion test (quality 3);
//   occluded: the same lights as static point lights with occlusion quality 0 (7 rays each
//             through the client container, which holds 1,000 static boxes), first with the
//             occlusion cache cold (every pair measured), then warm (every pair reused).
// Each figure is the best of five passes over the 1,000 objects (the cold one: one pass, as the
// cache fills). Prints `setup plain: <x> us/object (limit 50)`, `setup occluded cold: <y>
// us/object`, `setup occluded warm: <z> us/object`, then `warm/plain: <r> (limit 1.5)`. No
// peer exists for light selection; the limits are the budget.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "../benchClock.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "lighting/lightManager.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneObject.h"

namespace {

// An object to light: a box that reports a black ambient colour (no sampling).
class BenchLitObject : public SceneObject {
public:
  explicit BenchLitObject(const Point3F& at) {
    mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
    MatrixF m(true);
    m.setPosition(at);
    setTransform(m);
  }
  bool getLightingAmbientColor(ColorF* col) override {
    *col = ColorF{0, 0, 0, 1};
    return true;
  }
};

// A static box in the client container that stops rays.
class BenchBlocker : public SceneObject {
public:
  explicit BenchBlocker(const Point3F& at) {
    mTypeMask = LightManager::StaticGeometryMask;
    mObjBox = Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 3), true);
    MatrixF m(true);
    m.setPosition(at);
    setTransform(m);
  }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    F32 t;
    Point3F normal;
    if (!mObjBox.collideLine(start, end, &t, &normal))
      return false;
    info->t = t;
    info->normal = normal;
    info->object = this;
    return true;
  }
};

// A fixed pseudo-random sequence (the same field on every run).
U32 gSeed = 12345;
F32 next01() {
  gSeed = gSeed * 1664525u + 1013904223u;
  return F32(gSeed >> 8) / F32(1u << 24);
}
Point3F onField(F32 z) { return Point3F(next01() * 200 - 100, next01() * 200 - 100, z); }

double pass(LightManager& m, std::vector<BenchLitObject*>& objects) {
  const double t0 = benchNow();
  for (BenchLitObject* o : objects) {
    m.qvSetupLights(o);
    m.qvResetLights();
  }
  return (benchNow() - t0) * 1e6 / double(objects.size());
}

double best(LightManager& m, std::vector<BenchLitObject*>& objects) {
  double b = 1e30;
  for (int r = 0; r < 5; r++)
    b = std::min(b, pass(m, objects));
  return b;
}

}  // namespace

int main() {
  _StringTable::create();
  Con::init();
  LightManager manager;
  std::vector<LightInfo> lights(128);
  for (LightInfo& l : lights) {
    l.mType = LightInfo::Point;
    l.mPos = onField(2);
    l.mRadius = 20;
    l.mColor = ColorF{1, 1, 1, 1};
  }
  std::vector<BenchLitObject*> objects;
  for (U32 i = 0; i < 1000; i++)
    objects.push_back(new BenchLitObject(onField(0.5f)));
  std::vector<BenchBlocker*> blockers;
  for (U32 i = 0; i < 1000; i++) {
    blockers.push_back(new BenchBlocker(onField(0)));
    gClientContainer.addObject(blockers.back());
  }

  for (LightInfo& l : lights)
    manager.qvRegisterGlobalLight(&l);
  LightManager::qvDynamicLightingOcclusionQuality = 3;
  const double plain = best(manager, objects);

  for (LightInfo& l : lights)
    l.mType = LightInfo::SGStaticPoint;
  LightManager::qvDynamicLightingOcclusionQuality = 0;
  const double cold = pass(manager, objects);
  const double warm = best(manager, objects);

  printf("setup plain: %.2f us/object (limit 50)\n", plain);
  printf("setup occluded cold: %.2f us/object\n", cold);
  printf("setup occluded warm: %.2f us/object\n", warm);
  printf("warm/plain: %.2f (limit 1.5)\n", warm / plain);

  for (BenchBlocker* b : blockers) {
    gClientContainer.removeObject(b);
    delete b;
  }
  for (BenchLitObject* o : objects)
    delete o;
  return 0;
}
