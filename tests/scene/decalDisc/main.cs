// Decals in the running program (checkDecal.py writes decals/mark.png beside this file, runs the
// program three times for different frame counts and reads the RESULT lines and the exit
// screenshot): a grey wall box made on the server reaches the client through a TestConnection
// pair; a full-screen TestSceneView at the origin looks along +y (fov 90) at its front face,
// y = 20. At frame 5 a 4 x 4 decal of the 32 x 32 picture (top half red, bottom half blue,
// "LifeSpan" 5000) is laid on that face, centred at (0, 20, 0), facing the camera. Every frame
// prints the decal's age in virtual milliseconds and the queue length.
new GuiControlProfile(GuiDefaultProfile) { };
new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
createCanvas("Decals");
sceneSetFog("0 0 0", 500, 1000);

datablock DecalData(Mark) {
  textureName = "decals/mark";
  sizeX = 4;
  sizeY = 4;
  LifeSpan = 5000;
};

$c = new TestConnection(ServerConnection);
$c.connectLocal();
new TestSceneBox(Eye) { position = "0 0 0"; typeMask = 256; scopeRange = 1000; label = "eye"; };
new TestSceneBox(Wall) { position = "0 21 0"; box = "-12 -1 -9 12 1 9"; color = "0.5 0.5 0.5 1"; label = "wall"; };
LocalClientConnection.setScopeObject(Eye);
LocalClientConnection.activateGhosting();

new GuiControl(Screen) { profile = BlackProfile; extent = "640 480";
  new TestSceneView(View) { extent = "640 480"; cameraPos = "0 0 0"; cameraYaw = 0; fov = 90;
                            nearPlane = 0.5; farPlane = 1000; renderMask = 513; cullBack = 0;
    new GuiControl(Ticker) { position = "0 0"; extent = "1 1"; };
  };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

$frame = 0;
$added = -1;
function Ticker::onPreRender(%this)
{
  $frame++;
  if ($frame == 5)
  {
    echo("RESULT added: " @ testAddDecal("0 20 0", "0 -1 0", Mark));
    $added = testVirtualTime();
  }
  if ($added >= 0)
    echo("RESULT age: " @ (testVirtualTime() - $added) SPC testDecalCount());
}
