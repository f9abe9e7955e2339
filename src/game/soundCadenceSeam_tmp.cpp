// Stand-in for the sound layer's cadence update until the sound layer defines it; delete this
// file when it does.
#include "sound/audio.h"

void alxCadenceUpdate() {}
