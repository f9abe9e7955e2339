// Action maps seen from script in the running program: a pushed map with a button and a scaled,
// dead-zoned pointer axis, and a command binding on the global map.
function onA(%value)
{
  echo("A " @ %value);
}

function onX(%value)
{
  echo("x " @ %value);
}

new ActionMap(PlayMap);
PlayMap.bind(wiimote0, buttonA, onA);
PlayMap.bind(wiimote0, xaxis, "SD", "-6 6", 0.5, onX);
PlayMap.push();
GlobalActionMap.bindCmd(wiimote0, buttonB, "echo(\"make \" @ $Command::DeviceInst);",
                        "echo(\"break \" @ $Command::DeviceInst);");

echo("binding: " @ PlayMap.getBinding(onX));
echo("scale: " @ PlayMap.getScale(wiimote0, xaxis));
echo("dead zone: " @ PlayMap.getDeadZone(wiimote0, xaxis));
PlayMap.save("~/keys.cs");

// A swing recorded from the start, asked for when button 1 goes down.
function showSwing(%value)
{
  if (%value)
    echo("swing:" @ wiiMoteAccion(0));
}
PlayMap.bind(wiimote0, buttonOne, showSwing);
wiiMoteHistoryActivate(0, true);
