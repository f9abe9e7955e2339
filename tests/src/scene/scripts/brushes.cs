// Convex brushes from plane sets (testBrush, testBrushRay, testBrushSplit): the corner, face and
// edge counts of closed solids, the failure statuses, ray entry and a split into halves.

$cube = "1 0 0 -1; -1 0 0 -1; 0 1 0 -1; 0 -1 0 -1; 0 0 1 -1; 0 0 -1 -1";
$tetra = "-1 0 0 0; 0 -1 0 0; 0 0 -1 0; 0.57735 0.57735 0.57735 -0.57735";

expectEq(testBrush($cube), "1 8 6 12", "a cube: good, 8 corners, 6 faces, 12 edges");
expectEq(testBrush($tetra), "1 4 4 6", "a tetrahedron: good, 4 corners, 4 faces, 6 edges");
expectEq(testBrush("1 0 0 -1; 0 1 0 -1; 0 0 1 -1"), "3 0 3 0", "three planes: too few");
expectEq(getWord(testBrush($cube @ "; 1 0 0 5"), 0), "4", "planes enclosing nothing: bad faces");
expectEq(getWord(testBrush($cube @ "; 1 0 0 -1"), 0), "1", "a repeated plane is shared");

expectEq(testBrushRay($cube, "-5 0 0", "5 0 0"), "0.4 -1 0 0", "entering the -x face at 0.4");
expectEq(testBrushRay($cube, "0 0 5", "0 0 -5"), "0.4 0 0 1", "entering the top face from above");
expectEq(testBrushRay($cube, "0 0 0", "5 0 0"), "0", "a ray starting inside hits nothing");
expectEq(testBrushRay($cube, "-5 0 0", "-2 0 0"), "0", "a ray stopping short hits nothing");
expectEq(testBrushRay($cube, "-5 3 0", "5 3 0"), "0", "a ray passing beside it hits nothing");

expectEq(testBrushSplit($cube, "1 0 0 0"), "1 1 1 8 8", "the cube cut at x = 0: two good halves");
expectEq(getWord(testBrushSplit($cube, "1 0 0 -1"), 0), "0", "a cut along a face cannot split it");
