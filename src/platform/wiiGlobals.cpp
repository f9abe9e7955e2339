// The platform's global state (read by the shell's seams and the clocks).
#include "platform/wiiPlatform.h"

U8 g_wiiLanguage = 1;
bool g_needFlashInit = false;
U32 _heartbeat = 0;
bool _heartbeatEnabled = false;
WiiPlatState wiiState = {0, {0}};
