// The rich text control in the running program: links pressed, dragged off and back by the
// recorded pointer (input.txt), a drag that selects characters 2 to 5, text faded by the
// control's alpha while the selected text is not, a highlighted "div" line, underlined links
// and an unlined game link; text drawn after a child control, outside the child's clip. The
// frame is checked by checkMLText.py; the script's findings are echoed for the test's patterns.
$GUI::fontCacheDirectory = "fonts";
new GuiControlProfile(GuiDefaultProfile) { fontType = "Kalvo Mono"; fontSize = 16; };
new GuiControlProfile(BackProfile) { opaque = true; fillColor = "0 0 0 255"; };
new GuiControlProfile(RichProfile) { modal = true; fontType = "Kalvo Mono"; fontSize = 16;
  fontColor = "255 255 255 255"; fontColorHL = "255 255 255 255"; fillColorHL = "0 0 200 255";
  fontColorLink = "0 255 0 255"; fontColorLinkHL = "255 0 0 255"; };

createCanvas("Rich text");
new GuiControl(Screen) { profile = BackProfile;
  new GuiMLTextCtrl(Faded) { profile = RichProfile; position = "20 20"; extent = "300 20";
    text = "MMMMMMMMMM"; };
  // With a child: the text is drawn after it, under the control's own clip, not the child's.
  new GuiMLTextCtrl(Full) { profile = RichProfile; position = "20 60"; extent = "300 20";
    text = "MMMMMMMMMM";
    new GuiControl() { profile = BackProfile; position = "0 0"; extent = "8 8"; }; };
  new GuiMLTextCtrl(Div) { profile = RichProfile; position = "20 100"; extent = "300 20";
    text = "<div:1>x"; };
  new GuiMLTextCtrl(Links) { profile = RichProfile; position = "20 140"; extent = "300 20";
    text = "<a:one>link</a> <a:gamelink2>game</a>"; };
  new GuiMLTextCtrl(Sel) { profile = RichProfile; position = "20 180"; extent = "300 20";
    minExtent = "8 60"; text = "MMMMMMMMMM"; };
};
Faded.setAlpha(0.5);
Sel.setAlpha(0.5);
Canvas.setContent(Screen);
Canvas.showCursor(0);

$urlCount = 0;
function GuiMLTextCtrl::onURL(%this, %url)
{
  $urlCount++;
  echo("url " @ %url @ " frame " @ $frame);
}
function Sel::onResize(%this, %w, %h)
{
  echo("resize " @ %w SPC %h @ " extent " @ %this.getExtent());
}

// Not in the tree: asleep, so the layout is refused.
new GuiMLTextCtrl(Asleep) { profile = RichProfile; text = "zzz"; };
Asleep.forceReflow();
echo("asleep extent " @ Asleep.getExtent());

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  if ($frame == 30)
    echo("urls fired " @ $urlCount);
}
