// The platform's input switch: whether the engine takes input from the remotes. Input itself
// arrives through the remote library; `init` and `process` have nothing to do until the input
// devices are built.
#ifndef KALVO_PLATFORM_PLATFORMINPUT_H
#define KALVO_PLATFORM_PLATFORMINPUT_H

namespace Input {
void init();
void process();
bool isActive();
void activate();
void deactivate();
}  // namespace Input

#endif
