// The message view's layout from arbitrary input, as chat and log lines reach it from players,
// servers and scripts. Layout of the input:
//   bytes 0-1  the width (signed 16-bit, little-endian), bytes 2-3 "lineContinuedIndex" (the
//   same), byte 4 the number of "allowedMatches" entries (% 17); the rest is split at zero bytes:
//   that many pattern words, then the message text (colour codes, tabs, line feeds, bad UTF-8).
// The steps run on the demo disc's Kalvo Mono 14: matches, wrapping and pieces at the given
// widths, then the same message (and a copy) in a view awake in a scroll control, hit-tested on
// a grid of points and drawn through the real device.
// Oracles: matches lie inside the text, in order, apart, each starting with an active pattern and
// "://" (after lowering the text) and ending before a space, tab, line feed or the end; the
// ranges, in order, cover every byte of the text but the line feeds exactly once; each line's
// pieces cover its range exactly, in order, and no piece crosses a match's edge; a hit is a
// message of the view and a match of that message or none.
#include <string.h>

#include <string>
#include <vector>

#include "../src/graphics/deviceStart.h"
#include "console/console.h"
#include "fuzzHarness.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/tools/guiMessageVectorCtrl.h"
#include "gui/tools/messageVector.h"

namespace {

typedef GuiMessageVectorCtrl MV;

void fail(const char* what) {
  fprintf(stderr, "message_layout: %s\n", what);
  abort();
}

void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!fuzz::copyDemoDiscFile("disc/fonts/Kalvo Mono 14 (ansi).uft",
                              "fonts/Kalvo Mono 14 (ansi).uft"))
    fail("the demo disc's Kalvo Mono 14 does not read");
  registerFontResourceConstructors();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  deviceStart();
  Con::setVariable("$GUI::fontCacheDirectory", "fonts");
}

S32 readS16(const uint8_t* p) { return S32(int16_t(uint16_t(p[0] | (p[1] << 8)))); }

bool isEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == 0; }

void checkMatches(const std::string& text, const MV::SpecialMarkers& m,
                  const std::vector<std::string>& patterns) {
  std::string low = text;
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  S32 previousEnd = -1;
  for (S32 i = 0; i < m.numSpecials; i++) {
    const MV::TempLineBreak r = m.specials[i];
    if (r.start <= previousEnd || r.start < 0 || r.end < r.start || r.end >= S32(text.size()))
      fail("a match outside the text or out of order");
    if (!isEnd(text.c_str()[r.end + 1])) fail("a match that does not end before a separator");
    bool known = false;
    for (const std::string& p : patterns) {
      const std::string word = p.substr(0, MV::kMaxPatternChars) + "://";
      if (!p.empty() && low.compare(size_t(r.start), word.size(), word) == 0) known = true;
    }
    if (!known) fail("a match that starts with no active pattern");
    previousEnd = r.end;
  }
}

void checkWrapping(const std::string& text, const MV::LineWrapping& w) {
  if (w.numLines < 1) fail("a message without a line");
  if (text.empty()) {
    if (w.numLines != 1 || w.startEndPairs[0].start != 0 || w.startEndPairs[0].end != -1)
      fail("the empty text is not one empty line");
    return;
  }
  std::vector<int> seen(text.size(), 0);
  S32 previousEnd = -1;
  for (S32 i = 0; i < w.numLines; i++) {
    const MV::TempLineBreak r = w.startEndPairs[i];
    if (r.start <= previousEnd || r.start < 0 || r.end < r.start - 1 ||
        r.end >= S32(text.size()))
      fail("a range outside the text or out of order");
    for (S32 b = r.start; b <= r.end; b++) seen[size_t(b)]++;
    previousEnd = r.end < r.start ? r.start - 1 : r.end;
  }
  for (size_t b = 0; b < text.size(); b++)
    if (seen[b] != (text[b] == '\n' ? 0 : 1)) fail("the ranges do not cover the text once");
}

