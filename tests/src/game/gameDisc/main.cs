// Game objects, the bad-word filter and the ban list in the running program. Every check that
// fails adds its name to $failed; the one RESULT line comes after the ban list's check 2 s later,
// and the frame limit ends the run.
$failed = "";
function check(%ok, %name)
{
  if (!%ok)
    $failed = $failed @ " [" @ %name @ "]";
}

// True when every character of %text is one of the default replacement's letters.
function isJunk(%text)
{
  for (%i = 0; %i < strlen(%text); %i++)
    if (strstr("knqwrtlzs", getSubStr(%text, %i, 1)) < 0)
      return false;
  return true;
}

// ---- Datablocks and game objects ----
datablock GameBaseData(BarData) { className = "BarClass"; category = "Tools"; };
datablock GameBaseData(PlainData) { category = "Misc"; };
function BarClass::answer(%this) { return "bar" SPC %this.getName(); }

check(BarData.answer() $= "bar BarData", "BarClass method on BarData");
check(BarData.category $= "Tools", "category kept");
check(BarData.className $= "BarClass", "className kept");
check(PlainData.className $= "GameBaseData", "empty className reads GameBaseData");

new GameBase(G) { dataBlock = BarData; };
check(isObject(G), "GameBase with a datablock is added");
check(G.getDataBlock() == BarData.getId(), "getDataBlock is BarData's id");
check(G.dataBlock $= "BarData", "dataBlock field reads the name");
check((G.getType() & 0x400) == 0x400, "GameBase type bit");
check(G.setDataBlock("NoSuch") == 0, "setDataBlock of an unknown name fails");
check(G.getDataBlock() == BarData.getId(), "a failed setDataBlock changes nothing");
check(G.setDataBlock(PlainData) == 1 && G.getDataBlock() == PlainData.getId(), "setDataBlock");
new GameBase(H) {};
check(!isObject(H), "GameBase without a datablock is not added");

// ---- Bad-word filter ----
check(addBadWord("darn") == 1, "addBadWord darn");
%f = filterString("DaRn");
check(strlen(%f) == 4 && isJunk(%f) && getSubStr(%f, 0, 1) $= "k", "DaRn: " @ %f);
%f = filterString("d.a.r.n");
check(strlen(%f) == 7 && getSubStr(%f, 1, 1) @ getSubStr(%f, 3, 1) @ getSubStr(%f, 5, 1) $= "..."
      && isJunk(getSubStr(%f, 0, 1) @ getSubStr(%f, 2, 1) @ getSubStr(%f, 4, 1) @ getSubStr(%f, 6, 1)),
      "d.a.r.n: " @ %f);
check(filterString("6arn") $= "6arn", "6arn unchanged");
%f = filterString("bad arnica");
check(getSubStr(%f, 0, 2) $= "ba" && getSubStr(%f, 3, 1) $= " " && getSubStr(%f, 7, 3) $= "ica"
      && isJunk(getSubStr(%f, 2, 1) @ getSubStr(%f, 4, 3)), "bad arnica: " @ %f);
check(containsBadWords("Darn!") == 1, "Darn! contains");
check(containsBadWords("da rn") == 1, "da rn contains");
check(containsBadWords("dart") == 0, "dart does not");
check(addBadWord("darned") == 0, "darned is covered");
check(addBadWord("d4rn") == 0, "d4rn has a digit");
check(addBadWord("qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq") == 1, "32 letters");
check(addBadWord("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx") == 0, "33 letters");
check(addBadWord("") == 1, "empty word");
check(containsBadWords("") == 0, "empty text");

// ---- Ban list ----
BanList::add(7, "IP:10.0.0.7:28000", -1);
BanList::add(8, "ip:10.0.0.8:1", 0);
check(BanList::isBanned(7) == 1, "add -1 bans");
check(BanList::isBanned(8) == 1, "add 0 bans for this second");
BanList::addAbsolute(9, "ip:10.0.0.9:1", -5);
check(BanList::isBanned(9) == 0, "addAbsolute in the past adds nothing");
BanList::add(10, "ip:10.0.0.10:1", 1);
BanList::add(10, "ip:10.0.0.11:2", -1);
BanList::removeBan(11);
BanList::export("bans.cs");
check(!isFile("bans.cs"), "export writes no file");

function later()
{
  check(BanList::isBanned(7) == 1, "-1 still banned 2 s later");
  check(BanList::isBanned(8) == 0, "0 gone 2 s later");
  check(BanList::isBanned(10) == 1, "one id twice keeps the later end");
  BanList::removeBan(10);
  check(BanList::isBanned(10) == 0, "removeBan");
  if ($failed $= "")
    echo("RESULT game: ok");
  else
    echo("RESULT game: failed" @ $failed);
}
// Sim time follows the console clock from the first frame: 2.5 s of one are 2.5 s of the other.
schedule(2500, 0, later);
