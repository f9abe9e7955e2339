// The sound layer through the real program: a 0.5 s tone played 2D, again at half the channel
// volume, then 3D with the listener 11 units away; then one RESULT line of script answers.
// makeDisc.py writes $Run::file and $Run::remote in front of this text.
OpenALInitDriver();
datablock AudioDescription(Desc2D) { volume = 1.0; type = 2; wiimote = $Run::remote; };
datablock AudioDescription(Desc3D) { volume = 1.0; is3D = true; referenceDistance = 1;
  maxDistance = 100; type = 3; };
datablock AudioDescription(DescLoop) { volume = 1.0; isLooping = true; type = 4; };
datablock AudioProfile(Tone2D) { filename = $Run::file; description = Desc2D; };
datablock AudioProfile(Tone3D) { filename = $Run::file; description = Desc3D; };
datablock AudioProfile(ToneLoop) { filename = $Run::file; description = DescLoop; };

function playFirst() { $Run::first = alxPlay(Tone2D); }
function playHalf()
{
  alxSetChannelVolume(2, 0.5);
  alxPlay(Tone2D);
}
function play3D()
{
  alListener3f("AL_POSITION", "-11 0 0");
  alxPlay(Tone3D, "0 0 0");
}
function results()
{
  %loop = alxCreateSource(ToneLoop);
  alxSourcef(%loop, "AL_GAIN", 0.5);
  %gain = alxGetSourcef(%loop, "AL_GAIN_LINEAR");
  alxStop(%loop);
  %refused = alxSetChannelVolume(32, 1);
  %stored = alxSetChannelVolume(31, 2.0) SPC alxGetChannelVolume(31);
  echo("RESULT waveLen=" @ alxGetWaveLen($Run::file) @ " loopGain=" @ %gain @ " ch32=" @ %refused
       @ " ch31=" @ %stored @ " playing=" @ alxIsPlaying($Run::first) @ " unknown="
       @ alxCreateSource("NoSuchProfile") @ " version=" @ alGetString("AL_VERSION"));
}
// A second apart: silence between the 0.5 s plays.
schedule(200, 0, playFirst);
schedule(1200, 0, playHalf);
schedule(2200, 0, play3D);
schedule(3200, 0, results);
