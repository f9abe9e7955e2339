// Scoping through the server scene graph: the scope object "Eye" (a TestSceneBox at the origin,
// scopeRange 100) scopes by the sphere rule; what leaves the range loses its ghost.

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");
$eye = new TestSceneBox(Eye) { position = "0 0 0"; scopeRange = 100; };
%near = new TestSceneBox(Near) { position = "50 0 0"; };
%far = new TestSceneBox(Far) { position = "150 0 0"; };
// World-sphere radius h * sqrt(3) of a cube of half-size h: 17 and 1.7.
%big = new TestSceneBox(Big) { position = "0 110 0"; box = "-9.8150 -9.8150 -9.8150 9.8150 9.8150 9.8150"; };
%small = new TestSceneBox(Small) { position = "0 -110 0"; box = "-0.98150 -0.98150 -0.98150 0.98150 0.98150 0.98150"; };
LocalClientConnection.setScopeObject($eye);
LocalClientConnection.activateGhosting();
netStep(64);

expect(LocalClientConnection.getGhostID(%near) >= 0, "50 away: ghosted");
expectEq(LocalClientConnection.getGhostID(%far), -1, "150 away: not");
expect(LocalClientConnection.getGhostID(%big) >= 0, "centre 110 away, radius 17: ghosted");
expectEq(LocalClientConnection.getGhostID(%small), -1, "centre 110 away, radius 1.7: not");
expect(LocalClientConnection.getGhostID($eye) >= 0, "the eye scopes itself");
expectEq(ServerConnection.getGhostsActive(), 3, "the eye and the two boxes in scope");

%ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%near));
expect(isObject(%ghost), "the near box's ghost");
%near.setTransform("150 0 0");
netStep(128);
expect(!isObject(%ghost), "moved out of range: its ghost is killed");
expectEq(LocalClientConnection.getGhostID(%near), -1, "no index any more");
expectEq(ServerConnection.getGhostsActive(), 2, "the eye and the big box");
