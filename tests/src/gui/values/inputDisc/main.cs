// An input control on the demo disc's first screen (its main.cs, copied in as demo.cs at test
// time), with the profile it finds there: the disc has no GuiInputCtrlProfile, so it takes the
// default profile, which does not take the keyboard focus. Awake, it is the first responder all
// the same and reports the remote's presses; the first screen's own bindings (button 1 opens the
// list screen) hear nothing of them.
exec("demo.cs");

DemoScreen.add(new GuiInputCtrl(In) { position = "0 0"; extent = "10 10"; });
$log = "";
function In::onInputEvent(%this, %device, %input, %state)
{
  $log = $log @ %device SPC %input SPC %state @ ";";
}

function check()
{
  echo("input: " @ $log);
  echo("first screen: " @ (Canvas.getContent() == DemoScreen.getId()) SPC In.isAwake());
}
// Frame 90 at 1/60 s a frame, well after the presses of frames 10 to 24.
schedule(1500, 0, check);
