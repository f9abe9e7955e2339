// The stack and the control array by cases (not awake: they lay out by resize and by their
// children alone).
function posOf(%c)
{
  return %c.position SPC %c.extent;
}

function layoutChecks()
{
  // ---- Vertical stack ----
  %s = new GuiStackControl() { extent = "100 200"; Padding = 5; };
  %a = new GuiControl() { extent = "40 20"; };
  %b = new GuiControl() { extent = "40 30"; };
  %c = new GuiControl() { extent = "40 10"; };
  %s.add(%a);
  %s.add(%b);
  %s.add(%c);
  check(posOf(%a) TAB posOf(%b) TAB posOf(%c), "0 0 100 20\t0 25 100 30\t0 60 100 10",
        "stack: 20, 30, 10 with padding 5, as wide as the stack");
  check(%s.extent, "100 75", "stack: shrinks to 20 + 5 + 30 + 5 + 10 + 5");
  %b.setVisible(false);
  %s.updateStack();
  check(getWord(%a.position, 1) SPC getWord(%c.position, 1) SPC %s.extent, "0 25 100 40",
        "stack: a hidden child takes no room");
  %s.resize(0, 0, 10, 10);
  check(%s.extent, "24 40", "stack: a resize below MinExtent stores 24 x 24, then the layout grows it");
  %s.delete();

  %s = new GuiStackControl() { extent = "50 30"; };
  %s.resize(0, 0, 10, 10);
  check(%s.extent, "24 24", "empty stack: a resize below MinExtent stores 24 x 24");
  %s.delete();

  // ---- Horizontal and dynamic stacks ----
  %s = new GuiStackControl() { StackingType = "Horizontal"; extent = "50 40"; };
  %a = new GuiControl() { extent = "30 10"; };
  %b = new GuiControl() { extent = "40 10"; };
  %s.add(%a);
  %s.add(%b);
  check(posOf(%b) SPC %s.extent, "30 0 40 40 70 40", "horizontal stack: grows to 70, children as high");
  %s.remove(%b);
  check(%s.extent, "70 40", "horizontal stack: never shrinks");
  %s.delete();
  %b.delete();

  %s = new GuiStackControl() { StackingType = "Dynamic"; extent = "60 60"; };
  %a = new GuiControl() { position = "7 9"; extent = "30 10"; };
  %s.add(%a);
  check(posOf(%a), "7 9 30 10", "dynamic square stack: its child left alone");
  %s.delete();

  %s = new GuiStackControl() { VertStacking = "Bottom to Top"; extent = "80 100"; Padding = 2; };
  %a = new GuiControl() { extent = "10 20"; };
  %b = new GuiControl() { extent = "10 30"; };
  %s.add(%a);
  %s.add(%b);
  check(posOf(%a) TAB posOf(%b) TAB %s.extent, "0 80 80 20\t0 48 80 30\t80 100",
        "bottom-to-top stack: first child lowest, the stack's size kept");
  %s.delete();

  // ---- Control array ----
  %g = new GuiControlArrayControl() { colCount = 2; colSizes = "50 -1"; colSpacing = 4;
    rowSize = 30; rowSpacing = 2; extent = "100 100"; };
  for (%i = 0; %i < 5; %i++)
    %g.add(%k[%i] = new GuiControl() { extent = "5 5"; });
  check(posOf(%k[0]), "0 0 5 5", "control array: adding lays nothing out");
  %g.resize(0, 0, 200, 100);
  check(posOf(%k[0]) TAB posOf(%k[1]) TAB posOf(%k[2]) TAB posOf(%k[3]) TAB posOf(%k[4]),
        "0 0 50 30\t54 0 146 30\t0 32 50 30\t54 32 146 30\t0 64 50 30",
        "control array: 2 columns (50, -1), spacing 4, rows 30 + 2, 200 wide");
  %g.colSizes = "50";
  %g.resize(0, 0, 200, 100);
  check(posOf(%k[1]), "54 0 8 30", "control array: a column without a width is 0 wide (MinExtent 8)");
  %g.colCount = 0;
  %k[0].resize(3, 3, 9, 9);
  %g.resize(5, 5, 150, 90);
  check(posOf(%k[0]) TAB posOf(%g), "3 3 9 9\t5 5 150 90", "control array: colCount 0 moves nothing");
  %g.delete();
}
