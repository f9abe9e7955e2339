// The remotes seen from script: the connection callbacks and a scheduled check of the queries.
function onDeviceConnected(%channel)
{
  $Remote::log = trim($Remote::log SPC "+" @ %channel);
}

function onDeviceDisconnected(%channel)
{
  $Remote::log = trim($Remote::log SPC "-" @ %channel);
}

function check()
{
  echo("callbacks: " @ $Remote::log);
  echo("connected: " @ isWiiMoteConnected(0) SPC isWiiMoteConnected(1));
  echo("pointer: " @ wiiMotePos(0));
  echo("sim time: " @ getSimTime());
  echo("version: " @ getVersionString());
}

// About frame 60: sim time starts with the first frame and follows the clock.
schedule(1000, 0, check);
