// Language tables through the interpreter, on a temporary disc whose language files Python's
// struct writes byte by byte (not the project's own writer), with the console's lines seen
// through the print tap; saving checked against tools/langfile.py's dump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../console/consoleDiscEnv.h"
#include "../../console/printCapture.h"
#include "../../core/zip/zipFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "gui/langTable.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

#ifndef KALVO_SOURCE_DIR
// Used to find tools/langfile.py. Without a definition from the build the tool is looked up from
// the working directory.
#define KALVO_SOURCE_DIR "."
#endif

// The module table of the running script, for scripts to ask (test-only).
ConsoleFunction(langTestCurrentModTable, S32, 1, 1, "") {
  // Script gets 0 when the running code has no module table, because a null pointer has no id to
  // return.
  LangTable* t = getCurrentModLangTable();
  return t ? S32(t->getId()) : 0;
}

namespace {

// The disc's language files: `records` are Python expressions of the file's bytes.
const char* const kMakeFiles = R"PY(
import struct, os
def rec(b): return struct.pack('<I', len(b)) + b
files = {
  'en':       rec(b'Hello') + rec(b'Red') + rec(b'Green') + rec(b'Blue') + rec(b'Picked') + rec(b'Five'),
  'de':       rec(b'Hallo') + rec(b'Rot'),
  'fr':       rec(b'Bonjour'),
  'exact512': rec(b'a' * 512) + rec(b'next'),
  'over513':  rec(b'first') + struct.pack('<I', 513) + b'b' * 513 + rec(b'never'),
  'zero':     rec(b'ab\0cd') + rec(b'') + rec(b'after'),
  'cut':      rec(b'whole') + struct.pack('<I', 10) + b'part',
  'cutlen':   rec(b'whole') + b'\x05\x00',
  'empty':    b'',
}
os.makedirs('demo/lang', exist_ok=True)
for name, data in files.items():
    open('demo/lang/%s.lang' % name, 'wb').write(data)
)PY";

// Every record is a little-endian 32-bit length and then the bytes. The files probe the edges of
// reading: exactly 512 bytes, 513 bytes, a zero byte inside a string, data shorter than its
// length, and a length field of only two bytes.
void makeFiles(const ztest::TempDisc& disc) { ASSERT_EQ(disc.python(kMakeFiles), 0); }

// Registered while the program's globals are initialised, so that it is in place before the tests
// start. GoogleTest owns the environment; the pointer is kept only to reach its disc.
ConsoleDiscEnvironment* const gEnv = static_cast<ConsoleDiscEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ConsoleDiscEnvironment(makeFiles)));

// Runs script text as if it were the file demo/langTest.cs (module "demo").
std::string run(const std::string& text) {
  // The path given here decides how scripts resolve names: "./lang/en.lang" becomes
  // demo/lang/en.lang, and the module of the running code is "demo".
  return Con::evaluate(text.c_str(), false, "demo/langTest.cs");
}

// The strings of a table's language 0, read through the "getString" method up to the first id
// that answers "" past the language's end.
std::vector<std::string> stringsOf(const std::string& table, LangTable* t) {
  // The count comes from the language file and the strings come through script, so the two are
  // checked against each other. A missing table or language gives an empty list.
  std::vector<std::string> out;
  const LangFile* lang = t ? t->getLangFile(0) : nullptr;
  const U32 n = lang ? lang->getNumStrings() : 0;
  for (U32 i = 0; i < n; i++)
    out.push_back(run("return " + table + ".getString(" + std::to_string(i) + ");"));
  return out;
}

LangTable* table(const char* name) {
  LangTable* t = nullptr;
  Sim::findObject(name, t);
  return t;
}

// Every test gets a fresh sim, so no table outlives its test.
class LangTables : public ::testing::Test {
protected:
  void SetUp() override { Sim::init(); }
  void TearDown() override { Sim::shutdown(); }
};

