// Random programs of numeric script functions against the interpreter's plain paths. A seeded
// generator writes, per program, a few functions of 0-4 parameters doing number work on their
// parameters and locals (float and integer operators, unary operators, comparisons, `&&`, `||`,
// `?:`, `for`, `while` and `do` loops with `break` and `continue`, `if`/`else`, compound updates,
// calls of each other and of a namespace's function with fewer or more arguments than
// parameters, nested calls as arguments, self and mutual recursion bounded by the first
// parameter) on values whose texts are the hard ones (1/3, 0.1, 1e6, 999999, 2147483648, -0,
// 1e20, 1e-7, division by zero, integers past 32 bits, floats fed to integer operators). At
// random points, in branches taken only sometimes, each function may leave pure number work: a
// native that records its argument texts, `echo`, a global (also as a parameter) or an object
// field, `@` and `$=`, `eval` (also redefining a function while it runs), a local read as text,
// a text literal, a valueless `return;` or falling off the end. Plain code calls them directly,
// through a wrapper and through `call` with numbers and number-like texts, uses the results
// every way (locals, `+`, concatenation, natives, comparisons, globals, returned further),
// redefines functions and switches a package layer over them between calls; some programs
// recurse to and past the nesting limit, also with argument frames, operands and many locals
// waiting at every level. Every program runs twice each way; the results, printed lines,
// recorded native arguments, globals and the object's field after each run must match.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/consoleConstructor.h"
#include "console/numberTier.h"
#include "interpTestEnv.h"
#include "programRng.h"

namespace {

// Every argument text of every call of the recording natives, in call order.
std::string gNativeLog;

void recordArgs(const char* name, S32 argc, const char** argv) {
  gNativeLog.append(name);
  for (S32 i = 1; i < argc; i++) {
    gNativeLog.push_back(i == 1 ? '(' : ',');
    gNativeLog.append(argv[i]);
  }
  gNativeLog.append(");");
}

// A number that depends on the exact texts it was given: their total length, plus 10 per
// argument.
ConsoleFunction(fpnRec, S32, 1, 20, "(...)") {
  recordArgs("fpnRec", argc, argv);
  S32 n = 0;
  for (S32 i = 1; i < argc; i++)
    n += S32(strlen(argv[i])) + 10;
  return n;
}

// Half its argument's number, as a float result.
ConsoleFunction(fpnHalf, F32, 2, 2, "(x)") {
  recordArgs("fpnHalf", argc, argv);
  return F32(atof(argv[1]) * 0.5);
}

using Rng = ProgramRng;

// Joins texts: `cat{a, b, ...}`. The parts of a braced list are evaluated in order, so the
// generator's choices, and so its programs, are the same whatever the compiler. (Appending, as
// GCC 12 at -O3 warns falsely about chains of string operator+.)
struct cat {
  template <typename... T>
  explicit cat(const T&... parts) {
    (text.append(parts), ...);
  }
  operator std::string() const { return text; }
  std::string text;
};

std::string num(U32 n) { return std::to_string(n); }

// The text as a script string literal's contents.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\')
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Numbers whose texts or conversions are the hard cases.
const char* const kNumbers[] = {
    "0", "1", "2", "3", "-1", "7", "-7", "0.5", "2.5", "3.7", "-3.7", "(1 / 3)", "0.1", "1e6",
    "999999", "1000000", "1234567", "2147483647", "2147483648", "-2147483648", "4294967296",
    "4294967296.0", "(65536 * 65536)", "(2147483647 + 1)", "-0", "(0 * -1)", "1e20", "-1e20",
    "1e-7", "(1 / 0)", "(-1 / 0)", "(0 / 0)", "0x10", "0xffffffff", "9007199254740993.0",
    "123456.789", "1e15", "999999.5", "(-5)", "16777217"};

// Texts plain code passes: numbers, texts that look like numbers, texts that do not.
const char* const kTexts[] = {"\"007\"", "\"1e3\"", "\"abc\"", "\" 5\"", "\"-0\"", "\"\"",
                              "\"0x10\"", "\"12abc\"", "\"3.5\"", "\"4294967296\"",
                              "\"-2147483648\"", "\"1e20\"", "\"0.1\"", "\"inf\"", "\"nan\"",
                              "\"1e400\"", "\"123456789012345678901\"", "\"\\t5\"", "\"+3\"",
                              "\".5\"", "\"5.\"", "\"2147483648\""};

class Generator {
public:
  explicit Generator(U32 seed) : rng_{seed} {}

