// The game object of the shell tests: the real DemoGame with the libraries and the game set up
// (the demo disc's main.cs runs), recording every event posted to it, and a test input back end
// whose remote states a test sets between samples.
#ifndef KALVO_TESTS_SHELL_SHELLTESTGAME_H
#define KALVO_TESTS_SHELL_SHELLTESTGAME_H

#include <string.h>

#include <vector>

#include "platform/event.h"
#include "sdk/host/host.h"
#include "sdk/host/hostInput.h"
#include "shell/demoGame.h"

struct PostedEvent {
  U16 type;
  InputEvent input;
  MouseMoveEvent move;
};

class RecordingGame : public DemoGame {
public:
  bool record = true;
  std::vector<PostedEvent> posted;
  void postEvent(Event& e) override {
    if (record && (e.type == InputEventType || e.type == MouseMoveEventType)) {
      PostedEvent p = {};
      p.type = e.type;
      if (e.type == InputEventType)
        p.input = static_cast<InputEvent&>(e);
      else
        p.move = static_cast<MouseMoveEvent&>(e);
      posted.push_back(p);
    }
    DemoGame::postEvent(e);
  }
};

extern RecordingGame gGame;
// The remote states that the test back end reports at every sample.
extern HostRemoteState gRemotes[HOST_INPUT_REMOTES];

// Brings the libraries and the game up once per process (CTest runs each test in its own).
void startShellOnce();
// Every remote disconnected and back at its idle state, none required, as a test expects to
// find them: the shell lives for the whole process, so a test's remotes outlive it.
void resetRemotes();
// Moves the virtual clock by `n` remote samples (4 per video frame).
void advanceSamples(u32 n);

#endif
