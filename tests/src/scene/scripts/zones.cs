// Zones: the outdoor zone, a zone manager's slabs, enclosing and straddling objects, re-zoning
// on a move, holes in the zone numbers, and the overflow of 128 zones.

%out = new TestSceneBox(Outdoor) { position = "500 500 0"; };
expectEq(%out.getZones(), "1 0", "outdoors: zone 0 only");

%zm = new TestZoneManager(Rooms) { box = "0 0 0 30 10 10"; zones = 3; };
expectEq(%zm.getZoneRangeStart(), 1, "three zones from 1");
expectEq(%out.getZones(), "1 0", "a far box stays outdoors");

%in = new TestSceneBox(Inside) { position = "15 5 5"; box = "-1 -1 -1 1 1 1"; };
expectEq(%in.getZones(), "1 2", "inside the middle slab");
%across = new TestSceneBox(Across) { position = "0 5 5"; box = "-1 -1 -1 1 1 1"; };
expectEq(%across.getZones(), "2 0 1", "straddling the wall: outdoors first, then slab 1");
%big = new TestSceneBox(Big) { position = "15 5 5"; box = "-20 -20 -20 20 20 20"; };
expectEq(%big.getZones(), "1 0", "enclosing the manager: outdoors only");

%in.setTransform("25 5 5");
expectEq(%in.getZones(), "1 3", "re-zoned on a move");
%in.setTransform("100 5 5");
expectEq(%in.getZones(), "1 0", "moved out");
%in.setTransform("5 5 5");
expectEq(%in.getZones(), "1 1", "and into slab 1");

// Re-zoning when the manager goes: its members fall back outdoors.
%zm.delete();
expectEq(%in.getZones(), "1 0", "the manager gone: outdoors");
%next = new TestZoneManager(Next) { box = "0 0 0 30 10 10"; zones = 1; };
expectEq(%next.getZoneRangeStart(), 4, "holes are never reused: the next manager gets 4");
expectEq(%in.getZones(), "1 4", "and the box inside it is re-zoned into it");
%next.delete();

// Over 128 zones: the error line, the first 128 kept.
%many = new TestZoneManager(Many) { box = "0 0 0 200 10 10"; zones = 200; };
captureStart();
%wide = new TestSceneBox(Wide) { position = "100 5 5"; box = "-99 -1 -1 99 1 1"; };
%lines = captured();
expect(strstr(%lines, "Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible") >= 0, "the overflow error");
expectEq(getWord(%wide.getZones(), 0), 128, "128 zones kept");
expectEq(getWord(%wide.getZones(), 128), %many.getZoneRangeStart() + 1, "the first collected (slab 1) is the chain's last");
