// The layout containers from arbitrary input, as GUI scripts and saved GUI files set their
// fields: byte 0 picks the container (from 0xF0: a tab book, a frame set or a window, see
// `otherContainers`; below it even: a stack, odd: a control array) and bits of its settings,
// then each group of 5 bytes adds a child or acts:
//   b0 % 6: 0 a child of extent (b1, b2) (hidden when b3 is odd), 1 resize the container to
//           (b1 x 4 - 100, b2 x 4 - 100), 2 resize child b1 to (b2, b3), 3 remove child b1,
//           4 set a field from b1 (the text at b2.. as an integer list), 5 reorder child b1
//           before child b2.
// Fields: stack "StackingType" (4-6 and beyond), "HorizStacking", "VertStacking", "Padding";
// array "colCount", "colSizes", "rowSize", "rowSpacing", "colSpacing".
// Oracles (no crash and no endless recursion come first): every visible child of a vertical
// (top to bottom) or horizontal stack starts at the previous one's end plus a padding of 0 or
// more; every child of an array with colCount >= 1 is on its grid cell's row.
#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "fuzzHarness.h"
#include "gui/containers/guiControlArrayControl.h"
#include "gui/containers/guiFrameSetCtrl.h"
#include "gui/containers/guiStackCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/guiCanvas.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "gui_layouts: %s\n", what);
  abort();
}

const char* const kStackFields[] = {"StackingType", "HorizStacking", "VertStacking", "Padding"};
const char* const kArrayFields[] = {"colCount", "colSizes", "rowSize", "rowSpacing", "colSpacing"};

// A short signed number or list from the input's bytes.
std::string numbers(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++)
    s += (i ? " " : "") + std::to_string(S32(S8(p[i])) * (p[i] & 1 ? 7 : 1));
  return s;
}

GuiEvent eventAt(S32 x, S32 y) {
  GuiEvent e;
  e.mousePoint.set(x, y);
  e.mouseClickCount = 1;
  return e;
}

void field(SimObject* o, const char* name, const std::string& value) {
  o->setDataField(StringTable->insert(name), nullptr, value.c_str());
}

