// The drop-down menus and the list box in the running program (KALVO_TV=ntsc-progressive,
// 640 x 480, Kalvo Mono 14: font height 17). Plain menus are 150 x 20 with 5 entries; while a
// list is open the transient scroll control is read through the canvas (its last child is the
// background on layer 99, whose only child is the scroll control). The pointer of input.txt
// opens and chooses; the script parts run first. The last line is the RESULT; checkMenusFrame.py
// checks the last frame. Input frame N is handled before this screen's pre-render N - 3.
exec("discChecks.cs");
exec("scripted.cs");

new GuiControlProfile(MenuProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  border = 1; opaque = true; textOffset = "4 0";
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; fontColorNA = "200 200 200 255";
  fontColorSEL = "120 255 120 255";
  fillColor = "30 40 90 255"; fillColorNA = "60 60 60 255"; fillColorHL = "90 120 180 255";
  borderColor = "20 20 20 255"; borderColorNA = "250 250 250 255";
  borderColorHL = "255 255 255 255"; };
new GuiControlProfile(BoxProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fillColor = "200 40 40 255"; fontColor = "255 255 255 255"; };
new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Menus");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiPopUpMenuCtrl(Top) { profile = MenuProfile; position = "100 100"; extent = "150 20";
    variable = "$topValue"; command = "$topCommand = $ThisControl;"; };
  new GuiPopUpMenuCtrl(Low) { profile = MenuProfile; position = "100 420"; extent = "150 20"; };
  new GuiPopUpMenuCtrlEx(Ex) { profile = MenuProfile; position = "350 100"; extent = "150 20"; };
  new GuiListBoxCtrl(Box) { profile = BoxProfile; position = "450 250"; extent = "150 200";
    AllowMultipleSelections = false; altCommand = "$boxAlt++;"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

%names = "Alpha Beta Gamma Delta Epsilon";
for (%i = 0; %i < 5; %i++)
{
  Top.add(getWord(%names, %i), 10 + %i);
  Low.add(getWord(%names, %i), 10 + %i);
}
Ex.addCategory("Colours");
Ex.add("Red|255|0|0", 1);
Ex.add("Green|0|255|0", 2);
for (%i = 0; %i < 7; %i++)
  Box.addItem("Item " @ %i);

$log = "";
function Top::onSelect(%this, %id, %text) { $log = $log @ "select " @ %id SPC %text @ ";"; }
function Top::onCancel(%this) { $log = $log @ "cancel;"; }
function Low::onSelect(%this, %id, %text) { $log = $log @ "select " @ %id SPC %text @ ";"; }
function Ex::onSelect(%this, %id, %text) { $log = $log @ "select " @ %id SPC %text @ ";"; }
function Ex::onHotTrackItem(%this, %id) { $log = $log @ "hot " @ %id @ ";"; }
function Box::onSelect(%this, %index, %text) { $log = $log @ "box " @ %index @ ";"; }
function Box::onUnSelect(%this, %index, %text) { $log = $log @ "unbox " @ %index @ ";"; }
function Box::onDoubleClick(%this) { $log = $log @ "double;"; }

function take()
{
  %s = $log;
  $log = "";
  return %s;
}

// The open list's scroll control: position and extent; "none" when no list is open.
function openList()
{
  %top = Canvas.getObject(Canvas.getCount() - 1);
  if (Canvas.getCount() < 2 || %top.getCount() != 1)
    return "none";
  %s = %top.getObject(0);
  return %s.position SPC %s.extent;
}

scriptedChecks();

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 18:
      check(openList(), "100 120 149 102", "A on the menu at (100, 100): opens below");
    case 28:
      check(take(), "select 12 Gamma;", "A on row 2: onSelect 12 Gamma");
      check($topValue SPC Top.getText() SPC Top.getSelected(), "12 Gamma 12",
            "after a choice the variable holds the id");
      check($topCommand, Top.getId(), "Command with $ThisControl");
      check(openList(), "none", "the list closed");
    case 36:
      check(openList(), "100 120 149 102", "reopened");
    case 46:
      check(take(), "cancel;", "A on the background: onCancel");
      check(Top.getText() SPC Top.getSelected(), "Gamma 0", "text unchanged, nothing chosen");
      Low.forceOnAction();
    case 50:
      check(openList(), "100 317 149 102", "the menu at (100, 420): opens above");
      check(Canvas.getObject(Canvas.getCount() - 1).getObject(0).getObject(0).getRowText(0),
            "Epsilon", "reversed: the last entry on top");
    case 62:
      check(take(), "select 14 Epsilon;", "A on the top row of the reversed list");
      check(Low.getText(), "Epsilon", "the text of the last entry");
      Ex.forceOnAction();
    case 66:
      check(openList(), "350 120 150 59", "the extended menu: its own width, 3 rows + 2");
    case 72:
      check(take(), "hot -1;", "over the category: onHotTrackItem -1, no choice by a release");
      check(openList(), "350 120 150 59", "a release on the category leaves the list open");
    case 84:
      check(take(), "hot 1;select 1 Red;", "A on Red: onHotTrackItem 1, then onSelect 1");
      check(Ex.getText(), "Red", "the colour box text reads Red");
      check(openList(), "none", "the extended list closed");
    case 94:
      check(take(), "box 2;", "list box: A on item 2");
    case 130:
      check(take(), "box 5;", "A on item 5: onSelect 5, no onUnSelect");
    case 162:
      check(take(), "", "A on item 5 again: nothing");
    case 172:
      check(take() SPC $boxAlt, "double; 1", "a double click: onDoubleClick and AltCommand");
    case 176:
      echo("RESULT menus: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