  // The whole program: its numeric functions, a plain wrapper, the recursions to the nesting
  // limit and the plain function run() that calls them.
  std::string program() {
    const U32 count = 2 + rng_.below(4);
    params_.clear();
    for (U32 i = 0; i < count; i++)
      params_.push_back(rng_.below(5));
    // Now and then a function's last parameter (not its depth) is a global.
    globalParam_ = rng_.chance(15) ? rng_.below(count) : count;
    std::string p;
    for (U32 i = 0; i < count; i++)
      p.append(cat{function(i), "\n"});
    // New definitions of some of them, which plain code evaluates between calls and the
    // functions themselves during a run (through the global g3).
    redefs_.clear();
    for (U32 k = 0; k < 2; k++)
      redefs_.push_back(function(rng_.below(count)));
    const U32 target = rng_.below(count);
    p.append(cat{"function ", fn("wrap"), "(%a, %b) { %r = ", fn(target), "(",
                 args(target, "%a", "%b"), "); return %r; }\n"});
    p.append(deepFunctions());
    p.append(classics());
    p.append(package());
    p.append(run());
    return p;
  }
  // Every run starts from no globals of the program (its functions stay as the last run left
  // them), so the runs are comparable.
  std::string runCall() const {
    return cat{"deactivatePackage(", fn("pk"), "); deleteVariables(\"$", prefix_, "*\"); %v = ",
               fn("run"), "(); return %v @ \"#\" @ (", fn(0u), "(1, 2) + 0);"};
  }
  std::string global(U32 i) const { return cat{"$", prefix_, "g", num(i)}; }
  // Run before the program is defined: the package layer of the last run off.
  std::string reset() const { return cat{"deactivatePackage(", prefix_, "pk);"}; }

private:
  std::string fn(U32 i) const { return cat{prefix_, "f", num(i)}; }
  std::string fn(const char* name) const { return cat{prefix_, name}; }

  // Arguments for function j from plain code: a small first one (its recursion depth), the
  // given texts for the next two.
  std::string args(U32 j, const char* a, const char* b) {
    if (params_[j] == 0)
      return "";
    std::string s = cat{"(", a, " % 4)"};
    if (params_[j] > 1)
      s.append(cat{", ", b});
    if (params_[j] > 2)
      s.append(cat{", ", rng_.pick(kNumbers)});
    return s;
  }

  // The name of parameter k of function i.
  std::string param(U32 i, U32 k) const {
    return i == globalParam_ && k > 0 && k + 1 == params_[i] ? global(5) : cat{"%p", num(k)};
  }

  std::string function(U32 i) {
    cur_ = i;
    calls_ = 0;
    loops_ = 0;
    triggers_ = rng_.chance(40) ? 1 + rng_.below(2) : 0;
    std::string s = cat{"function ", fn(i), "("};
    for (U32 k = 0; k < params_[i]; k++)
      s.append(cat{k ? ", " : "", param(i, k)});
    s.append(") { ");
    // Locals from parameters and numbers first, mostly; read before any store otherwise.
    for (U32 k = 0; k < 3; k++) {
      if (rng_.chance(50))
        s.append(cat{"%x", num(k), " = ", rng_.chance(50) ? variable() : expr(1), "; "});
    }
    if (params_[i] > 0 && rng_.chance(40)) {
      // A base case on the depth, as recursive functions start.
      s.append(cat{"if (%p0 <= 0) return ", expr(1), "; "});
    }
    s.append(statements(2 + rng_.below(4), 2));
    // Falling off the end now and then; a return of a number otherwise.
    // A variable returned as it is keeps its text ("007", "-0", "1e3" passed in).
    if (!rng_.chance(8))
      s.append(cat{"return ", rng_.chance(25) ? variable() : expr(3), ";"});
    s.append(" }");
    return s;
  }

  std::string variable() {
    // Parameters, locals (read before their first store now and then), loop counters.
    const U32 n = params_[cur_];
    const U32 pick = rng_.below(n + 3 + (loops_ ? 1 : 0));
    if (pick < n)
      return param(cur_, pick);
    if (pick < n + 3)
      return cat{"%x", num(pick - n)};
    return cat{"%i", num(rng_.below(loops_))};
  }
  // A variable a statement may change: never the depth parameter, never a loop counter.
  std::string target() {
    const U32 n = params_[cur_];
    const U32 pick = n > 1 ? rng_.below(n + 2) : 3;
    if (pick >= 1 && pick < n)
      return param(cur_, pick);
    return cat{"%x", num(rng_.below(3))};
  }