void checkPieces(const MV::LineWrapping& w, const MV::SpecialMarkers& m, const MV::LineElement& e) {
  const MV::LinePiece* line = e.firstPiece;
  for (S32 i = 0; i < w.numLines; i++, line = line->nextLine) {
    if (!line) fail("fewer lines of pieces than ranges");
    const MV::TempLineBreak r = w.startEndPairs[i];
    S32 next = r.start;
    for (const MV::LinePiece* p = line; p; p = p->nextPiece) {
      if (p != line && p->nextLine) fail("a later piece links a line");
      if (p->start != next) fail("pieces leave a gap or overlap");
      if (p->end < p->start && !(r.end < r.start)) fail("an empty piece on a line with text");
      next = p->end + 1;
      for (S32 k = 0; k < m.numSpecials && p->end >= p->start; k++) {
        const MV::TempLineBreak s = m.specials[k];
        const bool overlaps = s.end >= p->start && p->end >= s.start;
        if (k == p->matchIndex) {
          if (p->start < s.start || p->end > s.end) fail("a matched piece crosses its match's edge");
        } else if (overlaps) {
          fail("a piece overlaps a match that is not its own");
        }
      }
      if (p->matchIndex < -1 || p->matchIndex >= m.numSpecials) fail("a match index out of range");
    }
    if (next != (r.end < r.start ? r.start : r.end + 1)) fail("the pieces do not end with the line");
  }
  if (line) fail("more lines of pieces than ranges");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startOnce();
  if (size < 5) return 0;
  const S32 width = readS16(data), indent = readS16(data + 2);
  const U32 patternCount = data[4] % 17;
  std::vector<std::string> records;
  size_t from = 5;
  for (size_t i = 5; i <= size; i++)
    if (i == size || data[i] == 0) {
      records.emplace_back(reinterpret_cast<const char*>(data + from), i - from);
      from = i + 1;
    }
  std::vector<std::string> patterns;
  for (U32 i = 0; i < patternCount && i < records.size(); i++) patterns.push_back(records[i]);
  const std::string text = records.size() > patternCount ? records[patternCount] : std::string();

  Sim::init();
  Con::evaluate("new GuiControlProfile(MLFuzzProfile) { fontType = \"Kalvo Mono\"; fontSize = 14;"
                " modal = true; };");
  GuiControlProfile* profile = nullptr;
  Sim::findObject("MLFuzzProfile", profile);
  profile->incRefCount();
  GFont* font = profile->mFont;
  if (!font) fail("the fuzz profile's font does not load");

  StringTableEntry entries[MV::kMaxMatches];
  for (U32 i = 0; i < MV::kMaxMatches; i++)
    entries[i] = StringTable->insert(i < patterns.size() ? patterns[i].c_str() : "", true);
  MV::SpecialMarkers markers;
  MV::LineWrapping wrapping;
  MV::LineElement element;
  MV::createSpecialMarkers(markers, text.c_str(), entries);
  checkMatches(text, markers, patterns);
  MV::createLineWrapping(wrapping, text.c_str(), font, width, indent);
  checkWrapping(text, wrapping);
  MV::createLineElement(element, wrapping, markers);
  checkPieces(wrapping, markers, element);
  MV::freeLineElement(element);
  MV::freeLineWrapping(wrapping);
  MV::freeSpecialMarkers(markers);

  // The same text in a view, hit-tested and drawn.
  GuiScrollCtrl* scroll = new GuiScrollCtrl;
  scroll->setDataField(StringTable->insert("profile"), nullptr, "MLFuzzProfile");
  scroll->setDataField(StringTable->insert("extent"), nullptr, "300 200");
  scroll->registerObject();
  MV* view = new MV;
  view->setDataField(StringTable->insert("profile"), nullptr, "MLFuzzProfile");
  const std::string extent = std::to_string(width < 0 ? -width % 700 : width % 700) + " 17";
  view->setDataField(StringTable->insert("extent"), nullptr, extent.c_str());
  view->setDataField(StringTable->insert("lineContinuedIndex"), nullptr,
                     std::to_string(indent).c_str());
  for (U32 i = 0; i < patterns.size() && i < MV::kMaxMatches; i++)
    view->setDataField(StringTable->insert("allowedMatches"), std::to_string(i).c_str(),
                       patterns[i].c_str());
  view->registerObject();
  scroll->addObject(view);
  scroll->awaken();
  MessageVector* vector = new MessageVector;
  vector->registerObject();
  vector->pushBackLine(text.c_str(), 0);
  if (view->isAwake()) {
    view->attach(vector);
    vector->pushFrontLine(text.c_str(), 1);
    for (U32 i = 0; i < view->getNumMessages(); i++) {
      checkWrapping(text, view->getWrapping(i));
      checkPieces(view->getWrapping(i), view->getMarkers(i), view->getElement(i));
    }
    const Point2I ext = view->getExtent();
    for (S32 y = -5; y < ext.y + 5; y += 7)
      for (S32 x = -5; x < ext.x + 5; x += 5) {
        S32 message, match;
        view->findSpecialFromCoord(Point2I(x, y), &message, &match);
        if (message < -1 || message >= S32(view->getNumMessages())) fail("a hit on no message");
        if (message == -1 && match != -1) fail("a match without a message");
        if (message >= 0 && (match < -1 || match >= view->getMarkers(U32(message)).numSpecials))
          fail("a hit on no match of its message");
      }
    dglSetClipRect(RectI(0, 0, 640, 480));
    scroll->onRender(Point2I(0, 0), RectI(0, 0, 640, 480));
    GXDrawDone();
    vector->popBackLine();
    if (view->getNumMessages() != 1) fail("a deletion left the layout behind");
  }
  vector->deleteObject();
  if (view->isAttached()) fail("the vector's removal left the view attached");
  scroll->deleteObject();
  profile->decRefCount();
  Sim::shutdown();
  return 0;
}
