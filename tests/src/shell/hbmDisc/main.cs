// The home-button menu seen from script: its two callbacks with the clocks at each, and a check
// a while later (the menu's files are the demo disc's, copied in at test time).
$HBM::opened = 0;
$HBM::closed = 0;

function onHBMOpened()
{
  $HBM::opened++;
  $HBM::openedAt = getRealTime();
  $HBM::openedSim = getSimTime();
  echo("onHBMOpened: sim " @ getSimTime());
}

function onHBMClosed()
{
  $HBM::closed++;
  echo("onHBMClosed: game time in the menu " @ getSimTime() - $HBM::openedSim @
       ", real time in the menu " @ getRealTime() - $HBM::openedAt);
}

function check()
{
  echo("hbm: opened " @ $HBM::opened @ " closed " @ $HBM::closed);
}

wiiHomeMenuAllowed(true);
schedule(8000, 0, check);
