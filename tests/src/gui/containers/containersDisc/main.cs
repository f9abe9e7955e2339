// The tab book, the frame set and the window in the running program (KALVO_TV=ntsc-progressive,
// 640 x 480, Kalvo Mono 14: 8 px a character). Script cases first (tabbook.cs), then the pointer
// of input.txt clicks the tabs, drags a frame-set divider and works two windows; the values are
// checked as they change, the last line is the RESULT and checkContainersFrame.py checks the
// last frame.
exec("discChecks.cs");
exec("tabbook.cs");

new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(TabProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "255 255 255 255"; fillColor = "40 120 200 255"; fillColorHL = "200 120 40 255";
  fillColorNA = "60 60 90 255"; };
new GuiControlProfile(FrameProfile) { modal = true; opaque = true; fillColor = "90 20 20 255"; };
new GuiControlProfile(FrameKid) { modal = true; opaque = true; fillColor = "20 150 60 255"; };
new GuiControlProfile(WindowProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "250 250 250 255"; fillColor = "30 60 120 255"; justify = "left";
  bitmap = "containers/window"; };
new GuiControlProfile(PaneProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "255 200 0 255"; };
createCanvas("Containers");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiTabBookCtrl(Book) { profile = TabProfile; position = "320 20"; extent = "300 300";
    new GuiTabPageCtrl(PageA) { text = "Values page"; };
    new GuiTabPageCtrl(PageB) { text = "Log entries 1"; };
    new GuiTabPageCtrl(PageC) { text = "Info about"; };
  };
  new GuiFrameSetCtrl(Frames) { profile = FrameProfile; position = "20 20"; extent = "150 100";
    borderColor = "255 255 0 255";
    new GuiControl(FrameA) { profile = FrameKid; minExtent = "20 20"; };
    new GuiControl(FrameB) { profile = FrameKid; minExtent = "20 20"; };
  };
  // A pane (no bitmap: a 20 x 20 bar) with its caption over a filled child.
  new GuiPaneControl(Pane) { profile = PaneProfile; position = "180 200"; extent = "120 100";
    caption = "Pane";
    new GuiControl(PaneKid) { profile = FrameKid; position = "0 20"; extent = "120 80"; };
  };
  new GuiWindowCtrl(W1) { profile = WindowProfile; position = "40 150"; extent = "200 150";
    text = "One"; closeCommand = "$closed++;"; };
  new GuiWindowCtrl(W2) { profile = WindowProfile; position = "250 330"; extent = "200 150";
    text = "Two"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

function Book::onTabSelected(%this, %text)
{
  $tab = %text;
}

function boundsOf(%c)
{
  return %c.position SPC %c.extent;
}

tabBookChecks();

// ---- Frame set: one column more ----
Frames.addColumn();
check(Frames.getColumnOffset(0) SPC Frames.getColumnOffset(1), "0 77", "frame set: addColumn balances");
check(boundsOf(FrameA) TAB boundsOf(FrameB), "0 0 73 100\t77 0 73 100", "frame set: frames 73 wide");
check(Frames.getColumnCount() SPC Frames.getRowCount(), "2 1", "frame set: counts");
check(Frames.getColumnOffset(5), "0", "frame set: an offset out of range reads 0");
Frames.setColumnOffset(1, -5);
check(Frames.getColumnOffset(1), "77", "frame set: an offset below its neighbour changes nothing");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 18:
      check($tab, "Values page", "A on tab 0: onTabSelected with its label");
    case 28:
      check($tab, "Log entries 1", "A on tab 1");
      check(PageB.isVisible() SPC PageA.isVisible(), "1 0", "tab 1's page shown, the others hidden");
    case 38:
      check($tab, "Info about", "A on tab 2 (the wrapped row)");
    case 52:
      check(Frames.getColumnOffset(1), "122", "frame set: the divider dragged 45 px right");
      check(getWord(FrameA.extent, 0) SPC getWord(FrameB.extent, 0), "118 28", "frame set: frames after the drag");
      Frames.setColumnOffset(1, 250);
      check(Frames.getColumnOffset(1), "130", "frame set: an offset past the end squeezed to minExtent");
    case 62:
      check(boundsOf(W1), "2 456 98 20", "window: the first minimised tile");
    case 72:
      check(boundsOf(W2), "102 456 98 20", "window: the second minimised tile");
    case 82:
      check(boundsOf(W1), "40 150 200 150", "window: restored from its tile");
    case 92:
      check(boundsOf(W1), "0 0 640 480", "window: maximised to the parent");
    case 102:
      check(boundsOf(W1), "40 150 200 150", "window: restored from maximised");
    case 112:
      check($closed, "1", "window: close runs closeCommand");
    case 124:
      check(W1.position, "0 0", "window: a title drag to the corner clamps at (0, 0)");
    case 136:
      check(W1.extent, "50 150", "window: a right-edge drag stops at minSize");
    case 140:
      echo("RESULT containers: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
