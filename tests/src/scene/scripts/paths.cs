// Mission paths over a local pair: the server table from a Path's markers, sent to the client
// table by transmitPaths, then each change of the path as one update.

$c = new TestConnection(ServerConnection);
expectEq($c.connectLocal(), "", "connectLocal");
netStep(64);

new SimGroup(MissionGroup) {
  new Path(Route) {
    new Marker(M0) { position = "0 0 0"; msToNext = 1000; smoothingType = "Linear"; };
    new Marker(M1) { position = "10 0 0"; msToNext = 2000; smoothingType = "Linear"; };
    new Marker(M2) { position = "10 10 0"; msToNext = 500; smoothingType = "Linear"; };
  };
};
expectEq(Route.getPathId(), -1, "no id before the mission is loaded");
expectEq(testPathInfo("server", 0), "", "an empty server table");
pathOnMissionLoadDone();
expectEq(Route.getPathId(), 0, "the first path");
expectEq(testPathInfo("server", 0), "3500 3", "total time and waypoints");

netStep(64);
expectEq(testPathInfo("client", 0), "", "the client table stays empty until asked");
%posted = testOrderedEventsPosted(LocalClientConnection);
LocalClientConnection.transmitPaths();
expectEq(testOrderedEventsPosted(LocalClientConnection) - %posted, 1, "one event per path");
netStep(64);
expectEq(testPathInfo("client", 0), "3500 3", "the client table equals the server's");
expectEq(testPathPosition("client", 0, 500), "5 0 0", "half way along the first segment");
expectEq(testPathPosition("client", 0, 3000), "10 10 0", "at the third waypoint");
expectEq(testPathPosition("client", 0, 3250), "5 5 0", "on the way back to the first");
expectEq(testPathPosition("client", 0, 5000), "0 0 0", "past the end: the first waypoint");
expectEq(testPathPosition("client", 0, 1000), testPathPosition("server", 0, 1000),
         "both tables give the same position");

// A later change reaches the client as one update (no clearing).
%posted = testOrderedEventsPosted(LocalClientConnection);
Route.add(new Marker(M3) { position = "0 10 0"; msToNext = 500; smoothingType = "Linear"; });
expectEq(testOrderedEventsPosted(LocalClientConnection) - %posted, 1, "one update");
expectEq(testPathInfo("server", 0), "4000 4", "the server entry grew");
netStep(64);
expectEq(testPathInfo("client", 0), "4000 4", "the update reached the client");
expectEq(testPathPosition("client", 0, 3750), "0 5 0", "along the new last segment");

// Markers order by joining, whatever their seqNum said.
expectEq(M0.seqNum @ " " @ M1.seqNum @ " " @ M2.seqNum @ " " @ M3.seqNum, "1 2 3 4",
         "renumbered as they joined");

// A marker's "type" is stored only.
M1.type = "Kink";
testInspectApply(M1);
expectEq(testPathInfo("server", 0) SPC testPathPosition("server", 0, 2000), "4000 4 10 5 0",
         "a kink changes nothing");

// A marker leaving the path updates it too.
M3.delete();
netStep(64);
expectEq(testPathInfo("client", 0), "3500 3", "the removal reached the client");

// "clearPaths" unmarks the connection: later changes are not sent to it.
LocalClientConnection.clearPaths();
M2.msToNext = 1500;
%posted = testOrderedEventsPosted(LocalClientConnection);
testInspectApply(M2);
expectEq(testOrderedEventsPosted(LocalClientConnection) - %posted, 0, "nothing posted");
netStep(64);
expectEq(testPathInfo("server", 0), "4500 3", "the edit changed the server entry");
expectEq(testPathInfo("client", 0), "3500 3", "but not the unmarked client's");

// A path that was never given an id is not in the table, however its markers change.
new Path(Loose) { new Marker() { position = "1 1 1"; }; };
expectEq(Loose.getPathId(), -1, "a path outside the mission has no id");
expectEq(testPathInfo("server", 1), "", "and no entry");

// Clearing the server table; transmitting an empty table sends nothing, so clears nothing.
clearServerPaths();
expectEq(testPathInfo("server", 0), "", "the server table is empty");
%posted = testOrderedEventsPosted(LocalClientConnection);
LocalClientConnection.transmitPaths();
expectEq(testOrderedEventsPosted(LocalClientConnection) - %posted, 0, "nothing sent");
netStep(64);
expectEq(testPathInfo("client", 0), "3500 3", "an empty table clears nothing on the client");

// The next update of a path whose id the clearing left stale takes a new one.
testInspectApply(M1);
expectEq(Route.getPathId(), 0, "a new id from the cleared table");
expectEq(testPathInfo("server", 0), "4500 3", "with its entry");
netStep(64);
expectEq(testPathInfo("client", 0), "4500 3",
         "an edit reaches the connection marked again by its transmitPaths");

// Without a mission group nothing happens.
MissionGroup.setName("");
pathOnMissionLoadDone();
expectEq(testPathInfo("server", 0), "4500 3", "no MissionGroup: the table is kept");
