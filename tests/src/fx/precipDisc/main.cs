// Precipitation and the spinning quad in the running program over the local connection, with an
// observer camera as the control object (the demo disc's two rain atlases copied beside this
// file by the build): the server's percentage and storm calls, the
// datablock's fields, and both client copies with the fields they received. The last line goes out through
// the fatal report, as the run's end.
function onDeviceConnected() {}

datablock CameraData(EyeData) { mass = 1; };
datablock PrecipitationData(Rain) { dropTexture = "world/rain_drops";
  splashTexture = "world/rain_splash";
  dropSize = 0.3; splashSize = 0.6; splashMS = 400; useTrueBillboards = false; };

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new Camera(Eye) { dataBlock = EyeData; position = "0 0 10"; };
LocalClientConnection.setControlObject(Eye);
LocalClientConnection.transmitDataBlocks(1);

new Precipitation(Storm) { dataBlock = Rain; numDrops = 5000; boxWidth = 50; boxHeight = 30;
  doCollision = false; };
new fxRenderObject(Spinner) { position = "1 2 3"; QuadSize = 3; QuadRotateSpeed = 45;
  ObjColor = "10 20 30 40"; };
// Neither call logs anything (the percentage is no field: the C++ tests read it back).
Storm.setPercentage(2);
Storm.modifyStorm(2, 10);
echo("RESULT data: " @ Rain.dropTexture SPC Rain.splashTexture SPC Rain.dropSize SPC
     Rain.splashSize SPC Rain.splashMS SPC Rain.useTrueBillboards);
LocalClientConnection.activateGhosting();

// A copy's fields as one line.
function precipFields(%p)
{
  return %p.numDrops SPC %p.boxWidth SPC %p.boxHeight SPC %p.doCollision SPC
         %p.getDataBlock().dropTexture;
}
function quadFields(%q)
{
  return %q.QuadSize SPC %q.QuadRotateSpeed SPC %q.ObjColor SPC %q.position;
}

function finish()
{
  %rain = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Storm));
  %quad = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Spinner));
  echo("RESULT rain copy: " @ (%rain != 0 && %rain != Storm.getId()) SPC
       (precipFields(%rain) $= precipFields(Storm)));
  echo("RESULT quad copy: " @ (%quad != 0 && %quad != Spinner.getId()) SPC
       (quadFields(%quad) $= quadFields(Spinner)));
  quitWithErrorMessage("RESULT done: " @ precipFields(Storm) SPC "/" SPC quadFields(Spinner));
}
schedule(1000, 0, finish);
