// The scroll control and the text list in the running program (KALVO_TV=ntsc-progressive,
// 640 x 480): a 200 x 200 scroll control at (40, 40) with a border of 1 and both bars "alwaysOn",
// drawn from a 37-piece bitmap (makePictures.py: 16 x 16 pieces, thumb caps 16 x 8, so the bars
// are 16 thick, the arrows 16 long and the least thumb 16), holding a 50-row text list in Kalvo
// Mono 14 (cells 19 high); the pointer of input.txt clicks rows, the arrow, the trough and drags
// the thumb. Then the text list's script table, a "dynamic" pair of bars and a rich text control
// in a scroll control, and the stack and control array (layouts.cs). The last line is the
// RESULT; checkListsFrame.py checks the last frame.
exec("discChecks.cs");
exec("textList.cs");
exec("layouts.cs");

new GuiControlProfile(ScrollProfile) { modal = true; border = 1; borderThickness = 1;
  borderColor = "150 170 210 255"; fillColor = "16 28 52 255"; opaque = true;
  bitmap = "lists/scroll"; };
new GuiControlProfile(ListProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; fontColorNA = "120 120 120 255";
  fillColorHL = "90 120 180 255"; borderColorHL = "255 255 255 255"; };
new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(PaneFill) { modal = true; opaque = true; fillColor = "40 160 60 255"; };
createCanvas("Lists");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiScrollCtrl(Scroll) { profile = ScrollProfile; position = "40 40"; extent = "200 200";
    new GuiTextListCtrl(List) { profile = ListProfile; command = "$commanded = $ThisControl;"; };
  };
  // Both bars "dynamic" over a child 1 pixel wider than the content area.
  new GuiScrollCtrl(Dyn) { profile = ScrollProfile; position = "300 40"; extent = "200 200";
    hScrollBar = "dynamic"; vScrollBar = "dynamic";
    new GuiControl(DynChild) { position = "0 0"; extent = "199 190"; };
  };
  // A pane clicked on its caption twice (input.txt): collapsed, then expanded.
  new GuiPaneControl(Pane) { profile = ListProfile; position = "40 300"; extent = "150 100";
    caption = "Pane";
    new GuiControl(PaneChild) { profile = PaneFill; extent = "10 10"; };
  };
  new GuiScrollCtrl(MLScroll) { profile = ScrollProfile; position = "300 260"; extent = "200 100";
    hScrollBar = "alwaysOff";
    new GuiMLTextCtrl(ML) { profile = ListProfile; position = "0 0"; extent = "180 20"; };
  };
};
for (%i = 0; %i < 50; %i++)
  List.addRow(100 + %i, "Item " @ %i TAB %i * 7);
Canvas.setContent(Screen);
Canvas.showCursor(0);

function List::onSelect(%this, %id, %text)
{
  $selected = %id;
  $selectedText = %text;
}

function scrollAt()
{
  return Scroll.getScrollPositionX() SPC Scroll.getScrollPositionY();
}

check(List.extent, "182 950", "list extent: the content width, 50 rows of 19");
Scroll.scrollToBottom();
check(scrollAt(), "0 768", "scrollToBottom: child height - content height");
Scroll.setScrollPosition(-5, -5);
check(scrollAt(), "0 0", "setScrollPosition below 0");
List.scrollVisible(20);
check(scrollAt(), "0 217", "scrollVisible(20) from below: its bottom at the view's bottom");
List.scrollVisible(5);
check(scrollAt(), "0 95", "scrollVisible(5) from above: its top at the view's top");

Pane.resize(40, 300, 150, 100);
check(PaneChild.position SPC PaneChild.extent, "0 20 150 80", "pane: a resize lays out the child under the bar");
Dyn.setScrollPosition(1000, 1000);
check(Dyn.getScrollPositionX() SPC Dyn.getScrollPositionY(), "17 8",
      "dynamic: both bars shown by the cascade, clamped");

%lines = "";
for (%i = 0; %i < 30; %i++)
  %lines = %lines @ "line " @ %i @ "\n";
ML.setText(%lines);
ML.forceReflow();

textListChecks();
layoutChecks();

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 2:
      ML.scrollToBottom();
      check(MLScroll.getScrollPositionY(), getWord(ML.extent, 1) - 98,
            "rich text: scrollToBottom gives child height - content height");
      check(getWord(ML.extent, 1) > 98, "1", "rich text taller than its view");
    case 24:
      check($selected SPC $selectedText, "108 Item 8" TAB "56", "A on row 8: onSelect");
      check($commanded, List.getId(), "A on row 8: Command with $ThisControl");
    case 32:
      check(scrollAt(), "0 125", "A on the down arrow: one line of 30");
    case 40:
      check(scrollAt(), "0 277", "A below the thumb: a page of 182 - 30");
    case 46:
      check(scrollAt(), "0 277", "A on the thumb: no scroll");
    case 52:
      check(scrollAt(), "0 463", "thumb dragged 30 px down");
    case 58:
      check(scrollAt(), "0 277", "thumb dragged 140 px sideways: back where the drag began");
    case 64:
      check(scrollAt(), "0 463", "thumb dragged back");
    case 80:
      check($selected, "130", "A on row 30");
      check(List.getSelectedRow(), "30", "row 30 selected");
      check(scrollAt(), "0 463", "row 30 already visible: no scroll");
    case 90:
      check(Pane.extent SPC PaneChild.isVisible(), "150 20 0", "pane: collapsed by a click");
    case 104:
      check(Pane.extent SPC PaneChild.isVisible() SPC PaneChild.position SPC PaneChild.extent,
            "150 100 1 0 20 150 80", "pane: expanded by a second click");
    case 108:
      echo("RESULT lists: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
