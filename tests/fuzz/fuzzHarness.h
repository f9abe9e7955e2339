// Shared start-up of the fuzz targets: the engine brought up once per process as the tests do
// (string table, frame allocator, console, platform console, resource manager, sim), over a
// private disc folder under /tmp that the zip and journal targets fill with the input's bytes.
//
// Every target is one `LLVMFuzzerTestOneInput`; it calls `fuzz::start()` first. Inputs must be
// independent: a target leaves no object, budget or file behind that changes the next input.
// Scripts run with a bounded run budget (Interp::setRunBudget), so an endless loop or an
// exponential recursion is a run error, not a hang.
#ifndef KALVO_TESTS_FUZZ_FUZZHARNESS_H
#define KALVO_TESTS_FUZZ_FUZZHARNESS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "fuzzVerdict.h"
#include "kalvo/kalvoXml.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A file of the checkout by its path below it: the build gives the checkout's folder
// (KALVO_SOURCE_DIR), as the programs run from their build folder under tools/fuzz.sh and from
// the checkout under CTest.
inline std::string sourcePath(const char* checkoutPath) {
  return std::string(KALVO_SOURCE_DIR) + "/" + checkoutPath;
}

// Steps a script input may spend (runs started and loop turns): enough for every seed, small
// enough that a runaway input ends in milliseconds.
constexpr U64 kRunBudget = 200000;

inline std::string& discRootStorage() {
  static std::string root;
  return root;
}

// The private disc folder on the host.
inline const std::string& discRoot() { return discRootStorage(); }

// Writes one file of the disc (relative path) and rescans the disc's file table.
inline void writeDiscFile(const std::string& rel, const uint8_t* data, size_t size) {
  const std::filesystem::path p = std::filesystem::path(discRoot()) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                            std::streamsize(size));
  hostDvdRescan();
}

// Copies one file of the demo disc (a path below the checkout, e.g. "disc/fonts/x.uft") to `rel` on
// the harness's disc. False when it cannot be read or is empty.
inline bool copyDemoDiscFile(const char* checkoutPath, const std::string& rel) {
  std::ifstream file(sourcePath(checkoutPath), std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (data.empty())
    return false;
  writeDiscFile(rel, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return true;
}

// Removes one file of the disc and rescans.
inline void removeDiscFile(const std::string& rel) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(discRoot()) / rel, ec);
  hostDvdRescan();
}

// At exit: the manager gives back what directory scans took (before the lists it fills are
// destroyed), and the disc folder goes.
inline void stop() {
  ResManager::destroy();
  std::error_code ec;
  if (!discRoot().empty())
    std::filesystem::remove_all(discRoot(), ec);
}

// Brings the engine up on the first call; later calls do nothing.
inline void start() {
  static bool started = false;
  if (started)
    return;
  started = true;
  setenv("KALVO_VIDEO", "headless", 1);
  setenv("KALVO_CLOCK", "virtual", 1);
  char tmpl[] = "/tmp/kalvo_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("fuzz: mkdtemp");
    abort();
  }
  discRootStorage() = tmpl;
  atexit(stop);
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", tmpl);
  hostSetSettings(&s);
  hostDvdRescan();

  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  NetStringTable::create();  // as the program starts it: tagged literals reach its table
  Platform::initConsole();
  ResManager::create();
  // A script that loads game data the private disc lacks ends the program; here that load only
  // stops, so an input runs on.
  kalvoSetDataExitHook([](S32) {});
}

// Aborts with what when a compilation's emitted size differed from its precompiled size since
// `mismatches` was read: the compiler wrote code its size pass did not count.
inline void checkSizes(U32 mismatches, const char* what) {
  if (CodeBlock::smSizeMismatchCount != mismatches) {
    fprintf(stderr, "fuzz: %s: emitted code differs from its precompiled size\n", what);
    abort();
  }
}

// Compiles and runs script text on a fresh sim with the run budget; fileName's extension selects
// the syntax. The text ends at its first zero byte, as every script text does. Oracles: the code
// has its precompiled size, and the run leaves both value stacks where they were.
inline void runScript(const uint8_t* data, size_t size, const char* fileName) {
  start();
  std::string text(reinterpret_cast<const char*>(data), size);
  const U32 flt = FLT, uint = UINT, mismatches = CodeBlock::smSizeMismatchCount;
  Sim::init();
  Interp::setRunBudget(kRunBudget);
  Con::evaluate(text.c_str(), false, fileName);
  Interp::setRunBudget(0);
  Sim::shutdown();
  checkSizes(mismatches, fileName);
  if (FLT != flt || UINT != uint) {
    fprintf(stderr, "fuzz: %s: value stacks moved by float %d, integer %d\n", fileName,
            int(FLT - flt), int(UINT - uint));
    abort();
  }
}

}  // namespace fuzz

#endif
