// Shared set-up of the game-data tests: a fresh disc folder with the console running (text ids
// are console variables), the data readers' exit replaced by a hook that counts the exits, and the
// console's lines captured. Files are written onto the disc by each test (`put`).
#ifndef KALVO_TESTS_KALVO_KALVOXMLTESTENV_H
#define KALVO_TESTS_KALVO_KALVOXMLTESTENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "kalvo/kalvoXml.h"
#include "platform/platform.h"
#include "tests/src/console/printCapture.h"
#include "tests/src/core/zip/zipFixture.h"

class KalvoXmlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ztest::startEngineBasics();
    sDisc = new ztest::TempDisc;
    sDisc->mount();
    Con::init();
    Platform::initConsole();
  }
  static void TearDownTestSuite() {
    Con::shutdown();
    delete sDisc;
    sDisc = nullptr;
  }
  void SetUp() override {
    sExits.clear();
    kalvoSetDataExitHook(onExit);
    mLog = new PrintCapture;
  }
  void TearDown() override {
    delete mLog;
    kalvoSetDataExitHook(nullptr);
  }

  // Writes a disc file (path from the disc root) and rescans the disc.
  static void put(const std::string& path, const std::string& text) {
    sDisc->write(path, text);
    hostDvdRescan();
  }
  // A game data file: "kalvo.game/data/" + name.
  static void putData(const std::string& name, const std::string& text) {
    put("kalvo.game/data/" + name, text);
  }
  // True when a captured console line equals line.
  bool logged(const std::string& line) const {
    for (const std::string& l : mLog->lines)
      if (l == line)
        return true;
    return false;
  }
  // The level of the first captured line equal to line, or -1 when there is none.
  int levelOf(const std::string& line) const {
    for (size_t i = 0; i < mLog->lines.size(); i++)
      if (mLog->lines[i] == line)
        return int(mLog->levels[i]);
    return -1;
  }
  static void onExit(S32 status) { sExits.push_back(status); }

  static inline ztest::TempDisc* sDisc = nullptr;
  static inline std::vector<S32> sExits;
  PrintCapture* mLog = nullptr;
};

#endif
