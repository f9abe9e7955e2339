/*
 * Defines createFontInit as a function that does nothing when called.
 */
#include "platform/graphicsSeams.h"

void createFontInit() {}
