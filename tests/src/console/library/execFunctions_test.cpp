// exec, eval, call and the file built-ins on a disc tree with a zip volume made by Debian's zip
// (see libraryTestEnv.cpp); CRCs checked against Python's zlib (without its final inversion,
// as the engine's CRC chains).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../core/zip/zipFixture.h"
#include "console/console.h"
#include "libraryTestEnv.h"

using libtest::call;
using libtest::run;

namespace {

// Copies the value into a std::string, so EXPECT_EQ compares text and not pointers.
std::string var(const char* name) { return Con::getVariable(name); }

TEST(Exec, RunsATreeWithRelativeAndTopFolderNames) {
  // one.cs adds 1 to this variable, so starting from 0 the 1 expected below shows that it ran
  // exactly once.
  Con::setVariable("$lib::one", "0");
  // One call covers three files: main.cs runs ./sub/one.cs, which in turn runs ~/top.cs.
  EXPECT_EQ(call({"exec", "game/main.cs"}), "1");
  EXPECT_EQ(var("$lib::main"), "ran");
  EXPECT_EQ(var("$lib::one"), "1") << "./sub/one.cs resolved against main.cs's folder";
  EXPECT_EQ(var("$lib::top"), "top") << "~/top.cs resolved against the top folder";
  EXPECT_EQ(call({"exec", "game/basic.bas"}), "1");
  EXPECT_EQ(var("$lib::bas"), "7");
}

TEST(Exec, RunsScriptsInsideAZipVolume) {
  // The volume game/vol.zip appears as the folder game/vol. z.cs runs ./z2.cs, so a relative name
  // has to resolve inside the volume as well.
  EXPECT_EQ(call({"exec", "game/vol/zipped/z.cs"}), "1");
  EXPECT_EQ(var("$lib::zip"), "zipped");
  EXPECT_EQ(var("$lib::zip2"), "second");
}

TEST(Exec, ErrorCases) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"game/nodot", "exec: invalid script file name game/nodot."},
      {"game/missing.cs", "Missing file: game/missing.cs!"},
      {"game/empty.cs", "exec: invalid script file game/empty.cs."},
      {"game/hidden.edso", "Missing file: game/hidden.edso!"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the message of one file from satisfying the check of the
    // next.
    libtest::PrintCapture cap;
    EXPECT_EQ(call({"exec", c.file}), "0") << c.file;
    EXPECT_TRUE(cap.contains(c.message)) << "expected message " << c.message;
  }
  // hidden.edso does exist on the disc and would set this variable, so the empty value shows that
  // it was reported missing and not run.
  EXPECT_EQ(var("$lib::edso"), "");
  // A syntax error still counts as read: the result is true.
  EXPECT_EQ(call({"exec", "game/bad.cs"}), "1");
}

TEST(Exec, NoCallsSkipsDeclarations) {
  // The last argument turns on the no-calls mode: the function declaration is skipped while the
  // top-level assignment in the same file still runs.
  EXPECT_EQ(call({"exec", "game/noCalls.cs", "1"}), "1");
  EXPECT_EQ(var("$lib::noCalls"), "5");
  EXPECT_EQ(call({"isFunction", "declared"}), "0");
  // The plain exec has to come second. It declares the function, and the check for "0" above could
  // no longer hold after it.
  EXPECT_EQ(call({"exec", "game/noCalls.cs"}), "1");
  EXPECT_EQ(call({"isFunction", "declared"}), "1");
}

