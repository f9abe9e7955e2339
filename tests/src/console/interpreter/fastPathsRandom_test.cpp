// Random programs against the interpreter's plain paths: a seeded generator writes small programs
// mixing locals, globals, parameters, calls at several depths, loops, long and short texts built
// by concatenation, numbers printed and read back, literal and computed arguments of natives
// and script functions (arguments that are all numbers among them), variables removed, locals reached by evaluated text and by indexed
// names; each must give the
// same result with the fast paths on and off (and again with warm caches).
#include <gtest/gtest.h>

#include <string>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "interpTestEnv.h"
#include "programRng.h"

namespace {

using Rng = ProgramRng;

// Joins texts by appending (GCC 12 at -O3 warns falsely about chains of string operator+).
template <typename... T>
std::string cat(const T&... parts) {
  std::string s;
  (s.append(parts), ...);
  return s;
}

class Generator {
public:
  explicit Generator(U32 seed) : rng_{seed} {}

  std::string program(U32 index) {
    prefix_ = cat("r", std::to_string(index), "_");
    // f1(%a) leaf, f0(%a, %b) calls f1, rec(%n) recursive, run() the body.
    std::string p = cat("function ", fn("f1"), "(%a) { ", statements(2, 1), " return ",
                        expr(2, 1), "; }\n");
    p.append(cat("function ", fn("f0"), "(%a, %b) { ", statements(3, 2), " return ", expr(2, 2),
                 "; }\n"));
    p.append(cat("function ", fn("rec"), "(%n) { %x = \"\"; if (%n > 0) %x = ", fn("rec"),
                 "(%n - 1) @ %n @ ", expr(1, 1), "; return %x; }\n"));
    p.append(cat("function ", fn("run"), "() { ", statements(8, 3),
                 " return \"<\" @ %v0 @ \"|\" @ %v1 @ \"|\" @ strlen(%v2) @ \"|\" @ ", global(0),
                 " @ \"|\" @ strlen(", global(1), ") @ \"|\" @ (%v0 + 1); }\n"));
    return p;
  }
  // Every run starts from no globals of the program, so the runs are comparable.
  std::string runCall() const {
    return cat("deleteVariables(\"$", prefix_, "*\"); return ", fn("run"), "();");
  }

private:
  std::string fn(const char* name) const { return cat(prefix_, name); }
  std::string global(U32 i) const { return cat("$", prefix_, "g", std::to_string(i)); }

  std::string local(U32 level) {
    // Parameters exist only in the functions that declare them.
    const U32 pick = rng_.below(level >= 2 ? 6 : level == 1 ? 5 : 4);
    static const char* const names[] = {"%v0", "%v1", "%v2", "%v3", "%a", "%b"};
    return names[pick];
  }

  std::string number() {
    static const char* const numbers[] = {"0", "1", "2", "-3", "7", "1000000", "999999",
                                          "0.5", "-0.25", "2147483647", "\"007\"", "\"-0\"",
                                          "\"12abc\"", "1e3"};
    return numbers[rng_.below(sizeof(numbers) / sizeof(numbers[0]))];
  }

  std::string expr(U32 depth, U32 level) {
    const U32 kind = depth == 0 ? rng_.below(4) : rng_.below(14);
    switch (kind) {
      case 0: return number();
      case 1: return local(level);
      case 2: return global(rng_.below(3));
      case 3: return cat("\"t", std::to_string(rng_.below(50)), "\"");
      case 4:
      case 5: return cat("(", expr(depth - 1, level), " @ ", expr(depth - 1, level), ")");
      case 6: return cat("(", expr(depth - 1, level), " + ", expr(depth - 1, level), ")");
      case 7: return cat("(", expr(depth - 1, level), " * 3 % 1000)");
      case 8:
        return level >= 3 ? cat(fn("f0"), "(", expr(depth - 1, level), ", ",
                                expr(depth - 1, level), ")")
                          : number();
      case 9: return level >= 2 ? cat(fn("f1"), "(", expr(depth - 1, level), ")") : local(level);
      case 10:
        return level >= 3 ? cat(fn("rec"), "(", std::to_string(rng_.below(5)), ")") : number();
      case 11: return native(depth, level);
      case 12:
        // Arguments that are all numbers, for script functions and natives alike.
        return level >= 3   ? cat(fn("f0"), "(", numArg(level), ", ", numArg(level), ")")
               : level >= 2 ? cat(fn("f1"), "(", numArg(level), ")")
                            : cat("strlen(", numArg(level), ")");
      default:
        // Literal texts, bare words and integer literals as arguments of a script function.
        return level >= 2 ? cat(fn("f1"), "(", literal(), ")") : literal();
    }
  }

  // A number argument: an integer literal, or an integer or float result of a variable (whose
  // text may be anything) that prints as an integer or not.
  std::string numArg(U32 level) {
    static const char* const ints[] = {"0", "5", "-12", "2147483647", "999999"};
    static const char* const ops[] = {" % 7", " * 2", " - 0.5", " + 1", " * -1", " / 4", " & 3"};
    if (rng_.below(3) == 0)
      return ints[rng_.below(sizeof(ints) / sizeof(ints[0]))];
    return cat("(", local(level), ops[rng_.below(sizeof(ops) / sizeof(ops[0]))], ")");
  }

  std::string literal() {
    static const char* const literals[] = {"\"abc\"", "word", "\"a b c\"", "\"\"", "12",
                                           "\"3.5\"", "-4", "\"0x10\"", "Bare"};
    return literals[rng_.below(sizeof(literals) / sizeof(literals[0]))];
  }

