// The system message tables in every language, the error screen's measuring and font, and the
// mute shared by the blocking screens; the screen's pictures are checked end to end
// (errorScreen/checkErrorScreen.py).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/os/osFont.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/systemMessages.h"
#include "shell/wiiErrorScreen.h"

namespace {

struct TableRow {
  const char* table;
  std::string key;
  const char* text[6];
};

std::vector<TableRow> allRows() {
  std::vector<TableRow> rows;
#define SYSMSG_DVD(key, en, de, fr, es, it, nl) rows.push_back({"dvd", #key, {en, de, fr, es, it, nl}});
#define SYSMSG_NAND(key, en, de, fr, es, it, nl) rows.push_back({"nand", #key, {en, de, fr, es, it, nl}});
#define SYSMSG_CONT(key, en, de, fr, es, it, nl) rows.push_back({"cont", #key, {en, de, fr, es, it, nl}});
#include "shell/systemMessages.def"
  return rows;
}

// The printf conversions of a text in order ("%%" is none).
std::string specifiers(const char* text) {
  std::string out;
  for (const char* p = text; *p; p++) {
    if (*p != '%')
      continue;
    p++;
    while (*p && strchr("-+ #0123456789.lhz", *p))
      p++;
    if (!*p)
      break;
    if (*p != '%')
      out += *p;
  }
  return out;
}

// Sets the system language both ways the shell reads it: g_wiiLanguage for the tables and the
// host setting behind getTitleName.
void setLanguage(U8 language) {
  g_wiiLanguage = language;
  HostSettings s = *hostSettings();
  s.language = language >= 1 && language <= 6 ? language : 1;
  hostSetSettings(&s);
}

class SystemMessages : public ::testing::Test {
protected:
  void TearDown() override { setLanguage(1); }
};

TEST_F(SystemMessages, EveryRowKeepsTheEnglishSpecifiersAndIsLatin1) {
  for (const TableRow& row : allRows()) {
    ASSERT_NE(row.text[0], nullptr) << row.table << " " << row.key;
    const std::string english = specifiers(row.text[0]);
    for (int lang = 0; lang < 6; lang++) {
      const char* t = row.text[lang];
      if (!t)
        continue;
      EXPECT_EQ(specifiers(t), english) << row.table << " " << row.key << " language column " << lang;
      for (const unsigned char* p = (const unsigned char*)t; *p; p++) {
        // A UTF-8 encoded Latin-1 letter would show as 0xC3 or 0xC2 and a continuation byte.
        bool utf8 = (p[0] == 0xC3 || p[0] == 0xC2) && p[1] >= 0x80 && p[1] <= 0xBF;
        EXPECT_FALSE(utf8) << row.table << " " << row.key << " column " << lang;
        EXPECT_FALSE(*p >= 0x80 && *p <= 0x9F) << row.table << " " << row.key << " column " << lang;
      }
    }
  }
}

TEST_F(SystemMessages, LanguagesChooseTheirColumnAndOthersEnglish) {
  const std::vector<TableRow> rows = allRows();
  struct Case {
    U8 language;
    int column;
  } cases[] = {{0, 0}, {1, 0}, {7, 0}, {255, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}};
  for (const Case& c : cases) {
    setLanguage(c.language);
    for (int key = 0; key <= 13; key++) {
      const TableRow& row = rows[4 + key];  // four drive rows first
      const char* want = row.text[c.column] ? row.text[c.column] : row.text[0];
      if (key == 10)
        continue;  // formatted with the title: below
      EXPECT_STREQ(wiiGetNANDMessage(key), want) << "language " << int(c.language) << " NAND " << key;
    }
    for (int key = 0; key <= 10; key++) {
      const TableRow& row = rows[4 + 15 + key];
      EXPECT_STREQ(wiiGetCONTMessage(key), row.text[c.column] ? row.text[c.column] : row.text[0])
          << "language " << int(c.language) << " controller " << key;
    }
  }
  // Dutch shows NAND 7 in English: it has no text of its own.
  setLanguage(6);
  EXPECT_STREQ(wiiGetNANDMessage(7), rows[4 + 7].text[0]);
  const std::string full8 = wiiGetNANDMessage(8), full9 = wiiGetNANDMessage(9);
  EXPECT_NE(full8, full9) << "keys 8 and 9 differ in Dutch";
}

TEST_F(SystemMessages, ConsoleRowsAndFormattingWithTheTitle) {
  struct Case {
    U8 language;
    const char* (*lookup)(S32);
    S32 key;
    const char* want;
  } cases[] = {
      {1, systemDvdMessage, 4, "Please insert the Gadro Disc."},
      {1, systemDvdMessage, 6, "Please insert the Gadro Disc."},
      {2, systemDvdMessage, 4, "Bitte schiebe die Kalvo Party-Disc ein."},
      {4, systemDvdMessage, 6, "Inserta el disco de Kalvo Party."},
      {5, systemDvdMessage, 4, "Inserisci il disco di Kalvo Party."},
      {6, systemDvdMessage, 4, "Voer de disk van Kalvo Party in."},
      {1, systemDvdMessage, -1,
       "   An error has occurred.\n\n   Press the EJECT Button, remove the Disc,\n   and turn off "
       "the power to the console.\n   Please refer to the Wii Operations Manual\n   for details."},
      {1, systemDvdMessage, 11,
       "   The Disc could not be read.\n   Please refer to the Wii Operations Manual\n   for "
       "details."},
      {2, systemDvdMessage, 12, "Unknown Dvd error."},
      {1, systemDvdMessage, 3, "Unknown Dvd error."},
      {3, systemDvdMessage, 5, "Unknown Dvd error."},
      {1, systemDvdMessage, 9, "Unknown Dvd error."},
      {1, systemDvdMessage, -2, "Unknown Dvd error."},
      {1, wiiGetNANDMessage, 10, "The Gadro file cannot be used because the data is corrupted."},
      {2, wiiGetNANDMessage, 10,
       "Die Kalvo Party-Datei ist fehlerhaft und kann daher nicht verwendet werden."},
      {2, wiiGetNANDMessage, 2, "Ohne Speichern fortfahren."},
      {2, wiiGetNANDMessage, 5, "Ohne Speichern fortfahren"},
      {1, wiiGetNANDMessage, 14, "Unknown NAND error."},
      {2, wiiGetNANDMessage, -1, "Unknown NAND error."},
      {1, wiiGetNANDMessage, 13,
       "The Wii System Memory has been damaged. Please refer to the Wii Operations Manual for "
       "details."},
      {1, wiiGetCONTMessage, 5,
       "Data for a game other than  XXXX is currently in the Wii Remote memory. Overwrite data?"},
      {1, wiiGetCONTMessage, 9, "Communications with the Wii Remote have been interrupted."},
  };
  for (const Case& c : cases) {
    setLanguage(c.language);
    EXPECT_STREQ(c.lookup(c.key), c.want) << "language " << int(c.language) << " key " << c.key;
  }
  for (S32 none : {0, 1, 2, 7, 8, 10}) EXPECT_EQ(systemDvdMessage(none), nullptr) << none;
  for (S32 none : {-1, 11, 100}) EXPECT_EQ(wiiGetCONTMessage(none), nullptr) << none;
  // The platform's lookup is the shell's once its services are installed.
  shellInstallServices();
  setLanguage(1);
  EXPECT_STREQ(wiiGetDvdMessage(6), "Please insert the Gadro Disc.");

  // Every text comes back formatted: the title in, only NAND 1 and 7 keep a "%d" for the caller.
  for (U8 language = 1; language <= 6; language++) {
    setLanguage(language);
    for (S32 key = -1; key <= 14; key++) {
      std::string nand = wiiGetNANDMessage(key);
      EXPECT_EQ(nand.find("%s"), std::string::npos) << int(language) << " NAND " << key;
      EXPECT_EQ(nand.find("%d") != std::string::npos, key == 1 || key == 7)
          << int(language) << " NAND " << key;
      if (const char* dvd = systemDvdMessage(key)) {
        EXPECT_EQ(strchr(dvd, '%'), nullptr) << int(language) << " drive " << key;
      }
      if (const char* cont = wiiGetCONTMessage(key)) {
        EXPECT_EQ(strchr(cont, '%'), nullptr) << int(language) << " controller " << key;
      }
    }
  }
}

TEST_F(SystemMessages, DriveTextsStartLinesWithThreeSpacesInEveryLanguage) {
  for (const TableRow& row : allRows()) {
    if (strcmp(row.table, "dvd") || (row.key != "Fatal" && row.key != "Retry"))
      continue;
    for (const char* t : row.text) {
      ASSERT_NE(t, nullptr);
      std::vector<std::string> lines;
      std::string all = t;
      for (size_t at = 0;;) {
        size_t nl = all.find('\n', at);
        lines.push_back(all.substr(at, nl - at));
        if (nl == std::string::npos)
          break;
        at = nl + 1;
      }
      for (size_t i = 0; i < lines.size(); i++) {
        if (row.key == "Fatal" && i == 1) {
          EXPECT_EQ(lines[i], "") << "the fatal text's blank line: " << t;
          continue;
        }
        EXPECT_EQ(lines[i].compare(0, 3, "   "), 0) << t;
        EXPECT_NE(lines[i][3], ' ') << t;
      }
      EXPECT_EQ(lines.size(), row.key == "Fatal" ? 6u : 3u) << t;
    }
  }
}

TEST_F(SystemMessages, RowsThatDifferOnlyInSomeLanguages) {
  const std::vector<TableRow> rows = allRows();
  auto nand = [&](int key) { return rows[4 + key].text; };
  for (int column = 0; column < 6; column++) {
    // NAND 2 and 5 differ only in German (the point), 8 and 9 only in Italian and Dutch.
    EXPECT_EQ(std::string(nand(2)[column]) == nand(5)[column], column != 1) << column;
    EXPECT_EQ(std::string(nand(8)[column]) == nand(9)[column], column < 4) << column;
    // 3 and 6 are the same everywhere.
    EXPECT_STREQ(nand(3)[column], nand(6)[column]) << column;
  }
}

TEST(ErrorScreen, MeasuresRowsAsTheScreenWrapsThem) {
  U32 w = 1, h = 1;
  wiiErrorStringWidth(nullptr, w, h);
  EXPECT_EQ(w, 0u);
  const void* font = wiiErrorFontBuffer();
  ASSERT_NE(font, nullptr) << "the font is prepared by the first measure";
  // A block of its own from the allocator, in MEM2 where the GPU reads it, not the heap's top.
  EXPECT_TRUE(OSIsArenaRange(font, OS_FONT_SIZE_ANSI));
  EXPECT_GE(OSCachedToPhysical(font), OS_MEM2_PHYSICAL_BASE);
  const std::string hundred(100, 'x'), eighty(80, 'x'), eightyOne(81, 'x');
  const std::string endedHundred = hundred + "\ny", twoEnded = eighty + "\n" + eightyOne + "\n";
  struct Case {
    const char* text;
    U32 width, rows;
  } cases[] = {
      {"", 0, 1},
      {"Please insert the Gadro Disc.", 29 * 8, 1},
      // Six rows drawn, measured as five: the blank row adds none, the last is the first 1.
      {"   An error has occurred.\n\n   Press the EJECT Button, remove the Disc,\n   and turn off "
       "the power to the console.\n   Please refer to the Wii Operations Manual\n   for details.",
       44 * 8, 5},
      {hundred.c_str(), 800, 1},       // the last line counts once however long
      {endedHundred.c_str(), 800, 3},  // an ended line counts its screen widths
      {twoEnded.c_str(), 81 * 8, 4},
      {"\xfc\xe9\xdf", 3 * 8, 1},  // Latin-1 letters have cells of their own
  };
  for (const Case& c : cases) {
    wiiErrorStringWidth(c.text, w, h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.rows * 16) << c.text;
  }
}

TEST(BlockingScreens, MuteTwiceAndRestoreOnceGivesBackTheFirstVolumes) {
  shellInstallServices();
  AXInit();
  AXSetMasterVolume(0x6000);
  AXSetAuxAReturnVolume(0x1000);
  AXSetAuxBReturnVolume(0x2000);
  AXSetAuxCReturnVolume(0x3000);
  volumeSoundOff();
  EXPECT_EQ(AXGetMasterVolume(), 0);
  EXPECT_EQ(AXGetAuxAReturnVolume(), 0);
  EXPECT_EQ(AXGetAuxBReturnVolume(), 0);
  EXPECT_EQ(AXGetAuxCReturnVolume(), 0);
  AXSetMasterVolume(0x100);  // changed while muted: the second mute neither saves nor mutes it
  volumeSoundOff();
  EXPECT_EQ(AXGetMasterVolume(), 0x100);
  volumeSoundOn();
  EXPECT_EQ(AXGetMasterVolume(), 0x6000);
  EXPECT_EQ(AXGetAuxAReturnVolume(), 0x1000);
  EXPECT_EQ(AXGetAuxBReturnVolume(), 0x2000);
  EXPECT_EQ(AXGetAuxCReturnVolume(), 0x3000);
  volumeSoundOn();  // harmless
  EXPECT_EQ(AXGetMasterVolume(), 0x6000);
}

}  // namespace
