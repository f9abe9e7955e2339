// Audio emitters through the real program: a local game connection pair with ghosting, and
// server emitters of a 0.5 s 2D tone whose client ghosts play it. makeDisc.py writes $Run::case
// ("loop" or "gap") in front of this text. One RESULT line of script answers; the recording is
// checked by checkEmitterRun.py.
OpenALInitDriver();
new GameConnection(ServerConnection);
$Run::connect = ServerConnection.connectLocal();
LocalClientConnection.activateGhosting();

function start()
{
  if ($Run::case $= "loop")
    new AudioEmitter(Emitter) { fileName = "tone.wav"; is3D = false; };
  else
    new AudioEmitter(Emitter) { fileName = "tone.wav"; is3D = false; minLoopGap = 300;
                                maxLoopGap = 100; };
  $Run::gaps = Emitter.minLoopGap SPC Emitter.maxLoopGap;
}

function stop()
{
  Emitter.delete();
  $Run::deletedAt = audioSampleCount();
}

function results()
{
  echo("RESULT case=" @ $Run::case @ " connect=[" @ $Run::connect @ "] gaps=" @ $Run::gaps
       @ " deletedAt=" @ $Run::deletedAt);
}
schedule(200, 0, start);
if ($Run::case $= "loop")
  schedule(2400, 0, stop);
schedule(3800, 0, results);
