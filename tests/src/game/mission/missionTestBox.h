// The mission objects' C++ tests' moving object: a registered game object whose collision
// polygons are its object box, placed in the server container, which looks for triggers the way
// moving objects do (the triggers its world box meets, each told potentialEnterObject).
#ifndef KALVO_TESTS_GAME_MISSION_MISSIONTESTBOX_H
#define KALVO_TESTS_GAME_MISSION_MISSIONTESTBOX_H

#include "collision/abstractPolyList.h"
#include "game/mission/trigger.h"
#include "scene/sceneContainer.h"
#include "../gameTestSupport.h"

class MissionTestBox : public TestTicker {
public:
  explicit MissionTestBox(const Box3F& box) { mObjBox = box; }
  bool onAdd() override {
    if (!TestTicker::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    TestTicker::onRemove();
  }
  bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override {
    list->setTransform(&mObjToWorld, mObjScale);
    list->setObject(this);
    list->addBox(mObjBox);
    return true;
  }
  void moveTo(const Point3F& position) {
    MatrixF m(true);
    m.setPosition(position);
    setTransform(m);
  }
  void touchTriggers() {
    gServerContainer.findObjects(getWorldBox(), TriggerObjectType, touch, this);
  }

private:
  static void touch(SceneObject* found, void* key) {
    static_cast<Trigger*>(found)->potentialEnterObject(static_cast<MissionTestBox*>(key));
  }
};

#endif
