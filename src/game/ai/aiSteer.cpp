// Steering arithmetic shared by the AI client and the AI player (aiSteer_local.h).
#include "game/ai/aiSteer_local.h"

#include <math.h>

#include "math/mConstants.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "math/mMatrix.h"

namespace aiSteer {

// Converts ground directions into headings, turns and walk vectors, and points to and from script
// text. turnTowards subtracts the current heading from the wanted one and folds the result to the
// shorter way: from heading 3 to heading -3 the difference of -6 becomes about 0.283.
// walkDirection and toBodyFrame are meant to be chained, the second taking the world direction the
// first returns.
F32 turnTowards(F32 bodyYaw, F32 dx, F32 dy, F32* wanted) {
  while (bodyYaw > M_2PI_F)
    bodyYaw -= M_2PI_F;
  while (bodyYaw < -M_2PI_F)
    bodyYaw += M_2PI_F;
  const F32 want = atan2f(dx, dy);
  F32 turn = want - bodyYaw;
  if (turn < 0)
    turn += M_2PI_F;
  else if (turn >= M_2PI_F)
    turn -= M_2PI_F;
  if (turn > M_PI_F)
    turn -= M_2PI_F;
  else if (turn < -M_PI_F)
    turn += M_2PI_F;
  if (wanted)
    *wanted = want;
  return turn;
}

Point3F walkDirection(F32 dx, F32 dy) {
  const F32 sx = dx < 0 ? -1.0f : 1.0f;
  const F32 sy = dy < 0 ? -1.0f : 1.0f;
  const F32 ax = fabsf(dx), ay = fabsf(dy);
  if (ax < kEpsilon)
    return Point3F(0, sy, 0);
  if (ay < kEpsilon)
    return Point3F(sx, 0, 0);
  if (ax > ay)
    return Point3F(sx, sy * (ay / ax), 0);
  // The larger component becomes 1 and the other keeps the ratio: (3, -4) gives (0.75, -1).
  return Point3F(sx * (ax / ay), sy, 0);
}

Point3F toBodyFrame(const Point3F& world, F32 yaw) {
  MatrixF rot(Point3F(0, 0, yaw));
  // The transpose of a pure rotation is its inverse, so this takes world directions into the
  // body's frame.
  rot.transpose();
  Point3F out;
  rot.mulV(Point3F(world.x, world.y, 0), &out);
  out.z = 0;
  return out;
}

char* pointText(const Point3F& p, const char* format) {
  char* buf = Con::getReturnBuffer(256);
  dSprintf(buf, 256, format, p.x, p.y, p.z);
  return buf;
}

Point3F parsePoint(const char* text, const char* format) {
  Point3F p(0, 0, 0);
  dSscanf(text, format, &p.x, &p.y, &p.z);
  return p;
}

}  // namespace aiSteer
