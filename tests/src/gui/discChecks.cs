// Shared by the GUI test discs that their tests copy together at test time: the disc's fonts
// folder, the pass/fail counters and check(), and a default profile every pointer can hit.
$GUI::fontCacheDirectory = "fonts";
$pass = 0;
$fail = 0;
function check(%got, %want, %what)
{
  if (%got $= %want)
    $pass++;
  else
  {
    $fail++;
    echo("FAIL " @ %what @ ": expected \"" @ %want @ "\", got \"" @ %got @ "\"");
  }
}

new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = "Kalvo Sans"; fontSize = 14; };
