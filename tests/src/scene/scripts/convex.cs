// Convex distances and contacts between TestSceneBoxes: testConvexDistance and testContacts
// (the mover's own box convex, its working list through the container, the closest GJK state
// and the contacts of the box features).

function cbox(%name, %pos, %box)
{
  return new TestSceneBox(%name) { position = %pos; box = %box; };
}

%a = cbox(ConvA, "0 0 100", "-1 -1 -1 1 1 1");
%b = cbox(ConvB, "3 0 100", "-1 -1 -1 1 1 1");

%d = testConvexDistance(%a, %b, 100);
expect(mAbs(%d - 1) < 0.001, "two unit boxes 3 apart: distance 1, got " @ %d);
%d = testConvexDistance(%b, %a, 100);
expect(mAbs(%d - 1) < 0.001, "asked from the other box: distance 1, got " @ %d);

%b.setTransform("3 0 100 0 0 1 0.78539816");
%want = 3 - mSqrt(2) - 1;
%d = testConvexDistance(%a, %b, 100);
expect(mAbs(%d - %want) < 0.001, "the other turned 45 degrees about z: " @ %want @ ", got " @ %d);
expectEq(testConvexDistance(%a, %b, 0.5), "none", "a far limit below the distance");

%b.setTransform("1.5 0.2 100.3 0 0 1 0.3");
%d = testConvexDistance(%a, %b, 100);
expect(%d <= 0.001, "overlapping boxes: at most 0.001, got " @ %d);
%a.delete();
%b.delete();

// A small box 0.05 above a large one, its corners off the large top's diagonal.
%large = cbox(ConvLarge, "0 0 200", "-2 -2 -1 2 2 0");
%small = cbox(ConvSmall, "0.7 0.3 200.3", "-0.25 -0.25 -0.25 0.25 0.25 0.25");
%c = testContacts(%small, %large, 0.1);
expectEq(getWord(%c, 0), 4, "four corners over the top face: " @ %c);
expect(mAbs(getWord(%c, 1)) < 0.0001 && mAbs(getWord(%c, 2)) < 0.0001 && mAbs(getWord(%c, 3) - 1) < 0.0001,
       "normal up: " @ %c);
expect(mAbs(getWord(%c, 4) - 0.05) < 0.0001, "distance 0.05: " @ %c);
expectEq(testContacts(%small, %large, 0.01), "0", "a tolerance below the gap: no contact");

// The same with the small box's convex kept axis-aligned: its turn is ignored.
%small.orthoConvex = true;
%small.setTransform("0.7 0.3 200.3 0 0 1 0.5");
%c = testContacts(%small, %large, 0.1);
expect(getWord(%c, 0) == 4 && mAbs(getWord(%c, 4) - 0.05) < 0.0001, "an ortho box convex: " @ %c);
%large.delete();
expectEq(testConvexDistance(%small, "ConvLarge", 100), "none", "a deleted box");
%small.delete();
