// The movie player's start-up (the player itself is built with the game's GUI controls).
#ifndef KALVO_KALVO_GUI_THPPLAYER_H
#define KALVO_KALVO_GUI_THPPLAYER_H

#include "platform/types.h"

// Initialises the movie player. With sound (1) it puts its own mixing in front of the audio-DMA
// callback that the DSP installed and chains to it; it fails (false, callback removed) when no
// callback was installed. Without sound it starts the audio DMA itself on a silent buffer.
bool THPPlayerInit(S32 withSound);
// The player's state: 0 while no movie plays (always, until movies play).
S32 THPPlayerGetState();

#endif
