// The container's script queries over TestSceneBoxes: containerRayCast (nearest box, exempt
// object, masks, a turned and non-uniformly scaled box) and containerBoxEmpty (it tests polygons,
// not volumes).

function box(%name, %pos, %box, %type)
{
  if (%type $= "")
    %type = 1;
  return new TestSceneBox(%name) { position = %pos; box = %box; typeMask = %type; };
}

%a = box(RayA, "10 0 0", "-1 -1 -1 1 1 1");
%b = box(RayB, "20 0 0", "-1 -1 -1 1 1 1");
%c = box(RayC, "30 0 0", "-1 -1 -1 1 1 1", 2);

// ---- containerRayCast down a row ----
expectEq(containerRayCast("0 0 0", "100 0 0", 1), %a @ " 9 0 0 -1 0 0", "the nearer box, its entry point and face normal");
expectEq(containerRayCast("0 0 0", "100 0 0", 1, %a), %b @ " 19 0 0 -1 0 0", "with the nearer box exempt, the one behind");
expectEq(getWord(containerRayCast("0 0 0", "100 0 0", 1), 0), %a, "the exempt box collides again after the cast");
expectEq(containerRayCast("0 0 0", "100 0 0", 2), %c @ " 29 0 0 -1 0 0", "a mask selecting the third");
expectEq(containerRayCast("0 0 0", "100 0 0", 3, %a), %b @ " 19 0 0 -1 0 0", "exempt and mask together");
expectEq(containerRayCast("40 0 0", "100 0 0", 3), "0", "past them all: nothing");
expectEq(containerRayCast("0 0 0", "100 0 0", 4), "0", "a mask no box has: nothing");
expectEq(containerRayCast("100 0 0", "0 0 0", 3), %c @ " 31 0 0 1 0 0", "the other way the far box is the nearer");
expectEq(containerRayCast("0 0 0", "100 0 0", 1, 999999), %a @ " 9 0 0 -1 0 0", "an exempt id naming nothing exempts nothing");

// ---- a turned, non-uniformly scaled box ----
%d = box(RayD, "0 50 0", "-1 -1 -1 1 1 1");
%d.setTransform("0 50 0 0 0 1 1.5707963");
%d.setScale("3 1 1");
%r = containerRayCast("0 40 0", "0 60 0", 1);
expectEq(getWord(%r, 0), %d, "the turned box is hit: " @ %r);
expect(mAbs(getWord(%r, 2) - 47) < 0.001, "its x scale of 3 lies along world y: entry at y 47: " @ %r);
expect(mAbs(getWord(%r, 1)) < 0.001 && mAbs(getWord(%r, 3)) < 0.001, "entry on the ray: " @ %r);
expect(mAbs(getWord(%r, 5) + 1) < 0.001 && mAbs(getWord(%r, 4)) < 0.001 && mAbs(getWord(%r, 6)) < 0.001,
       "its turned face normal is world -y: " @ %r);
%r = containerRayCast("-10 50 0", "10 50 0", 1);
expect(mAbs(getWord(%r, 1) + 1) < 0.001 && mAbs(getWord(%r, 4) + 1) < 0.001, "across it: entry at x -1, normal -x: " @ %r);
%d.delete();

// ---- containerBoxEmpty ----
expect(!containerBoxEmpty(1, "11 0 0", 0.5), "a box's face passes through the query box");
expect(containerBoxEmpty(1, "15 0 0", 1), "between two boxes");
expect(containerBoxEmpty(1, "10 0 0", 0.5), "wholly inside a larger box: no polygon inside");
expect(containerBoxEmpty(2, "11 0 0", 0.5), "the mask leaves the box out");
expect(!containerBoxEmpty(1, "15 0 0", 4.5, 0.5, 0.5), "the x radius reaches the boxes, the others follow it unless given");
expect(containerBoxEmpty(1, "15 3 0", 4.5, 0.5), "moved off the row in y with a y radius of 0.5");
expect(!containerBoxEmpty(1, "15 3 0", 4.5), "with the y radius taken from x it reaches the row");

%a.delete();
%b.delete();
%c.delete();
