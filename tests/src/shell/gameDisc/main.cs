// The shell tests' game: it starts without a screen, so input events reach the action maps, and
// a test that wants a canvas makes its own.
$ShellTest::started = true;
