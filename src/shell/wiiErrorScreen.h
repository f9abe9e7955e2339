// The console's blocking error screen: one frame of a text in the ROM font, white on black and
// centred, drawn with its own GX set-up (independent of the GUI and of the GL-like device's
// state, which is marked for resending afterwards) and presented at once. Callers keep the
// screen up by calling wiiErrorMsg once per pass of their own loop (the drive loops of the
// platform step and of disc reads). Main thread.
//
// Layout: the text's block is centred (each offset halved toward zero, at least 0); a line feed
// goes back to the block's left column one cell lower; a character that would reach the frame
// buffer's right edge starts a new row at that same column. Texts are ISO 8859-1 bytes.
#ifndef KALVO_SHELL_WIIERRORSCREEN_H
#define KALVO_SHELL_WIIERRORSCREEN_H

#include "platform/types.h"

// Prepares the ROM font once: a buffer of the encoding's size taken from the allocator (MEM2,
// GPU-readable) and OSInitFont on it. An encoding other than ANSI or Shift-JIS, or a failed
// initialisation, leaves the font not ready (the screen then draws nothing; a later call tries
// again with the same buffer).
void wiiErrorInit();
// Draws one frame of the error screen with `text` (null: an empty screen) and presents it;
// starts the console's graphics first when they are not up. Nothing when the font is not ready.
// Installed as the platform's wiiErrorMsg.
void wiiErrorMsgDraw(const char* text);
// The size of `text` on the error screen in pixels: the widest line's advance total, and the
// cell height times the rows (1, plus for each line feed the frame-buffer widths the line it ends
// needs, rounded up; the last line counts as the 1). Both 0 when the font is not available.
void wiiErrorStringWidth(const char* text, U32& width, U32& height);
// The ROM font's buffer, null until wiiErrorInit allocated it (for tests).
const void* wiiErrorFontBuffer();

#endif
