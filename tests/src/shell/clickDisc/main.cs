// The demo disc's first screen (its main.cs, copied in as demo.cs at test time) clicked by
// recorded input: each colour button's pick and each change of the check box is logged, and a
// check a while later prints them.
exec("demo.cs");

// The demo's own pick, logged.
function demoPick(%n)
{
  $Click::picks = $Click::picks @ %n;
  DemoSwatch.setProfile("DemoSwatch" @ %n);
}

function check()
{
  echo("picks: " @ $Click::picks);
  echo("logo shown: " @ DemoLogo.isVisible() SPC DemoShowLogo.getValue());
}

// About frame 125: sim time starts with the first frame, and every frame step moves it by 1/60 s.
schedule(2076, 0, check);
