// Projectiles and debris in the running program over a local connection pair, on the demo
// ground (world/ground.dts, its top at z = 0) with the demo crate (2 x 2 x 2, standing on z = 0)
// at the origin. A straight shot flies at the crate's face y = -1; its callbacks, its deletion
// 500 ms after the explosion, the scaled lifetime's message, and client debris are checked.
// Every failed check adds its name to $failed; one RESULT line ends the run.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}
function near(%a, %b)
{
  for (%i = 0; %i < 3; %i++)
    if (mAbs(getWord(%a, %i) - getWord(%b, %i)) > 0.02)
      return false;
  return true;
}

// Without a connection to the server no piece of debris is added.
datablock DebrisData(EarlyPieces) { lifetime = 2; };
%early = new Debris() { dataBlock = EarlyPieces; };
check(!isObject(%early), "debris without a server connection is not added");

new GameConnection(ServerConnection);
check(ServerConnection.connectLocal() $= "", "connected");

new TSStatic(Ground) { shapeName = "world/ground.dts"; };
new TSStatic(Crate) { shapeName = "world/crate.dts"; position = "0 0 0"; };

datablock ProjectileData(Straight) { armingDelay = 0; lifetime = 5000; };
datablock ProjectileData(TooLong) { lifetime = 40000; };
check(TooLong.lifetime == 4095, "the scaled lifetime is clamped: " @ TooLong.lifetime);

$collisions = 0;
$explosions = 0;
function Straight::onCollision(%db, %shot, %hit, %fade, %pos, %normal)
{
  $collisions++;
  $hitPos = %pos;
  $hitNormal = %normal;
}
function Straight::onExplode(%db, %shot, %pos, %fade)
{
  $explosions++;
  $explodePos = %pos;
  $explodeTime = getSimTime();
  schedule(400, 0, checkStill);
  schedule(600, 0, finish);
}
function checkStill()
{
  check(isObject(Shot), "the projectile is still there 400 ms after exploding");
}

%shot = new Projectile(Shot) {
  dataBlock = Straight;
  initialPosition = "0 -10 1";
  initialVelocity = "0 10 0";
};
check(isObject(Shot), "the projectile is added");

// Client debris: the datablock's repaired bounce count and the script's init.
datablock DebrisData(Pieces) { numBounces = -1; lifetime = 5; };
check(Pieces.numBounces == 3, "numBounces -1 reads back 3: " @ Pieces.numBounces);
%piece = new Debris(Piece) { dataBlock = Pieces; };
check(isObject(Piece), "client debris is added");
if (isObject(Piece))
{
  Piece.init("1 2", "0 0 0");
  check(Piece.getPosition() $= "1 2 0", "init places the piece: " @ Piece.getPosition());
}

function finish()
{
  if ($finished)
    return;
  $finished = true;
  check($collisions == 1, "one collision: " @ $collisions);
  check(near($hitPos, "0 -1 1"), "the collision position: " @ $hitPos);
  check(near($hitNormal, "0 -1 0"), "the collision normal: " @ $hitNormal);
  check($explosions == 1, "one explosion: " @ $explosions);
  check(near($explodePos, "0 -1.01 1"), "the explosion position: " @ $explodePos);
  check(!isObject(Shot), "the projectile is gone 600 ms after exploding");
  if ($failed $= "")
    echo("RESULT shots: ok");
  else
    echo("RESULT shots: failed" @ $failed);
}
// A safety net: a run in which nothing exploded still ends with its line.
schedule(4000, 0, finish);
