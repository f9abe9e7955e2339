// Console types: text forms in both directions, enum tables, flags, colours, object references
// and range validators.
#include <gtest/gtest.h>

#include <string.h>

#include "consoleTestEnv.h"
#include "core/tVector.h"

namespace {

// Reads element 0 and copies the text into a std::string, so the result no longer depends on the
// buffer that getData returned.
std::string get(S32 type, void* data, const EnumTable* table = nullptr, BitSet32 flag = 0) {
  return Con::getData(type, data, 0, table, flag);
}

// Each list entry becomes one argument: {"1 2 3"} is a single argument holding three numbers,
// {"1", "2", "3"} is three arguments. The types tell the two forms apart, so the tests choose
// between them on purpose.
void set(S32 type, void* data, std::vector<const char*> args, const EnumTable* table = nullptr,
         BitSet32 flag = 0) {
  Con::setData(type, data, 0, S32(args.size()), args.data(), table, flag);
}

TEST(ConsoleTypes, BasicIdsSizesAndNamesAreFixed) {
  struct Case {
    S32 id;
    S32 expectedId;
    dsize_t size;
    const char* word;
  } cases[] = {
      {TypeString, 0, sizeof(const char*), "string"},
      {TypeCaseString, 1, sizeof(const char*), "caseString"},
      {TypeFilename, 2, sizeof(const char*), "filename"},
      {TypeS8, 3, 1, "char"},
      {TypeS32, 4, 4, "int"},
      {TypeS32Vector, 5, sizeof(Vector<S32>), "intList"},
      {TypeF32, 6, 4, "float"},
      {TypeF32Vector, 7, sizeof(Vector<F32>), "floatList"},
      {TypeBool, 8, sizeof(bool), "bool"},
      {TypeBoolVector, 9, sizeof(Vector<bool>), "boolList"},
      {TypeEnum, 10, 4, "enumval"},
      {TypeFlag, 11, 4, "flag"},
      {TypeColorF, 12, 16, "ColorF"},
      {TypeColorI, 13, 4, "ColorI"},
      {TypeSimObjectPtr, 14, sizeof(void*), "SimObjectPtr"},
      {TypeSimObjectName, 15, sizeof(void*), "SimObjectPtr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.id, c.expectedId) << c.word;
    ConsoleBaseType* t = ConsoleBaseType::getType(c.id);
    // Stops the test here on a missing type, because the next lines call through the pointer.
    ASSERT_NE(t, nullptr) << "type id " << c.id;
    EXPECT_EQ(t->getTypeID(), c.id);
    EXPECT_EQ(dsize_t(t->getTypeSize()), c.size) << c.word;
    EXPECT_STREQ(t->getTypeClassName(), c.word);
  }
  // Both names share one id, which is why the scalar test reads "-1" back from TypeS8 as 255.
  EXPECT_EQ(TypeU8, TypeS8);
  EXPECT_EQ(ConsoleBaseType::getType(-1), nullptr);
  EXPECT_EQ(ConsoleBaseType::getType(100000), nullptr);
}

// A type defined elsewhere takes the next id after the basic ones.
S32 TypeTestExtra = -1;
// The constructor passes the size, the address of the id variable and a name to the base class.
// The global instance is built before main, so its id is expected to be in TypeTestExtra by the
// time the tests run.
class TestExtraType : public ConsoleBaseType {
public:
  TestExtraType() : ConsoleBaseType(4, &TypeTestExtra, "TypeTestExtra") {}
  void setData(void*, S32, const char**, const EnumTable*, BitSet32) override {}
  const char* getData(void*, const EnumTable*, BitSet32) override { return "extra"; }
  const char* getTypeClassName() override { return "extra"; }
} gTestExtraType;

TEST(ConsoleTypes, FurtherTypesNumberFromSixteen) {
  // A lower bound, not an exact number: the basic types hold ids 0 to 15, and the order in which
  // globals of different source files are built is not fixed.
  EXPECT_GE(TypeTestExtra, 16);
  EXPECT_EQ(ConsoleBaseType::getType(TypeTestExtra), &gTestExtraType);
}

TEST(ConsoleTypes, ScalarTextForms) {
  struct Case {
    const char* in;
    const char* out;
  };
  {
    U8 v = 0;
    // The number is cut to its low byte: 300 - 256 = 44, and -1 becomes 255.
    for (Case c : {Case{"300", "44"}, Case{"-1", "255"}, Case{"7", "7"}}) {
      set(TypeS8, &v, {c.in});
      EXPECT_EQ(get(TypeS8, &v), c.out) << "TypeS8 from " << c.in;
    }
  }
  {
    S32 v = 0;
    // Reading stops at the first character that is not part of the number, text without a number
    // gives 0, and values beyond 32 bits stop at the S32 limits instead of wrapping.
    for (Case c : {Case{"12abc", "12"}, Case{"-5", "-5"}, Case{"x", "0"},
                   Case{"99999999999", "2147483647"}, Case{"-99999999999", "-2147483648"}}) {
      set(TypeS32, &v, {c.in});
      EXPECT_EQ(get(TypeS32, &v), c.out) << "TypeS32 from " << c.in;
    }
  }
  {
    F32 v = 0;
    for (Case c : {Case{"0.5", "0.5"}, Case{"-2.25", "-2.25"}, Case{"1e3", "1000"}}) {
      set(TypeF32, &v, {c.in});
      EXPECT_EQ(get(TypeF32, &v), c.out) << "TypeF32 from " << c.in;
    }
  }
  {
    bool v = false;
    // The word is matched ignoring case. Other text is judged as a number without cutting it to an
    // integer first, so 0.5 is true, while "yes" has no number and is false.
    for (Case c : {Case{"TRUE", "1"}, Case{"0", "0"}, Case{"0.5", "1"}, Case{"yes", "0"}}) {
      set(TypeBool, &v, {c.in});
      EXPECT_EQ(get(TypeBool, &v), c.out) << "TypeBool from " << c.in;
    }
  }
}

TEST(ConsoleTypes, WrongCountsLeaveScalarsAlone) {
  PrintCapture cap;
  S32 i = 5;
  F32 f = 1.5f;
  const char* s = StringTable->insert("keep");
  set(TypeS32, &i, {"1", "2"});
  set(TypeF32, &f, {"1", "2"});
  set(TypeString, &s, {"a", "b"});
  EXPECT_EQ(i, 5);
  EXPECT_EQ(f, 1.5f);
  EXPECT_STREQ(s, "keep");
  // One message per refused call, in call order: index 0 belongs to the S32, index 2 to the
  // string.
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[0], "(TypeS32) Cannot set multiple args to a single S32.");
  EXPECT_EQ(cap.lines[2], "(TypeString) Cannot set multiple args to a single string.");
}

TEST(ConsoleTypes, StringsAreInterned) {
  const char* s = nullptr;
  EXPECT_EQ(get(TypeString, &s), "");  // a null text reads as empty
  set(TypeString, &s, {"HelloThere"});
  // Compares addresses, not characters: the stored pointer must be the very entry the string table
  // hands out. The look-up ignores case here, so "hellothere" finds "HelloThere".
  EXPECT_EQ(s, StringTable->insert("hellothere"));
  const char* c = nullptr;
  set(TypeCaseString, &c, {"CaseOnly"});
  // The second argument asks for a case-sensitive entry, so the stored pointer has to be the one
  // with this exact spelling.
  EXPECT_EQ(c, StringTable->insert("CaseOnly", true));
  EXPECT_STREQ(c, "CaseOnly");
  const char* f = nullptr;
  set(TypeFilename, &f, {"~/data/x.png"});  // no script runs: copied unchanged
  EXPECT_STREQ(f, "~/data/x.png");
}

TEST(ConsoleTypes, Lists) {
  Vector<S32> ints;
  // One argument is split at blanks, and several arguments give one element each. In "7 a 9" the
  // list ends at the first piece that is no number, so 9 is lost; an empty text gives an empty
  // list.
  struct Case {
    std::vector<const char*> args;
    std::vector<S32> expected;
  } cases[] = {
      {{"1 2 3"}, {1, 2, 3}},
      {{"4", "5"}, {4, 5}},
      {{"7 a 9"}, {7}},
      {{"1  2"}, {1, 2, 2}},  // two blanks: the second number is read once after each
      {{""}, {}},
  };
  for (const Case& c : cases) {
    ints.push_back(99);  // setData always empties first
    set(TypeS32Vector, &ints, c.args);
    ASSERT_EQ(ints.size(), c.expected.size()) << "from " << c.args[0];
    for (U32 i = 0; i < ints.size(); i++)
      EXPECT_EQ(ints[i], c.expected[i]) << "from " << c.args[0] << " element " << i;
  }
  set(TypeS32Vector, &ints, {"1 2 3"});
  EXPECT_EQ(get(TypeS32Vector, &ints), "1 2 3");
  ints.clear();
  EXPECT_EQ(get(TypeS32Vector, &ints), "");

  Vector<F32> floats;
  set(TypeF32Vector, &floats, {"0.5 -1.25"});
  EXPECT_EQ(get(TypeF32Vector, &floats), "0.5 -1.25");

  Vector<bool> bools;
  set(TypeBoolVector, &bools, {"1 0 2"});
  // In a single text the pieces count as numbers, so 2 is true and reads back as 1.
  EXPECT_EQ(get(TypeBoolVector, &bools), "1 0 1");
  set(TypeBoolVector, &bools, {"true", "0", "yes"});
  // As separate arguments each piece follows the rules of a single bool: "true" is 1 and "yes" is
  // 0.
  EXPECT_EQ(get(TypeBoolVector, &bools), "1 0 0");

  // Many elements: the text is sized for them, never overflowing.
  ints.clear();
  for (S32 i = 0; i < 500; i++)
    ints.push_back(-2000000000);
  // Each number takes 11 characters, sign included, plus a blank, and the last blank is left off:
  // 500 * 12 - 1 = 5999.
  EXPECT_EQ(get(TypeS32Vector, &ints).size(), 500u * 12 - 1);
}

TEST(ConsoleTypes, EnumsAndFlags) {
  static const EnumTable::Enums pairs[] = {{1, "left"}, {2, "right"}};
  EnumTable table(2, pairs);
  S32 v = 0;
  set(TypeEnum, &v, {"RIGHT"}, &table);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(get(TypeEnum, &v, &table), "right");
  set(TypeEnum, &v, {"middle"}, &table);
  // A name that is not in the table stores 0 rather than keeping the old value 2.
  EXPECT_EQ(v, 0);
  // No pair has the value 3, so it reads back as an empty text.
  v = 3;
  EXPECT_EQ(get(TypeEnum, &v, &table), "");
  set(TypeEnum, &v, {"left", "right"}, &table);  // other counts change nothing
  EXPECT_EQ(v, 3);
  set(TypeEnum, &v, {"left"}, nullptr);  // no table: nothing matches
  EXPECT_EQ(v, 0);

  S32 f = 1;
  set(TypeFlag, &f, {"true"}, nullptr, 4);
  // The flag argument is the mask of bits to change: 1 | 4 = 5. Setting "false" clears bit 4 again
  // and leaves bit 1 untouched, giving 1.
  EXPECT_EQ(f, 5);
  EXPECT_EQ(get(TypeFlag, &f, nullptr, 4), "true");
  set(TypeFlag, &f, {"false"}, nullptr, 4);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(get(TypeFlag, &f, nullptr, 4), "false");
  set(TypeFlag, &f, {"false", "x"}, nullptr, 4);  // a wrong count sets the bits
  EXPECT_EQ(f, 5);
}

TEST(ConsoleTypes, Colours) {
  // Starts from 9s so that a component left over from before cannot be mistaken for a default. The
  // defaults are 0 0 0 1, and a text of three numbers keeps the alpha of 1.
  F32 cf[4] = {9, 9, 9, 9};
  set(TypeColorF, cf, {"0.5 0.25 1"});
  EXPECT_EQ(get(TypeColorF, cf), "0.5 0.25 1 1");
  set(TypeColorF, cf, {"1", "2", "3", "4"});
  EXPECT_EQ(get(TypeColorF, cf), "1 2 3 4");
  set(TypeColorF, cf, {"0.5"});  // missing components keep the defaults
  EXPECT_EQ(get(TypeColorF, cf), "0.5 0 0 1");
  set(TypeColorF, cf, {"1", "2"});  // wrong count: unchanged
  EXPECT_EQ(get(TypeColorF, cf), "0.5 0 0 1");

  U8 ci[4] = {};
  set(TypeColorI, ci, {"300 0 0"});
  // Components are bytes, so 300 becomes 300 - 256 = 44; the missing alpha is 255.
  EXPECT_EQ(get(TypeColorI, ci), "44 0 0 255");
  set(TypeColorI, ci, {"1", "2", "3"});
  EXPECT_EQ(get(TypeColorI, ci), "1 2 3 255");
}

TEST(ConsoleTypes, ObjectReferences) {
  FakeObject named, unnamed;
  named.id = 2001;
  named.name = StringTable->insert("TypeRefObject");
  unnamed.id = 2002;
  // The list holds plain pointers to objects on this test's stack, so it has to be emptied before
  // the test returns. A check that leaves early must not be put in between without clearing the
  // list.
  fakeObjects() = {&named, &unnamed};

  SimObject* p = nullptr;
  EXPECT_EQ(get(TypeSimObjectPtr, &p), "");
  set(TypeSimObjectPtr, &p, {"2002"});
  EXPECT_EQ(p, unnamed.sim());
  // The pointer form falls back to the id when an object has no name; the name form gives an empty
  // text instead.
  EXPECT_EQ(get(TypeSimObjectPtr, &p), "2002");
  EXPECT_EQ(get(TypeSimObjectName, &p), "");
  set(TypeSimObjectName, &p, {"typerefobject"});
  EXPECT_EQ(get(TypeSimObjectPtr, &p), "TypeRefObject");
  EXPECT_EQ(get(TypeSimObjectName, &p), "TypeRefObject");
  set(TypeSimObjectPtr, &p, {"nobody"});
  // A name nobody has resets the reference to null; the earlier object is not kept.
  EXPECT_EQ(p, nullptr);
  fakeObjects().clear();
}

TEST(ConsoleTypes, ElementsAreAddressedBySize) {
  S32 arr[3] = {};
  const char* argv[1] = {"17"};
  // Index 2 with a 4-byte type addresses arr[2]. The string case below does the same with
  // pointer-sized elements, and its untouched neighbour shows that the step was right.
  Con::setData(TypeS32, arr, 2, 1, argv);
  EXPECT_EQ(arr[2], 17);
  EXPECT_STREQ(Con::getData(TypeS32, arr, 2), "17");
  const char* texts[2] = {nullptr, nullptr};
  Con::setData(TypeString, texts, 1, 1, argv);
  EXPECT_STREQ(texts[1], "17");
  EXPECT_EQ(texts[0], nullptr);
  // An unknown type id does nothing.
  Con::setData(9999, arr, 0, 1, argv);
  EXPECT_STREQ(Con::getData(9999, arr, 0), "");
}

TEST(ConsoleTypes, RangeValidatorsClamp) {
  PrintCapture cap;
  FakeObject obj;
  obj.id = 3001;
  IRangeValidator ir(0, 10);
  S32 i = 15;
  ir.validateType(obj.sim(), &i);
  EXPECT_EQ(i, 10);
  ASSERT_EQ(cap.lines.size(), 1u);
  // The text is put together from the hooks: the class name from getClassName, "unnamed" because
  // the object has no name, and the id 3001.
  EXPECT_EQ(cap.lines[0],
            "FakeObject - unnamed(3001) - invalid value for field: Must be between 0 and 10");
  i = 4;
  ir.validateType(obj.sim(), &i);
  EXPECT_EQ(i, 4);
  // Still one line: a value within the range is neither changed nor reported.
  EXPECT_EQ(cap.lines.size(), 1u);

  FRangeValidator fr(-1.0f, 1.0f);
  F32 f = -3.0f;
  fr.validateType(obj.sim(), &f);
  EXPECT_EQ(f, -1.0f);

  IRangeValidatorScaled sr(1000, 0, 10);
  S32 s = 12000;
  sr.validateType(obj.sim(), &s);
  // The value is divided by the factor first and then clamped: 12000 / 1000 = 12, which is above
  // 10, so 10 is stored. Below, 5000 / 1000 = 5 is within the range and is stored as it is. The
  // field therefore ends up holding the scaled value, not the one that was set.
  EXPECT_EQ(s, 10);
  EXPECT_EQ(cap.lines.back(),
            "FakeObject - unnamed(3001) - invalid value for field: Scaled value must be between "
            "0 and 10");
  s = 5000;
  sr.validateType(obj.sim(), &s);
  EXPECT_EQ(s, 5);

  IRangeValidatorScaled zero(0, 0, 10);  // a zero factor cannot divide: only checked
  s = 7;
  zero.validateType(obj.sim(), &s);
  EXPECT_EQ(s, 7);
}

}  // namespace
