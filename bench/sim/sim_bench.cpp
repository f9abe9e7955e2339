// Sim costs per item as the item count grows: each workload runs as a script through the real
// compiler and interpreter at 10^4, 10^5 and 10^6 items, and the time per item is printed for
// each size. A flat row means linear cost; a row that grows with the size means a cost that
// grows faster than the work.
//   schedule/cancel  n `schedule` calls (distinct due times), then n/2 `cancel` calls
//   schedule/delete  n `schedule` calls, then n/100 objects given a call each and deleted
//   named objects    n `new ScriptObject` with distinct names
//   Array.uniqueKey  an Array of n pairs over n/2 distinct keys, one uniqueKey
//   delete all       n objects in one group, each deleted in turn, first made first
//   delete all reverse  the same, last made first
//   function definitions  n distinct global functions, each defined by `eval` and called once
//   class functions  the same as methods of a script class with a parent chain, called on an
//                    object of the class
// Times are processor time. Both arenas are 256 MiB unless KALVO_MEM2_MB is set. `bench_sim [name part [count]]` runs
// the workloads whose name contains the text, at the three sizes or at the one count given (for a
// profiler run of one size).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "../benchArenas.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

struct Workload {
  const char* name;
  const char* setup;  // defines run(%n) returning the checked result, and prepare(%n)
  // The expected result for n items.
  std::string (*expected)(U32 n);
  // 0, or the most items the workload fits in the arenas: larger sizes run at this count.
  U32 maxItems = 0;
};

const Workload kWorkloads[] = {
    {"schedule/cancel",
     "function benchNoop() {}"
     "function prepare(%n) {}"
     "function run(%n) {"
     // Event ids are consecutive, so the cancelled ones need no variables.
     " %first = schedule(1000, 0, benchNoop);"
     " for (%i = 1; %i < %n; %i++) schedule(1000 + %i, 0, benchNoop);"
     " for (%i = 0; %i < %n; %i += 2) cancel(%first + %i);"
     " return isEventPending(%first) @ isEventPending(%first + 1); }",
     [](U32) { return std::string("01"); }},
    {"schedule/delete",
     // n calls pending on no object, and n/100 objects (made beforehand, consecutive ids) each
     // given one call and deleted: every deletion cancels its object's call among n pending.
     "function benchNoop() {}"
     "function prepare(%n) { $benchFirst = new ScriptObject();"
     " for (%i = 1; %i < %n / 100; %i++) new ScriptObject(); }"
     "function run(%n) {"
     " %first = schedule(1000, 0, benchNoop);"
     " for (%i = 1; %i < %n; %i++) schedule(1000 + %i, 0, benchNoop);"
     " for (%i = 0; %i < %n / 100; %i++) {"
     "  %o = $benchFirst + %i; %e = %o.schedule(500 + %i, benchNoop); %o.delete(); }"
     " return isEventPending(%first) @ isEventPending(%e) @ isObject($benchFirst); }",
     [](U32) { return std::string("100"); }},
    {"named objects",
     "function prepare(%n) {}"
     "function run(%n) { for (%i = 0; %i < %n; %i++) %o = new ScriptObject(\"benchObj\" @ %i);"
     " return %o.getName(); }",
     [](U32 n) { return std::string("benchObj") + std::to_string(n - 1); }},
    {"Array.uniqueKey",
     // Only the one call is timed, not the filling.
     "function prepare(%n) { $benchArr = new Array(); %h = %n / 2;"
     " for (%i = 0; %i < %n; %i++) $benchArr.push_back(%i % %h, %i); }"
     "function run(%n) { $benchArr.uniqueKey(); return $benchArr.count(); }",
     [](U32 n) { return std::to_string(n / 2); }},
    // Ids past a million do not survive a script's number formatting, so the members are
    // reached through the group. Only the deletions are timed.
#define GROUP_OF_N                                  \
  "function prepare(%n) { $benchGroup = new SimGroup();" \
  " for (%i = 0; %i < %n; %i++) $benchGroup.add(new ScriptObject()); }"
    {"delete all",
     GROUP_OF_N
     "function run(%n) { for (%i = 0; %i < %n; %i++) $benchGroup.getObject(0).delete();"
     " return $benchGroup.getCount(); }",
     [](U32) { return std::string("0"); }},
    {"delete all reverse",
     GROUP_OF_N
     "function run(%n) { for (%i = %n - 1; %i >= 0; %i--) $benchGroup.getObject(%i).delete();"
     " return $benchGroup.getCount(); }",
     [](U32) { return std::string("0"); }},
#undef GROUP_OF_N
    // Each function is defined and called at once, so every call follows a definition; each
    // counts its call, and the run checks that every one ran. An eval defines a hundred: a code
    // block per function would outgrow the arenas sooner. Each function keeps about 530 bytes
    // (its code, entry, name and table slots) to the end of the process, so both arenas full
    // hold about 10^6 of both kinds together, less what the other workloads leave: each kind stops
    // at 2 * 10^5, so a run of every workload fits.
#define DEFINE_AND_CALL(def, call)                                                      \
  "function run(%n) { for (%i = 0; %i < %n; %i += 100) { %s = \"\";"                      \
  " for (%j = %i; %j < %i + 100 && %j < %n; %j++) %s = %s @ \"" def "\" @ %j @"           \
  " \"() { $benchGood++; } " call "\" @ %j @ \"();\";"                                     \
  " eval(%s); } return $benchGood == %n; }"
    {"function definitions",
     "function prepare(%n) { $benchGood = 0; }" DEFINE_AND_CALL("function benchFn", "benchFn"),
     [](U32) { return std::string("1"); }, 200000},
    // An unnamed object's namespace is its class, linked below its super class and ScriptObject,
    // so the methods go into a namespace that is nobody's parent.
    {"class functions",
     "function prepare(%n) { $benchGood = 0;"
     " $benchObj = new ScriptObject() { class = BenchLeaf; superClass = BenchMid; }; }"
     DEFINE_AND_CALL("function BenchLeaf::fn", "$benchObj.fn"),
     [](U32) { return std::string("1"); }, 200000},
#undef DEFINE_AND_CALL
};

