// FileObject: the bytes writeObject hands to its file, a zip member that cannot be read whole,
// and the writes that fail on the read-only disc. Line reading is covered by
// tests/scripts/library/fileObject.cs through the script runner.
#include <gtest/gtest.h>

#include <string>

#include "arrayfileTestEnv.h"
#include "console/fileObject.h"
#include "core/resManager.h"
#include "../stringStream.h"

namespace {

using aftest::PrintCapture;

class FileObjectTest : public aftest::SimTest {};

TEST_F(FileObjectTest, WriteObjectFramesThePersistenceText) {
  run("new SimObject(WriteProbe) { answer = 42; };");
  SimObject* probe = Sim::findObject("WriteProbe");
  ASSERT_NE(probe, nullptr);
  StringStream objectText;
  // The expected text comes from the object's own write, so the cases below check only what
  // writeObject puts around it, not how an object is laid out.
  probe->write(objectText, 0, 0);
  ASSERT_NE(objectText.text.find("new SimObject(WriteProbe)"), std::string::npos);

  struct Case {
    const char* prepend;
    std::string expected;
  };
  // A null prepend puts a line break ahead of the object, while an empty string counts as a
  // prepend and adds nothing in front. Each form ends in one extra CR LF.
  const Case cases[] = {
      {nullptr, "\r\n" + objectText.text + "\r\n"},
      {"%obj = ", "%obj = " + objectText.text + "\r\n"},
      {"", objectText.text + "\r\n"},
  };
  for (const Case& c : cases) {
    StringStream out;
    FileObject::writeObject(out, probe, c.prepend);
    EXPECT_EQ(out.text, c.expected) << "prepend " << (c.prepend ? c.prepend : "(none)");
  }
}

TEST_F(FileObjectTest, WriteObjectOfAMissingObjectSaysSo) {
  run("$t::f = new FileObject();");
  PrintCapture capture;
  // One lookup goes by name, the other by id with a prepend. Both print the same line, and they do
  // so with no file open.
  run("$t::f.writeObject(\"NoSuchObject\"); $t::f.writeObject(999999, \"x\");");
  EXPECT_EQ(capture.lines, (std::vector<std::string>{"FileObject::writeObject - Invalid Object!",
                                                     "FileObject::writeObject - Invalid Object!"}));
}

TEST_F(FileObjectTest, WritesFailOnTheDisc) {
  ztest::TempDisc& d = aftest::disc();
  d.write("w/existing.txt", "keep\r\n");
  d.mount();
  FileObject* f = new FileObject;
  ASSERT_TRUE(f->registerObject());
  EXPECT_FALSE(f->openForRead("w/existing.txt")) << "the native openForRead never opens";
  // An existing file, a new one in an existing directory, one whose directory is missing too, and
  // one at the top. The third lets the check on "fresh" show that a refused open creates no
  // directory either.
  const char* names[] = {"w/existing.txt", "w/new.txt", "fresh/new.txt", "top.txt"};
  for (const char* name : names) {
    EXPECT_FALSE(f->openForWrite(name, false)) << name;
    EXPECT_FALSE(f->openForWrite(name, true)) << name << " (append)";
    // Writing after a refused open must have no effect; the final read of existing.txt covers both
    // the plain and the append attempt.
    f->writeLine("lost");
    f->writeObject(f, nullptr);
  }
  f->close();
  EXPECT_EQ(d.read("w/existing.txt"), "keep\r\n");
  EXPECT_FALSE(std::filesystem::exists(d.path("w/new.txt")));
  EXPECT_FALSE(std::filesystem::exists(d.path("fresh")));
  EXPECT_FALSE(std::filesystem::exists(d.path("top.txt")));
  f->deleteObject();
}

// A deflated member whose compressed bytes are damaged cannot be read whole: the open fails and
// no partly read text reaches the script.
TEST_F(FileObjectTest, ADamagedZipMemberIsRefused) {
  ztest::TempDisc& d = aftest::disc();
  std::string body;
  for (int i = 0; i < 400; i++)
    body += "line " + std::to_string(i) + " of the damaged member\r\n";
  d.write("stage/zipped/good.txt", body);
  d.write("stage/zipped/bad.txt", body);
  // zip runs inside stage so that member names start at "zipped/", which getinfo and the script's
  // paths rely on.
  ASSERT_EQ(d.run("mkdir -p dz && cd stage && zip -q -r ../dz/vol.zip zipped"), 0);
  // Overwrites the middle of bad.txt's compressed data (the member after its local header).
  ASSERT_EQ(d.python("import zipfile\n"
                     "z = zipfile.ZipFile('dz/vol.zip')\n"
                     "i = z.getinfo('zipped/bad.txt')\n"
                     "assert i.compress_type == 8\n"
                     "data = bytearray(open('dz/vol.zip', 'rb').read())\n"
                     "start = i.header_offset + 30 + len(i.filename) + len(i.extra)\n"
                     "for k in range(start + 4, start + i.compress_size - 4):\n"
                     "    data[k] ^= 0x5A\n"
                     "open('dz/vol.zip', 'wb').write(data)\n"),
            0);
  // The XOR leaves all sizes and the zip directory as they were, so the archive can still be
  // listed and the damage shows only when bad.txt is unpacked.
  d.mount();
  ResourceManager->searchPath("dz");
  // The same object first opens good.txt and still has 399 of its lines unread when bad.txt is
  // refused. The end-of-file flag and the empty line then show that the old text was dropped too.
  run("$t::f = new FileObject();"
      "$t::good = $t::f.openForRead(\"dz/vol/zipped/good.txt\");"
      "$t::first = $t::f.readLine();"
      "$t::bad = $t::f.openForRead(\"dz/vol/zipped/bad.txt\");"
      "$t::eof = $t::f.isEOF();"
      "$t::after = $t::f.readLine();");
  EXPECT_STREQ(Con::getVariable("$t::good"), "1");
  EXPECT_STREQ(Con::getVariable("$t::first"), "line 0 of the damaged member");
  EXPECT_STREQ(Con::getVariable("$t::bad"), "0");
  EXPECT_STREQ(Con::getVariable("$t::eof"), "1");
  EXPECT_STREQ(Con::getVariable("$t::after"), "");
}

}  // namespace
