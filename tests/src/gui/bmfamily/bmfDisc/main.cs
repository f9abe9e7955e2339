// The background, bitmap-border, chunked, fade-in and movie-stub controls in the running
// program: script checks (the last line counts them), and the last frame checked pixel by pixel
// by checkBmfFrame.py. The pictures are written by makePictures.py at test time.
exec("discChecks.cs");
new GuiControlProfile(RedFill) { opaque = true; fillColor = "200 20 20 255"; };
new GuiControlProfile(GreenFill) { opaque = true; fillColor = "20 200 20 255"; };
new GuiControlProfile(FrameProfile) { opaque = true; fillColor = "20 20 200 255"; bitmap = "bmf/frame8"; };
new GuiControlProfile(PlainFrameProfile) { opaque = true; fillColor = "20 20 200 255"; bitmap = "bmf/plain"; };
createCanvas("Bitmap family");

new GuiControl(Screen) {
  // No fill whatever the profile: only the green child shows.
  new GuiBackgroundCtrl(Back) { profile = RedFill; position = "10 10"; extent = "60 60";
    new GuiControl(BackChild) { profile = GreenFill; position = "10 10"; extent = "20 20"; };
  };
  // The frame's pieces, the blue fill over the green child.
  new GuiBitmapBorderCtrl(Border) { profile = FrameProfile; position = "220 10"; extent = "80 60";
    new GuiControl(BorderChild) { profile = GreenFill; position = "20 20"; extent = "20 20"; };
  };
  // No 8-piece array: awake, only the child is drawn.
  new GuiBitmapBorderCtrl(PlainBorder) { profile = PlainFrameProfile; position = "320 10"; extent = "40 40";
    new GuiControl(PlainBorderChild) { profile = GreenFill; position = "10 10"; extent = "20 20"; };
  };
  new GuiChunkedBitmapCtrl(Tiled) { position = "100 50"; extent = "90 40"; tile = true; bitmap = "bmf/tile"; };
  // Given its picture by setBitmap while awake (frame 2).
  new GuiChunkedBitmapCtrl(Stretched) { position = "200 150"; extent = "300 150"; };
  new GuiChunkedBitmapCtrl(NoPicture) { profile = RedFill; position = "10 300"; extent = "30 30"; bitmap = "bmf/none"; };
  new GuiFadeinBitmapCtrl(Fade0) { position = "10 150"; extent = "32 32"; bitmap = "bmf/green.png"; fadeinTime = 0; waitTime = 1000000; };
  new GuiAviBitmapCtrl(Movie);
};
Canvas.setContent(Screen);
Canvas.showCursor(0);

check(Movie.done, "1", "the movie stub is done at once");
check(PlainBorder.isAwake(), "1", "a border without 8 pieces stays awake");
check(isObject(PlainBorder), "1", "and is not deleted");
check(Fade0.done, "0", "a woken splash is not done");

$frame = 0;
function Screen::onPreRender(%this)
{
  $frame++;
  if ($frame == 2)
    Stretched.setBitmap("bmf/wide");
  if ($frame == 50)
  {
    check(Stretched.bitmap, "bmf/wide", "setBitmap stores the name");
    check(Fade0.done, "0", "the splash holds its picture");
    echo("bmf checks: " @ $pass @ " passed, " @ $fail @ " failed");
  }
}
