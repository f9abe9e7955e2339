// Asserts: every failed assert in the engine is reported through the installed PlatformAssert
// and stops the program; there is no continue.
//
// Every assert raised in this system is of type 1 ("Fatal-ISV"): a failed condition calls
// PlatformAssert::processAssert(FatalISV, file, line, message) and, should that return true,
// Platform::debugBreak. With a reporter installed, the report logs "Fatal-ISV: (file @ line)
// message" as a console error (when the console is active), writes the alert line of Platform::AlertOK and ends in
// Platform::forceShutdown(1); when the console variable "$FP::DisableAsserts" is true it stops right
// after the log line, without the alert. A second assert while one is being reported stops at
// once through Platform::debugBreak. Without a reporter the line is printed to the debug output
// and the assert site stops through Platform::debugBreak.
//
// Main thread only: the reporter is not guarded against asserts on other threads.
#ifndef KALVO_PLATFORM_PLATFORMASSERT_H
#define KALVO_PLATFORM_PLATFORMASSERT_H

#include "platform/types.h"
#include "platform/wiiPlatform.h"

class PlatformAssert {
public:
  enum Type { Unknown = 0, FatalISV = 1, Fatal = 2, Warning = 3 };

  PlatformAssert() = default;
  // No dialogs on this console: with retry, the AlertRetry line and true; without, the AlertOK
  // line and false.
  virtual bool displayMessageBox(const char* title, const char* message, bool retry);
  // Reports and stops; returns (true) only for type 3.
  virtual bool process(Type type, const char* file, U32 line, const char* message);
  virtual ~PlatformAssert() = default;

  // Installs handler (a default reporter when null) unless one is installed already.
  static void create(PlatformAssert* handler = nullptr);
  // Deletes the installed reporter and leaves none.
  static void destroy();
  // True while the installed reporter is reporting; false when none is installed.
  static bool processingAssert();
  // The installed reporter's process; without one, prints the line and returns true.
  static bool processAssert(Type type, const char* file, U32 line, const char* message);
  // "Unknown", "Fatal-ISV", "Fatal", "Warning"; "Unknown" for a value outside the table.
  static const char* typeName(Type type);

  static PlatformAssert* platformAssert;

protected:
  bool processing = false;
};

#define AssertFatal(x, msg)                                                                       \
  do {                                                                                            \
    if (!bool(x) && PlatformAssert::processAssert(PlatformAssert::FatalISV, __FILE__, __LINE__, \
                                                  (msg)))                                        \
      Platform::debugBreak();                                                                     \
  } while (0)

#define AssertISV(x, msg) AssertFatal(x, msg)

// KALVO_ASSERT: a cheap check of an internal invariant (a "cannot happen" branch, a count that
// must balance) on hot paths. Compiled in unless the build defines KALVO_RELEASE (the CMake
// option of that name, off by default, so test, reference and sanitizer builds all check); a
// failure reports "Fatal-ISV" like AssertFatal and stops. Never for bad input: that is refused
// with the neutral value, or ends a script run with an error.
[[noreturn]] void kalvoAssertFailed(const char* file, U32 line, const char* message);
#if defined(KALVO_RELEASE)
#define KALVO_ASSERT(x, msg) \
  do {                       \
  } while (0)
#else
#define KALVO_ASSERT(x, msg)                        \
  do {                                              \
    if (__builtin_expect(!(x), 0))                  \
      kalvoAssertFailed(__FILE__, __LINE__, (msg)); \
  } while (0)
#endif

#endif
