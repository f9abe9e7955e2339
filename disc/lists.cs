// The demo disc's list screen: a scrolled text list of 40 items with a score each; remote
// button 1 on the first screen opens it, UP and DOWN move the selection a row, B goes back. The
// pop-up menu "DemoSortMenu" sorts the list by name, by score (highest first) or by number (a
// hidden third column holding n).
// Laid out in the virtual 640 x 480 layout like the first screen (demoLayout, main.cs).
$Demo::idLists = 8;

new GuiControlProfile(DemoScrollProfile) { modal = true; opaque = true; border = 1;
  borderColor = "150 170 210 255"; fillColor = "16 28 52 255"; bitmap = "demo/scroll"; };
new GuiControlProfile(DemoListProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 16;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; fillColorHL = "90 120 180 255";
  borderColorHL = "255 255 255 255"; };
new GuiControlProfile(DemoMenuProfile) { modal = true; opaque = true; border = 1;
  fontType = "Kalvo Sans"; fontSize = 16; fontColor = "230 230 230 255";
  fontColorHL = "255 255 120 255"; fontColorSEL = "120 230 255 255";
  fillColor = "16 28 52 255"; fillColorNA = "60 80 120 255"; borderColorHL = "150 170 210 255"; };

// Built when first opened: its profiles load their font and bitmap only then, so the first
// screen starts on the smallest arenas.
function demoBuildLists()
{
  new GuiControl(DemoLists) { profile = DemoScreenProfile; langTableMod = "demo";
    position = "0 0"; extent = "640 480";
    new GuiTextCtrl(DemoListsTitle) { profile = DemoTitleProfile; position = "40 20";
      extent = "260 40"; textID = "$Demo::idLists"; };
    // A faint green tint over the title band; the menu, added later, draws over it.
    new GuiVectorFieldCtrl(DemoTint) { position = "0 0"; extent = "640 70"; };
    new GuiScrollCtrl(DemoListScroll) { profile = DemoScrollProfile; position = "40 80";
      extent = "260 300"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
      new GuiTextListCtrl(DemoList) { profile = DemoListProfile; columns = "0 150 -1"; };
    };
    new GuiPopUpMenuCtrl(DemoSortMenu) { profile = DemoMenuProfile; position = "320 40";
      extent = "160 24"; };
    new GuiTextCtrl(DemoListsStatus) { position = "40 400"; extent = "560 30"; };
  };
  demoBuildTabs();
  demoLayout(DemoLists);
  for (%n = 1; %n <= 40; %n++)
    DemoList.addRow(%n, "Item " @ %n TAB (37 * %n) % 101 TAB %n);
  DemoSortMenu.add("By name", 1);
  DemoSortMenu.add("By score", 2);
  DemoSortMenu.add("By number", 3);
  DemoSortMenu.setSelected(3);  // the order the rows were added in
}

// No two rows share a key in any of the three orders, so each sort gives one order.
function DemoSortMenu::onSelect(%this, %id, %text)
{
  switch (%id)
  {
    case 1:
      DemoList.sort(0);
    case 2:
      DemoList.sortNumerical(1, false);
    case 3:
      DemoList.sortNumerical(2);
  }
}

// The tab book beside the list: three pages with fill-colour tabs (A on a tab shows its page);
// "Values" stacks a caption over the level slider, its meter and three values, "Info" holds a
// pane over the demo's about text.
new GuiControlProfile(DemoTabProfile) { modal = true; opaque = true; fontType = "Kalvo Mono";
  fontSize = 14; fontColor = "230 230 230 255"; fillColor = "40 64 110 255";
  fillColorHL = "70 100 150 255"; fillColorNA = "20 32 60 255"; justify = "center"; };
new GuiControlProfile(DemoTabPageProfile) { modal = true; };
new GuiControlProfile(DemoSliderProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; fillColor = "40 64 110 255"; bevelColorHL = "150 170 210 255";
  bevelColorLL = "10 16 30 255"; borderColor = "0 0 0 255"; };
new GuiControlProfile(DemoMeterProfile) { modal = true; fillColor = "90 120 180 255"; border = 1;
  borderColor = "150 170 210 255"; };

// The "Log" page: a message view of the vector DemoLog, which opens with a welcome line whose
// "help://lists" selects the "Info" page when clicked; every pick in the list adds a line.
new GuiControlProfile(DemoLogProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; };
new MessageVector(DemoLog);
DemoLog.pushBackLine("Welcome: see help://lists", 0);

function DemoLogView::urlClickCallback(%this, %text)
{
  DemoTabs.selectPage(2);
}

