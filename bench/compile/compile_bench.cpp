// Compile cost per item for scripts a user could write, from 10^4 to 10^6 items (literal bytes up
// to 10^7): many top-level statements, many distinct constants (the compiler's tables), a long
// operator chain inside the nesting bound, and one long string literal (the scanner). Each script
// is parsed and compiled into a code block, not run. Prints seconds and nanoseconds per item;
// a cost that grows linearly shows a flat ns/item column.
//
// The arenas are raised to their largest settable sizes: a million statements take a few
// hundred MiB of compiler memory and code.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "../benchArenas.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// n statements assigning the same small integer.
std::string statements(U32 n) {
  std::string s;
  s.reserve(size_t(n) * 8);
  for (U32 i = 0; i < n; i++)
    s += "$a = 1;\n";
  return s;
}

// n distinct float constants, 100 to a statement (their sum).
std::string constants(U32 n) {
  std::string s;
  s.reserve(size_t(n) * 12);
  char term[32];
  for (U32 i = 0; i < n; i++) {
    snprintf(term, sizeof(term), i % 100 ? " + %u.5" : "$c = %u.5", i);
    s += term;
    if (i % 100 == 99)
      s += ";\n";
  }
  s += ";\n";
  return s;
}

// One string literal of n bytes.
std::string literal(U32 n) {
  std::string s = "$s = \"";
  s.append(n, 'x');
  s += "\";\n";
  return s;
}

// n / 1000 statements, each a concatenation chain of 1000 terms.
std::string chains(U32 n) {
  std::string one = "$c = \"a\"";
  for (U32 i = 1; i < 1000; i++)
    one += " @ \"a\"";
  one += ";\n";
  std::string s;
  s.reserve(one.size() * (n / 1000));
  for (U32 i = 0; i < n / 1000; i++)
    s += one;
  return s;
}

struct Workload {
  const char* name;
  std::string (*make)(U32 n);
  U32 maxItems;
};

const Workload kWorkloads[] = {
    {"top-level statements", statements, 1000000},
    {"distinct float constants", constants, 1000000},
    {"operator-chain terms", chains, 1000000},
    {"string-literal bytes", literal, 10000000},
};

}  // namespace

int main(int argc, char** argv) {
  // An optional argument runs only the workloads whose name contains it; a second caps the items
  // and a third sets the first size (so one size alone can be profiled: "float" 1000000 1000000).
  const char* only = argc > 1 ? argv[1] : nullptr;
  const U32 cap = argc > 2 ? U32(atol(argv[2])) : 0;
  const U32 first = argc > 3 ? U32(atol(argv[3])) : 10000;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();

  printf("%-24s %10s %10s %10s\n", "workload", "items", "seconds", "ns/item");
  for (const Workload& w : kWorkloads) {
    if (only && !strstr(w.name, only))
      continue;
    // The first compilation of a size touches fresh arena memory: warm up untimed.
    {
      CodeBlock* warm = new CodeBlock;
      warm->compileText(StringTable->insert("warm.cs"), w.make(10000).c_str());
      delete warm;
    }
    for (U32 n = first; n <= w.maxItems && (!cap || n <= cap); n *= 10) {
      const std::string text = w.make(n);
      CodeBlock* block = new CodeBlock;
      const double t0 = now();
      const bool ok = block->compileText(StringTable->insert("bench.cs"), text.c_str());
      const double t = now() - t0;
      delete block;
      if (!ok) {
        printf("%-24s %10u  compile failed\n", w.name, n);
        return 1;
      }
      printf("%-24s %10u %10.4f %10.1f\n", w.name, n, t, t * 1e9 / n);
      fflush(stdout);
    }
  }
  return 0;
}