TEST(Eval, EvalCallAndVariables) {
  EXPECT_EQ(call({"eval", "return 6 * 7;"}), "42");
  run("function lib_add(%a, %b) { return %a + %b; }");
  EXPECT_EQ(call({"call", "lib_add", "2", "3"}), "5");
  EXPECT_EQ(run("return call(\"lib_add\", 4, 5);"), "9");
  // Calling an unknown function gives empty text.
  EXPECT_EQ(call({"call", "lib_nothing"}), "");
  Con::setVariable("$lib::v", "value");
  EXPECT_EQ(call({"getVariable", "$lib::v"}), "value");
  // The leading $ may be left out of the name.
  EXPECT_EQ(call({"getVariable", "lib::v"}), "value");
  EXPECT_EQ(call({"isFunction", "lib_add"}), "1");
  EXPECT_EQ(call({"isFunction", "lib_never_defined"}), "0");
  Con::setVariable("$libdel::a", "1");
  Con::setVariable("$libdel::b", "2");
  // The pattern removes both variables, and a deleted variable reads as empty text.
  call({"deleteVariables", "$libdel::*"});
  EXPECT_EQ(var("$libdel::a"), "");
  EXPECT_EQ(var("$libdel::b"), "");
}

TEST(Eval, ExportPrintsAndWritesNoFile) {
  Con::setVariable("$libexp::x", "1");
  {
    libtest::PrintCapture cap;
    call({"export", "$libexp::*"});
    EXPECT_TRUE(cap.contains("$libexp::x = \"1\";"));
  }
  call({"export", "$libexp::*", "game/out.cs"});
  EXPECT_FALSE(std::filesystem::exists(libtest::discRoot() + "/game/out.cs"));
}

TEST(Eval, TraceEchoAndTags) {
  {
    libtest::PrintCapture cap;
    call({"trace", "1"});
    call({"trace", "0"});
    call({"echo", "a", "b", "c"});
    // An assertion that ends the test here, because the next lines index the first two entries.
    ASSERT_GE(cap.lines.size(), 3u);
    EXPECT_EQ(cap.lines[0], "Console trace is on.");
    EXPECT_EQ(cap.lines[1], "Console trace is off.");
    EXPECT_TRUE(cap.contains("abc"));
  }
  // A tagged text is the byte 1, a number, a blank and the text: getTag gives the number, detag
  // what follows the blank. The literal is split because a hex escape would otherwise take the
  // digits 42 into itself.
  EXPECT_EQ(call({"getTag", "\x01" "42 hello"}), "42");
  EXPECT_EQ(call({"detag", "\x01" "42 hello"}), "hello");
  // With no blank after the number there is no text to give, yet the tag can still be read.
  // Untagged text passes through both functions unchanged.
  EXPECT_EQ(call({"detag", "\x01" "42"}), "");
  EXPECT_EQ(call({"getTag", "\x01" "42"}), "42");
  EXPECT_EQ(call({"getTag", "plain"}), "plain");
  EXPECT_EQ(call({"detag", "plain"}), "plain");
}

TEST(FileText, NamesTakenApart) {
  struct Case {
    const char* fn;
    const char* in;
    const char* out;
  } cases[] = {
      {"fileExt", "dir.old/file", ".old/file"}, {"fileExt", "file", ""},
      {"fileExt", "a/b.txt", ".txt"},           {"fileBase", "a/b.c.d", "b.c"},
      {"fileBase", "a/b", "b"},                 {"filePath", "file.txt", ""},
      {"filePath", "a/b/c.cs", "a/b"},          {"fileName", "a/b/", ""},
      {"fileName", "a/b/c.cs", "c.cs"},         {"fileName", "c.cs", "c.cs"},
  };
  // The extension starts at the last dot of the whole path, even one in a folder name, so
  // "dir.old/file" gives ".old/file". The base name loses only its last extension: "b.c.d" becomes
  // "b.c".
  for (const Case& c : cases)
    EXPECT_EQ(call({c.fn, c.in}), c.out) << c.fn << "(" << c.in << ")";
}

