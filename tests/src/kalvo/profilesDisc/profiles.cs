// The save profiles from script, over one flash folder in several runs of the program (run by
// checkProfiles.py, whose main.cs sets $Profiles::run and executes this file). Each run creates
// the game's root object and the profile store, asks for the save set-up, and once the next
// platform step has loaded the profiles checks and changes them; it ends with one line
// "RESULT run<n> ok" or "RESULT run<n> FAIL" followed by what differed.
//   run 1: empty flash: the defaults; profile 0 and profile 1 changed and saved
//   run 2: every value read back after the load
//   run 3: prof01.dat's version written big-endian: profile 0 defaults, profile 1 as saved; a
//          save with the can-save flag cleared is refused
//   run 4: prof02.dat cut short, no dialogs: flash given up, the store cannot save

new Kalvo(Game);
Game.Init();
Game.Trace("profiles run " @ $Profiles::run);
new KalvoProfiles(Profiles);
FlashStreamInit();

$Profiles::fails = "";
$Profiles::name40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
$Profiles::name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";

function check(%what, %got, %want)
{
  if (%got !$= %want)
    $Profiles::fails = $Profiles::fails @ "; " @ %what @ ": expected \"" @ %want @ "\", got \"" @ %got @ "\"";
}

// The values of a profile that only the defaults set, and those that UnlockAll does not touch.
function checkSettings(%label, %name, %music)
{
  check(%label @ " name", Profiles.GetPlayerName(), %name);
  check(%label @ " music volume", Profiles.GetMusicVolume(), %music);
  check(%label @ " sound volume", Profiles.GetSoundVolume(), 10);
  check(%label @ " voice volume", Profiles.GetVoiceVolume(), 10);
  check(%label @ " language", Profiles.GetLanguage(), 255);
  check(%label @ " city tutorial", Profiles.IsCityTutorialDisabled(), 0);
  check(%label @ " order tutorial", Profiles.IsOrderTutorialDisabled(), 0);
}

function checkDefaults(%label)
{
  checkSettings(%label, "", 6);
  for (%city = 0; %city < 3; %city++)
  {
    check(%label @ " order 0 of city " @ %city @ " unlocked", Profiles.IsOrderUnlocked(%city, 0), 1);
    check(%label @ " order 1 of city " @ %city @ " locked", Profiles.IsOrderUnlocked(%city, 1), 0);
    check(%label @ " order 0 of city " @ %city @ " visited", Profiles.IsOrderVisited(%city, 0), 0);
    check(%label @ " trophy 3 of city " @ %city, Profiles.IsTrophyUnlocked(%city, 3), 0);
    check(%label @ " new trophies of city " @ %city, Profiles.AreNewTrophiesAvailable(%city), 0);
    check(%label @ " introduction video of city " @ %city, Profiles.IsIntroductionVideoDisabled(%city), 0);
    check(%label @ " rank of order 0 of city " @ %city, Profiles.GetOrderRank(%city, 0), 0);
  }
  check(%label @ " odd job 0 of group 0", Profiles.IsOddJobUnlocked(0, 0), 0);
  for (%group = 1; %group < 4; %group++)
    check(%label @ " odd job 0 of group " @ %group, Profiles.IsOddJobUnlocked(%group, 0), 1);
  check(%label @ " odd job 1 of group 1", Profiles.IsOddJobUnlocked(1, 1), 0);
  check(%label @ " task score", Profiles.GetTaskScore(0, 0, 0), 0);
  check(%label @ " odd-job time", Profiles.GetOddJobTime(3, 19), 0);
}

// Profile 0 as run 1 leaves it.
function checkProfile0Changed()
{
  checkSettings("profile 0", $Profiles::name31, 44);
  check("task score (0, 0, 0)", Profiles.GetTaskScore(0, 0, 0), 1000);
  check("odd-job time (3, 19)", Profiles.GetOddJobTime(3, 19), -1);
  check("task rank (1, 2, 3)", Profiles.GetTaskRank(1, 2, 3), 4);
  check("trophy (0, 3)", Profiles.IsTrophyUnlocked(0, 3), 1);
  check("new trophies of city 0", Profiles.AreNewTrophiesAvailable(0), 1);
  check("new trophies of city 1", Profiles.AreNewTrophiesAvailable(1), 0);
  check("introduction video of city 0 (\"true\" is 0)", Profiles.IsIntroductionVideoDisabled(0), 0);
  check("order (0, 0) visited (\"true\" is 1)", Profiles.IsOrderVisited(0, 0), 1);
  check("order (0, 0) still unlocked", Profiles.IsOrderUnlocked(0, 0), 1);
}

