// Deterministic pseudo-random generators.
//
// MRandomLCG is the Park-Miller minimal standard generator (multiplier 16807, modulus 2^31 - 1,
// Schrage's method in 32-bit signed arithmetic); its whole state is its seed, which each randI
// overwrites with the value it returns, so getSeed() handed back to setSeed() resumes the
// sequence. MRandomR250 is a 250-word shift-register generator seeded from an MRandomLCG.
// Sequences reproduce bit for bit from a seed: journaled runs, effects and particle placement
// depend on it.
//
// Default construction draws the next value of one shared seed sequence, so a generator's seed
// depends on how many default-constructed generators came before it. `gRandGen` and
// `qvPlatRandom` are defined in one source file, gRandGen first, which fixes their seeds
// (29377 and 15336) as long as no other file default-constructs a generator at static
// initialisation; such generators should be given an explicit seed.
//
// Zero seed: an MRandomLCG seeded with 0 returns 0 for ever.
// Main thread only; no locks.
#ifndef KALVO_MATH_MRANDOM_H
#define KALVO_MATH_MRANDOM_H

#include "platform/types.h"

class MRandomGenerator {
protected:
  S32 mSeed = 0;

public:
  virtual ~MRandomGenerator() = default;

  virtual void setSeed(S32 seed) = 0;
  // The next raw value.
  virtual U32 randI() = 0;
  // float(randI()) * 2^-31, the conversion rounded to single precision first.
  virtual F32 randF();

  S32 getSeed() const { return mSeed; }
  // A value from the smaller to the larger bound, both included (either order). The full
  // S32 range is allowed: the span is computed without overflow.
  S32 randI(S32 lo, S32 hi);
  // smaller + (larger - smaller) * randF().
  F32 randF(F32 lo, F32 hi);
};

class MRandomLCG : public MRandomGenerator {
public:
  // Seeded with the next value of the shared seed sequence.
  MRandomLCG();
  explicit MRandomLCG(S32 seed);

  void setSeed(S32 seed) override;
  U32 randI() override;
  using MRandomGenerator::randI;

  // Seeds gRandGen through the journal: while a journal plays, the recorded seed is read and
  // the argument ignored; while one records, the seed is written.
  static void setGlobalRandSeed(U32 seed);
};

class MRandomR250 : public MRandomGenerator {
  U32 mBuffer[250];
  S32 mIndex = 0;

public:
  MRandomR250();
  explicit MRandomR250(S32 seed);

  void setSeed(S32 seed) override;
  U32 randI() override;
  using MRandomGenerator::randI;
};

// The engine's global generator (scripts draw from it).
extern MRandomLCG gRandGen;
// The platform's generator behind Platform::getRandom, constructed right after gRandGen.
extern MRandomLCG qvPlatRandom;
// The last seed given to gRandGen, as recorded or played back.
extern U32 gRandGenSeed;

// The ranged randI and randF of gRandGen.
S32 mRandI(S32 lo, S32 hi);
F32 mRandF(F32 lo, F32 hi);

// Hooks to the game object's journal, which lives in a higher layer. The platform installs it at
// start-up (GameInterface's journal mode and journalRead/journalWrite of a 32-bit value); until
// then the journal counts as off. `read` returns false when the journal has no further value.
namespace MathJournalHooks {
enum Mode : S32 { Off = 0, Recording = 1, Playing = 2 };
struct Table {
  S32 (*getMode)();
  bool (*read)(U32* value);
  void (*write)(U32 value);
};
extern const Table* gTable;  // installed by the game object, or null
// The table must outlive its installation; null removes it.
inline void install(const Table* table) { gTable = table; }

inline S32 getMode() { return gTable && gTable->getMode ? gTable->getMode() : Off; }
// False without a table (nothing recorded to read).
inline bool read(U32* value) { return gTable && gTable->read && gTable->read(value); }
inline void write(U32 value) {
  if (gTable && gTable->write)
    gTable->write(value);
}
}  // namespace MathJournalHooks

#endif
