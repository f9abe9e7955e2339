// The pointer through the game's event path: channel 0 moves over two boxes and the empty
// screen and presses A; the script follows the mouse control and the control under the mouse
// each frame. After frame 25 nothing under the pointer can be hit, so the next A press goes on
// to the action map. The moves and presses come from the recorded input script (input.txt) or,
// when the disc holds one, from a journal (pointer.jrn) of mouse-move and remote events.
new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; };
createCanvas("Pointer");
new GuiControl(Screen) {
  new GuiControl(BoxA) { position = "100 100"; extent = "100 100"; };
  new GuiControl(BoxB) { position = "300 100"; extent = "100 100"; };
};
BoxA.setActive(true);
BoxB.setActive(true);
Canvas.setContent(Screen);
Canvas.showCursor(0);

// Counted, so a press the GUI consumed over box A would show as a second press here.
$presses = 0;
function onA(%value)
{
  if (%value)
    $presses++;
  echo("action map A " @ %value @ " (press " @ $presses @ ", frame " @ $frame @ ")");
}
new ActionMap(PointerMap);
PointerMap.bind(wiimote0, buttonA, onA);
PointerMap.push();

function nameOf(%id)
{
  if (%id == 0)
    return "none";
  return %id.getName();
}

$frame = 0;
$mouse = "";
$under = "";
function Screen::onPreRender(%this)
{
  $frame++;
  %mouse = nameOf(Canvas.getMouseControl());
  if (%mouse !$= $mouse)
    echo("mouse " @ %mouse);
  $mouse = %mouse;
  %under = nameOf(getGuiUnderMouse());
  if (%under !$= $under)
    echo("under " @ %under);
  $under = %under;
  if ($frame == 25)
  {
    Screen.setCanHit(false);
    Canvas.setCanHit(false);
  }
}

if (isFile("pointer.jrn"))
  playJournal("pointer.jrn");
