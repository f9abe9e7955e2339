// The drop-down menus' and the list box's text parsers from arbitrary input, as scripts hand them
// entry texts, colour arguments and enum names: the input is split at zero bytes into records;
// byte 0 of each record is an operation, byte 1 an argument, the rest its text (bars, tabs,
// tildes, long runs, bad UTF-8):
//   op % 6: 0 add to the plain menu (id byte 1), 1 add to the extended menu ("Name|r|g|b" colour
//           boxes), 2 a scheme's three colour arguments (the text split at tabs), 3 a list box
//           item with a colour text (three words or refused), 4 "setEnumContent" with a class and
//           a field name (split at the first tab), 5 a list box item inserted at signed byte 1.
// Oracles: every stored entry text is at most 255 bytes and is valid UTF-8 when the input was;
// an extended entry's text holds no bar and its box is opaque; a column of a stored text is no
// longer than the text; a colour text is taken exactly when it has three words; an insertion
// lands inside the list.
#include <string.h>

#include <string>
#include <vector>

#include "fuzzHarness.h"
#include "gui/lists/guiListBoxCtrl.h"
#include "gui/lists/guiPopUpCtrl.h"
#include "gui/lists/guiPopUpCtrlEx.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "gui_menu_texts: %s\n", what);
  abort();
}

bool validUtf8(const char* s, size_t n) {
  for (size_t i = 0; i < n;) {
    const U8 c = U8(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n)
      return false;
    for (size_t k = 1; k < len; k++)
      if ((U8(s[i + k]) & 0xC0) != 0x80)
        return false;
    i += len;
  }
  return true;
}

S32 words(const std::string& text) {
  S32 n = 0;
  bool in = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n';
    if (!space && !in)
      n++;
    in = !space;
  }
  return n;
}

void checkEntryText(const char* text, bool inputValid) {
  const size_t n = strlen(text);
  if (n > GuiPopUp::kMaxEntryText)
    fail("an entry text longer than 255 bytes");
  if (inputValid && !validUtf8(text, n))
    fail("a cut split a UTF-8 character");
  char column[GuiPopUp::kMaxEntryText + 1];
  const S32 count = GuiPopUp::getColumnCount(text, "\t");
  for (S32 c = 0; c <= count; c++)
    if (strlen(GuiPopUp::getColumn(text, column, sizeof(column), c, "\t")) > n)
      fail("a column longer than its text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<std::string> records;
  size_t from = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == 0) {
      records.emplace_back(reinterpret_cast<const char*>(data + from), i - from);
      from = i + 1;
    }
  }
  Sim::init();
  GuiPopUpMenuCtrl* plain = new GuiPopUpMenuCtrl;
  GuiPopUpMenuCtrlEx* ex = new GuiPopUpMenuCtrlEx;
  GuiListBoxCtrl* box = new GuiListBoxCtrl;
  Vector<GuiPopUp::Scheme> schemes;

  for (const std::string& rec : records) {
    if (rec.empty())
      continue;
    const U8 op = U8(rec[0]);
    const U8 arg = rec.size() > 1 ? U8(rec[1]) : 0;
    const std::string text = rec.size() > 2 ? rec.substr(2) : std::string();
    const bool valid = validUtf8(text.data(), text.size());
    switch (op % 6) {
      case 0: {
        plain->addEntry(text.c_str(), S8(arg), arg);
        checkEntryText(plain->getEntry(U32(plain->getNumEntries() - 1)).text, valid);
        break;
      }
      case 1: {
        ex->addEntry(text.c_str(), S8(arg), 0);
        const GuiPopUpMenuCtrlEx::Entry& e = ex->getEntry(U32(ex->getNumEntries() - 1));
        checkEntryText(e.text, valid);
        if (strchr(e.text, '|'))
          fail("an extended entry text keeps a bar");
        if (e.usesColorBox && e.colorBox.alpha != 255)
          fail("a colour box that is not opaque");
        break;
      }
      case 2: {
        std::string parts[3];
        size_t at = 0;
        for (S32 k = 0; k < 3 && at <= text.size(); k++) {
          const size_t tab = text.find('\t', at);
          parts[k] = text.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
          at = tab == std::string::npos ? text.size() + 1 : tab + 1;
        }
        const ColorI c0 = GuiPopUp::parseSchemeColor(parts[0].c_str());
        const ColorI c1 = GuiPopUp::parseSchemeColor(parts[1].c_str());
        const ColorI c2 = GuiPopUp::parseSchemeColor(parts[2].c_str());
        if (c0.alpha != 255 || c1.alpha != 255 || c2.alpha != 255)
          fail("a scheme colour that is not opaque");
        const U32 before = schemes.size();
        GuiPopUp::addScheme(schemes, arg, c0, c1, c2);
        if (schemes.size() != before + (arg ? 1 : 0))
          fail("a scheme of id 0 was added, or another was not");
        break;
      }
      case 3: {
        ColorF color;
        const bool taken = guiListBoxParseColor(text.c_str(), &color);
        if (taken != (words(text) == 3))
          fail("a colour text taken with other than three words");
        const S32 before = box->getItemCount();
        if (taken)
          box->addItemWithColor("item", color);
        else
          box->addItem(text.c_str());
        if (box->getItemCount() > before + 1)
          fail("more than one item added");
        break;
      }
      case 4: {
        const size_t tab = text.find('\t');
        const std::string cls = text.substr(0, tab);
        const std::string field = tab == std::string::npos ? "" : text.substr(tab + 1);
        const S32 before = plain->getNumEntries();
        plain->setEnumContent(cls.c_str(), field.c_str());
        for (S32 i = before; i < plain->getNumEntries(); i++)
          checkEntryText(plain->getEntry(U32(i)).text, true);
        break;
      }
      case 5: {
        const S32 at = box->insertItem(S8(arg), text.c_str());
        if (at < 0 || at >= box->getItemCount())
          fail("an insertion outside the list");
        if (strcmp(box->getItemText(at), text.c_str()) && dStricmp(box->getItemText(at), text.c_str()))
          fail("an item text that is neither the text nor its first form");
        break;
      }
    }
  }
  delete plain;
  delete ex;
  delete box;
  Sim::shutdown();
  return 0;
}
