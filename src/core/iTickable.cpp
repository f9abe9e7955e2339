/*
 * Runs a global millisecond clock for the registered objects. Time is rounded up to a tick
 * boundary, so the last tick is level with the present or up to 7 ms ahead, and interpolation
 * covers the gap.
 */
#include "core/iTickable.h"

U32 ITickable::smLastTick = 0;
U32 ITickable::smLastTime = 0;
U32 ITickable::smLastDelta = 0;
F32 ITickable::smTickSec = F32(TickMs) / 1000.0f;
F32 ITickable::smDeltaTime = 0.0f;

// Built on first use, so objects constructed during static initialisation elsewhere find a ready
// list.
Vector<ITickable*>& ITickable::getProcessList() {
  static Vector<ITickable*> list(__FILE__, __LINE__);
  return list;
}

ITickable::ITickable() { getProcessList().push_back(this); }

ITickable::~ITickable() {
  Vector<ITickable*>& list = getProcessList();
  for (U32 i = 0; i < list.size(); i++) {
    if (list[i] == this) {
      list.erase(i);
      break;
    }
  }
}

void ITickable::resetTimes() {
  smLastTick = smLastTime = smLastDelta = 0;
  smDeltaTime = 0.0f;
}

bool ITickable::advanceTime(U32 timeDelta) {
  Vector<ITickable*>& list = getProcessList();
  U32 targetTime = smLastTime + timeDelta;
  // From time 10 (last tick 16), 10 ms more gives time 20, rounded up to 24: one tick.
  U32 targetTick = (targetTime + (TickMs - 1)) & ~U32(TickMs - 1);
  U32 tickCount = (targetTick - smLastTick) / TickMs;

  // Objects may leave the list while they run; indexes are re-checked against the live count.
  if (tickCount && smLastDelta)
    for (U32 i = 0; i < list.size(); i++)
      if (list[i]->isProcessingTicks())
        list[i]->interpolateTick(0.0f);

  while (smLastTick != targetTick) {
    for (U32 i = 0; i < list.size(); i++)
      if (list[i]->isProcessingTicks())
        list[i]->processTick();
    smLastTick += TickMs;
  }

  // Time 20 gives 4, a fraction of 0.5; the outer remainder turns the 8 of an exact multiple into
  // 0.
  smLastDelta = (TickMs - (targetTime % TickMs)) % TickMs;
  F32 fraction = F32(smLastDelta) * (1.0f / F32(TickMs));
  for (U32 i = 0; i < list.size(); i++)
    if (list[i]->isProcessingTicks())
      list[i]->interpolateTick(fraction);

  smDeltaTime = F32(timeDelta) / 1000.0f;
  for (U32 i = 0; i < list.size(); i++)
    list[i]->advanceTime(smDeltaTime);

  smLastTime = targetTime;
  return tickCount != 0;
}
