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

// The first frame's elapsed time is clamped to 1024 ms; the check runs about a second after it.
schedule(2000, 0, check);
