// The tree view in the running program (KALVO_TV=ntsc-progressive, 640 x 480): two 250 x 200
// scroll controls with a border of 1 and no bars, at (40, 40) and (340, 40), each holding a tree
// in Kalvo Mono 14 drawn from a 13-piece glyph bitmap of 16 x 20 pieces (makePictures.py) with
// rows 20 high and an indent of 16. The left tree holds script items a, b under a, g and d; the
// right one mirrors BarGroup (Obj1 and the group Sub holding Obj2). The pointer of input.txt
// selects d, collapses a by its expander, and drags Obj1 onto Sub. The last line is the RESULT;
// checkTreeFrame.py checks the last frame.
exec("discChecks.cs");

new GuiControlProfile(ScrollProfile) { modal = true; border = 1; borderThickness = 1;
  borderColor = "150 170 210 255"; fillColor = "16 28 52 255"; opaque = true;
  bitmap = "lists/scroll"; };
new GuiControlProfile(TreeProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; fontColorNA = "120 120 120 255";
  fontColorSEL = "20 20 20 255"; fillColorHL = "90 200 240 255"; bitmap = "tree/glyphs"; };
new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Tree");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiScrollCtrl(Scroll) { profile = ScrollProfile; position = "40 40"; extent = "250 200";
    hScrollBar = "alwaysOff"; vScrollBar = "alwaysOff";
    new GuiTreeViewCtrl(Tree) { profile = TreeProfile; destroyTreeOnSleep = false; };
  };
  new GuiScrollCtrl(ObjScroll) { profile = ScrollProfile; position = "340 40"; extent = "250 200";
    hScrollBar = "alwaysOff"; vScrollBar = "alwaysOff";
    new GuiTreeViewCtrl(ObjTree) { profile = TreeProfile; };
  };
};

new SimGroup(BarGroup) {
  new ScriptObject(Obj1) { };
  new SimGroup(Sub) {
    new ScriptObject(Obj2) { };
  };
};

$log = "";
function Tree::onClearSelection(%this) { $log = $log @ "clear "; }
function Tree::onAddSelection(%this, %id) { $log = $log @ "add" SPC %id @ " "; }
function Tree::onSelect(%this, %id) { $log = $log @ "select" SPC %id @ " "; }
function Tree::onInspect(%this, %id) { $log = $log @ "inspect" SPC %id @ " "; }
function Tree::onUnSelect(%this, %id) { $log = $log @ "unselect" SPC %id @ " "; }

// Object mode is opened from the wake, as the tree is emptied on every wake.
function ObjTree::onWake(%this)
{
  %this.open("NoSuchSet");
  $fallback = %this.getItemValue(1);
  %this.open(BarGroup, true);
}

Canvas.setContent(Screen);
Canvas.showCursor(0);

check($fallback, RootGroup.getId(), "open of a name that names no set: the root group");

// ---- Script items ----
check(Tree.insertItem(0, "a") SPC Tree.insertItem(1, "b") SPC Tree.insertItem(2, "c") SPC
      Tree.insertItem(0, "d"), "1 2 3 4", "ids count up from 1");
check(Tree.getTextToRoot(3, "/"), "a/b/c", "getTextToRoot");
check(Tree.getChild(1) SPC Tree.getParent(3) SPC Tree.getNextSibling(1) SPC Tree.getPrevSibling(4),
      "2 2 4 1", "links");
check(Tree.findItemByName("c") SPC Tree.findItemByName("C"), "3 0", "findItemByName, case counts");
check(Tree.removeItem(2), "1", "remove b");
check(Tree.getItemCount() SPC Tree.findItemByName("c"), "2 0", "removing b frees c too");
check(Tree.insertItem(0, "g"), "2", "a freed id comes back");
check(Tree.insertItem(99, "x"), "0", "an invalid parent gives 0");
check(Tree.insertItem(-1, "x") SPC Tree.getItemCount(), "0 3", "nothing made for a negative parent");
Tree.moveItemUp(1);
check(Tree.getFirstRootItem() SPC Tree.getNextSibling(1), "1 4", "moveItemUp of a root: no change");
Tree.moveItemDown(4);
check(Tree.getNextSibling(1) SPC Tree.getNextSibling(2), "2 4", "moveItemDown: a, g, d");
check(getWord(Tree.extent, 1), "60", "three roots: 60 high");
check(Tree.insertItem(1, "b") SPC getWord(Tree.extent, 1), "3 60", "an item under the collapsed a adds no row");
check(Tree.getItemText(3) SPC Tree.getItemValue(3) @ "|", "b |", "text and empty value");
check(Tree.expandItem(1), "1", "expandItem returns true");
check(getWord(Tree.extent, 1), "60", "expandItem: the rows change only at the next build");

// ---- Object mode ----
ObjTree.expandItem(1);
ObjTree.buildVisibleTree(false);
ObjTree.expandItem(ObjTree.findItemByObjectId(Sub.getId()));
ObjTree.buildVisibleTree(false);
check(ObjTree.getItemCount(), "4", "BarGroup, Obj1, Sub, Obj2");
check(ObjTree.findItemByObjectId(Obj1.getId()) SPC ObjTree.findItemByObjectId(Sub.getId()) SPC
      ObjTree.findItemByObjectId(Obj2.getId()), "2 3 4", "findItemByObjectId");
check(ObjTree.getItemValue(1) SPC ObjTree.getItemText(1) @ "|", BarGroup.getId() SPC "|",
      "an object item's value is its object's id, its text empty");
check(ObjTree.findItemByObjectId(Screen.getId()), "-1", "an object without an item");
check(getWord(ObjTree.extent, 1), "80", "four rows");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 2:
      check(getWord(Tree.extent, 1), "60", "rows unchanged before the periodic rebuild");
    case 34:
      check(getWord(Tree.extent, 1), "80", "the periodic rebuild shows a's child");
      Tree.selectItem(3);
      Tree.selectItem(7);
      check(Tree.getSelectedItemList(), "7 3 ", "the remembered ids, most recent first");
      check(Tree.getSelectedObject(), "-1", "getSelectedObject of a script item");
      Tree.clearSelection();
      check(Tree.getSelectedItemsCount() SPC Tree.getSelectedItemList() @ "|", "0 |", "cleared");
      $log = "";
    case 48:
      check($log, "clear add 4 select 4 inspect 4 ", "A on d's text");
      check(Tree.getSelectedItem(), "4", "d selected");
      $log = "";
    case 58:
      check(getWord(Tree.extent, 1) SPC $log @ "|", "60 |", "A on a's expander collapses it");
      check(Tree.getSelectedItem() SPC Tree.getSelectedItemsCount(), "4 1", "the selection stays");
    case 72:
      check(Sub.getCount() SPC Sub.getObject(0).getName() SPC Sub.getObject(1).getName(),
            "2 Obj1 Obj2", "Obj1 dropped onto Sub: in front of Obj2");
      check(BarGroup.getCount() SPC BarGroup.isMember(Obj1), "1 0", "Obj1 left BarGroup");
      check(ObjTree.getSelectedObject(), Obj1.getId(), "Obj1 selected");
      check(ObjTree.getParent(2), "3", "Obj1's item under Sub's");
    case 76:
      Obj2.delete();
      check(getWord(ObjTree.extent, 1), "80", "a deleted object's row stays until the next build");
    case 110:
      check(getWord(ObjTree.extent, 1) SPC ObjTree.getItemCount(), "60 3",
            "the periodic build removes Obj2's row");
    case 112:
      echo("RESULT tree: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
