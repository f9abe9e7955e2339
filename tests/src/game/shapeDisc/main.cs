// Shape objects in the running program, on the crate shape of the demo disc (world/crate.dts,
// copied beside this file by the build). Every failed check adds its name to $failed; the one
// RESULT line comes after the thread check 1 s after the thread started.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}
function near(%a, %b) { return mAbs(%a - %b) < 0.0001; }

datablock ShapeBaseData(CrateData) { shapeFile = "world/crate.dts"; };
datablock ShapeBaseData(NoShapeData) { mass = 2; };
datablock ShapeBaseData(MissingData) { shapeFile = "world/nosuch.dts"; };
check(isObject(CrateData), "the crate datablock is created");
check(isObject(NoShapeData), "a datablock without a shape is created");
check(!isObject(MissingData), "a datablock naming a missing file is not created");

new ShapeBase(Crate) { dataBlock = CrateData; position = "10 20 30"; };
check(isObject(Crate), "the crate object is added");
check((Crate.getType() & 0x800) == 0x800, "shape object type bit");

check(Crate.getNodeTransform("mount0") $= "10 20 32 1 0 0 0", "mount0: " @ Crate.getNodeTransform("mount0"));
check(Crate.getNodeTransform("nosuch") $= "", "no such node");
check(Crate.setThread(1, "open", 0.5) == 1, "setThread open");
check(near(Crate.getThreadPos(1), 0.5), "setThread holds 0.5: " @ Crate.getThreadPos(1));
check(Crate.getStopThreadPos(9) == 1, "getStopThreadPos(9)");
check(Crate.getThreadSpeed(9) == 0, "getThreadSpeed(9)");
check(Crate.playAudio(4, "AnyProfile") == 0, "playAudio(4)");
check(Crate.playThread(0, "nosuch") == 0, "playThread of no sequence");
check(Crate.getThreadPos(0) == 0, "slot 0 has no sequence yet");

check(Crate.isHidden() == 0, "shown at first");
Crate.setHidden(1);
check(Crate.isHidden() == 1, "setHidden(1)");
Crate.setHidden(0);
check(Crate.isHidden() == 0, "setHidden(0)");

check(CrateData.getDeployTransform("1 2 3", "0 0 1") $= "1 2 3 1 0 0 0",
      "deploy on a floor: " @ CrateData.getDeployTransform("1 2 3", "0 0 1"));
// The x axis (0, 1, 0), the y axis (0, 0, 1): a third of a turn about (1, 1, 1).
check(CrateData.getDeployTransform("1 2 3", "1 0 0") $= "1 2 3 0.57735 0.57735 0.57735 4.18879",
      "deploy on a wall: " @ CrateData.getDeployTransform("1 2 3", "1 0 0"));
check(NoShapeData.checkDeployPos("0 0 0 0 0 1 0") == 0, "checkDeployPos without a shape");
check(CrateData.checkDeployPos("0 0 0 0 0 1 0") == 1, "checkDeployPos in an empty world");

function startSpin()
{
  check(Crate.playThread(0, "spin") == 1, "playThread spin");
  $spinStart = Crate.getThreadPos(0);
  schedule(1000, 0, afterSpin);
}

function afterSpin()
{
  // 1 s of 8 ms server ticks on a 2 s cycle: about 0.5, a whole number of 0.004 steps.
  %pos = Crate.getThreadPos(0);
  %steps = %pos / 0.004;
  check($spinStart == 0, "spin starts at 0");
  check(mAbs(%pos - 0.5) <= 0.02 && mAbs(%steps - mFloor(%steps + 0.5)) < 0.01,
        "spin after 1 s: " @ %pos);
  check(Crate.getThreadDir(0) == 1, "getThreadDir");
  check(Crate.getThreadNumCycles(0) == 0, "no wrap within a cycle");
  if ($failed $= "")
    echo("RESULT shapes: ok");
  else
    echo("RESULT shapes: failed" @ $failed);
}
schedule(500, 0, startSpin);
