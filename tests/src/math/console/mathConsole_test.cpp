// The math console types and script functions, through the console's own entry points
// (Con::setData/getData and Con::execute), with the console started as the program starts it.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "math/mBox.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "math/mathTypes.h"

namespace {

class MathConsoleEnv : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
    Math::init(0);
  }
};
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new MathConsoleEnv);

std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

std::string call(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return Con::execute(S32(argv.size()), argv.data());
}

std::vector<double> words(const std::string& s) {
  std::vector<double> out;
  std::istringstream in(s);
  double v;
  while (in >> v)
    out.push_back(v);
  return out;
}

// Same number of words, each within 1e-5 (absolute, or relative above 1).
::testing::AssertionResult nearText(const std::string& got, const std::string& want) {
  const std::vector<double> g = words(got), w = words(want);
  if (g.size() != w.size())
    return ::testing::AssertionFailure() << "expected \"" << want << "\", got \"" << got << "\"";
  for (size_t i = 0; i < g.size(); i++) {
    const double lim = 1e-5 * (fabs(w[i]) > 1.0 ? fabs(w[i]) : 1.0);
    if (!(fabs(g[i] - w[i]) <= lim))
      return ::testing::AssertionFailure()
             << "expected \"" << want << "\", got \"" << got << "\" (word " << i << ")";
  }
  return ::testing::AssertionSuccess();
}

// ---- Types ----------------------------------------------------------------------------------------

TEST(MathConsoleTypes, RegisteredInOrderWithNamesClassesAndSizes) {
  struct T {
    S32 id;
    const char* name;
    const char* cls;
    size_t size;
  };
  const T types[] = {
      {TypePoint2I, "TypePoint2I", "Point2I", sizeof(Point2I)},
      {TypePoint2F, "TypePoint2F", "Point2F", sizeof(Point2F)},
      {TypePoint3F, "TypePoint3F", "Point3F", sizeof(Point3F)},
      {TypePoint4F, "TypePoint4F", "Point4F", sizeof(Point4F)},
      {TypeRectI, "TypeRectI", "RectI", sizeof(RectI)},
      {TypeRectF, "TypeRectF", "RectF", sizeof(RectF)},
      {TypeMatrixPosition, "TypeMatrixPosition", "MatrixPosition", sizeof(MatrixF)},
      {TypeMatrixRotation, "TypeMatrixRotation", "MatrixRotation", sizeof(MatrixF)},
      {TypeBox3F, "TypeBox3F", "Box3F", sizeof(Box3F)},
  };
  for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); i++) {
    ConsoleBaseType* t = ConsoleBaseType::getType(types[i].id);
    ASSERT_NE(t, nullptr) << types[i].name;
    EXPECT_STREQ(t->getTypeName(), types[i].name);
    EXPECT_STREQ(t->getTypeClassName(), types[i].cls);
    EXPECT_EQ(size_t(t->getTypeSize()), types[i].size) << types[i].name;
    EXPECT_GE(types[i].id, kConsoleBasicTypeCount) << types[i].name;
    if (i > 0) {
      EXPECT_EQ(types[i].id, types[i - 1].id + 1)
          << types[i].name << " follows " << types[i - 1].name;
    }
  }
}

