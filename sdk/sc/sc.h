// SC: the console's system settings (language, video options), from the host settings.
#ifndef SDK_SC_H
#define SDK_SC_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SC_LANG_JAPANESE 0
#define SC_LANG_ENGLISH 1
#define SC_LANG_GERMAN 2
#define SC_LANG_FRENCH 3
#define SC_LANG_SPANISH 4
#define SC_LANG_ITALIAN 5
#define SC_LANG_DUTCH 6

// The system language code (KALVO_LANGUAGE; default English). Any thread.
u8 SCGetLanguage(void);
// 1 when progressive scan is on (KALVO_TV with "-progressive"), else 0.
u8 SCGetProgressiveMode(void);
// 1 when the console is set to EuRGB60 (KALVO_TV=eurgb60), else 0.
u8 SCGetEuRgb60Mode(void);

#ifdef __cplusplus
}
#endif

#endif
