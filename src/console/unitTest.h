// UnitTesting: a small native unit-test facility and its script entry.
//
// A test class derives from UnitTest and supplies `run`; a TestRegistry record names it and makes
// instances (records link themselves at the head of a static list when constructed, so static
// records never allocate). A TestRun runs tests, adds up their counters and prints a summary
// through the console. The program registers no test, and the script function
// "unitTest_runTests" runs nothing: the facility is for native code.
//
// Output of UnitPrint goes to the C library's standard output, each line started with the current
// margin (spaces); a text ending in a backslash leaves its line open for the next call.
//
// Main thread only.
#ifndef KALVO_CONSOLE_UNITTEST_H
#define KALVO_CONSOLE_UNITTEST_H

#include "platform/types.h"

namespace UnitTesting {

class UnitTest {
public:
  S32 _subCount = 0;
  S32 _failCount = 0;
  S32 _warningCount = 0;

  virtual ~UnitTest() = default;
  virtual void run() = 0;

  // "** Failed: %s" (Con::printf) and one failure more.
  void fail(const char* message);
  // "** Warning: %s" (Con::warnf) and one warning more.
  void warn(const char* message);
};

class TestRegistry {
public:
  // Links the record at the head of _list. The name is not copied.
  explicit TestRegistry(const char* name);
  virtual ~TestRegistry() = default;
  // A test object for one run.
  virtual UnitTest* newTest() = 0;
  // Gives back a test object newTest made once its run is over; the default destroys it.
  virtual void releaseTest(UnitTest* test);

  TestRegistry* getNext() const { return _next; }
  const char* getName() const { return _name; }

  static TestRegistry* _list;

protected:
  // Takes the record out of _list (searching for it).
  static void unlink(TestRegistry* record);

  TestRegistry* _next;
  const char* _name;
};

// A registration made at run time around one ready-made test object, which the caller keeps
// owning: every run uses that object and none destroys it. The destructor unlinks the record.
class DynamicTestRegistration : public TestRegistry {
public:
  DynamicTestRegistration(const char* name, UnitTest* test);
  ~DynamicTestRegistration() override;
  UnitTest* newTest() override { return _test; }
  void releaseTest(UnitTest*) override {}

private:
  UnitTest* _test;
};

class TestRun {
public:
  S32 _testCount = 0;
  S32 _subCount = 0;
  S32 _failCount = 0;
  S32 _warningCount = 0;

  // "-- Testing: %s", runs one test at the bottom margin and adds its counters.
  void test(TestRegistry* registry);
  // Runs nothing in this program.
  void test(const char* name);
  // "-- %d test%s run (with %d sub-test%s)", then (after at least one test) the failures, the
  // warnings or "-- No reported failures".
  void printStats();
};

// The margin stack: 32 entries, the bottom one 3; pushes are cut to 128.
enum { MarginStackSize = 32, MarginStringSize = 128, BottomMargin = 3 };
extern S32 _Margin[MarginStackSize];
extern S32* _MarginPtr;
extern char _MarginString[MarginStringSize];

class UnitMargin {
public:
  // When the stack is not full: pushes min(margin, 128).
  static void Push(S32 margin);
  // When above the bottom: pops.
  static void Pop();
  static S32 Current();
};

// Writes text to standard output under the margin rules (see the header comment) and flushes.
void UnitPrint(const char* text);

}  // namespace UnitTesting

#endif