TEST_F(LangTables, RecordsAsTheFileHoldsThem) {
  struct Case {
    const char* file;
    std::vector<std::string> strings;
    const char* warning;  // the one warning the tap must see (after "<file>: "), or null
  } cases[] = {
      {"en", {"Hello", "Red", "Green", "Blue", "Picked", "Five"}, nullptr},
      {"exact512", {std::string(512, 'a'), "next"}, nullptr},
      {"over513", {"first"}, "string 1 has length 513, above 512: reading stops there"},
      {"zero", {"ab", "", "after"}, nullptr},
      {"cut", {"whole", "part"}, "string 1 is cut by the end of the file: 4 of 10 bytes kept"},
      {"cutlen", {"whole"}, "string 1 has a length cut by the end of the file"},
      {"empty", {}, nullptr},
  };
  for (const Case& c : cases) {
    PrintCapture tap;
    // The id is "0" even for a damaged or empty file: the language is added, and the trouble shows
    // only in the loaded flag, the strings and the log.
    const std::string id =
        run(std::string("new LangTable(LT); return LT.addLanguage(\"./lang/") + c.file +
            ".lang\", \"" + c.file + "\");");
    EXPECT_EQ(id, "0") << c.file;
    LangTable* t = table("LT");
    ASSERT_NE(t, nullptr) << c.file;
    // In the "zero" file the first record is five bytes long but ends at its zero byte as a
    // string. The next record is still found, because reading goes by the length. In "over513"
    // nothing after the refused length is read, not even the sound record behind it.
    EXPECT_EQ(stringsOf("LT", t), c.strings) << c.file;
    EXPECT_EQ(t->getLangFile(0)->isLoaded(), !c.strings.empty()) << c.file;
    EXPECT_EQ(run("return LT.getString(" + std::to_string(c.strings.size()) + ");"), "")
        << c.file << ": the id past the end";
    const std::string path = std::string("demo/lang/") + c.file + ".lang";
    std::vector<std::string> said;
    // The tap also catches other lines, such as the one for the activated language, so only the
    // loader's own lines are kept. The whole list is compared, which means a second warning would
    // fail the case.
    for (const std::string& l : tap.lines)
      if (l.find("LangFile::load") != std::string::npos)
        said.push_back(l);
    if (c.warning)
      EXPECT_EQ(said, std::vector<std::string>{"LangFile::load - " + path + ": " + c.warning});
    else if (c.strings.empty())
      EXPECT_EQ(said, std::vector<std::string>{"LangFile::load - " + path + " holds no strings"});
    else
      EXPECT_TRUE(said.empty()) << c.file;
    // Every case creates its table under the same name, so the old one must go before the lookup
    // by name can be relied on again.
    run("LT.delete();");
  }
}

TEST_F(LangTables, ThreeLanguagesActivateAndFallBack) {
  PrintCapture tap;
  run("new LangTable(LT);"
      "LT.addLanguage(\"./lang/en.lang\", \"English\");"
      "LT.addLanguage(\"./lang/de.lang\", \"German\");"
      "LT.addLanguage(\"./lang/fr.lang\", \"French\");");
  // Only the first language added is activated and read. The two later ones are just entered in
  // the table.
  EXPECT_EQ(tap.lines, (std::vector<std::string>{"Language English [demo/lang/en.lang] activated."}));
  LangTable* t = table("LT");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(run("return LT.getNumLang() SPC LT.getCurrentLanguage() SPC LT.getLangName(2);"),
            "3 0 French");
  EXPECT_FALSE(t->getLangFile(1)->isLoaded()) << "added languages are read when selected";

  tap.lines.clear();
  run("LT.setCurrentLanguage(1);");
  EXPECT_EQ(tap.lines, (std::vector<std::string>{"Language German [demo/lang/de.lang] activated."}));
  EXPECT_TRUE(t->getLangFile(0)->isLoaded()) << "the default stays loaded";
  // German has ids 0 and 1 only, so id 2 is answered by English, which is both the first language
  // and the default.
  EXPECT_EQ(run("return LT.getString(0) SPC LT.getString(2);"), "Hallo Green")
      << "an id past the current language's end falls back to the default";

  tap.lines.clear();
  run("LT.setCurrentLanguage(2);");
  // The new language is reported before the old one is released. German is freed here because it
  // is neither the current language nor the default any more.
  EXPECT_EQ(tap.lines, (std::vector<std::string>{"Language French [demo/lang/fr.lang] activated.",
                                                 "Language German [demo/lang/de.lang] deactivated."}));
  EXPECT_FALSE(t->getLangFile(1)->isLoaded());

  tap.lines.clear();
  run("LT.setCurrentLanguage(2); LT.setDefaultLanguage(0); LT.setCurrentLanguage(7);");
  EXPECT_EQ(tap.lines, (std::vector<std::string>{"Language French [demo/lang/fr.lang] activated."}))
      << "selecting the selected language only logs; an id out of range does nothing";
  EXPECT_EQ(run("return LT.getCurrentLanguage() SPC LT.getString(0);"), "2 Bonjour");

  // Kept as designed: a new default frees the old one even while it is current; lookups then
  // fall back to the new default until the current language is selected again.
  run("LT.setCurrentLanguage(0); LT.setDefaultLanguage(1);");
  EXPECT_FALSE(t->getLangFile(0)->isLoaded());
  // English is still current but holds no strings, so id 0 comes from German. German has no id 3
  // either, which leaves the answer empty and the line ending in a space.
  EXPECT_EQ(run("return LT.getCurrentLanguage() SPC LT.getString(0) SPC LT.getString(3);"),
            "0 Hallo ");
  // Selecting the language that is already current is not skipped entirely: it reads the strings
  // again if they were freed.
  run("LT.setCurrentLanguage(0);");
  EXPECT_EQ(run("return LT.getString(0);"), "Hello");
}

