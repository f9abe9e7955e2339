// The telnet console and the debugger on the console's own network functions: both listen on
// socket 0, accept socket 0 on every pass and drop it at its first receive. The held start of the
// debugger gives up, the program runs on and no debugger is ever connected.
telnetSetParameters(23, "full", "watch", true);
dbgSetParameters(28040, "secret", true);
echo("dbgVersion: " @ $dbgVersion);
echo("held start over, connected: " @ dbgIsConnected());

function check()
{
  echo("still running, connected: " @ dbgIsConnected());
}
schedule(500, 0, check);
