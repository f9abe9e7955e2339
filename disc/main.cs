// The demo disc's entry script. The engine always runs "main.cs" first, through exec, with the
// single argument "PelzorEmu" in $Game::argv0; "onExit" runs before the engine shuts down.

$Demo::started = true;

// Fonts load their glyphs from the cache files in disc/fonts (made by tools/make_font_cache.py).
$GUI::fontCacheDirectory = "fonts";
$Demo::argument = $Game::argv0;

exec("ui/messageBoxes.cs");

// The demo's start-up sequence in text: one word per step, run in order.
$Demo::steps = "console library disc";
for ($Demo::i = 0; $Demo::i < getWordCount($Demo::steps); $Demo::i++)
  $Demo::ran = trim($Demo::ran SPC getWord($Demo::steps, $Demo::i));

echo("Kalvo Party demo disc: ", $Demo::ran, " (", $Demo::argument, ")");

function onExit()
{
  $Demo::exited = true;
  echo("Kalvo Party demo disc: exit");
}

// The engine calls these as remotes come and go (the channel, 0-3). The demo plays with the first
// remote only, whose cursor the first screen shows from the start: nothing to do.
function onDeviceConnected(%channel) {}
function onDeviceDisconnected(%channel) {}

// The home-button menu opens and closes over whatever screen is shown; the engine pauses and
// resumes the sound itself.
function onHBMOpened() {}
function onHBMClosed() {}

// The test card's pictures (disc/card, made by tools/makeCardPictures.py) and its warp of the
// colour bars; the names leave the extension to the texture manager's search.
$TestCard::bitmap0 = "card/ramp";
$TestCard::bitmap1 = "card/stripes";
$TestCard::bitmap2 = "card/tiles";
$TestCard::warp = true;
// Its text: "Kalvo Party" in white and, after a colour code, in green.
$TestCard::font = "Kalvo Sans";
$TestCard::fontSize = 24;
$TestCard::text = "Kalvo Party";

// ---- The first screen ----------------------------------------------------------------------------
// The demo's texts come from its language table (disc/lang, written by tools/makeDemoScreen.py
// with tools/langfile.py): German for the system language code 2, English otherwise. The
// controls of module "demo" find the table through $I18N::demo.
new LangTable(DemoLang);
$Demo::english = DemoLang.addLanguage("lang/demo_en.lang", "English");
$Demo::german = DemoLang.addLanguage("lang/demo_de.lang", "German");
if (DemoLang.getDefaultLanguage() == 2)
  DemoLang.setCurrentLanguage($Demo::german);
$I18N::demo = DemoLang.getId();
// String ids, read through the controls' textID variables.
$Demo::idTitle = 0;
$Demo::idRed = 1;
$Demo::idGreen = 2;
$Demo::idBlue = 3;
$Demo::idPicked0 = 4;
$Demo::idShowLogo = 7;

// ---- Sound -----------------------------------------------------------------------------------------
// The sound layer starts here; the demo's buttons click when pressed (disc/sound/click, made by
// tools/makeDemoSounds.py), a two-dimensional sound on volume channel 1.
OpenALInitDriver();
datablock AudioDescription(DemoClickDescription) { volume = 1.0; is3D = false; type = 1; };
datablock AudioProfile(DemoClickSound) { filename = "sound/click.wav";
  description = DemoClickDescription; preload = true; };

new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 16;
  fontColor = "255 255 255 255"; };
new GuiControlProfile(DemoScreenProfile) { modal = true; opaque = true; fillColor = "24 40 72 255"; };
new GuiControlProfile(DemoTitleProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 24;
  fontColor = "255 230 150 255"; justify = "center"; };
new GuiControlProfile(DemoButtonProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 16;
  border = 1; justify = "center"; fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255";
  fillColor = "50 70 110 255"; fillColorHL = "90 120 180 255"; borderColor = "150 170 210 255";
  borderColorHL = "255 255 255 255"; soundButtonDown = DemoClickSound; };
new GuiControlProfile(DemoCheckProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 16;
  fontColor = "230 230 230 255"; fontColorHL = "255 255 120 255"; bitmap = "demo/checkbox"; };
new GuiControlProfile(DemoSwatch0) { modal = true; opaque = true; fillColor = "128 128 128 255"; };
new GuiControlProfile(DemoSwatch1) { modal = true; opaque = true; fillColor = "220 40 40 255"; };
new GuiControlProfile(DemoSwatch2) { modal = true; opaque = true; fillColor = "40 200 40 255"; };
new GuiControlProfile(DemoSwatch3) { modal = true; opaque = true; fillColor = "40 40 220 255"; };
new GuiControlProfile(DemoStripProfile) { modal = false; };
new GuiControlProfile(DemoFaderProfile) { modal = false; };
new GuiCursor(DemoCursor) { bitmapName = "demo/cursor"; hotSpot = "0 0"; renderOffset = "0 0"; };

