/*
 * Answers each query from hostSettings() at the time of the call, caching nothing here.
 */
#include "sdk/sc/sc.h"

#include "sdk/host/host.h"

extern "C" {
u8 SCGetLanguage(void) { return hostSettings()->language; }
u8 SCGetProgressiveMode(void) { return hostSettings()->progressive ? 1 : 0; }
u8 SCGetEuRgb60Mode(void) { return hostSettings()->tv == HOST_TV_EURGB60 ? 1 : 0; }
}
