// The session the recorded-session test records (demoRecorder's recordDemoToHost): two crates,
// a flying camera as the client's control object, moves forward then a turn, the "demo" fields
// and the mission file. $demoPath (case.cs beside this file, written by the test) is the host
// file; the client's camera position at the end is printed as "RECORDED x y z".
exec("case.cs");
datablock StaticShapeData(SessionCrate) { shapeFile = "world/crate.dts"; };
datablock CameraData(SessionCam) { mass = 1; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new StaticShape() { dataBlock = SessionCrate; position = "0 0 0"; };
new StaticShape() { dataBlock = SessionCrate; position = "6 0 0"; };
$camera = new Camera() { dataBlock = SessionCam; };
$camera.setTransform("0 -10 1 1 0 0 0");
LocalClientConnection.setControlObject($camera);
LocalClientConnection.activateGhosting();

ServerConnection.demoLevel = "seven";
ServerConnection.DEMOmode = "tour";
ServerConnection.dem = "short";
ServerConnection.other = "kept out";
$Client::MissionFile = "world/tour.mis";

// Once the ghosting has settled.
schedule(500, 0, startSession);
function startSession()
{
  $mvForwardAction = 1;
  schedule(100, 0, startRecording);
}
function startRecording()
{
  if (!recordDemoToHost(ServerConnection, $demoPath))
    echo("RECORDING FAILED");
  schedule(600, 0, turn);
}
function turn()
{
  $mvForwardAction = 0;
  $mvYaw = 0.5;
  schedule(500, 0, endSession);
}
function endSession()
{
  echo("RECORDED " @ ServerConnection.getControlObject().getPosition());
  ServerConnection.stopRecording();
}