  std::string expr(U32 depth) {
    const U32 kind = depth == 0 ? rng_.below(2) : rng_.below(14);
    switch (kind) {
      case 0: return rng_.pick(kNumbers);
      case 1: return rng_.chance(15) ? cat{"-", variable()} : variable();
      case 2:
      case 3: {
        static const char* const ops[] = {" + ", " - ", " * ", " / "};
        return cat{"(", expr(depth - 1), rng_.pick(ops), expr(depth - 1), ")"};
      }
      case 4: {
        static const char* const ops[] = {" % ", " & ", " | ", " ^ ", " << ", " >> "};
        const U32 op = rng_.below(6);
        // Shift counts mostly in range, now and then past 63 or negative.
        static const char* const counts[] = {"0", "1", "3", "31", "32", "33", "63", "64", "-1"};
        std::string right = op >= 4 && rng_.chance(60) ? std::string(rng_.pick(counts))
                                                       : expr(depth - 1);
        return cat{"(", expr(depth - 1), ops[op], right, ")"};
      }
      case 5: {
        static const char* const ops[] = {"-", "!", "~"};
        return cat{"(", rng_.pick(ops), "(", expr(depth - 1), "))"};
      }
      case 6: {
        static const char* const ops[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
        return cat{"(", expr(depth - 1), rng_.pick(ops), expr(depth - 1), ")"};
      }
      case 7:
        return cat{"(", expr(depth - 1), rng_.chance(50) ? " && " : " || ", expr(depth - 1), ")"};
      case 8: return cat{"(", expr(depth - 1), " ? ", expr(depth - 1), " : ", expr(depth - 1), ")"};
      case 9:
      case 10: return call(depth);
      default: return cat{"(", variable(), rng_.pick(kOps), rng_.pick(kNumbers), ")"};
    }
  }
  static constexpr const char* kOps[] = {" + ", " - ", " * ", " / ", " % ", " & ", " | ", " ^ "};

  // A call of another numeric function. Termination: a call of a later function passes at
  // most the caller's depth; a call of this or an earlier one passes less, and only while the
  // depth is above 0 (a function without parameters passes 0 or less).
  std::string call(U32 depth) {
    if (calls_ >= 4)
      return rng_.pick(kNumbers);
    calls_++;
    if (rng_.chance(10))
      return cat{fn("ns::half"), "(", expr(depth > 0 ? depth - 1 : 0), ")"};
    const U32 count = U32(params_.size());
    const bool hasDepth = params_[cur_] > 0;
    U32 j = rng_.below(count);
    bool back = j <= cur_;
    if (back && (!hasDepth || params_[j] == 0)) {
      if (cur_ + 1 >= count)
        return rng_.pick(kNumbers);
      j = cur_ + 1 + rng_.below(count - cur_ - 1);
      back = false;
    }
    // Fewer or more arguments than parameters now and then.
    S32 argc = S32(params_[j]);
    const U32 shape = rng_.below(8);
    if (shape == 0)
      argc -= 1 + S32(rng_.below(2));
    else if (shape == 1)
      argc += 1;
    if (argc < (back ? 1 : 0))
      argc = back ? 1 : 0;
    std::string s = cat{fn(j), "("};
    for (S32 k = 0; k < argc; k++) {
      if (k)
        s.append(", ");
      if (k == 0 && params_[j] > 0) {
        static const char* const less[] = {"(%p0 - 1)", "(%p0 - 2)", "(%p0 - 1.5)"};
        static const char* const same[] = {"%p0", "(%p0 - 1)", "(%p0 * 0.5 - 1)"};
        static const char* const none[] = {"0", "-1", "(0 - 0.5)"};
        s.append(back ? rng_.pick(less) : hasDepth ? rng_.pick(same) : rng_.pick(none));
      } else {
        // Nested calls as arguments (`f(g(%a), 1)`), numbers and variables.
        s.append(depth > 1 && rng_.chance(30) ? call(depth - 1) : expr(depth > 0 ? depth - 1 : 0));
      }
    }
    s.append(")");
    if (back)
      return cat{"(%p0 > 0 ? ", s, " : ", expr(0), ")"};
    return s;
  }

  std::string statements(U32 count, U32 nest) {
    std::string s;
    for (U32 k = 0; k < count; k++)
      s.append(cat{statement(nest), " "});
    return s;
  }
  std::string block(U32 nest) { return cat{"{ ", statements(1 + rng_.below(3), nest), "}"}; }

  std::string statement(U32 nest) {
    if (triggers_ && rng_.chance(25)) {
      triggers_--;
      return giveUp();
    }
    const U32 kind = nest == 0 ? rng_.below(4) : rng_.below(10);
    switch (kind) {
      case 0:
      case 1: return cat{target(), " = ", expr(3), ";"};
      case 2: {
        static const char* const updates[] = {"++", "--", " += ", " -= ", " *= ", " /= ",
                                              " %= ", " &= ", " |= ", " ^= ", " <<= ", " >>= "};
        const U32 u = rng_.below(12);
        return cat{target(), updates[u], u < 2 ? "" : expr(1), ";"};
      }
      case 3:
        if (loops_ && rng_.chance(50))
          return cat{"if (", expr(1), ") ", rng_.chance(50) ? "break;" : "continue;"};
        return cat{"if (", expr(2), ") return ", expr(2), ";"};
      case 4:
      case 5:
        return cat{"if (", expr(2), ") ", block(nest - 1),
                   rng_.chance(50) ? cat{" else ", block(nest - 1)} : std::string()};
      default: return loop(nest);
    }
  }

  // A loop on its own counter (%i0 outside, %i1 inside), which nothing else stores: at most a
  // few dozen turns.
  std::string loop(U32 nest) {
    if (loops_ >= 2)
      return cat{target(), " = ", expr(2), ";"};
    const std::string i = cat{"%i", num(loops_)};
    loops_++;
    std::string s;
    switch (rng_.below(4)) {
      case 0:
      case 1: {
        static const char* const steps[] = {"++", " += 2", " += 0.5", " += 1.5"};
        static const char* const starts[] = {"0", "1", "-2", "0.5", "(1 / 3)"};
        // The end: a constant, or a computed one kept below 5 by `%`.
        std::string end = rng_.chance(50) ? num(rng_.below(6)) : cat{"(", expr(1), " % 5)"};
        s = cat{"for (", i, " = ", rng_.pick(starts), "; ", i, " < ", end, "; ", i,
                rng_.pick(steps), ") ", block(nest - 1)};
        break;
      }
      case 2:
        // The counter steps first, so `continue` cannot skip it.
        s = cat{i, " = ", num(1 + rng_.below(5)), "; while (", i, " > 0) { ", i, "--; ",
                statements(1 + rng_.below(3), nest - 1), "}"};
        break;
      default:
        s = cat{i, " = ", num(1 + rng_.below(4)), "; do { ", i, "--; ",
                statements(1 + rng_.below(3), nest - 1), "} while (", i, " > 0)"};
        break;
    }
    loops_--;
    return s;
  }

  // Work outside pure number work, in a branch taken only sometimes (or always).
  std::string giveUp() {
    const std::string x = cat{"%x", num(rng_.below(3))};
    const std::string v = variable();
    std::string work;
    switch (rng_.below(13)) {
      case 0: work = cat{x, " = fpnRec(", v, ", ", expr(1), ");"}; break;
      case 1: work = cat{x, " = fpnHalf(", expr(1), ") + 1;"}; break;
      case 2: work = cat{"echo(", v, ");"}; break;
      case 3: work = cat{global(rng_.below(3)), " = ", v, ";"}; break;
      case 4: work = cat{x, " = ", global(rng_.below(3)), " + ", v, ";"}; break;
      case 5: work = cat{x, " = (", v, " @ \"5\") + 1;"}; break;
      case 6: work = cat{"if (", v, " $= \"7\") ", x, " = 1; else ", x, " = ", x, " + 2;"}; break;
      case 7: work = cat{"eval(\"", x, " = ", x, " * 2 + 1;\");"}; break;
      case 8: work = cat{x, " = fpnObj.val + ", v, "; fpnObj.last = ", x, ";"}; break;
      case 9: work = "return;"; break;
      case 10: work = cat{x, " = ", v, " @ \"\";"}; break;
      case 11: {
        static const char* const texts[] = {"\"007\"", "\"1e3\"", "\" 5\"", "\"-0\"", "\"x\""};
        work = cat{x, " = ", rng_.pick(texts), ";"};
        break;
      }
      default:
        // Redefining a function of the program (perhaps this one) while it runs; a few times
        // per run, as compiling costs far more than the rest.
        work = cat{"if (", global(4), "++ < 2) eval(", global(3), ");"};
        break;
    }
    if (rng_.chance(15))
      return work;
    static const char* const compares[] = {" < ", " > ", " == ", " != "};
    static const char* const sides[] = {"0", "1", "2", "3", "0.5", "-1"};
    const std::string test =
        rng_.chance(30) ? expr(1)
                        : std::string(cat{variable(), rng_.pick(compares), rng_.pick(sides)});
    return cat{"if (", test, ") { ", work, " }"};
  }

  // A package layer over f0 and f1 (which every program has, so no layer of an earlier program
  // is left), that plain code activates and deactivates between calls: a numeric body of its
  // own, or the base function's result through a parent call.
  std::string package() {
    std::string s = cat{"package ", fn("pk"), " { "};
    for (U32 j = 0; j < 2; j++) {
      if (rng_.chance(50)) {
        s.append(cat{function(j), " "});
        continue;
      }
      std::string params;
      for (U32 k = 0; k < params_[j]; k++)
        params.append(cat{k ? ", " : "", param(j, k)});
      s.append(cat{"function ", fn(j), "(", params, ") { return Parent::", fn(j), "(", params,
                   ") * 2 + 1; } "});
    }
    return cat{s, "};\n"};
  }

  // Recursions that plain code calls near, at and past the nesting limit (whose error ends
  // the whole run): a number recursion, a mutual one, and those of the functions below.
  std::string deepFunctions() {
    static const char* const ops[] = {" + ", " - ", " * "};
    // The bottom of the recursion calls one of the program's functions now and then, so the
    // limit is met inside them.
    const U32 j = rng_.below(U32(params_.size()));
    const std::string bottom =
        rng_.chance(50) ? std::string("%a")
                        : std::string(cat{"%a + ", fn(j), "(", params_[j] ? "2, %a" : "", ")"});
    return cat{"function ", fn("deep"), "(%n, %a) { if (%n <= 0) return ", bottom, "; return ",
               fn("deep"), "(%n - 1, %a", rng_.pick(ops), "1.5)", rng_.pick(ops), "2; }\n",
               "function ", fn("ping"), "(%n) { if (%n <= 0) return 0.5; return ", fn("pong"),
               "(%n - 1) + 1; }\n", "function ", fn("pong"),
               "(%n) { if (%n <= 0) return -0; return ", fn("ping"), "(%n - 1)", rng_.pick(ops),
               "2; }\n", nestFunction(), wideFunction(), stackFunction()};
  }

  // A recursion whose operands wait on the value stacks while the levels below run: one to
  // three per level, floats or integers, so deep calls fill the stacks.
  std::string stackFunction() {
    static const char* const shapes[] = {
        "%n * 0.5 + CALL", "%n * 0.5 + (%n - 1) * CALL", "%n + (%n * 2) * (3 - %n * CALL)",
        "(%n % 7) | CALL", "(%n % 7) | ((%n & 3) ^ (CALL % 1000))",
        "(%n % 5) + ((%n & 3) ^ (CALL % 1000))"};
    std::string shape = rng_.pick(shapes);
    const size_t at = shape.find("CALL");
    shape.replace(at, 4, cat{fn("stack"), "(%n - 1)"});
    return cat{"function ", fn("stack"), "(%n) { if (%n <= 0) return 1; return ", shape, "; }\n"};
  }

  // A recursion inside an argument of another call: every level keeps an argument frame open
  // (one to three numbers) while the levels below run.
  std::string nestFunction() {
    static const char* const before[] = {"7, ", "1, 2, ", "1, -0, 3, ", ""};
    return cat{"function ", fn("id"), "(%a, %b, %c, %d) { return %a + %b * 2 + %c * 3 + %d; }\n",
               "function ", fn("nest"), "(%n) { if (%n <= 0) return 1; return ", fn("id"), "(",
               rng_.pick(before), fn("nest"), "(%n - 1)) % 1000; }\n"};
  }

  // A recursion of a function with many locals.
  std::string wideFunction() {
    const U32 count = 1 + rng_.below(24);
    std::string s = cat{"function ", fn("wide"), "(%n) { %a0 = %n; "};
    for (U32 k = 1; k < count; k++)
      s.append(cat{"%a", num(k), " = %a", num(k - 1), " + ", num(k), "; "});
    return cat{s, "if (%n <= 0) return %a0; return (", fn("wide"), "(%n - 1) + %a", num(count - 1),
               ") % 100000; }\n"};
  }

  // The usual shapes of numeric code: a doubly recursive function and an accumulating loop.
  std::string classics() {
    static const char* const bases[] = {"%n", "1", "%n * 1", "0.5"};
    static const char* const tests[] = {"%n < 2", "%n <= 1", "%n < 1.5"};
    static const char* const adds[] = {"%s += %i * %k;", "%s = %s + %i * %k;",
                                       "%s = (%s + %i * %k) % 1000003;", "%s -= %k / (%i + 1);",
                                       "%s = %s * 2 + %k;", "%s |= %i << %k;"};
    static const char* const ops[] = {" + ", " - ", " * "};
    // A function of a namespace, which the others call by its full name.
    static const char* const halves[] = {"%a * 0.5", "%a % 7", "-%a", "%a", "(%a | 0) + 0.25"};
    return cat{"function ", fn("fib"), "(%n) { if (", rng_.pick(tests), ") return ",
               rng_.pick(bases), "; return ", fn("fib"), "(%n - 1)", rng_.pick(ops), fn("fib"),
               "(%n - 2); }\n", "function ", fn("sum"),
               "(%n, %k) { %s = 0; for (%i = 0; %i < %n; %i++) { ", rng_.pick(adds),
               " if (%i > 60) break; } return %s; }\n", "function ", fn("ns::half"),
               "(%a) { return ", rng_.pick(halves), "; }\n"};
  }

  std::string classicCall() {
    static const char* const fibs[] = {"0", "1", "2", "10", "14", "\"7\"", "\"abc\"", "2.5",
                                       "-1", "\"1e1\"", "\" 5\"", "\"-0\"", "-0", "\"007\""};
    static const char* const sums[] = {"0", "5", "20", "\"12\"", "100", "3.5", "-1"};
    if (rng_.chance(50))
      return cat{fn("fib"), "(", rng_.pick(fibs), ")"};
    const char* count = rng_.pick(sums);
    return cat{fn("sum"), "(", count, ", ", rng_.chance(50) ? plainArg() : rng_.pick(kNumbers),
               ")"};
  }

  // An argument plain code passes: a number, a text, an earlier result, a global, a native's
  // result.
  std::string plainArg() {
    switch (rng_.below(6)) {
      case 0:
      case 1: return rng_.pick(kNumbers);
      case 2: return rng_.pick(kTexts);
      case 3: return cat{"%r", num(rng_.below(3))};
      case 4: return global(rng_.below(3));
      default: return cat{"getWord(\"3 4.5 -6 007\", ", num(rng_.below(4)), ")"};
    }
  }

  // A call of a numeric function from plain code.
  std::string plainCall() {
    const U32 j = rng_.below(U32(params_.size()));
    std::string s = cat{fn(j), "("};
    const bool extra = rng_.chance(15);
    const bool fewer = params_[j] && rng_.chance(15);
    const U32 argc = params_[j] + (extra ? 1 : 0) - (fewer ? 1 : 0);
    // The plain loop's counter %k last: only inside that loop. Texts and a float after the
    // first five.
    static const char* const depths[] = {"0", "1", "2", "3", "-1", "\"2\"", "2.5", "\"\"", "%k"};
    // Integer arguments only, half the time: such a call passes numbers without their texts.
    static const char* const ints[] = {"0", "1", "2", "3", "-1", "7", "-7", "999999", "1000000",
                                       "1234567", "2147483647", "-2147483648", "16777217",
                                       "0x10", "(5 % 3)", "(3.7 % 2)", "(1 << 40)", "(7 - 7)"};
    const bool numbers = rng_.chance(50);
    for (U32 k = 0; k < argc; k++) {
      if (k)
        s.append(", ");
      if (k == 0) {
        const U32 choices = numbers ? 5 : 8;
        s.append(loop_ && rng_.chance(40) ? depths[8] : depths[rng_.below(choices)]);
      }
      else
        s.append(numbers ? rng_.pick(ints) : plainArg());
    }
    return cat{s, ")"};
  }

  std::string plainStatement() {
    const std::string r = cat{"%r", num(rng_.below(3))};
    switch (rng_.below(22)) {
      case 0: return cat{r, " = ", plainCall(), ";"};
      case 2: return cat{"%s = %s @ ", plainCall(), " @ \",\";"};
      case 3: return cat{"%s = %s @ (", plainCall(), " + ", r, ") @ \",\";"};
      case 4: return cat{"echo(", plainCall(), ");"};
      case 5: return cat{"echo(\"e\" @ ", plainCall(), " @ \"/\" @ -", r, ");"};
      case 6: return cat{"%s = %s @ fpnRec(", plainCall(), ", ", r, ") @ \",\";"};
      case 7:
        return cat{"if (", plainCall(), " > ", r, ") %s = %s @ \"gt\"; else %s = %s @ \"le\";"};
      case 8:
        return cat{"%s = %s @ (", plainCall(), " == ", plainCall(), ") @ (", plainCall(),
                   " $= \"1\") @ \",\";"};
      case 9: return cat{global(rng_.below(3)), " = ", plainCall(), ";"};
      case 10:
        return cat{"%s = %s @ ", fn("wrap"), "(", plainArg(), ", ", plainArg(), ") @ \",\";"};
      case 11: {
        // A new definition of a numeric function between calls.
        const std::string& def = redefs_[rng_.below(U32(redefs_.size()))];
        return cat{"eval(\"", escaped(def), "\");"};
      }
      case 12: return cat{r, " = ", plainCall(), "; ", r, "++; ", r, " += ", plainCall(), ";"};
      case 13:
        return cat{"%s = %s @ strlen(", plainCall(), ") @ getWord(", plainCall(),
                   " SPC \"w\", 0) @ \",\";"};
      case 14: {
        loop_ = true;
        std::string s = cat{"for (%k = 0; %k < ", num(1 + rng_.below(3)), "; %k++) %s = %s @ ",
                            plainCall(), " @ \",\";"};
        loop_ = false;
        return s;
      }
      case 15: {
        // The recursions far from the limit.
        static const char* const depths[] = {"0", "3", "30", "\"12\"", "-1"};
        static const char* const names[] = {"deep", "ping", "nest", "wide", "stack"};
        return cat{"%s = %s @ ", fn(rng_.pick(names)), "(", rng_.pick(depths), ", 2) @ \",\";"};
      }
      case 16: return cat{"%s = %s @ ", classicCall(), " @ \",\";"};
      case 20: {
        // Through a native that calls script (its arguments reach the function as texts).
        const U32 j = rng_.below(U32(params_.size()));
        std::string s = cat{"%s = %s @ call(\"", fn(j), "\""};
        for (U32 k = 0; k < params_[j]; k++)
          s.append(cat{", ", k ? plainArg() : std::string("1")});
        return cat{s, ") @ \",\";"};
      }
      case 19: return cat{rng_.chance(50) ? "" : "de", "activatePackage(", fn("pk"), ");"};
      case 17: return cat{r, " = ", classicCall(), " + ", plainCall(), ";"};
      case 18: return cat{"echo(", classicCall(), ");"};
      default: return cat{r, " = ", plainCall(), " * 1;"};
    }
  }

  // A call of the recursions, near, at or past the nesting limit: 1000 runs, the top-level
  // text and run() among them.
  std::string deepStatement() {
    static const char* const depths[] = {"300", "995", "996", "997", "998", "999", "1000",
                                         "1001", "2000"};
    const char* n = rng_.pick(depths);
    static const char* const names[] = {"deep", "ping", "nest", "wide", "stack"};
    return cat{"%s = %s @ ", fn(rng_.pick(names)), "(", n, ", 1) @ \",\";"};
  }

  std::string run() {
    std::string s = cat{"function ", fn("run"), "() { %s = \"\"; ", global(3), " = \"",
                        escaped(redefs_[0]), "\"; "};
    // The nesting limit ends the whole run: only some programs go near it.
    const U32 count = 4 + rng_.below(6);
    const U32 deepAt = rng_.chance(25) ? rng_.below(count) : count;
    for (U32 k = 0; k < count; k++)
      s.append(cat{k == deepAt ? deepStatement() : plainStatement(), " "});
    s.append("return %s @ \"|\" @ %r0 @ \"|\" @ %r1 @ \"|\" @ %r2; }\n");
    return s;
  }

  Rng rng_;
  // One set of names for every program: each defines them all anew, and the functions the
  // console knows stay few (defining one costs in proportion to them).
  const std::string prefix_ = "fpn_";
  std::vector<U32> params_;  // parameter count of each numeric function
  U32 globalParam_ = 0;      // the function whose last parameter is a global, if any
  std::vector<std::string> redefs_;
  U32 cur_ = 0;       // the function being written
  U32 calls_ = 0;     // call sites written in it
  U32 loops_ = 0;     // loops around the statement being written
  U32 triggers_ = 0;  // give-up points still to place in it
  bool loop_ = false; // plain code inside its %k loop
};

struct Outcome {
  std::string result, globals, natives;
  std::vector<std::string> lines;
  bool operator==(const Outcome&) const = default;
};

// A generous bound on the plain runs' calls and loop turns, which the generator keeps nearly
// all programs well below.
constexpr U64 kBudget = 40000;

// Defines the program and runs it twice, with the given run budget (0: unbounded).
std::vector<Outcome> runProgram(const std::string& text, const std::string& call,
                                const Generator& gen, bool fast, U64 budget) {
  // The plain run's code is compiled without the slot instructions.
  Compiler::setSlotNumberOps(fast);
  Interp::setFastPaths(fast);
  std::vector<Outcome> out;
  {
    PrintCapture cap;
    runScript(gen.reset().c_str());
    runScript(text.c_str());
    std::string printed;
    for (const std::string& l : cap.lines)
      printed.append(cat{l, "\n"});
    EXPECT_EQ(printed, "") << "defining the program printed this:\n" << text;
  }
  for (int pass = 0; pass < 2; pass++) {
    Outcome o;
    PrintCapture cap;
    gNativeLog.clear();
    runScript("fpnObj.val = \"2.5\"; fpnObj.last = \"\";");
    Interp::setRunBudget(budget);
    o.result = runScript(call.c_str());
    Interp::setRunBudget(0);
    o.lines = cap.lines;
    o.natives = gNativeLog;
    for (U32 g : {0u, 1u, 2u, 4u, 5u})
      o.globals.append(cat{Con::getVariable(gen.global(g).c_str()), ";"});
    o.globals.append(runScript("return fpnObj.last;"));
    out.push_back(o);
  }
  Compiler::setSlotNumberOps(true);
  return out;
}

std::string describe(const Outcome& o) {
  std::string s = cat{"result: ", o.result, "\nglobals: ", o.globals, "\nnatives: ", o.natives,
                      "\nlines:"};
  for (const std::string& l : o.lines)
    s.append(cat{"\n  ", l});
  return s;
}

// The object whose field the programs read and write, and the interpreter's mode, for the
// test's span (however it ends).
struct NumericTestScope {
  NumericTestScope() { runScript("new ScriptObject(fpnObj);"); }
  ~NumericTestScope() {
    runScript("fpnObj.delete();");
    Interp::setFastPaths(saved);
    Compiler::setSlotNumberOps(true);
  }
  const bool saved = Interp::fastPaths();
};

TEST(FastPathsNumeric, RandomNumericProgramsGiveThePlainPathsResults) {
  NumericTestScope scope;
  // KALVO_NUMERIC_PROGRAMS="count seed" runs other programs (a longer search, by hand).
  U32 programs = 300, firstSeed = 20261216u;
  if (const char* run = getenv("KALVO_NUMERIC_PROGRAMS"))
    sscanf(run, "%u %u", &programs, &firstSeed);
  U32 errors = 0, budgetSpent = 0;
  // Programs whose fast runs ran calls in the number tier, of them those that spent the budget.
  U32 tiered = 0, tieredSpent = 0;
  for (U32 i = 0; i < programs; i++) {
    const U32 seed = firstSeed + i * 7919u;
    Generator gen(seed);
    const std::string text = gen.program();
    const std::string call = gen.runCall();
    // Both sides run under the same budget. A few programs have a small one, spent at some
    // point of the run (in the number tier's calls too, which give up rather than spend it).
    Rng budgetRng{seed ^ 0x9e3779b9u};
    const U64 budget = budgetRng.chance(10) ? 50 + budgetRng.below(5000) : kBudget;
    const std::vector<Outcome> plain = runProgram(text, call, gen, false, budget);
    bool spent = false;
    for (const Outcome& o : plain)
      for (const std::string& l : o.lines)
        spent |= l.find("Script run budget spent") != std::string::npos;
    const U64 tierSteps = NumberTier::callCount();
    const std::vector<Outcome> fast = runProgram(text, call, gen, true, budget);
    if (NumberTier::callCount() > tierSteps)
      (spent ? tieredSpent : tiered)++;
    for (size_t pass = 0; pass < plain.size(); pass++) {
      ASSERT_TRUE(fast[pass] == plain[pass])
          << "program " << i << " (seed " << seed << "; alone: KALVO_NUMERIC_PROGRAMS=\"1 "
          << seed << "\"), run " << pass + 1 << ":\n"
          << text << "\nrun with: " << call << "\n--- plain\n" << describe(plain[pass])
          << "\n--- fast\n" << describe(fast[pass]);
    }
    for (const std::string& l : plain[0].lines) {
      if (l.find("run ends here") != std::string::npos)
        errors++;
      if (l.find("budget") != std::string::npos)
        budgetSpent++;
    }
  }
  // The programs must mostly run to their end, and some must meet the nesting limit.
  if (programs >= 100) {
    EXPECT_LT(budgetSpent, programs / 6);
    EXPECT_GT(errors, 0u);
    EXPECT_LT(errors, programs / 3);
    EXPECT_GT(tiered, programs / 2);
    EXPECT_GT(tieredSpent, 0u);
  }
}

}  // namespace
