// The game's XML loading over TinyXML: what a load leaves in the document, the failure messages
// (through the exit hook), and that nothing is ever written.
#include <filesystem>

#include <tinyxml.h>

#include "kalvoXmlTestEnv.h"
#include "platform/fileStream.h"

namespace {

// The order of directory iteration is unspecified, so the paths are sorted to make two listings
// comparable with ==.
std::vector<std::string> discFiles(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(KalvoXmlTest, ASecondLoadLeavesNothingOfTheFirst) {
  // The second top-level element is there so that a load which dropped only the old root would be
  // noticed.
  put("first.xml", "<first><a>1</a></first><extra/>");
  put("second.xml", "<second/>");
  put("broken.xml", "<broken><a></b></broken>");
  TiXmlDocument doc;
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "first.xml"));
  // Every load names its file; only a failed one as a warning.
  EXPECT_EQ(levelOf("TiXmlDocument::LoadFile() 'first.xml'"), int(ConsoleLogEntry::Normal));
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "second.xml"));
  EXPECT_EQ(nullptr, doc.FirstChildElement("first"));
  EXPECT_EQ(nullptr, doc.FirstChildElement("extra"));
  ASSERT_NE(nullptr, doc.FirstChildElement("second"));
  // First and last child being the same node means that the document has exactly one top-level
  // node.
  EXPECT_EQ(doc.FirstChild(), doc.LastChild());

  // A failed parse, then a file that is missing: nothing of either, and the missing file reports
  // the cleared document's empty description at 1:1.
  EXPECT_FALSE(kalvoXmlLoadFile(doc, "broken.xml"));
  EXPECT_STREQ("Error reading end tag.", doc.ErrorDesc());
  EXPECT_EQ(levelOf("TiXmlDocument::LoadFile() 'broken.xml'"), int(ConsoleLogEntry::Warning));
  // The document still holds the parse error of broken.xml at this point, so the load has to clear
  // the error as well as the nodes.
  EXPECT_FALSE(kalvoXmlLoadFile(doc, "missing.xml"));
  EXPECT_EQ(nullptr, doc.FirstChild());
  EXPECT_STREQ("", doc.ErrorDesc());
  EXPECT_EQ(1, doc.ErrorRow());
  EXPECT_EQ(1, doc.ErrorCol());
  EXPECT_TRUE(logged("TiXmlDocument::LoadFile(): Error, bad xml file size! [0]"));
  EXPECT_TRUE(sExits.empty()) << "the caller decides what a failed load means";
  // And a good file parses again after both.
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "second.xml"));
  EXPECT_FALSE(doc.Error());
}

TEST_F(KalvoXmlTest, TheDocumentsNameAndAnOpenStreamLoadTheSame) {
  put("named.xml", "<root>text</root>");
  // The constructor's argument becomes the document's value, which the overload without a path
  // takes as the file to load.
  TiXmlDocument byName("named.xml");
  ASSERT_TRUE(kalvoXmlLoadFile(byName));
  EXPECT_STREQ("named.xml", byName.Value()) << "the document keeps its name";
  EXPECT_STREQ("text", byName.FirstChildElement("root")->GetText());

  FileStream stream;
  ASSERT_TRUE(stream.open("named.xml", Stream::Read, true));
  TiXmlDocument fromStream;
  ASSERT_TRUE(kalvoXmlLoadFile(fromStream, &stream));
  EXPECT_STREQ("text", fromStream.FirstChildElement("root")->GetText());
}

TEST_F(KalvoXmlTest, MissingEmptyAndOutsideFilesReadAsSizeZero) {
  put("empty.xml", "");
  // The last two paths lead out of the disc. They must behave like a missing file, even when the
  // host has a file of that name.
  for (const char* path : {"nothing/here.xml", "empty.xml", "../outside.xml", "/etc/hostname"}) {
    // All four paths expect the same line, so a line left from the previous path would satisfy the
    // check.
    mLog->lines.clear();
    TiXmlDocument doc;
    EXPECT_FALSE(kalvoXmlLoadFile(doc, path)) << path;
    EXPECT_TRUE(logged("TiXmlDocument::LoadFile(): Error, bad xml file size! [0]")) << path;
  }
}

