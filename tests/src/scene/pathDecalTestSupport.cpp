// Test support of decals and paths (tests only; never in the program): script functions that
// stand for the subsystems that add decals (projectiles, footsteps, the decal projector) and
// for the moving objects that look paths up.
//
//   testAddDecal(position, normal, data [, direction [, scale [, owner]]])
//       adds a decal to gDecalManager through the form the arguments choose; the datablock is
//       preloaded as a client would on its first use. False when there is no manager or no such
//       DecalData, or its client preload fails.
//   testAgeDecal(owner)          ageDecal on gDecalManager.
//   testDecalCount()             the manager's queue length (-1 without a manager).
//   testPathInfo(side, id)       "totalTime waypoints" of the "server" or "client" table's entry;
//                                "" for no such entry.
//   testPathPosition(side, id, ms)  "x y z" at ms along the entry.
//   testInspectApply(object)     inspectPostApply, as an editor calls it after a change.
//   testVirtualTime()            the platform's virtual milliseconds (what decals age by).
//   testOrderedEventsPosted(connection)  the guaranteed ordered events it posted so far.
#include <stdio.h>
#include <string.h>

#include "console/console.h"
#include "console/simBase.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "scene/decalManager.h"
#include "scene/pathManager.h"

namespace {

Point3F readPoint(const char* text) {
  Point3F p(0, 0, 0);
  sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
  return p;
}

PathManager* table(const char* side) {
  if (!strcmp(side, "server"))
    return gServerPathManager;
  if (!strcmp(side, "client"))
    return gClientPathManager;
  return nullptr;
}

}  // namespace

ConsoleFunction(testAddDecal, bool, 4, 7, "(position, normal, data [, direction [, scale [, owner]]])") {
  DecalData* data = dynamic_cast<DecalData*>(Sim::findObject(argv[3]));
  if (!gDecalManager || !data)
    return false;
  if (!data->textureHandle.isValid()) {
    char error[256] = "";
    if (!data->preload(false, error, sizeof(error)))
      return false;
  }
  const Point3F position = readPoint(argv[1]);
  const Point3F normal = readPoint(argv[2]);
  if (argc == 4)
    gDecalManager->addDecal(position, normal, data);
  else if (argc == 5)
    gDecalManager->addDecal(position, readPoint(argv[4]), normal, data);
  else if (argc == 6)
    gDecalManager->addDecal(position, readPoint(argv[4]), normal, readPoint(argv[5]), data);
  else
    gDecalManager->addDecal(position, readPoint(argv[4]), normal, readPoint(argv[5]), data,
                            U32(dAtoi(argv[6])));
  return true;
}

ConsoleFunction(testAgeDecal, void, 2, 2, "(owner)") {
  if (gDecalManager)
    gDecalManager->ageDecal(U32(dAtoi(argv[1])));
}

ConsoleFunction(testDecalCount, S32, 1, 1, "()") {
  return gDecalManager ? S32(gDecalManager->getDecals().size()) : -1;
}

ConsoleFunction(testPathInfo, const char*, 3, 3, "(side, id)") {
  PathManager* paths = table(argv[1]);
  const U32 id = U32(dAtoi(argv[2]));
  if (!paths || !paths->isValidPath(id))
    return "";
  char* buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%u %u", paths->getPathTotalTime(id), paths->getPathNumWaypoints(id));
  return buffer;
}

ConsoleFunction(testPathPosition, const char*, 4, 4, "(side, id, ms)") {
  PathManager* paths = table(argv[1]);
  if (!paths)
    return "";
  Point3F position;
  QuatF rotation;
  paths->getPathPosition(U32(dAtoi(argv[2])), dAtof(argv[3]), position, rotation);
  char* buffer = Con::getReturnBuffer(96);
  dSprintf(buffer, 96, "%g %g %g", position.x, position.y, position.z);
  return buffer;
}

// What an editor does after it changed an object's fields.
ConsoleFunction(testInspectApply, void, 2, 2, "(object)") {
  if (SimObject* object = Sim::findObject(argv[1]))
    object->inspectPostApply();
}

ConsoleFunction(testVirtualTime, S32, 1, 1, "()") {
  return S32(Platform::getVirtualMilliseconds());
}

namespace {

// The connection's count of ordered events posted so far (a protected member, read through a
// member pointer of a class that may name it).
struct OrderedEventCount : NetConnection {
  static S32 of(NetConnection* connection) {
    return connection->*(&OrderedEventCount::mNextSendEventSeq);
  }
};

}  // namespace

ConsoleFunction(testOrderedEventsPosted, S32, 2, 2, "(connection)") {
  NetConnection* connection = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
  return connection ? OrderedEventCount::of(connection) : -1;
}
