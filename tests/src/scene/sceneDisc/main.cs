// A bare scene object and the empty world's container in the running program: every answer is
// one "RESULT name: value" line; the frame limit ends the run.
function near(%a, %b)
{
  return VectorDist(%a, %b) < 0.00001;
}

new SceneObject(S);
echo("RESULT position: " @ S.getPosition());
echo("RESULT scale: " @ S.getScale());
echo("RESULT objectBox: " @ S.getObjectBox());
echo("RESULT worldBox: " @ S.getWorldBox());
echo("RESULT worldBoxCenter: " @ S.getWorldBoxCenter());
echo("RESULT forward before: " @ S.getForwardVector());
S.setTransform("0 0 0 0 0 1 1.5707963");
echo("RESULT forward turned: " @ near(S.getForwardVector(), "1 0 0"));
echo("RESULT convention: " @ near(MatrixMulVector(MatrixCreate("0 0 0", "0 0 1 90"), "0 1 0"), "1 0 0"));
S.setTransform("5 6 7");
echo("RESULT moved: " @ S.getPosition() @ " forward kept " @ near(S.getForwardVector(), "1 0 0"));
echo("RESULT overlap unknown: " @ S.objBoxesOverlap(NoSuchObject));
echo("RESULT ray: " @ containerRayCast("0 0 10", "0 0 -10", -1));
echo("RESULT box empty: " @ containerBoxEmpty(-1, "0 0 0", 10));
initContainerRadiusSearch("0 0 0", 100, -1);
echo("RESULT search next: " @ containerSearchNext());