TEST(FileQueries, FindCountAndSizes) {
  EXPECT_EQ(call({"isFile", "game/main.cs"}), "1");
  EXPECT_EQ(call({"isFile", "game/vol/zipped/z2.cs"}), "1");
  EXPECT_EQ(call({"isFile", "game/none.cs"}), "0");
  // Repeats the text that the set-up writes to top.cs, 19 bytes, so the two have to be changed
  // together.
  EXPECT_EQ(call({"fileSize", "game/top.cs"}), std::to_string(std::string("$lib::top = \"top\";\n").size()));
  EXPECT_EQ(call({"fileSize", "game/none.cs"}), "-1");
  EXPECT_EQ(call({"fileSize", ""}), "-1");
  // z.cs and z2.cs match; lines.txt in the same folder does not.
  EXPECT_EQ(call({"getFileCount", "game/vol/zipped/*.cs"}), "2");
  std::vector<std::string> found;
  // An empty name marks the end of the matches.
  for (std::string f = call({"findFirstFile", "game/vol/zipped/*.cs"}); !f.empty();
       f = call({"findNextFile", "game/vol/zipped/*.cs"}))
    found.push_back(f);
  EXPECT_EQ(found.size(), 2u);
  // After the end, findNextFile starts again from the first match.
  EXPECT_FALSE(call({"findNextFile", "game/vol/zipped/*.cs"}).empty());
  // A tab separates the patterns: two scripts in the volume and basic.bas make 3.
  EXPECT_EQ(call({"getFileCountMultiExpr", "game/vol/zipped/*.cs\tgame/*.bas"}), "3");
  EXPECT_FALSE(call({"findFirstFileMultiExpr", "game/*.bas"}).empty());
  // Requests that would change the disc answer "0", and main.cs must still exist after the delete.
  EXPECT_EQ(call({"isWriteableFileName", "game/main.cs"}), "0");
  EXPECT_EQ(call({"createPath", "game/newdir/"}), "0");
  EXPECT_EQ(call({"fileDelete", "game/main.cs"}), "0");
  EXPECT_EQ(call({"pathCopy", "game/main.cs", "game/copy.cs"}), "0");
  EXPECT_TRUE(std::filesystem::exists(libtest::discRoot() + "/game/main.cs"));
}

TEST(FileQueries, CrcMatchesZlib) {
  // A separate folder for the Python script, so that it never lands on the disc under test.
  ztest::TempDisc tmp;
  for (const char* f : {"game/main.cs", "game/vol/zipped/lines.txt"}) {
    // The disc file's bytes, or the member's, fed to Python's zlib.crc32.
    std::string path = std::string(f);
    std::string host = libtest::discRoot() + "/" + path;
    std::string prog;
    // A host path cannot reach a zip member, so Python opens the volume itself and reads the
    // member's inflated bytes.
    if (path.find("vol/") != std::string::npos)
      prog = "import zipfile,zlib\nz=zipfile.ZipFile('" + libtest::discRoot() +
             "/game/vol.zip')\nv=zlib.crc32(z.read('zipped/lines.txt'))\n";
    else
      prog = "import zlib\nv=zlib.crc32(open('" + host + "','rb').read())\n";
    // The engine keeps the register without the final inversion that zlib applies.
    prog += "import ctypes\nprint(ctypes.c_int32(v ^ 0xFFFFFFFF).value)\n";
    // c_int32 makes Python print the register as a signed number, the form in which getFileCRC
    // returns it.
    tmp.write("p.py", prog);
    std::string expected = tmp.capture("python3 p.py");
    // print ends its output with a newline that the function's result does not have.
    while (!expected.empty() && expected.back() == '\n')
      expected.pop_back();
    EXPECT_EQ(call({"getFileCRC", f}), expected) << f;
  }
  EXPECT_EQ(call({"getFileCRC", "game/none.cs"}), "-1");
}

TEST(Platform, QuitEndsTheProgram) {
  // The death test runs quit in a child process, so the test program itself goes on, and matches
  // the text against the child's error output.
  EXPECT_DEATH(call({"quit"}), "Platform::postQuitMessage");
}

}  // namespace
