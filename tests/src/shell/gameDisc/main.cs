// The shell tests' game: it starts without a screen, so input events reach the action maps, and
// a test that wants a canvas makes its own. Like the demo disc's entry script it defines
// "onExit", so its code stays loaded (the debugger tests list it).
$ShellTest::started = true;

function onExit()
{
  $ShellTest::exited = true;
}
