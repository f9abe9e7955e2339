// The tree view under arbitrary sequences of operations, as scripts and the pointer drive it: a
// tree in a scroll control, awake on the demo disc's Kalvo Mono 14 and tree glyphs, holding
// script items and, from "open", object items over a small hierarchy (Top: A, G1 {B, G2 {C}},
// D). Each input byte pair is one step: op = byte % 20, arg = the next byte.
//   0 insert a script item under item arg % 24 (0: a root), 1 remove item arg % 24,
//   2 removeAllChildren, 3 moveItemUp, 4 moveItemDown, 5 expand, 6 collapse, 7 select,
//   8 deselect, 9 build (forced when arg is odd), 10 a press at (arg % 64 * 4, arg / 4 * 5)
//   with the modifiers of bits 0-2 of arg, 11 a drag from row arg % 8 to row arg / 8 % 8 with a
//   release (editable trees move items and objects), 12 a key (arg % 24, alt with bit 7),
//   13 open Top while it exists (editable when arg is odd), 14 add a member to a set (or delete an object,
//   with bit 7), 15 moves of an object between the two inner groups, 16 addSelection by object
//   id, 17 deleteSelection, 18 a pre-render pass, 19 clear.
// Oracles after each step: every live item is reached once from the root through child and
// sibling links, siblings are doubly linked and a parent's child link names its first child,
// each item sits in the table at id - 1, the count equals the number of live items, the rows
// hold only live items, and no object of the hierarchy has gone except through a removal or
// deletion the step asked for (or the removal of an item whose object had gone before it).
#include <string.h>

#include <set>
#include <vector>

#include "../src/graphics/deviceStart.h"
#include "console/console.h"
#include "console/simBase.h"
#include "fuzzHarness.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/lists/guiTreeViewCtrl.h"

namespace {

using Item = GuiTreeViewCtrl::Item;

void fail(const char* what) {
  fprintf(stderr, "tree_ops: %s\n", what);
  abort();
}

void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!fuzz::copyDemoDiscFile("disc/fonts/Kalvo Mono 14 (ansi).uft",
                              "fonts/Kalvo Mono 14 (ansi).uft"))
    fail("the demo disc's Kalvo Mono 14 does not read");
  if (!fuzz::copyDemoDiscFile("disc/common/ui/treeGlyphs.png", "common/ui/treeGlyphs.png"))
    fail("the demo disc's tree glyphs do not read");
  registerFontResourceConstructors();
  registerBitmapResourceConstructors();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  deviceStart();
  Con::setVariable("$GUI::fontCacheDirectory", "fonts");
  // One glyph texture for the whole process: every input's profile takes this record again
  // instead of uploading its own copy.
  static TextureHandle glyphs("common/ui/treeGlyphs", 1, false);
  if (!glyphs.getObject()) fail("the tree glyphs do not load");
}

const char* const kObjects[] = {"Top", "A", "G1", "B", "G2", "C", "D"};

