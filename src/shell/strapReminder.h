// The wrist-strap reminder's pieces (strapReminder.cpp): the picture by language, its reader and
// the full-screen drawing and button check that the reminder's loop runs. The reminder itself is
// the shell service behind the script function "showStrapReminder" (platform/platformShell.h).
//
// The picture is an uncompressed 24-bit Windows bitmap of 640 x 480: the 14-byte file header
// and the 40-byte information header (little-endian), then the pixel rows bottom-up, blue-green-
// red, from the header's data offset. Main thread only.
#ifndef KALVO_SHELL_STRAPREMINDER_H
#define KALVO_SHELL_STRAPREMINDER_H

#include "platform/types.h"

// The reminder's picture for a system language (1-6); any other language gives the English one.
const char* strapPictureName(S32 language);
// The pixel data of a reminder picture of `size` bytes: null unless the file holds both headers,
// width 640, height 480, 24 bits, no compression and 921,600 pixel bytes from its data offset.
const U8* strapBitmapPixels(const U8* file, U32 size);
// Reads a reminder picture from the disc into a new RGBA8 device texture (clamped, linear
// filtering) and returns its name; 0 when the file is missing, unreadable or refused above.
U32 loadBMP(const char* name);
// Draws the bound texture over the whole screen with opacity `alpha` (the frame is not cleared
// first, so a faded picture blends with the last one) and presents the frame.
void showScreen(F32 alpha);
// Reads every remote: for the first one with samples, true when its newest sample newly pressed
// a button other than HOME, Z and C; false when that was HOME, Z or C, or nothing was pressed.
bool checkButtonsForStrap();

#endif