// One field of each type, set from texts or separate arguments, read back as text.
TEST(MathConsoleTypes, TextFormsAndSeparateArguments) {
  union Storage {
    F32 f[16];
    S32 i[16];
  };
  struct Case {
    const char* what;
    S32* type;
    std::vector<const char*> args;
    const char* start;  // set first (one text), or null
    const char* want;
  };
  const Case cases[] = {
      {"Point2I text", &TypePoint2I, {"3 -4"}, nullptr, "3 -4"},
      {"Point2I args", &TypePoint2I, {"7", "8"}, nullptr, "7 8"},
      {"Point2F text", &TypePoint2F, {"1.5 -2.25"}, nullptr, "1.5 -2.25"},
      {"Point2F args", &TypePoint2F, {"0.5", "4"}, nullptr, "0.5 4"},
      {"Point3F short text keeps z", &TypePoint3F, {"1 2"}, "9 9 9", "1 2 9"},
      {"Point3F extra number ignored", &TypePoint3F, {"1 2 3 4"}, nullptr, "1 2 3"},
      {"Point3F args", &TypePoint3F, {"1", "2", "3"}, nullptr, "1 2 3"},
      {"Point4F text", &TypePoint4F, {"1 2 3 4"}, nullptr, "1 2 3 4"},
      {"Point4F args", &TypePoint4F, {"4", "3", "2", "1"}, nullptr, "4 3 2 1"},
      {"RectI text", &TypeRectI, {"10 20 640 480"}, nullptr, "10 20 640 480"},
      {"RectI args", &TypeRectI, {"1", "2", "3", "4"}, nullptr, "1 2 3 4"},
      {"RectF text", &TypeRectF, {"0.5 1 2 3.5"}, nullptr, "0.5 1 2 3.5"},
      {"RectF args", &TypeRectF, {"1", "2", "3", "4.5"}, nullptr, "1 2 3 4.5"},
      {"Box3F text", &TypeBox3F, {"-1 -2 -3 1 2 3"}, nullptr, "-1 -2 -3 1 2 3"},
      {"MatrixPosition w 1", &TypeMatrixPosition, {"1 2 3"}, nullptr, "1 2 3"},
      {"MatrixPosition w 0.5", &TypeMatrixPosition, {"1 2 3 0.5"}, nullptr, "1 2 3 0.5"},
      {"MatrixPosition text presets w", &TypeMatrixPosition, {"4 5 6"}, "1 2 3 0.5", "4 5 6"},
      {"MatrixPosition args", &TypeMatrixPosition, {"1.5", "2", "3"}, nullptr, "1.5 2 3"},
      {"MatrixPosition two args keep z", &TypeMatrixPosition, {"7", "8"}, "1 2 3", "7 8 3"},
  };
  for (const Case& c : cases) {
    Storage s;
    for (F32& f : s.f)
      f = 0.0f;
    s.f[15] = 1.0f;
    if (c.start) {
      const char* a[] = {c.start};
      Con::setData(*c.type, &s, 0, 1, a);
    }
    Con::setData(*c.type, &s, 0, S32(c.args.size()), const_cast<const char**>(c.args.data()));
    EXPECT_STREQ(Con::getData(*c.type, &s, 0), c.want) << c.what;
  }
}

TEST(MathConsoleTypes, WrongArgumentCountsPrintTheMessageAndKeepTheValue) {
  struct Case {
    S32* type;
    S32 argc;
    const char* before;
    const char* message;
  };
  const Case cases[] = {
      {&TypePoint2I, 3, "1 2", "Point2I must be set as { x, y } or \"x y\""},
      {&TypePoint2F, 3, "1 2", "Point2F must be set as { x, y } or \"x y\""},
      {&TypePoint3F, 2, "1 2 3", "Point3F must be set as { x, y, z } or \"x y z\""},
      {&TypePoint4F, 3, "1 2 3 4", "Point4F must be set as { x, y, z, w } or \"x y z w\""},
      {&TypeRectI, 2, "1 2 3 4", "RectI must be set as { x, y, w, h } or \"x y w h\""},
      {&TypeRectF, 5, "1 2 3 4", "RectF must be set as { x, y, w, h } or \"x y w h\""},
      {&TypeMatrixPosition, 5, "1 2 3",
       "Matrix position must be set as { x, y, z, w } or \"x y z w\""},
      {&TypeBox3F, 6, "1 2 3 4 5 6", "Box3F must be set as \"xMin yMin zMin xMax yMax zMax\""},
  };
  const char* many[] = {"9", "9", "9", "9", "9", "9"};
  for (const Case& c : cases) {
    MatrixF store(true);
    const char* a[] = {c.before};
    Con::setData(*c.type, &store, 0, 1, a);
    gLines.clear();
    Con::setPrintTap(tap);
    Con::setData(*c.type, &store, 0, c.argc, many);
    Con::setPrintTap(nullptr);
    ASSERT_EQ(gLines.size(), 1u) << c.message;
    EXPECT_EQ(gLines[0], c.message);
    EXPECT_STREQ(Con::getData(*c.type, &store, 0), c.before) << c.message;
  }
}

TEST(MathConsoleTypes, MatrixRotationInDegreesLeavesThePosition) {
  MatrixF m(true);
  const char* pos[] = {"5 6 7"};
  Con::setData(TypeMatrixPosition, &m, 0, 1, pos);

  const char* rot[] = {"0 0 1 90"};
  Con::setData(TypeMatrixRotation, &m, 0, 1, rot);
  EXPECT_TRUE(nearText(Con::getData(TypeMatrixRotation, &m, 0), "0 0 1 90"));
  EXPECT_STREQ(Con::getData(TypeMatrixPosition, &m, 0), "5 6 7");
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.m[12], 0.0f);

  // Four separate arguments; the axis comes back normalised.
  const char* four[] = {"0", "2", "0", "45"};
  Con::setData(TypeMatrixRotation, &m, 0, 4, four);
  EXPECT_TRUE(nearText(Con::getData(TypeMatrixRotation, &m, 0), "0 1 0 45"));

  // A wrong count prints its message and resets the rotation to the identity.
  gLines.clear();
  Con::setPrintTap(tap);
  Con::setData(TypeMatrixRotation, &m, 0, 2, four);
  Con::setPrintTap(nullptr);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(m.m[4 * r + c], r == c ? 1.0f : 0.0f, 1e-6) << r << "," << c;
  EXPECT_STREQ(Con::getData(TypeMatrixPosition, &m, 0), "5 6 7");
}

