// Kalvo: the game's root script object. The game's scripts create one at start-up ("Kalvo") and
// initialise the game through it; it holds no game state of its own (the player's progress is in
// the profile store, kalvoProfiles.h; the game's flow is in the scripts).
//
// It is a tickable object (ITickable, a shared base) whose three tick hooks do nothing, and of its
// four script methods only `Init` has an effect: it seeds the C library's pseudo-random sequence
// with the real-time millisecond clock, every time it is called. Nothing else in the program
// draws from `rand`; the engine's own generators keep their own seeds. `WiiFlashInit` does
// nothing either: the save storage is set up by the script function FlashStreamInit.
#ifndef KALVO_KALVO_KALVO_H
#define KALVO_KALVO_KALVO_H

#include "console/simBase.h"
#include "core/iTickable.h"

class Kalvo : public SimObject, public virtual ITickable {
  typedef SimObject Parent;

public:
  Kalvo();
  ~Kalvo() override;
  DECLARE_CONOBJECT(Kalvo);

  void interpolateTick(F32 delta) override;
  void processTick() override;
  void advanceTime(F32 timeDelta) override;

  // The text is ignored.
  void Trace(const char* text);
  // srand(Platform::getRealMilliseconds()) and the initialised flag set; again re-seeds.
  void Init();
  void Quit();

  bool isInitialized() const { return mInitialized; }

private:
  bool mInitialized;
};

#endif
