// The demo disc's entry script. The engine always runs "main.cs" first, with the single
// argument "PelzorEmu" in $Game::argv0.

$Demo::started = true;

function onExit()
{
}