// The tab book (kind 0), the frame set (1) and the window (2), kind = (byte 0 - 0xF0) / 4, its
// low 2 bits the tab edge or the border states, inside a canvas-rooted parent of 640 x 480.
// Each group of 5 bytes, b0 % 8: 0 a child of extent (b1, b2) (for the book a page, named by
// b3, when b3 is even), 1 resize to (b1 x 4 - 100, b2 x 4 - 100), 2 resize child b1 to (b2, b3),
// 3 delete child b1, 4 set field b1 to the numbers at b2.., 5 a press at (b1 x 3 - 20, b2 x 2
// - 20), 6 a drag to there, 7 a release there, or (b3 odd) a script method b1 with b2, b4.
// Oracles: records and children one to one (frame set); every page at the page rectangle
// after a resize of the book; every control child of the frame set in its frame.
void otherContainers(const uint8_t* data, size_t size) {
  const S32 kind = (data[0] - 0xF0) / 4 % 3;
  // A canvas for the root that window drags ask for (not drawn; the controls stay asleep).
  GuiCanvas* canvas = new GuiCanvas;
  canvas->registerObject();
  Canvas = canvas;
  GuiControl* parent = new GuiControl;
  field(parent, "extent", "640 480");
  parent->registerObject();
  GuiControl* box = kind == 0   ? static_cast<GuiControl*>(new GuiTabBookCtrl)
                    : kind == 1 ? static_cast<GuiControl*>(new GuiFrameSetCtrl)
                                : static_cast<GuiControl*>(new GuiWindowCtrl);
  field(box, "extent", "300 200");
  const char* edges[] = {"Top", "Left", "Bottom", "Right"};
  const char* states[] = {"alwaysOn", "alwaysOff", "dynamic", "dynamic"};
  if (kind == 0) field(box, "TabPosition", edges[data[0] & 3]);
  if (kind == 1) {
    field(box, "borderMovable", states[data[0] & 3]);
    field(box, "columns", "0 100 200");
    field(box, "rows", "0 90");
  }
  if (kind == 2) field(box, "closeCommand", "$closed++;");
  box->registerObject();
  parent->addObject(box);
  const char* const bookFields[] = {"TabPosition", "TabHeight", "TabMargin", "MinTabWidth"};
  const char* const frameFields[] = {"columns", "rows", "borderWidth", "borderEnable",
                                     "borderMovable", "autoBalance", "fudgeFactor"};
  const char* const windowFields[] = {"minSize", "resizeWidth", "resizeHeight", "canMove",
                                      "canClose", "canMinimize", "canMaximize"};
  const char* const frameMethods[] = {"frameBorder", "frameMovable", "frameMinExtent",
                                      "addColumn", "addRow", "removeColumn", "removeRow",
                                      "getColumnOffset", "getRowOffset", "setColumnOffset",
                                      "setRowOffset", "getColumnCount", "getRowCount"};

  std::vector<SimObjectPtr<GuiControl>> kids;
  for (size_t at = 1; at + 5 <= size; at += 5) {
    const uint8_t* b = data + at;
    GuiControl* child = kids.empty() ? nullptr : kids[b[1] % kids.size()].getObject();
    const GuiEvent e = eventAt(S32(b[1]) * 3 - 20, S32(b[2]) * 2 - 20);
    switch (b[0] % 8) {
      case 0: {
        GuiControl* c = kind == 0 && !(b[3] & 1) ? new GuiTabPageCtrl : new GuiControl;
        field(c, "extent", std::to_string(b[1]) + " " + std::to_string(b[2]));
        c->registerObject();
        if (kind == 0 && !(b[3] & 1))
          static_cast<GuiTabPageCtrl*>(c)->setText(std::string(b[3] % 40, 'W').c_str());
        box->addObject(c);
        kids.push_back(c);
        break;
      }
      case 1:
        box->resize(box->getPosition(), Point2I(S32(b[1]) * 4 - 100, S32(b[2]) * 4 - 100));
        break;
      case 2:
        if (child) child->resize(child->getPosition(), Point2I(b[2], b[3]));
        break;
      case 3:
        if (child) child->deleteObject();
        break;
      case 4: {
        const char* name = kind == 0   ? bookFields[b[1] % 4]
                           : kind == 1 ? frameFields[b[1] % 7]
                                       : windowFields[b[1] % 7];
        field(box, name, numbers(b + 2, kind == 1 && b[1] % 7 < 2 ? 3 : 2));
        if (kind == 0) box->onPreRender();
        break;
      }
      case 5:
        box->onMouseDown(e);
        break;
      case 6:
        box->onMouseDragged(e);
        if (kind == 0) box->onMouseMove(e);
        break;
      case 7:
        if (!(b[3] & 1)) {
          box->onMouseUp(e);
        } else if (kind == 0) {
          if (b[1] & 1)
            Con::executef(box, 1, "addPage");
          else
            Con::executef(box, 2, "selectPage", std::to_string(S32(S8(b[2]))).c_str());
        } else if (kind == 1) {
          const std::string x = std::to_string(S32(S8(b[2])) * 3), y = std::to_string(S32(S8(b[4])) * 3);
          Con::executef(box, 4, frameMethods[b[1] % 13], std::to_string(b[2] % 5).c_str(),
                        x.c_str(), y.c_str());
        } else {
          GuiEvent key = e;
          key.keyCode = 2;
          key.modifier = 0x04;
          box->onKeyDown(key);
        }
        break;
    }
  }

  if (kind == 0) {
    GuiTabBookCtrl* book = static_cast<GuiTabBookCtrl*>(box);
    book->resize(book->getPosition(), book->getExtent());
    const RectI& page = book->getPageRect();
    const bool fits = page.extent.x >= 8 && page.extent.y >= 2;
    for (U32 i = 0; i < book->size() && fits; i++) {
      GuiControl* c = static_cast<GuiControl*>((*book)[i]);
      if (c->getBounds() != page && c->getMinExtent().x <= page.extent.x &&
          c->getMinExtent().y <= page.extent.y)
        fail("a page is not at the page rectangle");
    }
    if (book->getPages().size() != book->size()) fail("a page is not in the page list");
  } else if (kind == 1) {
    GuiFrameSetCtrl* frames = static_cast<GuiFrameSetCtrl*>(box);
    if (frames->getDetailCount() != frames->size()) fail("records and children differ");
    frames->updateSizes();
    const Vector<S32>& cols = *frames->columnOffsets();
    const Vector<S32>& rows = *frames->rowOffsets();
    const U32 C = cols.size(), R = rows.size();
    for (U32 i = 0; i < frames->size(); i++) {
      const GuiControl* c = static_cast<GuiControl*>((*frames)[i]);
      const Point2I want = C && i / C < R ? Point2I(cols[i % C], rows[i / C]) : frames->getExtent();
      if (c->getPosition() != want) fail("a frame-set child is not at its frame");
    }
  }
  parent->deleteObject();
  Canvas = nullptr;
  canvas->deleteObject();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1 || size > 4096) return 0;
  Sim::init();
  Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { };");
  if (data[0] >= 0xF0) {
    otherContainers(data, size);
    Sim::shutdown();
    return 0;
  }
  const bool stack = (data[0] & 1) == 0;
  GuiControl* box = stack ? static_cast<GuiControl*>(new GuiStackControl)
                          : static_cast<GuiControl*>(new GuiControlArrayControl);
  box->setDataField(StringTable->insert("extent"), nullptr, "120 90");
  if (stack) {
    const char* types[] = {"Vertical", "Horizontal", "Dynamic"};
    box->setDataField(StringTable->insert("StackingType"), nullptr, types[(data[0] >> 1) % 3]);
    box->setDataField(StringTable->insert("VertStacking"), nullptr,
                      data[0] & 8 ? "Bottom to Top" : "Top to Bottom");
    box->setDataField(StringTable->insert("Padding"), nullptr,
                      std::to_string(S32(data[0] >> 4) - 4).c_str());
  } else {
    box->setDataField(StringTable->insert("colCount"), nullptr,
                      std::to_string(S32(data[0] >> 1) % 6 - 1).c_str());
    box->setDataField(StringTable->insert("colSizes"), nullptr, "40 -1 20");
  }
  box->registerObject();

  std::vector<SimObjectPtr<GuiControl>> kids;
  for (size_t at = 1; at + 5 <= size; at += 5) {
    const uint8_t* b = data + at;
    GuiControl* child = kids.empty() ? nullptr : kids[b[1] % kids.size()].getObject();
    switch (b[0] % 6) {
      case 0: {
        GuiControl* c = new GuiControl;
        c->setDataField(StringTable->insert("extent"), nullptr,
                        (std::to_string(b[1]) + " " + std::to_string(b[2])).c_str());
        c->registerObject();
        if (b[3] & 1) c->setVisible(false);
        box->addObject(c);
        kids.push_back(c);
        break;
      }
      case 1:
        box->resize(box->getPosition(), Point2I(S32(b[1]) * 4 - 100, S32(b[2]) * 4 - 100));
        break;
      case 2:
        if (child) child->resize(child->getPosition(), Point2I(b[2], b[3]));
        break;
      case 3:
        if (child) child->deleteObject();
        break;
      case 4: {
        const size_t n = stack ? 4 : 5;
        const char* field = stack ? kStackFields[b[1] % n] : kArrayFields[b[1] % n];
        box->setDataField(StringTable->insert(field), nullptr, numbers(b + 2, 3).c_str());
        box->inspectPostApply();
        break;
      }
      case 5: {
        GuiControl* other = kids.empty() ? nullptr : kids[b[2] % kids.size()].getObject();
        if (child && other) box->reOrder(child, other);
        break;
      }
    }
  }

  if (stack) {
    // A vertical top-down or left-to-right stack: children end to end, the padding between.
    static_cast<GuiStackControl*>(box)->updatePanes();
    const char* type = box->getDataField(StringTable->insert("StackingType"), nullptr);
    const char* vert = box->getDataField(StringTable->insert("VertStacking"), nullptr);
    const S32 padding = dAtoi(box->getDataField(StringTable->insert("Padding"), nullptr));
    // A dynamic stack may turn by its own resize, so only the fixed directions are checked.
    const bool horiz = !strcmp(type, "Horizontal");
    const bool vertical = !strcmp(type, "Vertical") && !strcmp(vert, "Top to Bottom");
    if ((horiz || vertical) && padding >= 0) {
      S64 pen = 0;
      for (U32 i = 0; i < box->size(); i++) {
        GuiControl* c = static_cast<GuiControl*>((*box)[i]);
        if (!c->isVisible()) continue;
        const S32 got = horiz ? c->getPosition().x : c->getPosition().y;
        if (got != pen) fail("a stacked child is not at the previous one's end");
        pen += S64(horiz ? c->getExtent().x : c->getExtent().y) + padding;
      }
    }
  } else {
    box->resize(box->getPosition(), box->getExtent());
    const S32 cols = dAtoi(box->getDataField(StringTable->insert("colCount"), nullptr));
    const S32 rowSize = dAtoi(box->getDataField(StringTable->insert("rowSize"), nullptr));
    const S32 rowSpacing = dAtoi(box->getDataField(StringTable->insert("rowSpacing"), nullptr));
    if (cols >= 1)
      for (U32 k = 0; k < box->size(); k++) {
        const S64 want = S64(k / U32(cols)) * (S64(rowSize) + rowSpacing);
        const GuiControl* c = static_cast<GuiControl*>((*box)[k]);
        if (want >= -0x7FFFFFFF && want <= 0x7FFFFFFF && c->getPosition().y != want)
          fail("an array child is not on its row");
      }
  }
  box->deleteObject();
  Sim::shutdown();
  return 0;
}
