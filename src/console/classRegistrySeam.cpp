// SEAM: the class registry's start-up step of Con::init (AbstractClassRep::initialize), defined
// weakly so that the object model's own definition replaces it as soon as it is linked in. Delete
// this file once the object model's definition has landed.
#include "console/consoleSeams_local.h"

__attribute__((weak)) void consoleInitClassRegistry() {}