  // Natives reading their arguments as text: literals, numbers and computed values mixed.
  std::string native(U32 depth, U32 level) {
    switch (rng_.below(4)) {
      case 0: return cat("strlen(", rng_.below(2) ? literal() : expr(depth - 1, level), ")");
      case 1:
        return cat("getWord(", rng_.below(2) ? std::string("\"x y z\"") : expr(depth - 1, level),
                   ", ", std::to_string(rng_.below(3)), ")");
      case 2:
        return cat("getSubStr(", expr(depth - 1, level), ", ", std::to_string(rng_.below(3)),
                   ", ", rng_.below(2) ? "2" : "\"1\"", ")");
      default: return cat("strreplace(", expr(depth - 1, level), ", \"t\", ", literal(), ")");
    }
  }

  // A statement, then its target cut to 6,000 bytes (a separate statement, so the statement's
  // own shape is what the generator chose) to keep texts from growing without bound.
  std::string statement(U32 level) {
    const std::string target = rng_.below(3) == 0 ? global(rng_.below(3)) : local(level);
    return cat(bareStatement(target, level), " ", target, " = getSubStr(", target, ", 0, 6000);");
  }

  std::string bareStatement(const std::string& target, U32 level) {
    switch (rng_.below(14)) {
      case 0:
      case 1: return cat(target, " = ", expr(2, level), ";");
      case 2:
      case 3: return cat(target, " = ", target, " @ ", expr(1, level), ";");
      case 4: {
        // Appending the target to itself in a loop would double it up to 40 times.
        std::string part = expr(0, level);
        if (part == target)
          part = "\"t\"";
        return cat("for (%i = 0; %i < ", std::to_string(1 + rng_.below(40)), "; %i++) ", target,
                   " = ", target, " @ ", part, ";");
      }
      case 5: return cat("if (", expr(1, level), " > 2) ", target, " = ", expr(1, level), ";");
      case 6: return cat(target, "++;");
      case 7:
        return level >= 3 ? cat("deleteVariables(\"", global(rng_.below(3)), "\");")
                          : cat(target, " = \"\";");
      case 8: return cat("%v3 = ", target, "; ", target, " = %v3 @ %v3;");
      // Locals by name: evaluated text assigning one the function names, making one it never
      // names (read back by another evaluation), and indexed names equal to plain ones.
      case 9: return cat("eval(\"", target, " = ", local(level), " @ \\\"e\\\";\");");
      case 10:
        return cat("eval(\"%ev = ", local(level), " @ 1;\"); ", target, " = ", target,
                   " @ eval(\"return %ev;\");");
      case 11: return cat("%v[", std::to_string(rng_.below(4)), "] = ", expr(1, level), ";");
      case 12: return numericStatement(target, level);
      default: return cat(target, " = ", target, " @ ", target, ";");
    }
  }

  // Numeric work on a variable: operations with constants, compound updates, counted loops and
  // tests comparing it with a constant.
  std::string numericStatement(const std::string& target, U32 level) {
    static const char* const ops[] = {" + ", " - ", " * ", " / ", " % ", " & ", " | ", " ^ "};
    static const char* const updates[] = {"++", "--", " += 2", " -= 0.5", " *= 3", " /= 4"};
    static const char* const compares[] = {" < ", " > ", " <= ", " >= ", " == ", " != "};
    const std::string v = local(level);
    switch (rng_.below(7)) {
      case 0: return cat(target, " = ", v, ops[rng_.below(8)], number(), ";");
      case 5:
        return cat(target, " = ", local(level), ops[rng_.below(4)], v, ops[rng_.below(4)],
                   number(), ";");
      case 1: return cat(target, updates[rng_.below(6)], ";");
      case 2:
        return cat(target, " = (", v, ops[rng_.below(4)], expr(1, level), ")",
                   ops[4 + rng_.below(4)], number(), ";");
      case 6:
        // The same operand and target (`%s = (%s + %i * 3) % 1000003;`) or another one.
        return cat(target, " = (", rng_.below(2) ? target : local(level), ops[rng_.below(4)],
                   v, ops[rng_.below(4)], number(), ")", ops[4 + rng_.below(4)], number(), ";");
      case 3:
        return cat("if (", v, compares[rng_.below(6)], number(), ") ", target, " = ",
                   expr(1, level), "; else ", target, updates[rng_.below(6)], ";");
      default:
        return cat("for (%i = ", number(), "; %i", compares[rng_.below(4)], number(), "; %i",
                   updates[rng_.below(6)], ") { ", target, " = ", target, " @ %i; if (strlen(",
                   target, ") > 200) break; }");
    }
  }

  std::string statements(U32 count, U32 level) {
    std::string s;
    for (U32 i = 0; i < count; i++)
      s.append(cat(statement(level), " "));
    return s;
  }

  Rng rng_;
  std::string prefix_;
};

TEST(FastPaths, RandomProgramsGiveThePlainPathsResults) {
  const bool saved = Interp::fastPaths();
  Generator gen(20261215u);
  for (U32 i = 0; i < 250; i++) {
    const std::string text = gen.program(i);
    const std::string call = gen.runCall();
    // The plain run's functions are compiled without the slot instructions.
    Compiler::setSlotNumberOps(false);
    runScript(text.c_str());
    Compiler::setSlotNumberOps(true);
    Interp::setFastPaths(false);
    const std::string plain = runScript(call.c_str());
    runScript(text.c_str());
    Interp::setFastPaths(true);
    const std::string fast = runScript(call.c_str());
    const std::string warm = runScript(call.c_str());
    ASSERT_EQ(fast, plain) << "program " << i << ":\n" << text;
    ASSERT_EQ(warm, plain) << "program " << i << " (second run):\n" << text;
  }
  Interp::setFastPaths(saved);
}

}  // namespace
