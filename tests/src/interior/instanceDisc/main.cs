// Interior instances in the running program, on a disc holding the tool's two-rooms building
// (world/interiors/building.dif with its pictures, written before the run) and the lighting
// pictures: one building at the origin, one scaled by 2 at (100, 0, 0), both ghosted to the
// client half of a local connection. Every answer is one "RESULT name: value" line; the frame
// limit ends the run.
function onGhostAlwaysStarted(%count) {}
function onGhostAlwaysObjectReceived() {}

new InteriorInstance(Bar) { interiorFile = "world/interiors/building.dif"; };
new InteriorInstance(Big) { interiorFile = "world/interiors/building.dif"; position = "100 0 0";
  scale = "2 2 2"; };
echo("RESULT levels: " @ Bar.getNumDetailLevels());
Bar.echoTriggerableLights();
// Zero scale is refused: the instance keeps its scale.
Big.scale = "0 2 2";
echo("RESULT zero scale: " @ Big.scale);

// A file the disc does not hold: the add fails.
%none = new InteriorInstance() { interiorFile = "world/interiors/none.dif"; };
echo("RESULT missing: " @ (isObject(%none) ? "added" : "refused"));

new GameConnection(ServerConnection);
%error = ServerConnection.connectLocal();
echo("RESULT connected: " @ (%error $= ""));
LocalClientConnection.activateGhosting();

function checkGhosts()
{
  %ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Bar));
  echo("RESULT ghost: " @ (%ghost != 0 && %ghost != Bar.getId()));
  echo("RESULT ghost levels: " @ %ghost.getNumDetailLevels());
  // The outer wall at y = -0.5, beside the entrance.
  %hit = containerRayCast("2 -5 2", "2 5 2", $TypeMasks::InteriorObjectType);
  echo("RESULT ray: " @ (getWord(%hit, 0) == Bar.getId()) SPC getWords(%hit, 1, 6));
  %hit = containerRayCast("104 -10 4", "104 10 4", $TypeMasks::InteriorObjectType);
  echo("RESULT scaled ray: " @ (getWord(%hit, 0) == Big.getId()) SPC getWords(%hit, 1, 6));
  echo("RESULT inside: " @ isPointInside("5 5 2"));
  echo("RESULT outside: " @ isPointInside(30, 5, 2));
  echo("RESULT two arguments: " @ isPointInside(1, 2));
  // Console commands on the client's copy are refused.
  %ghost.setSkinBase("other");
  Bar.setDetailLevel(0);
}
schedule(500, 0, checkGhosts);

// The building's children: its door "door1" with a group, a path of two markers and a trigger.
datablock PathedInteriorData(PathedDefault) { category = "doors"; };
datablock TriggerData(InteriorTrigger) { tickPeriodMS = 100; };
new SimGroup(BarGroup);
BarGroup.add(Bar);
new SimGroup(BigGroup);
BigGroup.add(Big);

function countClass(%group, %class)
{
  %n = 0;
  for (%i = 0; %i < %group.getCount(); %i++)
    if (%group.getObject(%i).getClassName() $= %class)
      %n++;
  return %n;
}

// "door group, path markers" of the first door group in %group.
function describeDoor(%group)
{
  for (%i = 0; %i < %group.getCount(); %i++)
    if (%group.getObject(%i).getClassName() $= "SimGroup")
      %door = %group.getObject(%i);
  for (%i = 0; %i < %door.getCount(); %i++) {
    %o = %door.getObject(%i);
    if (%o.getClassName() $= "Path") {
      %text = %o.getCount();
      for (%m = 0; %m < %o.getCount(); %m++)
        %text = %text @ " (" @ %o.getObject(%m).getPosition() @ ")";
    }
    %classes = %classes SPC %o.getClassName();
  }
  return %door.getName() @ ":" @ %classes @ ": " @ %text;
}

function checkChildren()
{
  Bar.magicButton();
  echo("RESULT door group: " @ isObject("door1_g"));
  echo("RESULT door: " @ describeDoor(BarGroup));
  echo("RESULT door fields: " @ door1.getClassName() SPC door1.getType() SPC door1.interiorIndex
       SPC door1.interiorResource);
  Bar.magicButton();
  echo("RESULT twice: " @ countClass(BarGroup, "SimGroup"));
  Big.magicButton();
  echo("RESULT scaled door: " @ describeDoor(BigGroup));
  %e = new InteriorInstance() { interiorFile = "world/interiors/entities.dif"; };
  %e.magicButton();
  echo("RESULT entities: " @ countClass(RootGroup, "Marker") SPC countClass(RootGroup, "ScriptObject"));
}
schedule(700, 0, checkChildren);
