// The sun flare's and the fx light's script interface in the running program: setters on the
// server object, the datablock corrections of a reset, and two calls with the wrong number of
// arguments. The last line goes out through the fatal report, as the run's end.
function onDeviceConnected() {}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();

new fxSunLight(Sun) { LockToRealSun = 0; LocalFlareBitmap = ""; RemoteFlareBitmap = ""; };
Sun.setSunAzimuth(10);
Sun.setSunElevation(100);
Sun.setColourTime(0);
Sun.setFlareColour(0.5, 0.25, 1);
// Interned without regard to case: the table may hand back an earlier "AZA".
Sun.setRedKeys("azA");
echo("RESULT sun colour: " @ Sun.Colour @ " time: " @ Sun.ColourTime @ " keys: " @ Sun.RedKeys);

// Two methods called with one argument too many and one too few.
Sun.setFlareColour(1, 1);
Sun.reset(1);

datablock fxLightData(Crooked) { FarDistance = -5; NearDistance = 10; BlendMode = 7; };
new fxLight(CrookedLight) { dataBlock = Crooked; position = "0 0 0"; };
Crooked.FarDistance = -5;
Crooked.NearDistance = 10;
Crooked.BlendMode = 7;
CrookedLight.reset();
echo("RESULT corrected: " @ Crooked.FarDistance SPC Crooked.NearDistance SPC Crooked.BlendMode);

quitWithErrorMessage("RESULT sun: " @ Sun.SunElevation SPC Sun.SunAzimuth);
