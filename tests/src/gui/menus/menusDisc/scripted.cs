// The menus' and the list box's script interfaces by cases, on controls of their own (the plain
// menu S below is awake, under the content control, so that it can open).
function S::onSelect(%this, %id, %text) { $slog = $slog @ "select " @ %id SPC %text @ ";"; }
function S::onCancel(%this) { $slog = $slog @ "cancel;"; }
function LB::onSelect(%this, %index, %text) { $slog = $slog @ "on " @ %index @ ";"; }
function LB::onUnSelect(%this, %index, %text) { $slog = $slog @ "off " @ %index @ ";"; }

function stake()
{
  %s = $slog;
  $slog = "";
  return %s;
}

function scriptedChecks()
{
  // ---- The plain menu by script ----
  %m = new GuiPopUpMenuCtrl(S) { profile = MenuProfile; position = "300 300"; extent = "150 20";
    variable = "$sValue"; command = "$sCommand = $sCommand + 1;"; };
  Screen.add(%m);
  %m.add("One", 1);
  %m.add("Two", 2);
  %m.add("two", 3);
  $sCommand = 0;
  $slog = "";
  %m.setSelected(99);
  check(stake() SPC %m.getText() @ "|" SPC $sCommand, "cancel; | 1",
        "setSelected of an unknown id: empty text, onCancel, Command");
  %m.setSelected(2);
  check(stake() SPC $sValue SPC $sCommand, "select 2 Two; Two 1",
        "setSelected of a known id: onSelect, no Command, the variable holds the text");
  check(%m.findText("two") SPC %m.findText("Two") SPC %m.findText("TWO"), "3 2 -1",
        "findText: letter case counts");
  check(%m.getTextById(3) SPC %m.getTextById(7) @ "|", "two |", "getTextById");
  %m.clear();
  check(%m.size() SPC %m.getSelected() SPC $sValue @ "|", "0 0 |", "clear: no entries, the variable empty");
  %m.setEnumContent(GuiScrollCtrl, hScrollBar);
  check(%m.size() SPC %m.getTextById(0) SPC %m.getTextById(2), "3 alwaysOn dynamic",
        "setEnumContent(GuiScrollCtrl, hScrollBar): 3 entries");
  %m.setEnumContent(guiscrollctrl, HSCROLLBAR);
  check(%m.size(), "6", "setEnumContent ignores letter case");
  %m.setEnumContent(GuiScrollCtrl, position);
  %m.setEnumContent(GuiNoSuchCtrl, hScrollBar);
  %m.setEnumContent(GuiScrollCtrl, noSuchField);
  check(%m.size(), "6", "a field that is no enumeration, an unknown class or field: no entries");
  %m.addScheme(0, "1 2 3", "4 5 6", "7 8 9");
  %m.addScheme("x", "1 2 3", "4 5 6", "7 8 9");
  %before = Canvas.getCount();
  %m.forceOnAction();
  %m.forceOnAction();
  check(Canvas.getCount() - %before, "1", "forceOnAction twice pushes one background");
  %m.forceClose();
  check(Canvas.getCount() - %before SPC stake(), "0 cancel;",
        "forceClose with no row selected: the background popped, onCancel");
  %m.forceOnAction();
  %m.delete();
  check(Canvas.getCount() - %before, "0", "a menu deleted while open closes first");
  %n = new GuiPopUpMenuCtrl() { profile = MenuProfile; };
  %n.add("x", 1);
  %before = Canvas.getCount();
  %n.forceOnAction();
  check(Canvas.getCount() - %before, "0", "a menu that is not awake does not open");
  %n.delete();

  // ---- The extended menu by script ----
  %e = new GuiPopUpMenuCtrlEx() { profile = MenuProfile; };
  %e.add("Three", 3);
  %e.add("Minus five", -5);
  %e.add("Half|255", 7);
  %e.sortID();
  check(%e.getTextById(-5) SPC %e.findText("Minus five") SPC %e.findText("Half"), "Minus five -5 7",
        "sortID; a colour box text stops before the first bar");
  $slog = "";
  %e.setNoneSelected();
  check(%e.getSelected() SPC stake(), "0 ", "setNoneSelected: no callback");
  %e.clear();
  $sCommand = 0;
  %e.command = "$sCommand = $sCommand + 1;";
  %e.setFirstSelected();
  check($sCommand, "1", "setFirstSelected on an empty menu evaluates Command");
  %e.setSelected(-1);
  check($sCommand, "1", "setSelected(-1) with no such entry: no Command");
  %e.setSelected(5);
  check($sCommand, "2", "setSelected of another unknown id: Command");
  %e.delete();

  // ---- The list box by script ----
  %b = new GuiListBoxCtrl(LB) { profile = BoxProfile; };
  for (%i = 0; %i < 7; %i++)
    %b.addItem("Item " @ %i);
  $slog = "";
  %b.setSelected(1);
  %b.setSelected(2);
  %b.setSelected(4);
  check(%b.getSelectedItems() @ "|" SPC stake(), "1 2 4 | on 1;on 2;on 4;",
        "multiple: getSelectedItems in increasing order, each with a space");
  %b.setSelected(2, false);
  check(%b.getSelectedItems() @ "|" SPC stake(), "1 4 | off 2;", "setSelected(2, false)");
  %b.setSelected(1, false);
  check(%b.getSelectedItems() @ "|" SPC stake(), "4| off 1;", "one item: no space");
  %b.clearSelection();
  check(%b.getSelectedItems() SPC stake() @ "|", "-1 |", "none: -1, clearing calls nothing");
  %b.setCurSelRange(5);
  check(%b.getSelectedItems() @ "|" SPC stake(), "5 6 | on 5;on 6;",
        "setCurSelRange(5) on 7 items adds 5 and 6");
  %b.setSelected(7);
  check(%b.getSelCount(), "2", "setSelected of index 7 on 7 items: nothing");
  %b.deleteItem(5);
  check(%b.getSelCount() SPC stake() @ "|", "1 |", "deleting a selected item: no callback");
  check(%b.findItemText("item 3") SPC %b.findItemText("item 3", true) SPC %b.findItemText("Item 3", true),
        "3 -1 3", "findItemText with and without case");
  %b.addItem("Two words", "1 0");
  check(%b.getItemCount(), "6", "a two-word colour adds nothing");
  %b.addItem("Swatch", "1 0 0");
  %b.addItem("Null", "-1 -1 -1");
  check(%b.getItemCount() SPC %b.getItemText(6), "7 Swatch", "three words add; -1 -1 -1 is refused");
  %b.addItem("Zorbl");
  %b.addItem("ZORBL");
  check(%b.getItemText(7) SPC %b.getItemText(8), "Zorbl Zorbl", "the first form of a text wins");
  %b.insertItem("First", -3);
  check(%b.getItemText(0), "First", "insertItem below 0 inserts at 0");
  %b.clearItems();
  %b.setCurSelRange(0, 5);
  check(%b.getItemCount() SPC %b.getSelCount() SPC stake() @ "|", "0 0 |", "clearItems; a range on no items");
  for (%i = 0; %i < 3000; %i++)
    %b.addItem(%i);
  %b.setCurSelRange(0);
  %all = %b.getSelectedItems();
  check(strlen(%all) SPC getWord(%all, 2999), "13890 2999",
        "getSelectedItems of 3000 items: a text of the needed length");
  $slog = "";
  %b.clearItems();
  check(%b.getItemCount() SPC %b.getSelCount(), "0 0", "clearItems of a selected list");
  %b.delete();
}
