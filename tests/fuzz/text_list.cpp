// The text list from arbitrary input, as scripts hand it player names, scores and server texts:
// the input is split at zero bytes into records. The first record is the "columns" field (a list
// of pixel offsets, negative ones hiding their column); byte 0 of each later record is an
// operation, the rest its text (tabs, colour bytes, bad UTF-8):
//   op % 8: 0 add, 1 insert at index (signed byte 1), 2 set the row of id byte 1, 3 sort,
//           4 sort numerically (column byte 1 % 5, increasing by bit 3 of op), 5 remove row byte 1,
//           6 select row byte 1 then a key (byte 2 % 24), 7 find the text.
// Bit 4 of the first operation places the list in a scroll control (else a plain parent), bit 5
// clears "fitParentWidth", bit 6 sets "clipColumnText". The list is awake on the disc's Kalvo
// Mono 16, and drawn through the real device after the operations.
// Oracles: the kept widest row equals a fresh measure of every row; the extent is the cell size
// times the grid; the cells are the font height + 2 high; after a sort the rows are in order by
// the sort's own comparison; the selection is a row or none; a found text is the first row with
// that text.
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "../src/graphics/deviceStart.h"
#include "console/console.h"
#include "fuzzHarness.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/lists/guiTextListCtrl.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "text_list: %s\n", what);
  abort();
}

void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!fuzz::copyDemoDiscFile("disc/fonts/Kalvo Mono 16 (ansi).uft",
                              "fonts/Kalvo Mono 16 (ansi).uft"))
    fail("the demo disc's Kalvo Mono 16 does not read");
  registerFontResourceConstructors();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  deviceStart();
  Con::setVariable("$GUI::fontCacheDirectory", "fonts");
}

const char* keyFrom(const char* text, U32 column) {
  for (U32 c = 0; c < column; c++) {
    const char* tab = strchr(text, '\t');
    if (!tab) return "";
    text = tab + 1;
  }
  return text;
}

// The widest row as the list defines it, measured afresh.
S32 measure(GuiTextListCtrl* l, GFont* font, const std::vector<S32>& columns) {
  S32 widest = 1;
  for (U32 i = 0; i < l->getNumEntries(); i++) {
    const char* p = l->getEntry(i).text;
    for (U32 c = 0; c < columns.size(); c++) {
      const char* tab = strchr(p, '\t');
      const std::string piece = tab ? std::string(p, tab - p) : std::string(p);
      // Row widths are capped (GuiTextListCtrl::kMaxRowWidth).
      if (columns[c] >= 0)
        widest = S32(std::max<S64>(widest, std::min<S64>(S64(columns[c]) + font->getStrWidth(
                                                                piece.c_str()),
                                                            GuiTextListCtrl::kMaxRowWidth)));
      if (!tab) break;
      p = tab + 1;
    }
  }
  return widest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startOnce();
  std::vector<std::string> records;
  size_t from = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == 0) {
      records.emplace_back(reinterpret_cast<const char*>(data + from), i - from);
      from = i + 1;
    }
  }
  if (records.size() < 2 || records[1].empty()) return 0;
  const U8 first = U8(records[1][0]);

  Sim::init();
  Con::evaluate("new GuiControlProfile(TLFuzzProfile) { fontType = \"Kalvo Mono\"; fontSize = 16;"
                " modal = true; mouseOverSelected = true; };");
  GuiControl* parent = (first & 0x10) ? new GuiScrollCtrl : new GuiControl;
  parent->setDataField(StringTable->insert("profile"), nullptr, "TLFuzzProfile");
  parent->setDataField(StringTable->insert("extent"), nullptr, "200 150");
  parent->registerObject();
  GuiTextListCtrl* l = new GuiTextListCtrl;
  l->setDataField(StringTable->insert("profile"), nullptr, "TLFuzzProfile");
  l->setDataField(StringTable->insert("columns"), nullptr, records[0].c_str());
  l->setDataField(StringTable->insert("fitParentWidth"), nullptr, (first & 0x20) ? "0" : "1");
  l->setDataField(StringTable->insert("clipColumnText"), nullptr, (first & 0x40) ? "1" : "0");
  l->registerObject();
  parent->addObject(l);
  parent->awaken();
  GFont* font = l->getControlProfile()->mFont;
  if (!font) fail("the fuzz profile's font does not load");
  // The columns as the field parsed them.
  std::vector<S32> columns;
  {
    std::istringstream in(l->getDataField(StringTable->insert("columns"), nullptr));
    S32 v;
    while (in >> v) columns.push_back(v);
  }

  for (size_t r = 1; r < records.size(); r++) {
    const std::string& rec = records[r];
    if (rec.empty()) continue;
    const U8 op = U8(rec[0]);
    const U8 arg = rec.size() > 1 ? U8(rec[1]) : 0;
    const std::string text = rec.size() > 2 ? rec.substr(2) : std::string();
    switch (op % 8) {
      case 0: l->addEntry(arg, text.c_str()); break;
      case 1: l->insertEntry(arg, text.c_str(), S8(arg)); break;
      case 2: l->setEntry(arg, text.c_str()); break;
      case 3:
      case 4: {
        const U32 column = arg % 5;
        const bool increasing = (op & 8) != 0;
        if (op % 8 == 3)
          l->sort(column, increasing);
        else
          l->sortNumerical(column, increasing);
        for (U32 i = 1; i < l->getNumEntries(); i++) {
          const char* a = keyFrom(l->getEntry(i - 1).text, column);
          const char* b = keyFrom(l->getEntry(i).text, column);
          S32 cmp;
          if (op % 8 == 3) {
            cmp = dStricmp(a, b);
          } else {
            const F32 va = dAtof(a), vb = dAtof(b);
            cmp = va < vb ? -1 : va > vb ? 1 : 0;
          }
          if (increasing ? cmp > 0 : cmp < 0) fail("rows out of order after a sort");
        }
        break;
      }
      case 5: l->removeEntryByIndex(S8(arg)); break;
      case 6: {
        l->setSelectedCell(Point2I(0, S8(arg)));
        GuiEvent e;
        e.keyCode = rec.size() > 2 ? U8(rec[2]) % 24 : 0;
        l->onKeyDown(e);
        break;
      }
      case 7: {
        const S32 found = l->findEntryByText(text.c_str());
        for (S32 i = 0; i < (found == -1 ? S32(l->getNumEntries()) : found); i++)
          if (!dStricmp(l->getEntry(U32(i)).text, text.c_str())) fail("not the first row found");
        if (found != -1 && dStricmp(l->getEntry(U32(found)).text, text.c_str()))
          fail("a found row of another text");
        break;
      }
    }
    if (l->getWidestRowWidth() != measure(l, font, columns)) fail("kept widest row is stale");
    Point2I cell;
    l->getCellSize(cell);
    if (cell.y != S32(font->getHeight()) + 2) fail("cells not font height + 2 high");
    const Point2I want(std::max(cell.x, l->getMinExtent().x),
                       std::max(S32(l->getNumEntries()) * cell.y, l->getMinExtent().y));
    if (l->getExtent() != want) fail("extent differs from cells times rows");
    const S32 row = l->getSelectedRow();
    if (row < -1 || row >= S32(l->getNumEntries())) fail("selection outside the rows");
  }

  dglSetClipRect(RectI(0, 0, 640, 480));
  parent->onRender(Point2I(0, 0), RectI(0, 0, 640, 480));
  GXDrawDone();
  parent->deleteObject();
  Sim::shutdown();
  return 0;
}
