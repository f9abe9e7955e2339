// Scoping from inside a zone manager: with "portalOut" false only the objects of its zones are in
// scope; with it true the walk goes on outdoors.

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");
$room = new TestZoneManager(Room) { box = "-20 -20 -20 20 20 20"; zones = 2; portalOut = false; };
$eye = new TestSceneBox(Eye) { position = "-10 0 0"; scopeRange = 100; };
%inside = new TestSceneBox(InRoom) { position = "10 0 0"; };
%outdoor = new TestSceneBox(Outdoor) { position = "30 0 0"; };
expectEq(%inside.getZones(), "1 2", "the room's second zone");
expectEq(%outdoor.getZones(), "1 0", "outdoors");
LocalClientConnection.setScopeObject($eye);
LocalClientConnection.activateGhosting();
netStep(64);
expect(LocalClientConnection.getGhostID($eye) >= 0, "the eye, in the room, is in scope");
expect(LocalClientConnection.getGhostID(%inside) >= 0, "the room's other zone is in scope");
expectEq(LocalClientConnection.getGhostID(%outdoor), -1, "no portal out: the outdoor box 30 away is not");

$room.portalOut = true;
netStep(64);
expect(LocalClientConnection.getGhostID(%outdoor) >= 0, "with the portal out, the outdoors joins");
expectEq(ServerConnection.getGhostsActive(), 3, "the eye and both boxes");
