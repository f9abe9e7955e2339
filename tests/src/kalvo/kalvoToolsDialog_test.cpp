// Tools and talk dialogs read through the exit hook: the failures that end the program, a second
// load, and the cases the script run on xmlDisc does not reach.
#include "kalvo/kalvoTools.h"
#include "kalvo/talkDialog.h"
#include "kalvoXmlTestEnv.h"

namespace {

TEST_F(KalvoXmlTest, ToolFilesThatEndTheProgram) {
  // Well-formed XML with the wrong root element: the parse succeeds, so the bad-format message is
  // due and not the load failure.
  put("tools/notools.xml", "<tool id=\"brush\"/>");
  // The mismatched end tag starts at column 21 and agrees with the open element's name for its
  // first six characters, so the parser stops at the "s" in column 27.
  put("tools/broken.xml", "<tools><tool id=\"a\"></tools>");
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {
      {"tools/notools.xml", "Bad format 'tools/notools.xml'"},
      {"tools/missing.xml", "Could not load 'tools/missing.xml'. Error='' 1:1. Exiting.\n"},
      {"tools/broken.xml", "Could not load 'tools/broken.xml'. Error='Error reading end tag.' "
                           "1:27. Exiting.\n"},
  };
  for (const Case& c : cases) {
    KalvoTools tools;
    // The hook only records the status and returns, so load carries on and must itself return
    // false. Clearing here lets each case demand exactly one exit, with status 1.
    sExits.clear();
    EXPECT_FALSE(tools.load(c.path)) << c.path;
    EXPECT_EQ(std::vector<S32>{1}, sExits) << c.path;
    // Whole lines are compared, so the trailing newline matters: the load failure has one, the
    // bad-format message has none. The log is not emptied between cases; the path in each line
    // tells them apart.
    EXPECT_TRUE(logged(c.line)) << "expected the line: " << c.line;
    EXPECT_FALSE(logged(std::string("[Kalvo] Loaded '") + c.path + "' tools"));
  }
}

TEST_F(KalvoXmlTest, ASecondToolFileReplacesTheToolsAndTheCurrentTool) {
  // The two keys differ only in case. Lookup ignores case for both the tool and the key, and the
  // first variable wins, hence "1" and not "2".
  put("tools/one.xml",
      "<tools><tool id=\"brush\"><gameplay><variable key=\"speed\" value=\"1\"/>"
      "<variable key=\"Speed\" value=\"2\"/></gameplay></tool></tools>");
  put("tools/two.xml", "<tools><tool id=\"pencil\"/></tools>");
  KalvoTools tools;
  ASSERT_TRUE(tools.load("tools/one.xml"));
  EXPECT_TRUE(logged("[Kalvo] Loaded 'tools/one.xml' tools"));
  EXPECT_STREQ("1", tools.getToolGameplay("BRUSH", "SPEED"));
  // Points at a tool of the first file. The second load has to reset it, or it would still refer
  // to a tool that has been replaced.
  tools.current = tools.findTool("brush");
  ASSERT_NE(nullptr, tools.current);
  ASSERT_TRUE(tools.load("tools/two.xml"));
  EXPECT_EQ(nullptr, tools.current);
  EXPECT_EQ(nullptr, tools.findTool("brush"));
  EXPECT_NE(nullptr, tools.findTool("Pencil"));
  EXPECT_STREQ("", tools.getToolGameplay("pencil", "speed"));
}

TEST_F(KalvoXmlTest, DialogFilesThatEndTheProgram) {
  put("dialogs/nodialog.xml", "<monologue background=\"x\"/>");
  struct Case {
    const char* path;
    const char* line;
  } cases[] = {
      {"dialogs/nodialog.xml", "Bad format 'dialogs/nodialog.xml'"},
      {"dialogs/missing.xml", "Could not load 'dialogs/missing.xml'. Error='' 1:1. Exiting.\n"},
  };
  for (const Case& c : cases) {
    TalkDialog dialog;
    sExits.clear();
    EXPECT_FALSE(dialog.load(c.path)) << c.path;
    EXPECT_EQ(std::vector<S32>{1}, sExits) << c.path;
    EXPECT_TRUE(logged(c.line)) << "expected the line: " << c.line;
  }
}

TEST_F(KalvoXmlTest, DialogGettersOutsideTheMonologuesAreNeutral) {
  // character_04 is present on purpose: index 4 must still give an empty string, since the getters
  // accept only 0 to 3. The two text elements show which one is used.
  put("dialogs/one.xml",
      "<dialog><monologue background=\"stage\"><text textid=\"a\" color=\"0 0 0\" "
      "readfactor=\"2.5\"/><character_03 bitmap=\"last\"/><character_04 bitmap=\"none\"/>"
      "<text textid=\"second text\"/></monologue></dialog>");
  put("dialogs/empty.xml", "<dialog/>");
  TalkDialog dialog;
  ASSERT_TRUE(dialog.load("dialogs/one.xml"));
  EXPECT_STREQ("a", dialog.getCurrentTextID()) << "the first text counts";
  EXPECT_STREQ("last", dialog.getCurrentCharacterBitmap(3));
  EXPECT_STREQ("", dialog.getCurrentCharacterEffect(3));
  EXPECT_FLOAT_EQ(2.5f, dialog.getCurrentReadFactor());
  // Black in the file, while the neutral colour is white, so a red of 0 proves that the attribute
  // was read.
  EXPECT_FLOAT_EQ(0.0f, dialog.getCurrentColor().red);
  for (S32 character : {-1, 4, 255, 256})
    EXPECT_STREQ("", dialog.getCurrentCharacterBitmap(character)) << character;

  // The file has one monologue, so index 1 is the first one outside and 255 the largest a U8
  // holds. Selecting them is allowed; the getters then answer with empty strings, a read factor of
  // 1 and opaque white.
  for (U8 index : {U8(1), U8(255)}) {
    dialog.setMonologueCurrent(index);
    EXPECT_STREQ("", dialog.getCurrentBackground());
    EXPECT_STREQ("", dialog.getCurrentTextID());
    EXPECT_STREQ("", dialog.getCurrentCharacterBitmap(0));
    EXPECT_FLOAT_EQ(1.0f, dialog.getCurrentReadFactor());
    const ColorF c = dialog.getCurrentColor();
    EXPECT_EQ((std::vector<F32>{1, 1, 1, 1}), (std::vector<F32>{c.red, c.green, c.blue, c.alpha}));
  }
  // An empty dialog loads with no monologues; 256 of them report 0.
  ASSERT_TRUE(dialog.load("dialogs/empty.xml"));
  EXPECT_EQ(0, dialog.getMonologueCount());
  std::string many = "<dialog>";
  // The count wraps modulo 256, so 257 monologues report 1. A count that stopped at its maximum
  // would report 255.
  for (U32 i = 0; i < 257; i++)
    many += "<monologue/>";
  put("dialogs/many.xml", many + "</dialog>");
  ASSERT_TRUE(dialog.load("dialogs/many.xml"));
  EXPECT_EQ(1, dialog.getMonologueCount());
  EXPECT_TRUE(sExits.empty());
}

}  // namespace
