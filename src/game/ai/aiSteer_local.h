// Steering arithmetic that the AI client, the AI player and the AI wheeled vehicle share. Angles in radians; a heading
// (yaw) is measured from +y towards +x, so a body at yaw a faces (sin a, cos a, 0).
#ifndef KALVO_GAME_AI_AISTEER_LOCAL_H
#define KALVO_GAME_AI_AISTEER_LOCAL_H

#include "console/console.h"
#include "console/simBase.h"
#include "game/moveManager.h"
#include "math/mPoint.h"

namespace aiSteer {

// What a line-of-sight ray stops at: static objects (0x1), terrain (0x4), interiors (0x8) and
// static shapes (0x2000); players, vehicles and items never block the view.
constexpr U32 kSightMask = 0x200d;

// Below this a coordinate difference counts as zero.
constexpr F32 kEpsilon = 0.000001f;

// The turn from `bodyYaw` to face the direction (dx, dy), in [-pi, pi] (the shorter way); the
// wanted heading atan2(dx, dy) in `wanted` when it is not null. The caller has checked that
// dx and dy are not both below kEpsilon.
F32 turnTowards(F32 bodyYaw, F32 dx, F32 dy, F32* wanted = nullptr);

// A world-space walking direction towards (dx, dy) whose larger component has magnitude 1 and
// whose signs are those of dx and dy.
Point3F walkDirection(F32 dx, F32 dy);

// `world` turned into the frame of a body at heading `yaw` (multiplied by the transpose of the
// rotation about z by yaw); z is dropped.
Point3F toBodyFrame(const Point3F& world, F32 yaw);

// Calls the script method `name` of `obj`'s datablock with the datablock and `obj`; false when
// the call deleted `obj`.
template <class T>
bool callDatablock(T* obj, const char* name) {
  SimObjectPtr<T> self(obj);
  Con::executef(obj->getDataBlock(), 2, name, obj->scriptThis());
  return !self.isNull() && !obj->isDeletedDuringTick();
}

// The move's triggers from the image slots' trigger states: a shape object has four slots, so
// triggers 4 and 5 stay up.
template <class T>
void imageTriggers(const T& obj, Move* move) {
  for (U32 i = 0; i < T::MaxMountedImages && i < Move::MaxTriggerKeys; i++)
    move->trigger[i] = obj.getImageTriggerState(i);
}

// A point as script text in `format` (three float conversions) in return space of 256 bytes.
char* pointText(const Point3F& p, const char* format);
// Three floats read from script text with `format`; missing components stay 0.
Point3F parsePoint(const char* text, const char* format);

}  // namespace aiSteer

#endif