void checkTree(GuiTreeViewCtrl* t) {
  const Vector<Item*>& table = t->getItemTable();
  std::set<Item*> seen;
  // Walk from the root, iteratively.
  Item* it = t->getRootItem();
  if (it && (it->mParent || it->mPrevious)) fail("the first root has a parent or a previous");
  while (it) {
    if (!seen.insert(it).second) fail("an item reached twice");
    if (it->mId < 1 || it->mId > S32(table.size()) || table[U32(it->mId - 1)] != it)
      fail("an item not in the table at id - 1");
    if (it->mNext && it->mNext->mPrevious != it) fail("siblings not doubly linked");
    if (it->mNext && it->mNext->mParent != it->mParent) fail("siblings of different parents");
    if (it->mChild) {
      if (it->mChild->mParent != it || it->mChild->mPrevious) fail("a bad first child");
      it = it->mChild;
      continue;
    }
    while (it && !it->mNext) it = it->mParent;
    if (it) it = it->mNext;
  }
  S32 live = 0;
  for (U32 i = 0; i < table.size(); i++)
    if (table[i]) {
      live++;
      if (!seen.count(table[i])) fail("a live item not reachable from the root");
    }
  if (live != t->getItemCount() || S32(seen.size()) != live) fail("the item count is wrong");
  for (U32 i = 0; i < t->getVisibleItems().size(); i++)
    if (!seen.count(t->getVisibleItems()[i])) fail("a row of a freed item");
  for (U32 i = 0; i < t->getSelectedItems().size(); i++)
    if (!seen.count(t->getSelectedItems()[i])) fail("a selected freed item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startOnce();
  if (size > 4096) return 0;  // steps enough for any finding; keeps each input quick

  Sim::init();
  // An alt-press of an earlier input named its group the instant group, where new objects go.
  Con::setVariable("instantGroup", "");
  Con::evaluate("new GuiControlProfile(TreeFuzzProfile) { modal = true; canKeyFocus = true;"
                " fontType = \"Kalvo Mono\"; fontSize = 14; bitmap = \"common/ui/treeGlyphs\"; };"
                "new SimGroup(Top) { new ScriptObject(A); new SimGroup(G1) { new ScriptObject(B);"
                "  new SimGroup(G2) { new ScriptObject(C); }; }; new ScriptObject(D); };");
  GuiScrollCtrl* scroll = new GuiScrollCtrl;
  scroll->setDataField(StringTable->insert("profile"), nullptr, "TreeFuzzProfile");
  scroll->setDataField(StringTable->insert("extent"), nullptr, "250 200");
  scroll->registerObject();
  GuiTreeViewCtrl* t = new GuiTreeViewCtrl;
  t->setDataField(StringTable->insert("profile"), nullptr, "TreeFuzzProfile");
  t->setDataField(StringTable->insert("destroyTreeOnSleep"), nullptr, "0");
  t->registerObject("FuzzTree");
  scroll->addObject(t);
  SimObjectPtr<GuiTreeViewCtrl> alive(t);
  scroll->awaken();  // a failed wake deletes the control
  if (alive.isNull() || !t->isAwake()) fail("the tree does not wake");
  // Objects the steps may delete: a step that asks for no deletion must leave them all.
  std::vector<SimObjectPtr<SimObject>> objects;
  for (const char* name : kObjects) objects.emplace_back(Sim::findObject(name));

  std::vector<bool> existed(objects.size(), true);

  for (size_t i = 0; i + 1 < size; i += 2) {
    // An item whose object is gone is removed, with its subtree (deleting the subtree's
    // objects), by the next build of the rows, which many steps run.
    bool pending = false;
    for (U32 k = 0; k < t->getItemTable().size() && !pending; k++) {
      Item* item = t->getItemTable()[k];
      pending = item && item->isInspectorData() && !item->boundObject();
    }
    const U8 op = data[i] % 20;
    const U8 arg = data[i + 1];
    const S32 id = arg % 24;
    bool mayDelete = false;
    switch (op) {
      case 0: t->insertItem(id, "item", "v", (arg & 1) ? "SimGroup" : ""); break;
      case 1: t->removeItem(id); mayDelete = true; break;
      case 2: t->removeAllChildren(id); mayDelete = true; break;
      case 3: t->moveItemUp(id); break;
      case 4: t->moveItemDown(id); break;
      case 5: t->setItemExpanded(id, true); break;
      case 6: t->setItemExpanded(id, false); break;
      case 7: t->setItemSelected(id, true); break;
      case 8: t->setItemSelected(id, false); break;
      case 9: t->buildVisibleTree(arg & 1); mayDelete = true; break;
      case 10: {
        GuiEvent e;
        e.mousePoint = t->localToGlobalCoord(Point2I(arg % 64 * 4, arg / 4 * 5));
        e.modifier = U8(((arg & 1) ? 0x01 : 0) | ((arg & 2) ? 0x04 : 0) | ((arg & 4) ? 0x10 : 0));
        e.mouseClickCount = 1 + (arg >> 7);
        t->onMouseDown(e);
        t->onMouseUp(e);
        break;
      }
      case 11: {
        GuiEvent e;
        e.mouseClickCount = 1;
        e.mousePoint = t->localToGlobalCoord(Point2I(40, (arg % 8) * 20 + 10));
        t->onMouseDown(e);
        e.mousePoint = t->localToGlobalCoord(Point2I(40, (arg / 8 % 8) * 20 + (arg >> 6) * 5));
        t->onMouseDragged(e);
        t->onMouseUp(e);
        break;
      }
      case 12: {
        GuiEvent e;
        e.keyCode = arg % 24;
        e.modifier = (arg & 0x80) ? 0x10 : 0;
        t->onKeyDown(e);
        mayDelete = e.keyCode == 21;
        break;
      }
      case 13:
        // Once Top is gone "open" would fall back to the root group, which holds the profiles
        // and controls of this harness; the tree keeps itself and its groups, but removing the
        // profile's item would take the profile from the scroll control as well.
        if (Sim::findObject("Top"))
          Con::evaluate((arg & 1) ? "FuzzTree.open(Top, true);" : "FuzzTree.open(Top, false);");
        break;
      case 14: {
        SimSet* set = dynamic_cast<SimSet*>(Sim::findObject((arg & 1) ? "G1" : "G2"));
        if (arg & 0x80) {
          if (SimObject* o = objects[1 + arg % 6]) {
            if (o != objects[0].getObject()) o->deleteObject();
          }
          mayDelete = true;
        } else if (set) {
          Con::evaluate("new ScriptObject();");
          // The newest object joins the set (script objects are made in the root group).
          SimGroup* root = Sim::getRootGroup();
          SimObject* made = root->size() ? (*root)[root->size() - 1] : nullptr;
          if (made && made->getClassName() && !strcmp(made->getClassName(), "ScriptObject"))
            set->addObject(made);
        }
        break;
      }
      case 15: {
        SimGroup* g1 = dynamic_cast<SimGroup*>(Sim::findObject("G1"));
        SimGroup* g2 = dynamic_cast<SimGroup*>(Sim::findObject("G2"));
        SimObject* o = objects[1 + arg % 6];
        if (g1 && g2 && o && o != g1 && o != g2 && o != objects[0].getObject())
          ((arg & 0x40) ? g1 : g2)->addObject(o);
        break;
      }
      case 16:
        if (SimObject* o = objects[arg % 7]) t->addSelection(S32(o->getId()));
        break;
      case 17: t->deleteSelection(); mayDelete = true; break;
      case 18: t->onPreRender(); mayDelete = true; break;
      case 19: t->destroyTree(); break;
    }
    if (alive.isNull()) fail("the tree deleted itself");
    checkTree(t);
    for (U32 k = 0; k < objects.size(); k++) {
      const bool now = !objects[k].isNull();
      if (!mayDelete && !pending && existed[k] && !now)
        fail("an object deleted by a step that removes nothing");
      existed[k] = now;
    }
  }

  dglSetClipRect(RectI(0, 0, 640, 480));
  scroll->onRender(Point2I(0, 0), RectI(0, 0, 640, 480));
  GXDrawDone();
  scroll->deleteObject();
  if (SimObject* top = Sim::findObject("Top")) top->deleteObject();
  Sim::shutdown();
  return 0;
}
