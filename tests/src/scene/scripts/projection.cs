// The projection lists driven as their consumers drive them, over TestSceneBoxes: a downward
// depth partition over a floor and a box standing on it, and the plane extractor over boxes.

// Sums the pieces of a testDepthPartition answer by height: "areaAtHeight0 areaAtHeight4 other".
function sumByHeight(%r)
{
  %n = getWord(%r, 0);
  %low = 0; %high = 0; %other = 0;
  for (%i = 0; %i < %n; %i++)
  {
    %area = getWord(%r, 1 + 2 * %i);
    %h = getWord(%r, 2 + 2 * %i);
    if (mAbs(%h) < 0.001)
      %low += %area;
    else if (mAbs(%h - 4) < 0.001)
      %high += %area;
    else
      %other += %area;
  }
  return %low SPC %high SPC %other;
}

function near(%a, %b) { return mAbs(%a - %b) < 0.01; }

%floor = new TestSceneBox(ProjFloor) { position = "0 0 0"; box = "-20 -20 -1 20 20 0"; };
%box = new TestSceneBox(ProjBox) { position = "0 0 0"; box = "-2 -2 0 2 2 4"; };

// ---- occluders: the box hides the floor under it ----
%s = sumByHeight(testDepthPartition("server", "0 0 10", 5, 20, 1));
expect(near(getWord(%s, 0), 84) && near(getWord(%s, 1), 16) && near(getWord(%s, 2), 0),
       "with clipping allowed: 84 on the floor, 16 on the box top: " @ %s);

// ---- non-occluders: every surface receives its whole projection ----
%s = sumByHeight(testDepthPartition("server", "0 0 10", 5, 20, 0));
expect(near(getWord(%s, 0), 100) && near(getWord(%s, 1), 16) && near(getWord(%s, 2), 0),
       "without clipping: 100 on the floor, 16 on the box top: " @ %s);

// ---- a projection missing every box ----
expectEq(testDepthPartition("server", "500 500 10", 5, 20, 1), "0", "nothing under it: no piece");

// ---- the plane extractor ----
expectEq(testExtractPlanes(%box), 6, "one box: six planes");
%high = new TestSceneBox(ProjHigh) { position = "0 0 50"; box = "-2 -2 0 2 2 4"; };
expectEq(testExtractPlanes(%box, %high), 6, "the same box 50 higher adds nothing");
%turned = new TestSceneBox(ProjTurned) { position = "0 0 0"; box = "-2 -2 0 2 2 4"; };
%turned.setTransform("0 0 0 0 0 1 0.5235988");
expectEq(testExtractPlanes(%box, %turned), 10, "a copy turned 30 degrees about z: four more sides");

%turned.delete();
%high.delete();
%box.delete();
%floor.delete();
