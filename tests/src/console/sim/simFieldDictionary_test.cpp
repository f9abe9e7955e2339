// The dynamic-field dictionary: storing, replacing and removing, the version counter, an
// iteration order that depends only on the names, copying, and the two written forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "simTestEnv.h"

namespace {

class SimFieldDictionaryTest : public SimTest {};

std::vector<std::string> names(SimFieldDictionary* dict) {
  std::vector<std::string> out;
  for (SimFieldDictionaryIterator it(dict); *it; ++it)
    out.push_back((*it)->slotName);
  return out;
}

TEST_F(SimFieldDictionaryTest, SetReplaceRemoveAndVersion) {
  SimFieldDictionary dict;
  EXPECT_EQ(dict.getVersion(), 0u);
  dict.setFieldValue(st("speed"), "1");
  EXPECT_EQ(dict.getVersion(), 1u);
  dict.setFieldValue(st("speed"), "2");  // replacing is not a structural change
  EXPECT_EQ(dict.getVersion(), 1u);
  EXPECT_STREQ(dict.getFieldValue(st("speed")), "2");
  EXPECT_EQ(names(&dict).size(), 1u);
  dict.setFieldValue(st("missing"), "");  // removing what is absent does nothing
  EXPECT_EQ(dict.getVersion(), 1u);
  dict.setFieldValue(st("speed"), "");
  EXPECT_EQ(dict.getVersion(), 2u);
  EXPECT_EQ(dict.getFieldValue(st("speed")), nullptr);
  EXPECT_TRUE(names(&dict).empty());

  SimFieldDictionary empty;
  dict.assignFrom(&empty);
  EXPECT_EQ(dict.getVersion(), 3u);
  EXPECT_EQ(*SimFieldDictionaryIterator(nullptr), nullptr);
}

// The order is bucket by bucket, each bucket in first-set order, with the bucket taken from the
// name's text: the same names set in the same order iterate the same way in every run, whatever
// the addresses of the interned strings.
TEST_F(SimFieldDictionaryTest, IterationOrderDependsOnlyOnNamesAndSetOrder) {
  std::vector<std::string> set;
  for (S32 i = 0; i < 60; i++)
    set.push_back("field" + std::to_string((i * 37) % 60));
  SimFieldDictionary dict;
  for (const std::string& n : set)
    dict.setFieldValue(st(n.c_str()), "v");

  std::vector<std::string> expected = set;
  std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return _StringTable::hashString(a.c_str()) % 19 < _StringTable::hashString(b.c_str()) % 19;
  });
  EXPECT_EQ(names(&dict), expected);

  // Two names of one bucket keep the order in which they were first set.
  std::string first, second;
  for (size_t i = 0; i < set.size() && second.empty(); i++)
    for (size_t j = i + 1; j < set.size(); j++)
      if (SimFieldDictionary::getHashValue(st(set[i].c_str())) ==
          SimFieldDictionary::getHashValue(st(set[j].c_str()))) {
        first = set[i];
        second = set[j];
        break;
      }
  ASSERT_FALSE(second.empty());
  SimFieldDictionary pair;
  pair.setFieldValue(st(second.c_str()), "1");
  pair.setFieldValue(st(first.c_str()), "2");
  pair.setFieldValue(st(second.c_str()), "3");
  EXPECT_EQ(names(&pair), (std::vector<std::string>{second, first}));

  // Copies keep the source's values and overwrite existing names.
  SimFieldDictionary copy;
  copy.setFieldValue(st(first.c_str()), "old");
  copy.assignFrom(&pair);
  EXPECT_STREQ(copy.getFieldValue(st(first.c_str())), "2");
  EXPECT_STREQ(copy.getFieldValue(st(second.c_str())), "3");
}

TEST_F(SimFieldDictionaryTest, WrittenFormsSkipStaticNamesAndEscapeValues) {
  SimObject* obj = makeObject();
  obj->setDataField(st("plain"), nullptr, "a\"b");
  obj->setDataField(st("Alpha"), nullptr, "1");
  // A dynamic entry under a static field's name (made directly; setDataField would not).
  obj->getFieldDictionary()->setFieldValue(st("internalName"), "shadow");
  const std::string controls(300, '\x10');  // every byte escapes to four characters
  obj->setDataField(st("controls"), nullptr, controls.c_str());

  PrintCapture capture;
  obj->getFieldDictionary()->printFields(obj);
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0], "  Alpha = \"1\"");
  EXPECT_EQ(capture.lines[1].substr(0, 18), "  controls = \"\\x10");
  EXPECT_EQ(capture.lines[2], "  plain = \"a\\\"b\"");

  char buffer[8192];
  MemStream stream(sizeof(buffer), buffer);
  obj->getFieldDictionary()->writeFields(obj, stream, 0);
  const std::string text(buffer, stream.getPosition());
  EXPECT_NE(text.find("   plain = \"a\\\"b\";\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   Alpha = \"1\";\r\n"), std::string::npos);
  EXPECT_EQ(text.find("shadow"), std::string::npos);
  // The escaped value is written whole although it is four times as long as the value.
  std::string escaped;
  for (S32 i = 0; i < 300; i++)
    escaped += "\\x10";
  EXPECT_NE(text.find("   controls = \"" + escaped + "\";\r\n"), std::string::npos);
}

}  // namespace
