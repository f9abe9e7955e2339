// The console's system messages: the drive, internal-flash and controller texts in the system
// language (g_wiiLanguage: 2 German, 3 French, 4 Spanish, 5 Italian, 6 Dutch, anything else
// English), from the one table in systemMessages.def. Texts are ISO 8859-1 bytes.
//
// Each lookup owns one 1,024-byte result buffer: the text it returns stays valid until the next
// call of the same lookup (main thread only; copy a text before asking the same table again).
// Texts are cut to the buffer, never overrun it.
#ifndef KALVO_SHELL_SYSTEMMESSAGES_H
#define KALVO_SHELL_SYSTEMMESSAGES_H

#include "platform/types.h"

// Column of the tables for a system language code: 0 English ... 5 Dutch.
U32 systemMessageColumn(U32 language);
// The drive text for a `DVDGetDriveStatus` value, or null for the states that show none (0, 1,
// 2, 7, 8, 10). 4 and 6 name the title (getTitleName); -1 is the fatal text; 11 the retry text;
// every other status "Unknown Dvd error.". Installed as the platform's wiiGetDvdMessage.
const char* systemDvdMessage(S32 driveStatus);
// wiiGetNANDMessage and wiiGetCONTMessage are declared in shell_local.h.

#endif
