// The start both lighting test discs share (exec'd by their main.cs, which first sets
// $stageCanvas to the canvas's window name): $case from a case.cs beside it ("checks" without
// one), no-op ghosting and device callbacks, a black 640 x 480 screen as the canvas's content
// with the cursor hidden, and the observer camera's datablock.
$case = "checks";
if (isFile("case.cs"))
  exec("case.cs");

function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
function onDeviceConnected() {}

new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas($stageCanvas);
new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
Canvas.setContent(Screen);
Canvas.showCursor(0);

datablock CameraData(ObserverData) { mass = 1; };
