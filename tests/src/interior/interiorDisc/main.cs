// A disc with one interior file and nothing that loads it: the program starts with the ".dif"
// loader registered and finds the file without reading it.
if (isFile("world/interiors/building.dif"))
  echo("RESULT interior: ok");
else
  echo("RESULT interior: the building is missing");
