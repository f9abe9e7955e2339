// Test helper shared by the test folders that run script over a temporary disc: one global
// environment that brings up the string table and frame allocator, fills a fresh disc folder
// (`fill`, before it is mounted), mounts it, starts the console with the platform's variables and
// the resource manager, and takes them down again in reverse at the end of the program.
#ifndef KALVO_TESTS_CONSOLE_CONSOLEDISCENV_H
#define KALVO_TESTS_CONSOLE_CONSOLEDISCENV_H

#include <gtest/gtest.h>

#include "../core/zip/zipFixture.h"
#include "console/console.h"
#include "core/resManager.h"
#include "platform/platform.h"

class ConsoleDiscEnvironment : public ::testing::Environment {
public:
  typedef void (*Fill)(const ztest::TempDisc& disc);
  explicit ConsoleDiscEnvironment(Fill fill = nullptr) : mFill(fill) {}

  void SetUp() override {
    ztest::startEngineBasics();
    mDisc = new ztest::TempDisc;
    if (mFill)
      mFill(*mDisc);
    mDisc->mount();
    Con::init();
    Platform::initConsole();
    ResManager::create();
  }
  void TearDown() override {
    ResManager::destroy();
    Con::shutdown();
    delete mDisc;
    mDisc = nullptr;
  }
  // The mounted disc; valid between SetUp and TearDown.
  ztest::TempDisc& disc() const { return *mDisc; }

private:
  Fill mFill;
  ztest::TempDisc* mDisc = nullptr;
};

#endif
