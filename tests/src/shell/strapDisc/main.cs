// The wrist-strap reminder from script: how long the first call blocks by the real clock, and
// that a second call returns at once. The pictures are the demo disc's, copied in at test time.
$Strap::start = getRealTime();
showStrapReminder();
$Strap::first = getRealTime() - $Strap::start;
$Strap::start = getRealTime();
showStrapReminder();
echo("strap: " @ $Strap::first SPC getRealTime() - $Strap::start);
