/*
 * Registers the radio button class with the console's object system.
 */
#include "gui/guiRadioCtrl.h"

IMPLEMENT_CONOBJECT(GuiRadioCtrl);