TEST_F(LangTables, GetStringByNumberAndByVariable) {
  run("new LangTable(LT); LT.addLanguage(\"./lang/en.lang\");");
  // The argument is first taken as the name of a global variable, with or without the "$". If that
  // gives no usable id, the argument itself is read as a number, and a name such as "langMinus"
  // then reads as 0. Ids below 0 or past the end answer with an empty string.
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"return LT.getString(3);", "Blue"},
      {"return LT.getString(5);", "Five"},  // no variable "$5": the argument is the id
      {"$langPick = 2; return LT.getString(\"langPick\");", "Green"},
      {"$langPick = 4; return LT.getString(\"$langPick\");", "Picked"},
      {"$langMinus = -1; return LT.getString(\"langMinus\");", "Hello"},  // "langMinus" reads as 0
      {"return LT.getString(-1);", ""},
      {"return LT.getString(-2);", ""},
      {"return LT.getString(6);", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST_F(LangTables, DefaultLanguageIsTheSystemLanguage) {
  // KALVO_LANGUAGE overrides the system setting, and an empty value counts as not set. Taking it
  // into account lets the test pass on machines that define it.
  const char* env = getenv("KALVO_LANGUAGE");
  const std::string expected = env && *env ? env : "1";
  run("new LangTable(LT);");
  EXPECT_EQ(run("return LT.getDefaultLanguage();"), expected) << "no languages yet";
  run("LT.addLanguage(\"./lang/de.lang\"); LT.addLanguage(\"./lang/en.lang\");"
      "LT.setDefaultLanguage(1);");
  EXPECT_EQ(run("return LT.getDefaultLanguage();"), expected) << "whatever the table holds";

  // The settings belong to the whole process, so they are copied first and put back at the end.
  // The check in between does not abort the test, so the restoring call is reached even when it
  // fails.
  HostSettings saved = *hostSettings();
  HostSettings german = saved;
  german.language = 2;
  hostSetSettings(&german);
  EXPECT_EQ(run("return LT.getDefaultLanguage();"), "2");
  hostSetSettings(&saved);
}

TEST_F(LangTables, PathsStayInsideTheDisc) {
  PrintCapture tap;
  run("new LangTable(LT);");
  // A ".." is refused wherever it stands, even in demo/../demo/lang/en.lang, which would lead back
  // inside. The last entry is a proper path whose file does not exist; it is refused as well.
  const char* refused[] = {"../lang/en.lang", "/demo/lang/en.lang", "demo/../demo/lang/en.lang",
                           "demo/lang/..", "c:demo/lang/en.lang",
                           "~/lang/missing.lang"};
  for (const char* p : refused)
    EXPECT_EQ(run(std::string("return LT.addLanguage(\"") + p + "\");"), "-1") << p;
  EXPECT_TRUE(tap.contains("LangTable::addLanguage - '../lang/en.lang' is not a path inside the disc"));
  EXPECT_TRUE(tap.contains("LangTable::addLanguage - '/demo/lang/en.lang' is not a path inside the disc"));
  // A refused path leaves no trace: the table is empty and no language is current. The first
  // language added afterwards therefore still gets id 0.
  EXPECT_EQ(run("return LT.getNumLang() SPC LT.getCurrentLanguage();"), "0 -1");
  EXPECT_EQ(run("return LT.addLanguage(\"~/lang/en.lang\") SPC LT.getString(1);"), "0 Red")
      << "\"~/\" is the script's top folder";
}

TEST_F(LangTables, SanitiseVarName) {
  // The name gets the prefix "I18N::", and every run of characters other than letters and digits
  // becomes a single underscore. A longer name is cut to the buffer: 10 bytes hold the 6 of the
  // prefix, three letters and the ending zero, while 9 bytes are refused. An empty name is
  // accepted and gives the bare prefix.
  struct Case {
    const char* name;
    U32 size;
    const char* expected;  // null: the result is null (and the buffer empty)
  } cases[] = {
      {"my mod!", 256, "I18N::my_mod_"},
      {"-x", 256, "I18N::_x"},
      {"_x", 256, "I18N::_x"},
      {"a--__b", 256, "I18N::a_b"},
      {"\xC3\xBC" "ber", 256, "I18N::_ber"},  // non-ASCII bytes are not letters
      {"demo", 9, nullptr},
      {"demo", 10, "I18N::dem"},
      {"", 256, "I18N::"},
      {nullptr, 256, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // Filled with a letter so that the empty string expected after a refusal must have been
    // written by the function.
    memset(buffer, 'z', sizeof(buffer));
    const char* r = sanitiseVarName(c.name, buffer, c.size);
    const std::string what = c.name ? c.name : "(null)";
    if (c.expected) {
      EXPECT_EQ(r, buffer) << what;
      EXPECT_STREQ(buffer, c.expected) << what << " in " << c.size << " bytes";
    } else {
      EXPECT_EQ(r, nullptr) << what;
      EXPECT_STREQ(buffer, "") << what;
    }
  }
}

TEST_F(LangTables, ModuleAndCoreTables) {
  run("new LangTable(LT); LT.addLanguage(\"./lang/en.lang\"); new ScriptObject(NotATable);");
  LangTable* t = table("LT");
  ASSERT_NE(t, nullptr);
  // A module's table is found through a variable named after the module, which holds the table's
  // object id.
  run("$I18N::demo = LT.getId();");
  EXPECT_EQ(getModLangTable("demo"), t);
  EXPECT_EQ(run("return langTestCurrentModTable();"), std::to_string(t->getId()))
      << "the running script's module is \"demo\"";
  // The id belongs to an existing object of another class, so the lookup has to check the type and
  // not only that something was found.
  run("$I18N::demo = NotATable.getId();");
  EXPECT_EQ(getModLangTable("demo"), nullptr);
  run("$I18N::demo = \"\";");
  EXPECT_EQ(getModLangTable("demo"), nullptr);
  {
    PrintCapture tap;
    // The path has no folder, so no module can be derived from it. The call logs this and goes on.
    Con::evaluate("langTestCurrentModTable();", false, "flat.cs");
    EXPECT_TRUE(tap.contains(
        "Illegal CodeBlock path detected in sanitiseVarName() (no mod directory): flat.cs"));
  }

  // The table is given by its name here and not by its id. The three variables hold the string ids
  // to look up: a valid one, an empty one and a negative one.
  run("$I18N::langTable = LT; $langPick = 3; $langNone = \"\"; $langNeg = -4;");
  // This lookup answers a failure with a visible text and never with null, as the next lines show.
  // getCoreString below returns null instead, so its callers have to check.
  EXPECT_STREQ(getLanguageString("langPick"), "Blue");
  EXPECT_STREQ(getLanguageString("langNone"), "<INVALID STRING>");
  EXPECT_STREQ(getLanguageString("langNeg"), "<INVALID STRING>");
  run("$I18N::langTable = NotATable;");
  EXPECT_STREQ(getLanguageString("langPick"), "<INVALID STRING>");

  PrintCapture tap;
  EXPECT_EQ(run("return getCoreLangTable();"), "0");
  EXPECT_EQ(getCoreString(0), nullptr);
  run("setCoreLangTable(LT);");
  EXPECT_EQ(run("return getCoreLangTable();"), std::to_string(t->getId()));
  EXPECT_STREQ(getCoreString(2), "Green");
  // A name that is no language table leaves the core table as it was, which the next id check
  // confirms.
  run("setCoreLangTable(NotATable);");
  EXPECT_TRUE(tap.contains("setCoreLangTable - Unable to find LanTable 'NotATable'"));
  EXPECT_EQ(run("return getCoreLangTable();"), std::to_string(t->getId()));
  run("LT.delete(); NotATable.delete();");
  EXPECT_EQ(run("return getCoreLangTable();"), "0") << "a deleted core table is forgotten";
  EXPECT_EQ(getCoreString(2), nullptr);
}

// ---- Saving ------------------------------------------------------------------------------------

TEST(LangFileSave, StreamDumpsRightAndFilesFail) {
  LangFile lang("Test");
  lang.addString("plain");
  lang.addString("line\nbreak and back\\slash");
  lang.addString(std::string(600, 'x').c_str());
  std::string euros;
  // 512 bytes would end two bytes into the 171st character. The cut therefore falls after 170
  // characters, which is 170 * 3 = 510 bytes.
  for (int i = 0; i < 200; i++) euros += "\xE2\x82\xAC";  // 600 bytes of 3-byte characters
  lang.addString(euros.c_str());
  // Id 4 has never been set. It is saved as an empty string, so that the ids behind the gap keep
  // their numbers.
  lang.setString(5, "after a gap");

  std::vector<char> buffer(8192);
  MemStream out(U32(buffer.size()), buffer.data());
  ASSERT_TRUE(lang.save(out));
  // The stream's position is the number of bytes written; the rest of the buffer is not part of
  // the file.
  const std::string bytes(buffer.data(), out.getPosition());
  ztest::TempDisc dir;
  dir.write("saved.lang", bytes);
  const std::string dump = dir.capture(std::string("python3 '") + KALVO_SOURCE_DIR +
                                       "/tools/langfile.py' dump saved.lang");
  // The dump prints one string per line, so a line break and a backslash inside a string appear as
  // escapes, and the empty id 4 appears as an empty line.
  EXPECT_EQ(dump, "plain\nline\\nbreak and back\\\\slash\n" + std::string(512, 'x') + "\n" +
                      euros.substr(0, 510) + "\n\nafter a gap\n")
      << "600 bytes are cut to 512; a character the cut would split goes whole";

  // What the tool writes the engine reads back (a zero byte ends the engine's string).
  dir.write("list.txt", "one\\0two\nback\\\\n\n\nlast");
  ASSERT_EQ(dir.run(std::string("python3 '") + KALVO_SOURCE_DIR +
                    "/tools/langfile.py' write list.txt tool.lang"), 0);
  std::string tool = dir.read("tool.lang");
  MemStream in(U32(tool.size()), tool.data(), true, false);
  LangFile back;
  ASSERT_TRUE(back.load(in));
  // The empty line counts as a string, and the last line counts although no line break ends it.
  ASSERT_EQ(back.getNumStrings(), 4u);
  // The tool turned \0 in the list into a real zero byte and stored "two" behind it, but the
  // engine's string stops there.
  EXPECT_STREQ(back.getString(0), "one");
  EXPECT_STREQ(back.getString(1), "back\\n");
  EXPECT_STREQ(back.getString(2), "");
  EXPECT_STREQ(back.getString(3), "last");

  // The tool refuses what the engine would not read whole, naming the string.
  const std::string langfile = std::string("python3 '") + KALVO_SOURCE_DIR + "/tools/langfile.py' ";
  dir.write("long.txt", "fine\n" + std::string(513, 'y') + "\n");
  dir.write("escape.txt", "a\\tb\n");
  struct Refused {
    const char* command;
    const char* message;
  } refused[] = {
      {"write long.txt out.lang", "long.txt: string 1 (line 2) is 513 bytes long, above 512"},
      {"write escape.txt out.lang", "escape.txt: string 0 (line 1): unknown escape \"\\t\""},
      {"dump cut.lang", "cut.lang: string 1 is cut by the end of the file: 4 of 10 bytes"},
  };
  // The length is given explicitly because the bytes contain zeros: 4 + 5 for the whole record and
  // 4 + 4 for the cut one make 17.
  dir.write("cut.lang", std::string("\x05\0\0\0whole\x0a\0\0\0part", 17));
  for (const Refused& r : refused) {
    // The command runs twice, first for its exit status and then for its message, with the error
    // output joined to the normal one so that it can be searched.
    EXPECT_NE(dir.run(langfile + r.command), 0) << r.command;
    EXPECT_NE(dir.capture(langfile + r.command + " 2>&1").find(r.message), std::string::npos)
        << r.command << ": expected " << r.message;
  }

  // The disc is read-only: saving to a file fails and writes nothing; an empty table saves nothing.
  EXPECT_FALSE(lang.save("demo/lang/saved.lang"));
  EXPECT_FALSE(std::filesystem::exists(gEnv->disc().path("demo/lang/saved.lang")));
  LangFile empty;
  MemStream none(U32(buffer.size()), buffer.data());
  // The result is false and the position stays at 0, so an empty table is turned away before a
  // single byte is written.
  EXPECT_FALSE(empty.save(none));
  EXPECT_EQ(none.getPosition(), 0u);
}

}  // namespace
