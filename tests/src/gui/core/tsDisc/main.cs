// The 3D view base in the running program: a view with no camera of its own fills the screen
// with a child box; the recorded input script (input.txt) points remote 1 at (160, 150), presses
// A there and moves to (480, 360). The view's pointer callbacks echo their coordinates; the child
// echoes the frame counter and what the never-projected view answers with no world services.
new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; };
new GuiControlProfile(BoxProfile) { opaque = true; fillColor = "255 255 0 255"; };
createCanvas("View");
new GuiTSCtrl(View) {
  extent = "640 480";
  new GuiControl(ViewChild) { profile = BoxProfile; position = "10 10"; extent = "20 20"; };
};
View.setActive(true);
Canvas.setContent(View);
Canvas.showCursor(0);
View.setRayLenght(100);

function View::onMouseDown(%this, %x, %y) { echo("view down " @ %x @ " " @ %y); }
function View::onRightMouseDown(%this, %x, %y) { echo("view right " @ %x @ " " @ %y); }
function View::onMouseMove(%this, %x, %y)
{
  if (%x !$= $lastX || %y !$= $lastY)
    echo("view move " @ %x @ " " @ %y);
  $lastX = %x;
  $lastY = %y;
}

$frame = 0;
function ViewChild::onPreRender(%this)
{
  $frame++;
  if ($frame == 20)
  {
    echo("frames counted: " @ ($TSControl::frameCount >= 19));
    echo("project: " @ View.project("0 0 0"));
    echo("pick: " @ View.getShapeOverMouse(-1) @ " " @ View.testShapeOverMouse(ViewChild, 2));
  }
}