TEST_F(KalvoXmlTest, TheFailurePolicyFormatsCutsAndExits) {
  put("broken.xml", "<a>\n  <b></c>\n</a>");
  TiXmlDocument doc;
  ASSERT_FALSE(kalvoXmlLoadFile(doc, "broken.xml"));
  // The name passed differs from the file's, which shows that the message quotes the argument and
  // takes only the error text and position from the document.
  kalvoXmlLoadFailed(doc, "broken");
  const std::string expected = std::string("Could not load 'broken'. Error='") + doc.ErrorDesc() +
                               "' " + std::to_string(doc.ErrorRow()) + ":" +
                               std::to_string(doc.ErrorCol()) + ". Exiting.\n";
  EXPECT_TRUE(logged(expected)) << expected;
  // Rows count from 1: the wrong end tag stands after the first newline, so on row 2.
  EXPECT_EQ(2, doc.ErrorRow());
  EXPECT_EQ(std::vector<S32>{1}, sExits);

  // A name of 2,000 characters: the message is cut to 1,023 characters.
  const std::string longName(2000, 'n');
  mLog->lines.clear();
  kalvoXmlLoadFailed(doc, longName.c_str());
  ASSERT_FALSE(mLog->lines.empty());
  // The text before the name takes 16 characters, leaving room for 1,007 of the 2,000. The error,
  // the position and the closing newline are all cut off.
  EXPECT_EQ(1023u, mLog->lines.back().size());
  EXPECT_EQ(0u, mLog->lines.back().find("Could not load 'nnn"));

  kalvoXmlBadFormat("file.xml");
  EXPECT_TRUE(logged("Bad format 'file.xml'"));
  // The list was not cleared in this test: two load failures and one bad format make three exits.
  EXPECT_EQ((std::vector<S32>{1, 1, 1}), sExits);
}

TEST_F(KalvoXmlTest, SavingReturnsFalseAndCreatesNothing) {
  put("keep.xml", "<keep/>");
  // Taken after put, so that keep.xml is already in the listing and any difference comes from the
  // saves.
  const std::vector<std::string> before = discFiles(sDisc->root);
  TiXmlDocument doc("made.xml");
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "keep.xml"));
  // Three targets are tried: no path given, a new file, and a file that already exists.
  EXPECT_FALSE(kalvoXmlSaveFile(doc));
  EXPECT_FALSE(kalvoXmlSaveFile(doc, "saved.xml"));
  EXPECT_FALSE(kalvoXmlSaveFile(doc, "keep.xml"));
  EXPECT_EQ(before, discFiles(sDisc->root));
  // Relative to the working directory of the process, which the listing of the disc folder does
  // not cover.
  EXPECT_FALSE(std::filesystem::exists("made.xml"));
  EXPECT_FALSE(std::filesystem::exists("saved.xml"));
}

TEST_F(KalvoXmlTest, ElementTextIsCondensedAndEncodingsAreDetected) {
  // White space condensed (TinyXML's default), a UTF-8 byte-order mark recognised.
  put("text.xml", "\xEF\xBB\xBF<r><t>  two\n   words  </t><n/></r>");
  TiXmlDocument doc;
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "text.xml"));
  const TiXmlElement* r = doc.FirstChildElement("r");
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("two words", kalvoXmlText(r, "t"));
  // An element without text and an absent element both give null, so a caller cannot tell them
  // apart by this result.
  EXPECT_EQ(nullptr, kalvoXmlText(r, "n"));
  EXPECT_EQ(nullptr, kalvoXmlText(r, "absent"));
  Con::setVariable("$Xml::id", "42");
  put("ids.xml", "<r><a>Xml::id</a><b>$Xml::id</b><c>$Xml::unset</c><d/></r>");
  ASSERT_TRUE(kalvoXmlLoadFile(doc, "ids.xml"));
  // 7 is neither the variable's value nor the 0 of an unset one, so an id that was left alone can
  // be told from one that was written.
  S32 ids[4] = {7, 7, 7, 7};
  const char* names[4] = {"a", "b", "c", "d"};
  for (U32 i = 0; i < 4; i++)
    kalvoXmlTextID(doc.FirstChildElement("r"), names[i], ids[i]);
  // The text names a console variable with or without the leading dollar sign; both spellings
  // reach the same 42.
  EXPECT_EQ(42, ids[0]);
  EXPECT_EQ(42, ids[1]);
  EXPECT_EQ(0, ids[2]) << "an unset variable gives 0";
  EXPECT_EQ(7, ids[3]) << "an element without text leaves the id";
}

}  // namespace
