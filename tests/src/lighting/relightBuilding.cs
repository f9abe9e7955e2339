// Appended to relightTerrainDisc/main.cs by the test kalvo_relight_building_disc: the demo's
// building standing on the flat terrain.
new InteriorInstance(Building) { interiorFile = "world/interiors/building.dif"; position = "8 12 10"; };
