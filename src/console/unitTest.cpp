// The unit-test facility: counters, registry records, runs, the margin and UnitPrint, and the
// script entry "unitTest_runTests".
#include "console/unitTest.h"

#include <stdio.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleConstructor.h"

namespace UnitTesting {

// Runs native unit tests, adds up their counters and indents their printed text. Records link
// themselves into a static list; a TestRun takes one record, gets a test object from it, runs it
// under a pushed margin and collects its counts. The margin stack and the open-line flag are
// shared by all output, so each Push needs its Pop.
S32 _Margin[MarginStackSize] = {BottomMargin};
S32* _MarginPtr = _Margin;
// Three spaces match BottomMargin, so text printed before any Push is already indented.
char _MarginString[MarginStringSize] = {' ', ' ', ' '};

TestRegistry* TestRegistry::_list = nullptr;

namespace {

// True while the last UnitPrint ended in a backslash: the next text continues its line.
bool sLineOpen = false;

const char* plural(S32 n) { return n == 1 ? "" : "s"; }

void fillMargin(S32 n) {
  for (S32 i = 0; i < n && i < MarginStringSize; i++)
    _MarginString[i] = ' ';
}

// A negative margin can be on the stack, since Push cuts only the upper end; it prints as no
// indent.
void writeMargin() {
  const S32 n = UnitMargin::Current();
  fwrite(_MarginString, 1, size_t(n < 0 ? 0 : n > MarginStringSize ? MarginStringSize : n), stdout);
}

}  // namespace

void UnitTest::fail(const char* message) {
  Con::printf("** Failed: %s", message ? message : "");
  _failCount++;
}

void UnitTest::warn(const char* message) {
  Con::warnf("** Warning: %s", message ? message : "");
  _warningCount++;
}

// _next takes the old head before the body replaces it, so the list runs newest first.
TestRegistry::TestRegistry(const char* name) : _next(_list), _name(name) { _list = this; }

void TestRegistry::releaseTest(UnitTest* test) { delete test; }

// Walks the links rather than the records, so removing the head needs no special case; a record
// not in the list changes nothing.
void TestRegistry::unlink(TestRegistry* record) {
  for (TestRegistry** walk = &_list; *walk; walk = &(*walk)->_next)
    if (*walk == record) {
      *walk = record->_next;
      return;
    }
}

DynamicTestRegistration::DynamicTestRegistration(const char* name, UnitTest* test)
    : TestRegistry(name), _test(test) {}

DynamicTestRegistration::~DynamicTestRegistration() {
  unlink(this);
}

void TestRun::test(TestRegistry* registry) {
  if (!registry)
    return;
  Con::printf("-- Testing: %s", registry->getName() ? registry->getName() : "");
  UnitMargin::Push(_Margin[0]);
  UnitTest* t = registry->newTest();
  if (t)
    t->run();
  UnitMargin::Pop();
  _testCount++;
  if (t) {
    _subCount += t->_subCount;
    _failCount += t->_failCount;
    _warningCount += t->_warningCount;
    // Comes after the counters are read, because the default releaseTest deletes the object.
    registry->releaseTest(t);
  }
}

void TestRun::test(const char*) {}

void TestRun::printStats() {
  Con::printf("-- %d test%s run (with %d sub-test%s)", _testCount, plural(_testCount), _subCount,
              plural(_subCount));
  if (_testCount == 0)
    return;
  // Only the gravest result is printed: with 2 failures and 5 warnings, the warnings go
  // unmentioned.
  if (_failCount)
    Con::printf("** %d reported failure%s", _failCount, plural(_failCount));
  else if (_warningCount)
    Con::printf("** %d reported warning%s", _warningCount, plural(_warningCount));
  else
    Con::printf("-- No reported failures");
}

void UnitMargin::Push(S32 margin) {
  // The pointer rests on the current entry, so 31 pushes fit above the bottom one.
  if (_MarginPtr >= _Margin + MarginStackSize - 1)
    return;
  const S32 n = margin < MarginStringSize ? margin : MarginStringSize;
  *++_MarginPtr = n;
  fillMargin(n);
}

void UnitMargin::Pop() {
  if (_MarginPtr <= _Margin)
    return;
  --_MarginPtr;
  fillMargin(*_MarginPtr);
}

S32 UnitMargin::Current() { return *_MarginPtr; }

// For example, "a\nb\\" prints two indented lines and leaves the second open without its
// backslash; a following "c" joins it as "bc" and ends the line. Empty text prints nothing and
// keeps an open line open.
void UnitPrint(const char* text) {
  if (!text)
    text = "";
  const char* p = text;
  // Whole lines, each with its line feed.
  for (const char* lf; (lf = strchr(p, '\n')) != nullptr; p = lf + 1) {
    if (!sLineOpen)
      writeMargin();
    sLineOpen = false;
    fwrite(p, 1, size_t(lf - p + 1), stdout);
  }
  const size_t tail = strlen(p);
  if (tail) {
    if (!sLineOpen)
      writeMargin();
    if (p[tail - 1] == '\\') {
      fwrite(p, 1, tail - 1, stdout);
      sLineOpen = true;
    } else {
      fwrite(p, 1, tail, stdout);
      fputc('\n', stdout);
      sLineOpen = false;
    }
  } else if (p != text) {
    // The text ended in a line feed: one more.
    fputc('\n', stdout);
  }
  fflush(stdout);
}

}  // namespace UnitTesting

ConsoleFunction(unitTest_runTests, void, 1, 2, "") {
  UnitTesting::TestRun run;
  run.test(argc > 1 ? argv[1] : "");
}
