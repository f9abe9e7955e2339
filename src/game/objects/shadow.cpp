#include "game/objects/shadow.h"

Shadow::InteriorTest Shadow::smInteriorTest = nullptr;
