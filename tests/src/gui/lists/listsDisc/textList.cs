// The text list's script interface by cases: rows by id and number, insertion, sorts, columns
// and measuring, active rows, the script value and clearing. Lists in TableScreen are awake (a
// font: measured); the others are not.
function TL::onSelect(%this, %id, %text)
{
  $tlSelects = $tlSelects + 1;
  $tlSelected = %id SPC %text;
}

// The texts of the rows, joined by "|" ( tabs shown as ":").
function rowsOf(%list)
{
  %s = "";
  for (%i = 0; %i < %list.rowCount(); %i++)
    %s = %s @ (%i ? "|" : "") @ strreplace(%list.getRowText(%i), "\t", ":");
  return %s;
}

function newList(%rows)
{
  %l = new GuiTextListCtrl() { class = TL; };
  for (%i = 0; %i < getFieldCount(%rows); %i++)
    %l.addRow(%i, strreplace(getField(%rows, %i), ":", "\t"));
  return %l;
}

function textListChecks()
{
  // ---- Ids ----
  %l = new GuiTextListCtrl() { class = TL; };
  %l.addRow(5, "a");
  %l.addRow(5, "b");
  %l.addRow(7, "c");
  check(%l.getRowNumById(5), "0", "ids 5 5 7: the first row with 5");
  %l.setSelectedById(5);
  check(%l.getSelectedRow(), "0", "setSelectedById(5) selects row 0");
  %l.removeRowById(5);
  check(rowsOf(%l) SPC %l.getRowId(0), "b|c 5", "removeRowById(5) leaves the second 5");
  check(%l.getSelectedRow(), "-1", "removing a row clears the selection");
  check(%l.getRowId(5) SPC %l.getRowId(-1) SPC %l.getRowText(9) @ "!", "-1 -1 !",
        "rows out of range");
  check(%l.getRowNumById(99) SPC %l.getRowTextById(99) @ "!", "-1 !", "an id no row has");
  %l.addRow(4294967295, "big");
  check(%l.getRowNumById(-1) SPC %l.getRowTextById(4294967295), "2 big",
        "ids are unsigned 32-bit: -1 and 4294967295 name one id");
  %l.delete();

  // ---- addRow with an index ----
  %l = newList("a\tb\tc");
  check(%l.addRow(10, "d", 100) SPC rowsOf(%l), "3 a|b|c|d", "index 100 appends, returns 3");
  %l.removeRow(3);
  check(%l.addRow(11, "e", 1) SPC rowsOf(%l), "3 a|e|b|c", "index 1 inserts, returns 3");
  %l.addRow(12, "f", -4);
  check(rowsOf(%l), "f|a|e|b|c", "an index below 0 inserts at the top");
  %l.delete();

  // ---- Sorts (":" stands for a tab) ----
  %cases = "sort 1 1 b:2|a:10|c c|a:10|b:2" NL
           "sortNumerical 1 1 b:2|a:10|c c|b:2|a:10" NL
           "sort 1 0 b:2|a:10|c b:2|a:10|c" NL
           "sortNumerical 1 0 b:2|a:10|c a:10|b:2|c" NL
           "sort 0 1 x:b|X:a X:a|x:b" NL
           "sortNumerical 0 1 3:z|-1.5:y|10:x -1.5:y|3:z|10:x" NL
           "sort 2 1 a:1:zz|b:2:yy|c:3 c:3|b:2:yy|a:1:zz";
  for (%c = 0; %c < getRecordCount(%cases); %c++)
  {
    %case = getRecord(%cases, %c);
    %l = newList(strreplace(getWord(%case, 3), "|", "\t"));
    if (getWord(%case, 0) $= "sort")
      %l.sort(getWord(%case, 1), getWord(%case, 2));
    else
      %l.sortNumerical(getWord(%case, 1), getWord(%case, 2));
    check(rowsOf(%l), getWord(%case, 4), %case);
    %l.delete();
  }

  // ---- Columns and measuring (awake, Kalvo Mono 14) ----
  new GuiControl(TableScreen) { position = "0 0"; extent = "10 10"; visible = false;
    new GuiTextListCtrl(Hidden) { profile = ListProfile; columns = "0 -1 100"; fitParentWidth = false; };
    new GuiTextListCtrl(Shown) { profile = ListProfile; columns = "0 10 100"; fitParentWidth = false; };
    new GuiTextListCtrl(Third) { profile = ListProfile; columns = "100"; fitParentWidth = false; };
    new GuiTextListCtrl(Fit) { profile = ListProfile; fitParentWidth = true; };
  };
  Screen.add(TableScreen);
  %row = "a" TAB "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" TAB "ccc";
  Hidden.addRow(1, %row);
  Shown.addRow(1, %row);
  Third.addRow(1, "ccc");
  check(Hidden.extent, Third.extent, "columns 0 -1 100: the second piece is not measured");
  check(getWord(Shown.extent, 0) > getWord(Hidden.extent, 0), "1", "a shown second piece is");
  check(getWord(Third.extent, 1), "19", "cells: font height + 2");
  Fit.addRow(1, %row);
  check(getWord(Fit.extent, 0), "80",
        "fitParentWidth outside a scroll control: the cell width stays");
  Hidden.removeRow(0);
  check(Hidden.extent, "9 2", "no rows: widest 1 + 8, no height (raised to MinExtent)");

  // ---- Active rows ----
  %l = newList("a\tb\tc");
  %l.setSelectedRow(1);
  %l.setRowActive(1, false);
  check(%l.getSelectedRow() SPC %l.isRowActive(1), "-1 0", "the selected row made inactive");
  %l.setSelectedRow(2);
  %l.setRowActive(0, false);
  check(%l.getSelectedRow() SPC %l.isRowActive(0), "2 0", "another row made inactive");
  check(%l.isRowActive(77), "0", "an id no row has is not active");

  // ---- Script value, clear ----
  $tlSelects = 0;
  %l.setValue("C");
  check(%l.getSelectedRow() SPC $tlSelects SPC $tlSelected, "2 1 2 c",
        "setValue in another case selects and calls onSelect");
  check(%l.getValue(), "c", "getValue is the selected text");
  %l.setValue("nothing");
  check(%l.getSelectedRow() SPC $tlSelects, "-1 1", "setValue of no row clears");
  %l.setSelectedRow(0);
  $tlSelects = 0;
  %l.clear();
  check(%l.rowCount() SPC %l.getSelectedRow() SPC $tlSelects, "0 -1 0",
        "clear with a selection calls no onSelect");
  %l.setSelectedRow(3);
  check(%l.getSelectedRow(), "-1", "setSelectedRow out of range clears");
  %l.delete();
}
