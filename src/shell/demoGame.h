// The program's one game object.
//
// `main` runs the engine's library start-up (as far as the libraries exist), sets "Game::argc"
// and "Game::argv%d", runs the main loop while the game runs, and shuts the libraries down in the
// reverse order. Until the shell and the interpreter are built the loop makes one pass (journal
// step, network, platform step, time manager, event dispatch) and "main.cs" is not yet run.
#ifndef KALVO_SHELL_DEMOGAME_H
#define KALVO_SHELL_DEMOGAME_H

#include "platform/gameInterface.h"

class DemoGame : public GameInterface {
public:
  int main(int argc, const char** argv) override;

private:
  void initLibraries();
  void shutdownLibraries();
};

#endif