// Processor time of the process, not the wall clock: on a loaded machine the wall clock counts
// the time other programs hold the processor, which swamps the differences the rows must show.
// The workloads run on the main thread alone, so the process's time is theirs.
double now() { return double(clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : nullptr;
  // 10^6 events or objects with their texts outgrow the default arenas.
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();
  U32 sizes[] = {10000, 100000, 1000000};
  U32 sizeCount = 3;
  if (argc > 2) {
    sizes[0] = U32(strtoul(argv[2], nullptr, 10));
    sizeCount = 1;
    if (sizes[0] == 0) {
      fprintf(stderr, "bench_sim: the count must be a whole number above 0\n");
      return 2;
    }
  }
  if (sizeCount == 3)
    printf("%-18s %14s %14s %14s   (microseconds per item)\n", "workload", "10^4", "10^5", "10^6");
  else
    printf("%-18s %14u   (microseconds per item)\n", "workload", sizes[0]);
  bool ok = true;
  for (const Workload& w : kWorkloads) {
    if (only && !strstr(w.name, only))
      continue;
    printf("%-18s", w.name);
    U32 capped = 0;
    for (U32 k = 0; k < sizeCount; k++) {
      U32 n = sizes[k];
      if (w.maxItems && n > w.maxItems)
        capped = n = w.maxItems;
      // A fresh sim per size, so one size's objects and events do not weigh on the next.
      Sim::init();
      Con::evaluate(w.setup, false, "bench.cs");
      char call[64];
      snprintf(call, sizeof(call), "prepare(%u);", n);
      Con::evaluate(call, false, "prepare.cs");
      snprintf(call, sizeof(call), "return run(%u);", n);
      const double t0 = now();
      const std::string result = Con::evaluate(call, false, "run.cs");
      const double seconds = now() - t0;
      if (result != w.expected(n)) {
        printf("\n  %s at %u: result %s, expected %s\n", w.name, n, result.c_str(),
               w.expected(n).c_str());
        ok = false;
      }
      printf(" %14.4f", seconds * 1e6 / n);
      fflush(stdout);
      Sim::shutdown();
    }
    if (capped)
      printf("   (the last at %u items)", capped);
    printf("\n");
  }
  return ok ? 0 : 1;
}
