// The bitmap-font text control in the running program (KALVO_TV=ntsc-progressive, 640 x 480) with
// the font of blocks that makeFont.py writes (bt/blocks.fnt: "A" and "B" 8 x 16 advancing 10,
// the blank 6, e-acute offset by (2, 3), kerning A-B -2, line height 20). The boxes below place
// their texts where checkBmtextFrame.py looks for them in the last frame; the frame hook checks
// the reveal, the line window with its arrows, the scale and the fade, and prints the RESULT.
exec("discChecks.cs");

new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(ArrowProfile) { modal = true; opaque = true; fillColor = "40 200 40 255"; };
createCanvas("Bitmap text");

function box(%name, %x, %y, %w, %h, %align, %text)
{
  %t = new GuiBitmapTextExtCtrl(%name) { position = %x SPC %y; extent = %w SPC %h;
    minExtent = "0 0"; font = "bt/blocks.fnt"; align = %align; };
  Screen.add(%t);  // a control takes a text once it has its profile
  %t.setText(%text);
  return %t;
}

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiControl(UpArrow) { profile = ArrowProfile; position = "560 20"; extent = "10 10"; };
  new GuiControl(DownArrow) { profile = ArrowProfile; position = "560 90"; extent = "10 10"; };
};
Canvas.setContent(Screen);
box(Centred, 100, 20, 100, 16, "center", "AB A");
box(Narrow, 100, 60, 20, 40, "left", "AB A");
box(Accent, 300, 20, 40, 20, "left", "é");
box(Right, 300, 60, 100, 20, "right", "AB");
box(Justified, 100, 120, 30, 40, "justify", "A A A");
box(Middle, 300, 120, 40, 60, "middle", "A\nA");
box(Lines, 500, 20, 40, 80, "left", "A\nA\nA\nA\nA\nA\nA\nA\nA\nB");
Lines.setUpArrow(UpArrow);
Lines.setDownArrow("DownArrow");
Lines.setUpArrow(NoSuchControl);  // keeps UpArrow, which the first frame then hides

// 300 bytes typed in at 100 bytes a second (out of the checked regions).
for (%i = 0; %i < 30; %i++)
  $long = $long @ "ABABABABA ";
check(strlen($long), "300", "the long text's length");
box(Typed, 20, 300, 600, 100, "left", $long);

// The scale follows the width.
box(Wide, 20, 420, 200, 20, "left", "A");
Wide.resize(20, 420, 400, 20);
check(Wide.scale, "2", "a width change from 200 to 400 doubles the scale");

box(Faded, 20, 200, 40, 20, "left", "B");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 2:
      // The first frame's time step holds the start-up: the timed parts begin here.
      Typed.setAppearanceVelocity(100);
      Faded.setColorTarget(1, 1, 1, 1, 1);
    case 3:
      check(Lines.canAddLine() SPC Lines.canDelLine(), "1 0", "10 lines, 4 shown");
      check(UpArrow.isVisible() SPC DownArrow.isVisible(), "0 1", "arrows at the first line");
      for (%i = 0; %i < 6; %i++)
        Lines.addDrawFromLine();
      check(Lines.canAddLine() SPC Lines.canDelLine(), "0 1", "after six addDrawFromLine");
    case 5:
      check(UpArrow.isVisible() SPC DownArrow.isVisible(), "1 0", "arrows at the last lines");
    case 62:
      check(Typed.itAppears(), "1", "typing after 1 s");
    case 200:
      check(Typed.itAppears(), "0", "typed out after 3.3 s");
      check(Faded.isFadingtoColor(), "1", "a fade to the current colour stays on");
      echo("RESULT bmtext: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