// ---- Functions ------------------------------------------------------------------------------------

struct FnCase {
  std::vector<const char*> argv;
  const char* want;
};

void runTable(const std::vector<FnCase>& cases) {
  for (const FnCase& c : cases) {
    std::string label;
    for (const char* a : c.argv)
      label += std::string("\"") + a + "\" ";
    const std::string got = Con::execute(S32(c.argv.size()), const_cast<const char**>(c.argv.data()));
    EXPECT_TRUE(nearText(got, c.want)) << label;
  }
}

TEST(MathConsoleFunctions, Vectors) {
  runTable({
      {{"VectorAdd", "1 2 3", "4 5 6"}, "5 7 9"},
      {{"VectorAdd", "1 2", "1 1 1"}, "2 3 1"},
      {{"VectorSub", "5 7 9", "4 5 6"}, "1 2 3"},
      {{"VectorScale", "1 -2 3", "2"}, "2 -4 6"},
      {{"VectorNormalize", "0 0 0"}, "0 0 0"},
      {{"VectorNormalize", "3 0 4"}, "0.6 0 0.8"},
      {{"VectorDot", "1 2 3", "4 5 6"}, "32"},
      {{"VectorCross", "1 0 0", "0 1 0"}, "0 0 1"},
      {{"VectorDist", "1 1 1", "4 5 1"}, "5"},
      {{"VectorLen", "3 4 12"}, "13"},
      {{"VectorInterp", "0 0 0", "10 20 30", "0.5"}, "5 10 15"},
      {{"VectorInterp", "2 2", "4 4 4", "0.25"}, "2.5 2.5 1"},
      {{"QuatInterp", "0 0 0 1", "0 0 0 1", "0.3"}, "0 0 0 1"},
      {{"getBoxCenter", "0 0 0 2 4 6"}, "1 2 3"},
      {{"getBoxCenter", "2 2 2"}, "1 1 1"},
  });
  EXPECT_STREQ(Con::executef(2, "VectorNormalize", "3 0 4"), "0.6 0 0.8");
}

// Rotations follow the engine's transposed convention: the rotation of 90 degrees about z takes
// the x axis to -y.
TEST(MathConsoleFunctions, Transforms) {
  runTable({
      {{"VectorOrthoBasis", "0 0 1 1.5707963"}, "0 -1 0 1 0 0 0 0 1"},
      {{"VectorOrthoBasis", "0 0 1"}, "1 0 0 0 1 0 0 0 1"},
      {{"MatrixCreate", "1 2 3", "0 0 1 90"}, "1 2 3 0 0 1 1.5707963"},
      {{"MatrixCreate", "1 2", "0 0 1"}, "1 2 0 0 0 1 0"},
      {{"MatrixCreateFromEuler", "0 0 0"}, "0 0 0 1 0 0 0"},
      // The quaternion of an Euler z turn has the axis -z in the transposed convention.
      {{"MatrixCreateFromEuler", "0 0 1.5707963"}, "0 0 0 0 0 -1 1.5707963"},
      {{"MatrixMultiply", "1 0 0 0 0 1 0", "0 1 0 0 0 1 0"}, "1 1 0 1 0 0 0"},
      {{"MatrixMultiply", "0 0 0 0 0 1 0.5", "0 0 0 0 0 1 0.25"}, "0 0 0 0 0 1 0.75"},
      {{"MatrixMulVector", "5 5 5 0 0 1 1.5707963", "1 0 0"}, "0 -1 0"},
      {{"MatrixMulVector", "1 2 3", "1 2"}, "1 2 0"},
      {{"MatrixMulPoint", "5 5 5 0 0 1 0", "1 2 3"}, "6 7 8"},
      {{"MatrixMulPoint", "1 2 3 0 0 1 1.5707963", "1 0 0"}, "1 1 3"},
  });
}

