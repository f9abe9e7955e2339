// Shape shadows. The interiors subsystem tells the shadow code (and the paint projector) which
// receivers are interiors through one installed test; unset, nothing is an interior.
#ifndef KALVO_GAME_OBJECTS_SHADOW_H
#define KALVO_GAME_OBJECTS_SHADOW_H

class SceneObject;

class Shadow {
public:
  typedef bool (*InteriorTest)(const SceneObject* object);
  static void setInteriorTest(InteriorTest test) { smInteriorTest = test; }
  static bool isInterior(const SceneObject* object) {
    return smInteriorTest && object && smInteriorTest(object);
  }

private:
  static InteriorTest smInteriorTest;
};

#endif
