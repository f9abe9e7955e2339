// Scene objects in the server container: bin ranges (with the wrap and the whole-row rule),
// re-binning on a move, the overflow bin, and the box queries seen through the radius search.

function box(%name, %pos, %box)
{
  return new TestSceneBox(%name) { position = %pos; box = %box; };
}

// ---- Bin ranges ----
%a = box(A, "15 15 0", "-5 -5 -5 5 5 5");
expectEq(%a.getSide(), "server", "a server object sits in the server container");
expectEq(%a.getWorldBox(), "10 10 -5 20 20 5", "world box from position and box");
expectEq(%a.getBinRange(), "0 0 0 0", "10..20 sits in bin (0, 0) only");
%a.setTransform("75 15 0");
expectEq(%a.getBinRange(), "1 1 0 0", "moved to 70..80 it goes to column 1");
%a.setTransform("0 15 0 0 0 1 0");
%a.box = "-10 -5 -5 10 5 5";
expectEq(getWords(%a.getBinRange(), 0, 1), "15 16", "-10..10 wraps: columns 15 and 0");
%a.setTransform("1015 15 0");
expectEq(getWords(%a.getBinRange(), 0, 1), "15 16", "1005..1025 wraps too");
%a.box = "0 -5 -5 2000 5 5";
%a.setTransform("0 15 0");
expectEq(getWords(%a.getBinRange(), 0, 1), "0 15", "0..2000 takes the whole row");
%a.delete();

// ---- setTransform keeps what its text leaves out; angles in radians ----
%b = box(B, "1 2 3", "-1 -1 -1 1 1 1");
%b.setTransform("1 2 3 0 0 1 1.5707963");
%b.setTransform("7 8 9");
expectEq(getWords(%b.getTransform(), 0, 2), "7 8 9", "three numbers move it");
expect(mAbs(getWord(%b.getTransform(), 6) - 1.5707963) < 0.0001, "and keep the angle: " @ %b.getTransform());
expectEq(%b.getWorldBox(), "6 7 8 8 9 10", "the turned cube's world box");
%b.setScale("2 2 2");
expectEq(%b.getWorldBox(), "5 6 7 9 10 11", "setScale doubles the world box");
expectEq(%b.getScale(), "2 2 2", "getScale");
%b.delete();
%c = box(C, "10 0 0", "0 0 0 1 1 1");
expect(%c.objBoxContainsPoint("10 0 0"), "objBoxContainsPoint: the minimum face is inside");
expect(!%c.objBoxContainsPoint("11 0.5 0.5"), "objBoxContainsPoint: the maximum face is outside");
%c.delete();

// ---- objBoxesOverlap: the other box reaches its full size from its origin ----
%p = box(P, "0 0 0", "0 0 0 1 1 1");
%q = box(Q, "1.5 0 0", "0 0 0 1 1 1");
expect(%p.objBoxesOverlap(%q), "1.5 apart overlap");
%q.setTransform("2.5 0 0");
expect(!%p.objBoxesOverlap(%q), "2.5 apart do not");
expect(!%p.objBoxesOverlap(NoSuchBox), "an unknown name is no overlap");
%p.delete();
%q.delete();

// ---- The radius search: nearest first, deleted objects skipped ----
%near = box(Near, "5 0 0", "-1 -1 -1 1 1 1");
%mid = box(Mid, "10 0 0", "-1 -1 -1 1 1 1");
%far = box(Far, "20 0 0", "-1 -1 -1 1 1 1");
%out = box(Out, "40 0 0", "-1 -1 -1 1 1 1");
%other = new TestSceneBox(OtherType) { position = "3 0 0"; typeMask = 2; };
initContainerRadiusSearch("0 0 0", 25, 1);
expectEq(containerSearchNext(), %near.getId(), "nearest first");
expectEq(containerSearchCurrDist(), 5, "its centre distance");
expectEq(containerSearchCurrRadiusDist(), 3, "minus its smallest full extent");
%mid.delete();
expectEq(containerSearchNext(), %far.getId(), "a deleted object is skipped");
expectEq(containerSearchNext(), 0, "the end");
expectEq(containerSearchNext(), 0, "and it stays at the end");
initContainerRadiusSearch("0 0 0", 25, 0);
expectEq(containerSearchNext(), 0, "mask 0 finds nothing");

// Radius 0 keeps only global bounds.
%world = new TestSceneBox(World) { globalBounds = true; };
expectEq(%world.getBinRange(), "0 15 0 15", "global bounds span the grid");
initContainerRadiusSearch("5 0 0", 0, 1);
expectEq(containerSearchNext(), %world.getId(), "radius 0: the global-bounds object");
expectEq(containerSearchNext(), 0, "and nothing else");
%world.delete();

// Two objects 1024 apart share a bin: both visited, only the overlapping one reported.
%w1 = box(W1, "200 200 0", "-1 -1 -1 1 1 1");
%w2 = box(W2, "1224 200 0", "-1 -1 -1 1 1 1");
expectEq(%w1.getBinRange(), %w2.getBinRange(), "1024 apart: the same bins");
initContainerRadiusSearch("200 200 0", 10, 1);
expectEq(containerSearchNext(), %w1.getId(), "the one near the query");
expectEq(containerSearchNext(), 0, "its twin 1024 away is not reported");

// The ray cast meets the test boxes themselves.
%ray = containerRayCast("5 0 10", "5 0 -10", 1);
expectEq(%ray, %near.getId() @ " 5 0 1 0 0 1", "a test box is cast against its box (its top face)");
