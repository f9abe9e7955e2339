// The demo disc's entry script. The engine always runs "main.cs" first, through exec, with the
// single argument "PelzorEmu" in $Game::argv0; "onExit" runs before the engine shuts down.

$Demo::started = true;

// Fonts load their glyphs from the cache files in disc/fonts (made by tools/make_font_cache.py).
$GUI::fontCacheDirectory = "fonts";
$Demo::argument = $Game::argv0;
$Demo::entryFile = expandFilename("./main.cs");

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
