// A target's word on whether its reader accepted the current input. The replay (replayMain.cpp)
// counts them: a replay in which a target judged inputs and accepted none fails, since then its
// seeds do not reach past the reader's first check. Targets that cannot tell say nothing.
#ifndef KALVO_TESTS_FUZZ_FUZZVERDICT_H
#define KALVO_TESTS_FUZZ_FUZZVERDICT_H

// Defined by the fuzz programs' main (replayMain.cpp).
extern "C" void kalvoFuzzVerdict(int accepted);

namespace fuzz {

inline void verdict(bool accepted) { kalvoFuzzVerdict(accepted ? 1 : 0); }

}  // namespace fuzz

#endif