// Profile 1 as run 1 leaves it: everything unlocked, one task score.
function checkProfile1Changed()
{
  checkSettings("profile 1", "", 6);
  check("profile 1 trophy (2, 13)", Profiles.IsTrophyUnlocked(2, 13), 1);
  check("profile 1 new trophies of city 2", Profiles.AreNewTrophiesAvailable(2), 0);
  check("profile 1 order (1, 7) unlocked", Profiles.IsOrderUnlocked(1, 7), 1);
  check("profile 1 order (1, 7) visited", Profiles.IsOrderVisited(1, 7), 1);
  check("profile 1 order (2, 13) rank", Profiles.GetOrderRank(2, 13), 5);
  check("profile 1 odd job (0, 0) unlocked", Profiles.IsOddJobUnlocked(0, 0), 1);
  check("profile 1 odd job (3, 19) rank", Profiles.GetOddJobRank(3, 19), 5);
  check("profile 1 odd job (3, 19) time", Profiles.GetOddJobTime(3, 19), 0);
  check("profile 1 opening video (0, 0)", Profiles.IsOpeningVideoDisabled(0, 0), 0);
  check("profile 1 task score (2, 13, 19)", Profiles.GetTaskScore(2, 13, 19), 123456);
  check("profile 1 task rank (2, 13, 19)", Profiles.GetTaskRank(2, 13, 19), 0);
}

function run1()
{
  check("active profile", Profiles.GetActiveProfile(), 0);
  check("can save", Profiles.GetCanSave(), 1);
  checkDefaults("profile 0");

  Profiles.SetPlayerName($Profiles::name40);
  Profiles.SetMusicVolume(300);
  Profiles.SetTaskScore(0, 0, 0, 1000);
  Profiles.SetOddJobtime(3, 19, -1);
  Profiles.SetTaskRank(1, 2, 3, 4);
  Profiles.SetTrophyUnlocked(0, 3, 1);
  check("new trophies after trophy (0, 3)", Profiles.AreNewTrophiesAvailable(0), 1);
  Profiles.SetIntroductionVideoDisabled(0, "true");
  Profiles.SetOrderVisited(0, 0, "true");
  // Out of range: setters change nothing (the saved file shows it), getters give the neutral value.
  Profiles.SetTaskScore(0, 0, 20, 5);
  Profiles.SetOddJobRank(4, 0, 3);
  Profiles.SetTrophyUnlocked(0, 14, 1);
  Profiles.SetOrderVisited(3, 0, 1);
  Profiles.SetOrderRank(-1, 0, 2);
  check("task score (0, 0, 20)", Profiles.GetTaskScore(0, 0, 20), -1);
  check("task rank (0, 0, 20)", Profiles.GetTaskRank(0, 0, 20), 0);
  check("odd-job time (4, 0)", Profiles.GetOddJobTime(4, 0), -1);
  check("odd-job rank (4, 0)", Profiles.GetOddJobRank(4, 0), 0);
  check("trophy (0, 14)", Profiles.IsTrophyUnlocked(0, 14), 0);
  check("order rank (-1, 0), city 255", Profiles.GetOrderRank(-1, 0), 0);
  check("task score (256, 0, 0), city 0", Profiles.GetTaskScore(256, 0, 0), 1000);
  check("order (0, 256) unlocked, order 0", Profiles.IsOrderUnlocked(0, 256), 1);
  Profiles.SetActiveProfile(3);
  Profiles.SetActiveProfile(-1);
  check("active profile after 3 and -1", Profiles.GetActiveProfile(), 0);
  checkProfile0Changed();
  check("save profile 0", Profiles.SaveActiveProfile(), 1);

  Profiles.SetActiveProfile(1);
  check("active profile", Profiles.GetActiveProfile(), 1);
  checkDefaults("profile 1");
  Profiles.UnlockAll();
  Profiles.SetTaskScore(2, 13, 19, 123456);
  checkProfile1Changed();
  check("save profile 1", Profiles.SaveActiveProfile(), 1);
}

function run2()
{
  check("active profile", Profiles.GetActiveProfile(), 0);
  check("can save", Profiles.GetCanSave(), 1);
  checkProfile0Changed();
  Profiles.SetActiveProfile(1);
  checkProfile1Changed();
  Profiles.SetActiveProfile(2);
  checkDefaults("profile 2");
}

function run3()
{
  check("active profile", Profiles.GetActiveProfile(), 0);
  checkDefaults("profile 0 (version big-endian)");
  Profiles.SetMusicVolume(1);
  Profiles.SetCanSave(0);
  check("can save cleared", Profiles.GetCanSave(), 0);
  check("save refused", Profiles.SaveActiveProfile(), 0);
  check("load refused", Profiles.LoadActiveProfile(), 0);
  check("record kept", Profiles.GetMusicVolume(), 1);
  Profiles.SetCanSave(1);
  Profiles.SetActiveProfile(1);
  checkProfile1Changed();
}

function run4()
{
  check("can save", Profiles.GetCanSave(), 0);
  check("save refused", Profiles.SaveActiveProfile(), 0);
  checkDefaults("profile 0");
  Profiles.SetActiveProfile(1);
  checkDefaults("profile 1 (flash given up)");
}

function runChecks()
{
  call("run" @ $Profiles::run);
  if ($Profiles::fails $= "")
    echo("RESULT run" @ $Profiles::run @ " ok");
  else
    echo("RESULT run" @ $Profiles::run @ " FAIL" @ $Profiles::fails);
}

// The save set-up runs in the next platform step, before the first time event.
schedule(100, 0, runChecks);
