#include "platform/graphicsSeams.h"

OSThread* CUThread = nullptr;
U16 wiiglLastSyncToken = 0;

void createFontInit() {}