// %n: 1 red, 2 green, 3 blue.
function demoPick(%n)
{
  DemoSwatch.setProfile("DemoSwatch" @ %n);
  $Demo::idPicked = $Demo::idPicked0 + %n - 1;
  DemoStatus.setTextID("$Demo::idPicked");
}

// The screen is laid out in the virtual 640 x 480 layout, so that it fills every TV mode (448,
// 480 or 528 lines): the positions written below are virtual and go through setPositionVirtual,
// which scales them to the mode's lines; extents stay in pixels (text and pictures keep their
// size). The canvas fits DemoScreen itself to the mode; its children keep the default sizing
// rules (anchored to the left and top), so that fit does not move them a second time.
function demoLayout(%screen)
{
  for (%i = 0; %i < %screen.getCount(); %i++)
  {
    %c = %screen.getObject(%i);
    %c.setPositionVirtual(getWord(%c.position, 0), getWord(%c.position, 1));
  }
}

createCanvas("Kalvo Party");
new GuiControl(DemoScreen) { profile = DemoScreenProfile; langTableMod = "demo";
  position = "0 0"; extent = "640 480";
  // A strip of slanted bands scrolling behind the title (setValue from its per-frame hook).
  new GuiDrawer2DCtrl(DemoStrip) { profile = DemoStripProfile; position = "0 16"; extent = "640 48";
    bitmap = "demo/strip"; wrap = true; };
  // The title in the 32-pixel bitmap font (disc/kalvo.game/fonts), typed in letter by letter.
  new GuiBitmapTextExtCtrl(DemoTitle) { profile = DemoTitleProfile; position = "40 21";
    extent = "560 38"; minExtent = "0 0";
    font = "kalvo.game/fonts/KalvoSans32.fnt"; align = "center"; color = "1 0.902 0.588 1"; };
  new GuiBitmapCtrl(DemoLogo) { position = "40 80"; extent = "128 128"; bitmap = "demo/logo"; };
  new GuiButtonCtrl(DemoRed) { profile = DemoButtonProfile; position = "220 100"; extent = "140 30";
    textID = "$Demo::idRed"; command = "demoPick(1);"; };
  new GuiButtonCtrl(DemoGreen) { profile = DemoButtonProfile; position = "220 150"; extent = "140 30";
    textID = "$Demo::idGreen"; command = "demoPick(2);"; };
  new GuiButtonCtrl(DemoBlue) { profile = DemoButtonProfile; position = "220 200"; extent = "140 30";
    textID = "$Demo::idBlue"; command = "demoPick(3);"; };
  new GuiControl(DemoSwatch) { profile = DemoSwatch0; position = "420 100"; extent = "180 180"; };
  new GuiTextCtrl(DemoStatus) { position = "40 420"; extent = "560 30"; };
  new GuiCheckBoxCtrl(DemoShowLogo) { profile = DemoCheckProfile; position = "220 260";
    extent = "140 30"; textID = "$Demo::idShowLogo"; command = "DemoLogo.setVisible($ThisControl.getValue());"; };
  // Fades the screen in from black over the first second; it takes no pointer presses.
  new GuiScreenFaderCtrl(DemoFader) { profile = DemoFaderProfile; position = "0 0"; extent = "640 480";
    horizSizing = "width"; vertSizing = "height"; canHit = false; fadeTime = 1000; color = "0 0 0 255"; };
};
demoLayout(DemoScreen);
Canvas.setContent(DemoScreen);
DemoFader.fadeIn();
DemoShowLogo.setStateOn(true);
Canvas.setCursor(0, DemoCursor);
Canvas.showCursor(0);

// The title strip scrolls one pixel a frame to the left.
function DemoStrip::onPreRender(%this)
{
  $Demo::stripScroll = ($Demo::stripScroll + 1) % 256;
  %this.setValue($Demo::stripScroll, 0);
}

// The title types itself in at 14 bytes a second from the screen's second frame (the first
// frame's time step holds the whole start-up), so "Kalvo Party" is complete after 0.8 s.
function DemoTitle::onPreRender(%this)
{
  $Demo::titleFrames++;
  if ($Demo::titleFrames == 2)
  {
    %this.setAppearanceVelocity(14);
    %this.setTextID("$Demo::idTitle");
  }
}

// The first screen's remote buttons (the screens it opens bind theirs here).
new ActionMap(DemoScreenMap);
DemoScreenMap.push();
exec("lists.cs");

// ---- The game's data (disc/kalvo.game/data) -------------------------------------------------------
// Its text-id globals, the tools and the theater order, from their own script: the first screen
// above is laid out before the data's code is compiled.
exec("kalvo.game/data/load.cs");

// The game's root object (Init seeds the game's random sequence from the clock) and the store of
// the three save profiles; a FlashStreamInit() would have the next platform step load them. Made
// after the first screen, whose font sheets need the largest blocks of the smallest MEM1 arena.
new Kalvo(Game);
Game.Init();
new KalvoProfiles(Profiles);