function demoBuildTabs()
{
  DemoLists.add(new GuiTabBookCtrl(DemoTabs) { profile = DemoTabProfile; position = "320 80";
    extent = "280 300"; TabPosition = "Top"; TabHeight = 24;
    new GuiTabPageCtrl(DemoTabValues) { profile = DemoTabPageProfile; text = "Values";
      new GuiStackControl(DemoValues) { position = "10 10"; extent = "260 24"; Padding = 6;
        new GuiTextCtrl() { profile = DemoListProfile; extent = "260 20"; text = "Best scores"; };
        // The level (LEFT and RIGHT step it by 0.1) and its meter, bound to one variable.
        new GuiSliderCtrl(DemoLevel) { profile = DemoSliderProfile; extent = "240 36";
          range = "0 1"; ticks = 9; value = 0.5; variable = "$Demo::level"; };
        new GuiProgressCtrl(DemoMeter) { profile = DemoMeterProfile; extent = "240 20";
          variable = "$Demo::level"; };
        new GuiTextCtrl() { extent = "260 18"; text = "Painting: 37"; };
        new GuiTextCtrl() { extent = "260 18"; text = "Brushing: 74"; };
        new GuiTextCtrl() { extent = "260 18"; text = "Sorting: 10"; };
      };
    };
    new GuiTabPageCtrl(DemoTabLog) { profile = DemoTabPageProfile; text = "Log";
      new GuiScrollCtrl(DemoLogScroll) { profile = DemoScrollProfile; position = "0 0";
        extent = "280 276"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
        new GuiMessageVectorCtrl(DemoLogView) { profile = DemoLogProfile; position = "1 1";
          extent = "262 17"; allowedMatches[0] = "help"; matchColor = "120 230 255 255"; };
      };
    };
    new GuiTabPageCtrl(DemoTabInfo) { profile = DemoTabPageProfile; text = "Info";
      new GuiPaneControl(DemoInfoPane) { profile = DemoListProfile; position = "0 0";
        extent = "280 276"; caption = "About";
        new GuiScrollCtrl(DemoInfoScroll) { profile = DemoScrollProfile; position = "0 20";
          extent = "280 256"; hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
          new GuiMLTextCtrl(DemoInfoText) { profile = DemoListProfile; position = "1 1";
            extent = "262 20"; text = "Kalvo Party's engine demo: the first screen's buttons, " @
              "this list screen with a scrolled list, and this tab book of stacked values and " @
              "a collapsible pane. Press B to go back."; };
        };
      };
    };
    new GuiTabPageCtrl(DemoTabTree) { profile = DemoTabPageProfile; text = "Tree";
      new GuiScrollCtrl(DemoTreeScroll) { profile = DemoScrollProfile; position = "15 10";
        extent = "250 200"; hScrollBar = "dynamic"; vScrollBar = "dynamic";
        new GuiTreeViewCtrl(DemoTree) { profile = DemoTreeProfile; };
      };
    };
  });
  DemoTabs.selectPage(0);
}

// The "Tree" page: the list screen's own controls, mirrored (not editable) each time the tree
// wakes, as it is emptied on every sleep.
new GuiControlProfile(DemoTreeProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; fontColorNA = "60 80 120 255";
  fontColorSEL = "16 28 52 255"; fillColorHL = "120 230 255 255"; bitmap = "common/ui/treeGlyphs"; };

function DemoTree::onWake(%this)
{
  %this.open(DemoLists, false);
}

// "Item n: score".
function DemoList::onSelect(%this, %id, %text)
{
  DemoListsStatus.setText(getField(%text, 0) @ ": " @ getField(%text, 1));
  DemoLog.pushBackLine("Picked " @ getField(%text, 0) @ " (score " @ getField(%text, 1) @ ")", %id);
}

function demoShowLists(%down)
{
  if (!%down)
    return;
  if (!isObject(DemoLists))
    demoBuildLists();
  DemoScreenMap.pop();
  DemoListsMap.push();
  Canvas.setContent(DemoLists);
  DemoLogView.attach(DemoLog);  // a view attaches only while awake, and sleeping detaches it
}

function demoListsBack(%down)
{
  if (!%down)
    return;
  DemoListsMap.pop();
  DemoScreenMap.push();
  Canvas.setContent(DemoScreen);
}

// One row up or down, no wrap; with nothing selected DOWN takes the first row.
function demoListsStep(%step)
{
  %row = DemoList.getSelectedRow() + %step;
  if (%row >= 0 && %row < DemoList.rowCount())
    DemoList.setSelectedRow(%row);
}
function demoListsUp(%down) { if (%down) demoListsStep(-1); }
function demoListsDown(%down) { if (%down) demoListsStep(1); }
function demoLevelLeft(%down) { if (%down) DemoLevel.setValue(DemoLevel.getValue() - 0.1); }
function demoLevelRight(%down) { if (%down) DemoLevel.setValue(DemoLevel.getValue() + 0.1); }

DemoScreenMap.bind(wiimote0, buttonOne, demoShowLists);
new ActionMap(DemoListsMap);
DemoListsMap.bind(wiimote0, buttonUp, demoListsUp);
DemoListsMap.bind(wiimote0, buttonDown, demoListsDown);
DemoListsMap.bind(wiimote0, buttonB, demoListsBack);
DemoListsMap.bind(wiimote0, buttonLeft, demoLevelLeft);
DemoListsMap.bind(wiimote0, buttonRight, demoLevelRight);
