#include "platform/platformInput.h"

namespace {
bool sInputActive = false;
}  // namespace

namespace Input {
void init() {}
void process() {}
bool isActive() { return sInputActive; }
void activate() { sInputActive = true; }
void deactivate() { sInputActive = false; }
}  // namespace Input
