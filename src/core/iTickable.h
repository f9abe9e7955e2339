// ITickable: mix-in for objects advanced in fixed 8 ms ticks outside the game objects' process
// lists (animating GUI controls, the game's root script object).
//
// Every object of a derived class joins one global list at construction and leaves it at
// destruction (the others keep their order). The static ITickable::advanceTime, called by the
// client side of the frame step with the elapsed milliseconds, places ticks at the multiples of
// 8 ms that the time has reached or just passed: each ticking object gets processTick per tick
// (objects interleaved tick by tick), then interpolateTick with the fraction of a tick (0 to 0.875)
// by which the present lies before the last tick, and every object, ticking or not, gets
// advanceTime with the elapsed seconds. When new ticks run after a call that ended between ticks,
// ticking objects first get interpolateTick(0) to bring them back to the last tick.
//
// An object takes part in ticks and interpolation only once its owner sets the flag
// (setProcessTicks). Main thread only.
#ifndef KALVO_CORE_ITICKABLE_H
#define KALVO_CORE_ITICKABLE_H

#include "core/tVector.h"
#include "platform/types.h"

class ITickable {
public:
  enum { TickMs = 8 };

  ITickable();

  // delta: fraction of a tick (0..1) by which the present lies before the last processed tick.
  virtual void interpolateTick(F32 delta) = 0;
  virtual void processTick() = 0;
  // Elapsed seconds of the frame step.
  virtual void advanceTime(F32 timeDelta) = 0;
  virtual ~ITickable();
  virtual bool isProcessingTicks() const { return processTicks; }
  virtual void setProcessTicks(bool tick = true) { processTicks = tick; }

  // Advances every registered object by timeDelta milliseconds; true when a tick was processed.
  static bool advanceTime(U32 timeDelta);

  static U32 getLastTick() { return smLastTick; }
  static U32 getLastTime() { return smLastTime; }
  static U32 getLastDelta() { return smLastDelta; }
  static F32 getTickSec() { return smTickSec; }
  static F32 getDeltaTime() { return smDeltaTime; }
  // Back to time 0 (tests; the game never rewinds).
  static void resetTimes();

protected:
  // Not set by the base: the owner decides (left false here so an unset flag never ticks).
  bool processTicks = false;

private:
  static Vector<ITickable*>& getProcessList();

  static U32 smLastTick;
  static U32 smLastTime;
  static U32 smLastDelta;
  static F32 smTickSec;
  static F32 smDeltaTime;
};

#endif
