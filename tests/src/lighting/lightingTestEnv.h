// The lighting tests' fixture and helpers: the scene tests' fixture with the lighting system's
// table installed, a scene object with a chosen box and ambient answer, and light makers.
#ifndef KALVO_TESTS_LIGHTING_LIGHTINGTESTENV_H
#define KALVO_TESTS_LIGHTING_LIGHTINGTESTENV_H

#include <string>
#include <vector>

#include "../scene/sceneTestEnv.h"
#include "lighting/lightManager.h"
#include "scene/sceneObject.h"

class LightingTest : public SceneTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

// A scene object (not registered) with the given world box; it reports `ambient` to the light
// manager when `reportsAmbient`.
class LitBox : public SceneObject {
public:
  explicit LitBox(const Box3F& box);
  bool getLightingAmbientColor(ColorF* col) override;
  void disableCollision() override { collisionOffCalls++; }
  void enableCollision() override { collisionOnCalls++; }
  bool reportsAmbient = true;
  ColorF ambient = {0, 0, 0, 1};
  int collisionOffCalls = 0, collisionOnCalls = 0;
};

LightInfo pointLight(const Point3F& pos, F32 radius, const ColorF& colour,
                     const char* model = nullptr, S32 type = LightInfo::Point);

// The console lines printed while a tap is on.
std::vector<std::string>& tappedLines();
void tapOn();
void tapOff();

#endif