// The trophy beside the swatch: a shape with a sequence of its own file in an object view,
// turning by itself (disc/shapes, written by tools/makeDemoShapes.py from
// tools/shapes/trophy.json). It joins the first screen below the fader, placed in the virtual
// layout like the screen's others.
new GuiObjectView(DemoTrophy) { position = "420 290"; extent = "180 120"; lit = true; };
DemoScreen.add(DemoTrophy);
DemoScreen.reorderChild(DemoTrophy.getId(), DemoFader.getId());  // the method takes ids, not names
DemoTrophy.setPositionVirtual(420, 290);
DemoTrophy.setObject("trophy", "shapes/trophy.dts", "", 0);
DemoTrophy.loadDSQ("trophy", "shapes/trophy_spin.seq");
DemoTrophy.setSequence("trophy", "spin", 1);
DemoTrophy.autoRotate(0.5);

// ---- Coming back to the first screen -----------------------------------------------------------
// The first screen sleeps while a screen it opened (the list screen, the movie) is shown, and
// waking puts two of its controls back to their wake state: the fader cancels its fade where it
// stood (a screen left during the start-up fade would stay dim), and the object view's camera
// goes back to its default orbit, far from the trophy. The title's typing, which advances only
// while it is drawn, would start again where it stopped. So each later wake ends the start-up
// effects (the fade, the typing: velocity 0 draws the whole text) and places the trophy again
// (setObject places the camera for the shape; the sequence file's "spin" stays imported in the
// shape, the turn keeps its angle). Defined after the set-up above, so the first wake does not
// run it.
function DemoScreen::onWake(%this)
{
  DemoFader.setAlpha(0);
  DemoTitle.setAppearanceVelocity(0);
  DemoTrophy.setObject("trophy", "shapes/trophy.dts", "", 0);
  DemoTrophy.setSequence("trophy", "spin", 1);
}

// ---- Music -----------------------------------------------------------------------------------------
// The demo tune (disc/sound/demo.mid with its wave table and samples, made by
// tools/makeDemoSounds.py), looped at -12 dB; it is heard once the sound device is open.
$Demo::song = midiCreate("sound/demo.mid", "sound/demo.wt", "sound/demo.pcm");
midiSetVolume($Demo::song, -12);
midiSetState($Demo::song, "SEQ_STATE_RUNLOOPED");

// ---- The intro movie ---------------------------------------------------------------------------
// Remote button B on the first screen opens the movie screen: the theater order's opening movie
// (disc/kalvo.game/movies, made by tools/makeDemoMovie.py) centred on a black field with its
// subtitles in a text control below it, read every frame; A, or the movie's end, goes back.
// Built when first opened, like the list screen (objects made at start would move the ids of
// those made later).
function demoBuildMovie()
{
  new GuiControlProfile(DemoMovieTextProfile) { modal = true; fontType = "Kalvo Sans";
    fontSize = 24; fontColor = "255 255 255 255"; justify = "center"; };
  new GuiControl(DemoMovie) { profile = DemoScreenProfile; position = "0 0"; extent = "640 480";
    new GuiTHPCtrl(DemoMoviePlayer) { position = "0 0"; extent = "640 480";
      backgroundColor = "0 0 0 255"; stopOnSleep = true; };
    new GuiTextCtrl(DemoMovieText) { profile = DemoMovieTextProfile; position = "40 400";
      extent = "560 40"; };
  };
  demoLayout(DemoMovie);
  new ActionMap(DemoMovieMap);
  DemoMovieMap.bind(wiimote0, buttonA, demoMovieSkip);
}
function demoShowMovie(%down)
{
  if (!%down)
    return;
  if (!isObject(DemoMovie))
    demoBuildMovie();
  DemoScreenMap.pop();
  DemoMovieMap.push();
  Canvas.setContent(DemoMovie);
  DemoMoviePlayer.setFile(Order.getOpeningVideo());
  DemoMoviePlayer.setSubtitles(Order.getOpeningSubtitle());
  DemoMovieText.setText("");
}
function demoCloseMovie()
{
  DemoMovieMap.pop();
  DemoScreenMap.push();
  Canvas.setContent(DemoScreen);  // the player sleeps and stops (stopOnSleep)
}
function demoMovieSkip(%down) { if (%down) demoCloseMovie(); }
function DemoMovieText::onPreRender(%this)
{
  if (DemoMoviePlayer.isDone())
    demoCloseMovie();
  else
    %this.setText(DemoMoviePlayer.getCurrentSubtitle());
}
DemoScreenMap.bind(wiimote0, buttonB, demoShowMovie);

// ---- The 3D world ------------------------------------------------------------------------------
// Remote PLUS on the first screen: a camera flown among crates (disc/world/world.cs).
exec("world/world.cs");

// ---- The shape viewer --------------------------------------------------------------------------
// Remote MINUS on the first screen: the demo crate in the shape viewer (disc/viewer.cs).
exec("viewer.cs");

// ---- The playable order ------------------------------------------------------------------------
// Remote button 2 on the first screen: the theater order from its opening movie to the saved
// score (disc/kalvo.game/order.cs).
exec("kalvo.game/order.cs");
DemoScreenMap.bind(wiimote0, buttonTwo, orderStart);
