// A box scoped to a client over the local pair ghosts into the client container with the same
// world box and bins, and follows a move.

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");
LocalClientConnection.activateGhosting();
netStep(64);

%box = new TestSceneBox(Scoped) { position = "100 200 3"; box = "-2 -3 -4 2 3 4"; label = "one"; color = "1 0 0 1"; };
%box.scopeToClient(LocalClientConnection);
netStep(64);
%index = LocalClientConnection.getGhostID(%box);
expect(%index >= 0, "ghosted");
%ghost = ServerConnection.resolveGhostID(%index);
expect(isObject(%ghost), "the client copy exists");
expectEq(%ghost.getSide(), "client", "the ghost sits in the client container");
expectEq(%box.getSide(), "server", "its object in the server container");
expectEq(%ghost.getWorldBox(), %box.getWorldBox(), "the same world box");
expectEq(%ghost.getBinRange(), %box.getBinRange(), "the same bins");
expectEq(%ghost.label, "one", "the label");
expectEq(%ghost.getZones(), "1 0", "outdoors in the client graph");

%box.setTransform("700 20 3");
netStep(64);
expectEq(%ghost.getWorldBox(), %box.getWorldBox(), "a move reaches the ghost");
expectEq(%ghost.getBinRange(), "10 10 0 0", "and re-bins it");

initContainerRadiusSearch("700 20 3", 5, 1);
expectEq(containerSearchNext(), %box.getId(), "the script search sees the server object");
expectEq(containerSearchNext(), 0, "not the ghost");
