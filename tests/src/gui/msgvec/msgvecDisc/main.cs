// Message vectors, the message view and the expression view in the running program
// (KALVO_TV=ntsc-progressive, 640 x 480; Kalvo Mono 14: 8 px a character, lines 17 high). The
// view is 200 wide in a 200 x 100 scroll control at (40, 40) with no border and no bars; the
// pointer of input.txt clicks the matches of its first two lines. The last line is the RESULT;
// checkMsgvecFrame.py checks the last frame.
exec("discChecks.cs");
exec("vector.cs");

new GuiControlProfile(ScreenProfile) { modal = true; opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(ScrollProfile) { modal = true; border = 0; borderThickness = 0; };
new GuiControlProfile(ViewProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "230 230 230 255"; fontColors[1] = "60 220 60 255"; };
new GuiControlProfile(ExprProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 14;
  fontColor = "0 0 160 255"; autoSizeWidth = true; autoSizeHeight = true; };
createCanvas("Message view");

new GuiControl(Screen) { profile = ScreenProfile; extent = "640 480";
  new GuiScrollCtrl(Scroll) { profile = ScrollProfile; position = "40 40"; extent = "200 100";
    hScrollBar = "alwaysOff"; vScrollBar = "alwaysOff";
    new GuiMessageVectorCtrl(View) { profile = ViewProfile; position = "0 0"; extent = "200 17";
      allowedMatches[0] = "link"; matchColor = "255 60 60 255"; };
  };
  new GuiConsoleTextCtrl(Expr) { profile = ExprProfile; position = "300 300"; extent = "50 50";
    expression = "1 + 2"; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

vectorChecks();

function View::urlClickCallback(%this, %text)
{
  $clicks = $clicks @ "[" @ %text @ "]";
}

new MessageVector(Four);
for (%i = 0; %i < 4; %i++)
  Four.pushBackLine("line " @ %i, %i);
check(View.attach(Four), "1", "attach while awake");
check(getWord(View.extent, 1), "68", "4 one-line messages: 4 x 17");
check(View.attach(NoSuchVector), "0", "attach to a missing vector");
check(View.attach(Screen), "0", "attach to an object of another class");
check(getWord(View.extent, 1), "68", "a failed attach keeps the attachment");

new MessageVector(Six);
%letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
Six.pushBackLine("see link://a/b now", 0);
Six.pushBackLine("SEE LINK://A/B NOW", 0);
Six.pushBackLine(getSubStr(%letters, 0, 40), 0);
Six.pushBackLine(getSubStr(%letters, 0, 60), 0);
Six.pushBackLine("a\n\nb", 0);
Six.pushBackLine("", 0);
check(View.attach(Six), "1", "attach over an attachment");
check(getWord(View.extent, 1), "187", "6 messages: 1 + 1 + 2 + 3 + 3 + 1 lines of 17");
check(Scroll.getScrollPositionY(), "87", "followed to the bottom while attaching");
Scroll.scrollToTop();
Six.pushBackLine("seven", 7);
check(Scroll.getScrollPositionY(), "0", "scrolled to the top: a new message leaves it there");
Scroll.scrollToBottom();
Six.pushBackLine("eight", 8);
check(Scroll.getScrollPositionY(), "121", "at the bottom: the next message scrolls to it");
check(getWord(View.extent, 1), "221", "13 lines");
Scroll.scrollToTop();

Four.delete();
check(getWord(View.extent, 1), "221", "deleting a vector the view left changes nothing");

Six.dump("msgdump.txt", "header");
check(isFile("msgdump.txt"), "0", "dump: the disc is read-only");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  switch ($frame)
  {
    case 3:
      check($temp, "3", "expression view: $temp = 1 + 2");
      check(Expr.extent, "12 21", "expression view: auto-sized to text + 4, font + 4");
    case 30:
      check($clicks, "[link://a/b]", "press and release on the match of line 0");
    case 40:
      check($clicks, "[link://a/b][LINK://A/B]", "the match in capitals, as written");
    case 50:
      check($clicks, "[link://a/b][LINK://A/B]", "release on the plain rest: no callback");
    case 56:
      echo("RESULT msgvec: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
