// Script speed: the same six programs in this engine's script, in Lua 5.4 (/usr/bin/lua5.4) and
// in Python 3 (/usr/bin/python3), in one run. Each program times only its own work (the other
// interpreters report their time from inside, so their start-up is not counted) and checks its
// result. All three are timed by the process's processor time (Lua's os.clock, Python's
// time.process_time, std::clock here), so time the process spends waiting for a core on a busy
// machine counts for none of them. Each time is the minimum of several runs (7 by default,
// `--runs N`), the three interpreters taking turns, so a busy machine disturbs the ratios less.
// Prints each time and the ratios engine/Lua and engine/Python (below 1: the engine is faster).
// The target is no slower than Lua 5.4 on fib(27), the integer loop and the script calls, and
// no slower than Python 3 on any program.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <ctime>
#include <string>

#include "console/codeBlock.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

// A bench-local native standing in for the string library's strlen.
S32 benchStrlen(SimObject*, S32, const char** argv) { return S32(strlen(argv[1])); }

struct Program {
  const char* name;
  const char* script;  // defines run() returning the checked result
  const char* lua;     // leaves the result in r
  const char* python;  // leaves the result in r
  const char* expected;
};

const Program kPrograms[] = {
    {"fib(27)",
     "function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }"
     "function run() { return fib(27); }",
     "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end r = fib(27)",
     "def fib(n):\n  return n if n < 2 else fib(n-1) + fib(n-2)\nr = fib(27)",
     "196418"},
    {"10M-step integer loop",
     "function run() { %s = 0; for (%i = 0; %i < 10000000; %i++) %s = (%s + %i * 3) % 1000003;"
     " return %s; }",
     "local s = 0 for i = 0, 9999999 do s = (s + i * 3) % 1000003 end r = s",
     "def f():\n  s = 0\n  for i in range(10000000):\n    s = (s + i * 3) % 1000003\n  return s\nr = f()",
     nullptr},
    {"1 MB string by concatenation",
     "function run() { %c = \"0123456789abcdef\"; for (%k = 0; %k < 6; %k++) %c = %c @ %c;"
     " %s = \"\"; for (%i = 0; %i < 1024; %i++) %s = %s @ %c; return benchStrlen(%s); }",
     "local c = '0123456789abcdef' for k = 1, 6 do c = c .. c end local s = ''"
     " for i = 1, 1024 do s = s .. c end r = #s",
     "def f():\n  c = '0123456789abcdef'\n  for k in range(6): c = c + c\n  s = ''\n"
     "  for i in range(1024): s = s + c\n  return len(s)\nr = f()",
     "1048576"},
    {"1M script calls, 3 arguments",
     "function add3(%a, %b, %c) { return %a + %b + %c; }"
     "function run() { %s = 0; for (%i = 0; %i < 1000000; %i++) %s = add3(%i % 100, 1, 2); return %s; }",
     "local function add3(a, b, c) return a + b + c end local s = 0"
     " for i = 0, 999999 do s = add3(i % 100, 1, 2) end r = s",
     "def add3(a, b, c):\n  return a + b + c\ndef f():\n  s = 0\n  for i in range(1000000):\n"
     "    s = add3(i % 100, 1, 2)\n  return s\nr = f()",
     "102"},
    {"1M native calls (strlen)",
     "function run() { %n = 0; for (%i = 0; %i < 1000000; %i++) %n += benchStrlen(\"hello\");"
     " return %n; }",
     "local n = 0 local len = string.len for i = 1, 1000000 do n = n + len('hello') end r = n",
     "def f():\n  n = 0\n  for i in range(1000000):\n    n += len('hello')\n  return n\nr = f()",
     "5000000"},
    {"1M global reads and writes",
     "function run() { $benchG = 0; for (%i = 0; %i < 1000000; %i++) $benchG = $benchG + 1;"
     " return $benchG; }",
     "g = 0 for i = 1, 1000000 do g = g + 1 end r = g",
     "g = 0\ndef f():\n  global g\n  for i in range(1000000):\n    g = g + 1\n  return g\nr = f()",
     "1000000"},
};

