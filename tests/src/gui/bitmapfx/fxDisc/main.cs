// The extended and wave-animated bitmaps, the screen fader and the 2D drawer in the running
// program: script checks of their getters (the last line counts them), and the last frame checked
// pixel by pixel by checkFxFrame.py. The pictures are written by makePictures.py at test time:
// fx/quad.png (64 x 64: red, green / blue, yellow quadrants) and fx/white.png.
exec("discChecks.cs");
new GuiControlProfile(GreyFill) { opaque = true; fillColor = "128 128 128 255"; };
new GuiControlProfile(Plain);
createCanvas("Bitmap effects");

new GuiControl(Screen) { profile = GreyFill; extent = "640 480";
  new GuiBitmapExCtrl(Straight) { profile = Plain; position = "10 10"; extent = "64 64"; bitmap = "fx/quad.png"; };
  new GuiBitmapExCtrl(Mirrored) { profile = Plain; position = "90 10"; extent = "64 64"; bitmap = "fx/quad.png"; };
  new GuiBitmapExCtrl(Turned) { profile = Plain; position = "170 10"; extent = "64 64"; bitmap = "fx/quad.png"; };
  new GuiBitmapExCtrl(Stretched) { profile = Plain; position = "250 10"; extent = "64 64"; bitmap = "fx/quad.png"; };
  new GuiBitmapExCtrl(Added) { profile = Plain; position = "400 10"; extent = "64 64"; bitmap = "fx/quad.png";
    SrcBlend = "ONE"; DstBlend = "ONE"; };
  new GuiBitmapExCtrl(Cyan) { profile = Plain; position = "480 10"; extent = "32 32"; bitmap = "fx/white.png"; };
  // Waves at frequency 0 stand still at their phase.
  new GuiBitmapFxCtrl(HalfAlpha) { profile = Plain; position = "10 100"; extent = "32 32"; bitmap = "fx/white.png";
    AlphaFunction = "Sawtooth"; AlphaBase = 0; AlphaAmplitude = 1; AlphaFrequency = 0; AlphaPhase = 0.5; };
  new GuiBitmapFxCtrl(TriangleGrey) { profile = Plain; position = "60 100"; extent = "32 32"; bitmap = "fx/white.png";
    ColorFunction = "Triangle"; ColorBase = 0.2; ColorAmplitude = 1; ColorFrequency = 0; ColorPhase = 0.25; };
  new GuiBitmapFxCtrl(Reversed) { profile = Plain; position = "110 100"; extent = "32 32"; bitmap = "fx/white.png";
    AlphaFunction = "Sawtooth"; AlphaBase = 0; AlphaAmplitude = 1; AlphaFrequency = 0; AlphaPhase = 0.5; };
  new GuiBitmapFxCtrl(Waveless) { profile = Plain; position = "160 100"; extent = "32 32"; bitmap = "fx/white.png"; };
  new GuiScreenFaderCtrl(Fader) { profile = Plain; position = "10 200"; extent = "64 64"; visible = false; };
  new GuiDrawer2DCtrl(Drawer) { profile = Plain; position = "100 200"; extent = "64 64"; bitmap = "fx/quad.png"; wrap = true; };
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

// Getters.
Turned.setAngle(370);
check(Turned.getAngle(), "10", "setAngle 370");
Turned.setAngle(-30);
check(Turned.getAngle(), "-30", "setAngle -30");
Turned.setAngle(720);
check(Turned.getAngle(), "0", "setAngle 720");
Stretched.setScale(0, -2);
check(Stretched.getScale(), "1.000000 1.000000", "setScale(0, -2)");
Stretched.setScale(2, 0.5);
check(Stretched.getScale(), "2.000000 0.500000", "setScale(2, 0.5)");
Cyan.setColor(0.5, 1, 1, 1);
check(getWord(Cyan.getColor(), 0), "0.000000", "setColor truncates red 0.5 to 0");
Waveless.addAlpha(-2);
check(Waveless.getAlpha(), "0.000000", "addAlpha(-2)");
Waveless.addAlpha(2);
check(Waveless.getAlpha(), "1.000000", "addAlpha(2)");
Mirrored.setFlip(1, 5);
check(Mirrored.getFlip(), "3", "setFlip(1, 5)");
Waveless.setWaveAngle("sIn", 1, 2, 3, 4);
check(Waveless.getWaveAngle(), "Sin 1.000000 2.000000 3.000000 4.000000", "a lower-case wave name");
Waveless.setWaveAngle("bogus", 1, 2, 3, 4);
check(Waveless.getWaveAngle(), "None 1.000000 2.000000 3.000000 4.000000", "a bogus wave name");
Waveless.enableFX(1);
check(Waveless.isFX(), "0", "isFX without a wave");
check(HalfAlpha.isFX(), "1", "isFX with a wave");
Fader.setAlpha(300);
check(Fader.alpha, "255", "fader setAlpha(300)");
Fader.setAlpha(0);
Fader.setAlpha(-1);
check(Fader.alpha, "255", "fader setAlpha(-1)");
Fader.setFadeColor(0, 0, 0);
check(Fader.color, "0 0 0 0", "setFadeColor without alpha");
Fader.setFadeColor(256, 0, 0, 255);
check(Fader.color, "0 0 0 255", "setFadeColor(256, 0, 0, 255)");
Waveless.setBitmap("fx/quad.png");
check(Waveless.bitmap, "fx/quad.png", "setBitmap, registered under the lower-case class name");
Waveless.setBitmap("fx/white.png");
Drawer.setValue(-40, 300);
check(Drawer.isAwake(), "1", "the drawer is awake");

// The pictures' set-up for the frame.
Mirrored.setFlip(1, 0);
Turned.setAngle(180);
Stretched.setScale(2, 1);
Stretched.setPivot(32, 0);
Reversed.reverseFX(1);
Fader.setAlpha(0);
Fader.setFadeTime(1000);

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  // A fade out from frame 26 (the frame run's shot is 500 ms later); the alpha of the
  // first frame at or past 500 ms, read a frame later.
  if ($frame == 26)
  {
    Fader.fadeOut();
    check(Fader.isVisible(), "1", "fadeOut shows the fader");
    $fadeStart = getRealTime();
  }
  if ($frame > 26 && $fadeHalf $= "" && getRealTime() - $fadeStart >= 500)
    $fadeHalf = $frame;
  if ($fadeHalf !$= "" && $frame == $fadeHalf + 1)
  {
    %a = Fader.alpha;
    check(%a >= 123 && %a <= 131, "1", "fade out at 500 ms: alpha 127 +- 4, got " @ %a);
    check(Fader.isFading(), "1", "still fading at 500 ms");
  }
  if ($frame == 66)
  {
    check(Drawer.getFieldValue("wrap"), "1", "the drawer tiles");
    echo("fx checks: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
