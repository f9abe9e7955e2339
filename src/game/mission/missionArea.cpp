// MissionArea, its script methods and the rectangle's stream form (missionArea.h).
#include "game/mission/missionArea.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Holds a mission's playable rectangle and flight ceiling and copies them from server to clients.
// A server change of the rectangle spreads through setArea, which updates the static rectangle,
// the object's own copy and the AreaMask bit; packUpdate then writes rectangle and ceiling
// together and unpackUpdate reads them back in the same order. onAdd goes through setArea too, so
// an area given in fields before registration is published the same way.
IMPLEMENT_CO_NETOBJECT_V1(MissionArea);

RectI MissionArea::smMissionArea(768, 768, 512, 512);

bool readRectI(Stream* stream, RectI* rect) {
  S32 v[4] = {0, 0, 0, 0};
  bool ok = true;
  // The read stands before ok so that it still runs after an earlier failure; with the operands
  // swapped, && would skip the remaining values. The rectangle is set even when the result is
  // false.
  for (S32& x : v)
    ok = stream->read(&x) && ok;
  rect->set(v[0], v[1], v[2], v[3]);
  return ok;
}

bool writeRectI(Stream* stream, const RectI& rect) {
  const S32 v[4] = {rect.point.x, rect.point.y, rect.extent.x, rect.extent.y};
  bool ok = true;
  for (S32 x : v)
    ok = stream->write(x) && ok;
  return ok;
}

MissionArea::MissionArea() { mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag; }

void MissionArea::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Dimensions");
  addField("area", TypeRectI, Offset(mArea, MissionArea));
  addField("flightCeiling", TypeF32, Offset(mFlightCeiling, MissionArea));
  addField("flightCeilingRange", TypeF32, Offset(mFlightCeilingRange, MissionArea));
  endGroup("Dimensions");
}

MissionArea* MissionArea::getServerObject() {
  SimSet* set = Sim::gGhostAlwaysSet;
  if (!set)
    return nullptr;
  for (U32 i = 0; i < set->size(); i++)
    if (MissionArea* area = dynamic_cast<MissionArea*>((*set)[i]))
      return area;
  return nullptr;
}

bool MissionArea::onAdd() {
  // Client copies are exempt, so they can exist beside the server's area in one program.
  if (isServerObject() && getServerObject()) {
    Con::errorf("MissionArea::onAdd - MissionArea already instantiated!");
    return false;
  }
  if (!Parent::onAdd())
    return false;
  setArea(mArea);
  return true;
}

void MissionArea::setArea(const RectI& area) {
  smMissionArea = area;
  mArea = smMissionArea;
  if (isServerObject())
    setMaskBits(AreaMask);
}

U32 MissionArea::packUpdate(NetConnection*, U32 mask, BitStream* stream) {
  if (stream->writeFlag(mask & AreaMask)) {
    writeRectI(stream, mArea);
    stream->write(mFlightCeiling);
    stream->write(mFlightCeilingRange);
  }
  return 0;
}

void MissionArea::unpackUpdate(NetConnection*, BitStream* stream) {
  if (stream->readFlag()) {
    readRectI(stream, &mArea);
    stream->read(&mFlightCeiling);
    stream->read(&mFlightCeilingRange);
  }
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(MissionArea, getArea, const char*, 2, 2, "()") {
  // One buffer shared by every call, as the text is copied out by the caller.
  static char buffer[48];
  const RectI& area = object->getArea();
  // The buffer fits the longest text exactly: four numbers of up to 11 characters, such as
  // -2147483648, three spaces and the terminating zero, 44 + 3 + 1 = 48.
  dSprintf(buffer, sizeof(buffer), "%d %d %d %d", area.point.x, area.point.y, area.extent.x,
           area.extent.y);
  return buffer;
}

ConsoleMethod(MissionArea, setArea, void, 6, 6, "(x, y, width, height)") {
  if (object->isClientObject()) {
    Con::errorf("MissionArea::cSetArea - cannot alter client object!");
    return;
  }
  object->setArea(RectI(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5])));
}
