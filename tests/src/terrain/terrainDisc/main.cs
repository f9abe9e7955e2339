// The terrain block in the running program, over hills.ter (tools/terWriter.py "hills", written
// into the disc before the run): every answer is one "RESULT name: value" line; the frame limit
// ends the run. Expected values are computed here from the hills' formula, not asked of the
// engine.

// The hills' sample at grid point (x, y), in units.
function hillHeight(%x, %y)
{
  %dx = 64 - (%x % 128);
  %dy = 64 - (%y % 128);
  %r = mSqrt(%dx * %dx + %dy * %dy) / 64;
  if (%r > 1)
    %r = 1;
  return mFloor(20000 * (1 - %r) * (1 - %r)) / 32;
}

function near(%a, %b)
{
  return mAbs(%a - %b) < 0.002;
}

function nearVector(%a, %b)
{
  return VectorDist(%a, %b) < 0.0001;
}

new TerrainBlock(Terrain) { terrainFile = "hills.ter"; squareSize = 8; };
echo("RESULT peak: " @ getTerrainHeight("-512 -512"));
echo("RESULT corner: " @ getTerrainHeight("-1024 -1024"));
echo("RESULT squareSize: " @ Terrain.getSquareSize());

// Off the grid: world (-500.3, -530.7) is square (65, 61) with fx 0.4625, fy 0.6625; both odd, so
// split along (x, y)-(x + 1, y + 1), and fx <= fy takes the upper triangle.
%fx = 0.4625;
%fy = 0.6625;
%z00 = hillHeight(65, 61);
%z01 = hillHeight(65, 62);
%z11 = hillHeight(66, 62);
%expected = %z00 + %fx * (%z11 - %z01) + %fy * (%z01 - %z00);
echo("RESULT offgrid: " @ near(getTerrainHeight("-500.3 -530.7"), %expected));

// Straight down at the peak: square (64, 64), split, fx = fy = 0: the upper triangle's normal.
%hit = containerRayCast("-512 -512 1000", "-512 -512 -10", $TypeMasks::TerrainObjectType);
%normal = VectorNormalize((hillHeight(64, 65) - hillHeight(65, 65)) SPC
                          (hillHeight(64, 64) - hillHeight(64, 65)) SPC 8);
echo("RESULT ray object: " @ (getWord(%hit, 0) == Terrain.getId()));
echo("RESULT ray z: " @ near(getWord(%hit, 3), 625));
echo("RESULT ray normal: " @ nearVector(getWords(%hit, 4, 6), %normal));

Terrain.setTextureScript("grass below\nrock above");
echo("RESULT texture script: " @ (Terrain.getTextureScript() $= "grass below\nrock above"));
Terrain.setHeightfieldScript("four hills");
echo("RESULT heightfield script: " @ Terrain.getHeightfieldScript());

// The peak square (64, 64) as a hole: run start 64 + 256 * 64, length 1.
Terrain.delete();
new TerrainBlock(Terrain) { terrainFile = "hills.ter"; squareSize = 8;
  emptySquares = (64 + 256 * 64) + 65536; };
echo("RESULT hole height: " @ getTerrainHeight("-512 -512"));
echo("RESULT hole ray: " @ containerRayCast("-512 -512 1000", "-512 -512 -10",
                                            $TypeMasks::TerrainObjectType));
// The square beside it is whole.
echo("RESULT beside hole: " @ (getTerrainHeight("-515 -512") > 600));

// A method called with one argument too many is refused by the console.
echo("RESULT refused argument: " @ (Terrain.getSquareSize(1) $= ""));

// The block ghosted to the client half of a local connection: the client copy loads the same
// file (its CRC matches the server's) and takes the holes.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}
new GameConnection(ServerConnection);
%error = ServerConnection.connectLocal();
echo("RESULT connected: " @ (%error $= ""));
LocalClientConnection.activateGhosting();

function checkGhost()
{
  %ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Terrain));
  echo("RESULT ghost: " @ (%ghost != 0 && %ghost != Terrain.getId()));
  echo("RESULT ghost squareSize: " @ %ghost.getSquareSize());
  echo("RESULT ghost holes: " @ %ghost.emptySquares);
}
schedule(500, 0, checkGhost);