TEST(MathConsoleFunctions, Scalars) {
  runTable({
      {{"mSolveQuadratic", "1", "-3", "2"}, "2 1 2"},
      {{"mSolveQuadratic", "1", "0", "1"}, "0 0 0"},
      {{"mSolveCubic", "1", "-6", "11", "-6"}, "3 1 2 3"},
      {{"mSolveQuartic", "1", "0", "-5", "0", "4"}, "4 -2 -1 1 2"},
      {{"mClamp", "5", "10", "0"}, "10"},
      {{"mClamp", "5", "0", "10"}, "5"},
      {{"mClamp", "-5", "0", "10"}, "0"},
      {{"mFloor", "-1.5"}, "-2"},
      {{"mCeil", "-1.5"}, "-1"},
      {{"mFloor", "1e20"}, "2147483647"},
      {{"mCeil", "-1e20"}, "-2147483648"},
      {{"mAbs", "-2.5"}, "2.5"},
      {{"mSqrt", "16"}, "4"},
      {{"mLog", "1"}, "0"},
      {{"mSin", "1.5707963"}, "1"},
      {{"mCos", "0"}, "1"},
      {{"mTan", "0.7853982"}, "1"},
      {{"mAsin", "1"}, "1.5707963"},
      {{"mAcos", "1"}, "0"},
      {{"mPow", "2", "10"}, "1024"},
      {{"mAtan", "1", "1"}, "0.7853982"},
      {{"mAtan", "1", "-1"}, "2.3561945"},
      {{"mRadToDeg", "3.14159265"}, "180"},
      {{"mDegToRad", "180"}, "3.1415927"},
  });
  struct Text {
    const char* n;
    const char* want;
  };
  const Text lengths[] = {{"2", "3.14"}, {"0", "3"}, {"20", "3.141590118"}, {"-1", "3.141590118"}};
  for (const Text& t : lengths)
    EXPECT_EQ(call({"mFloatLength", "3.14159", t.n}), t.want) << "decimals " << t.n;
}

TEST(MathConsoleFunctions, RandomNumbers) {
  call({"setRandomSeed", "1"});
  EXPECT_EQ(call({"getRandomSeed"}), "1");
  const double f = atof(call({"getRandom"}).c_str());
  EXPECT_GE(f, 0.0);
  EXPECT_LT(f, 1.0);
  EXPECT_EQ(call({"getRandomSeed"}), "16807");

  for (int i = 0; i < 200; i++) {
    EXPECT_EQ(call({"getRandom", "0"}), "0");
    const int a = atoi(call({"getRandom", "5", "2"}).c_str());
    EXPECT_TRUE(a >= 2 && a <= 5) << a;
    const int b = atoi(call({"getRandom", "-3"}).c_str());
    EXPECT_TRUE(b >= -3 && b <= 0) << b;
    const int c = atoi(call({"getRandom", "4"}).c_str());
    EXPECT_TRUE(c >= 0 && c <= 4) << c;
  }
  // The whole S32 range: the span wraps to 0 and every raw value is in range (no division by 0).
  EXPECT_NE(call({"getRandom", "2147483647", "-2147483648"}), "");

  // Without an argument the seed comes from the real clock; the sequence still runs.
  call({"setRandomSeed"});
  EXPECT_NE(call({"getRandom", "10"}), "");
}

TEST(MathConsoleFunctions, ArgumentCountsAreChecked) {
  EXPECT_EQ(call({"VectorAdd", "1 2 3"}), "");
  EXPECT_EQ(call({"mSqrt"}), "");
  EXPECT_EQ(call({"getRandom", "1", "2", "3"}), "");
  EXPECT_EQ(call({"mSolveCubic", "1", "2", "3"}), "");
}

}  // namespace

namespace {

// The same functions called from script text run by the interpreter.
TEST(MathConsoleScripts, CalledFromScript) {
  Con::evaluate(
      "$t::norm = VectorNormalize(\"3 0 4\");"
      "$t::len = mFloatLength(3.14159, 2);"
      "$t::roots = mSolveQuadratic(1, -3, 2);"
      "$t::clamp = mClamp(5, 10, 0);"
      "$t::sum = VectorDot(\"1 2 3\", \"4 5 6\") + 1;"
      "setRandomSeed(1); getRandom(); $t::seed = getRandomSeed();",
      false, "mathConsole.cs");
  EXPECT_STREQ(Con::getVariable("$t::norm"), "0.6 0 0.8");
  EXPECT_STREQ(Con::getVariable("$t::len"), "3.14");
  EXPECT_STREQ(Con::getVariable("$t::roots"), "2 1 2");
  EXPECT_STREQ(Con::getVariable("$t::clamp"), "10");
  EXPECT_STREQ(Con::getVariable("$t::sum"), "33");
  EXPECT_STREQ(Con::getVariable("$t::seed"), "16807");
}

}  // namespace