// The process's processor time in seconds (the clock Lua's os.clock reads).
double now() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Runs a program in another interpreter; its time in seconds (negative when it failed) and its
// printed result.
double runExternal(const char* command, std::string* result) {
  FILE* p = popen(command, "r");
  if (!p)
    return -1;
  char line[256] = {0};
  double t = -1;
  if (fgets(line, sizeof(line), p)) {
    char value[128] = {0};
    if (sscanf(line, "%lf %127s", &t, value) == 2)
      *result = value;
  }
  pclose(p);
  return t;
}

// Runs command runs times, lowering *best (negative: none yet) to the least time of a run that
// succeeded.
void runExternalMin(const char* command, int runs, double* best, std::string* result) {
  for (int r = 0; r < runs; r++) {
    const double t = runExternal(command, result);
    if (t >= 0 && (*best < 0 || t < *best))
      *best = t;
  }
}

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  // `--runs N` sets the runs per program; another argument runs only the programs whose name
  // contains it (for profiling: `bench_script --runs 1 calls`).
  const char* only = nullptr;
  int runs = 7;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = atoi(argv[++i]);
    else
      only = argv[i];
  }
  if (runs < 1)
    runs = 1;
  _StringTable::create();
  Con::init();
  Con::addCommand("benchStrlen", benchStrlen, "(text)", 2, 2);

  printf("%-30s %10s %10s %10s %10s %10s\n", "program", "engine s", "lua s", "python s",
         "eng/lua", "eng/python");
  bool ok = true;
  for (const Program& p : kPrograms) {
    if (only && !strstr(p.name, only))
      continue;
    Con::evaluate(p.script, false, "bench.cs");
    std::string mine, luaResult, pyResult;
    const std::string lua = std::string("local t0 = os.clock() ") + p.lua +
                            " print(string.format('%.6f %s', os.clock() - t0, tostring(r)))";
    const std::string luaCommand = "/usr/bin/lua5.4 -e " + shellQuote(lua) + " 2>/dev/null";
    const std::string py = std::string("import time\nt0 = time.process_time()\n") + p.python +
                           "\nprint('%.6f %s' % (time.process_time() - t0, r))\n";
    const std::string pyCommand = "/usr/bin/python3 -c " + shellQuote(py) + " 2>/dev/null";
    // The three take turns, one run each, so a change of the machine's load between runs
    // reaches all of them alike.
    double engine = -1, luaTime = -1, pyTime = -1;
    for (int r = 0; r < runs; r++) {
      const double t0 = now();
      mine = Con::evaluate("return run();", false, "run.cs");
      const double t = now() - t0;
      if (engine < 0 || t < engine)
        engine = t;
      runExternalMin(luaCommand.c_str(), 1, &luaTime, &luaResult);
      runExternalMin(pyCommand.c_str(), 1, &pyTime, &pyResult);
    }

    // Script numbers print with "%g": compare values, not texts.
    auto same = [](const std::string& a, const std::string& b) {
      return a == b || (!a.empty() && !b.empty() && atof(a.c_str()) == atof(b.c_str()));
    };
    if (p.expected && !same(mine, p.expected)) {
      printf("  %s: engine result %s, expected %s\n", p.name, mine.c_str(), p.expected);
      ok = false;
    }
    if (pyTime >= 0 && !same(mine, pyResult)) {
      printf("  %s: engine result %s, python %s\n", p.name, mine.c_str(), pyResult.c_str());
      ok = false;
    }
    printf("%-30s %10.4f %10.4f %10.4f %10.2f %10.2f\n", p.name, engine, luaTime, pyTime,
           luaTime > 0 ? engine / luaTime : 0.0, pyTime > 0 ? engine / pyTime : 0.0);
  }
  return ok ? 0 : 1;
}
