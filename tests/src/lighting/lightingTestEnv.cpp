/*
 * Prepares the state that the lighting tests share and undoes it afterwards. Setup installs the
 * scene hooks before the scene fixture starts, then gives the light manager's statics known
 * values; teardown removes the hooks last. Tapped console lines collect in one static vector,
 * which tapOn empties.
 */
#include "lightingTestEnv.h"

#include "platform/consoleLink.h"
#include "scene/lightManager.h"
#include "scene/sceneHooks.h"

void LightingTest::SetUp() {
  lightingInstallSceneHooks();
  SceneTest::SetUp();
  LightManager::qvMaxBestLights = 10;
  LightManager::qvDynamicLightingOcclusionQuality = 3;
  LightManager::setCastRay(nullptr);
}

void LightingTest::TearDown() {
  // A failed ASSERT can leave a test before its own tapOff.
  tapOff();
  LightManager::setCastRay(nullptr);
  LightManager::qvDynamicLightingOcclusionQuality = 3;
  SceneTest::TearDown();
  LightingHooks::install(nullptr);
}

LitBox::LitBox(const Box3F& box) {
  mObjBox = box;
  resetWorldBox();
}

bool LitBox::getLightingAmbientColor(ColorF* col) {
  if (reportsAmbient)
    *col = ambient;
  return reportsAmbient;
}

LightInfo pointLight(const Point3F& pos, F32 radius, const ColorF& colour, const char* model,
                     S32 type) {
  LightInfo l;
  l.mType = type;
  l.mPos = pos;
  l.mRadius = radius;
  l.mColor = colour;
  l.mLightingModel = model;
  return l;
}

std::vector<std::string>& tappedLines() {
  static std::vector<std::string> lines;
  return lines;
}

void tapOn() {
  tappedLines().clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { tappedLines().push_back(line); });
}

void tapOff() { Con::setPrintTap(nullptr); }
