// The console's log levels on standard error (KALVO_CONSOLE=stderr): a line of each, and the
// warning of an unknown function.
echo("x");
warn("careful");
error("bad");
noSuchFunction(1);
