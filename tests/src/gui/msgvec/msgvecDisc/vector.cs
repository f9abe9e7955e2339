// The message vector's script table on a vector of its own.
function vectorChecks()
{
  %v = new MessageVector(Table);
  check(%v.popBackLine(), "0", "popBackLine on an empty vector");
  check(%v.popFrontLine(), "0", "popFrontLine on an empty vector");
  check(%v.getLineText(0), "", "getLineText(0) of an empty vector");
  check(%v.getLineTag(-1), "0", "getLineTag(-1)");
  %v.pushBackLine("one", 5);
  %v.pushBackLine("two", 6);
  check(%v.insertLine(2, "three", 5), "1", "insertLine at the count appends");
  check(%v.getLineText(2), "three", "the appended line");
  check(%v.insertLine(4, "five"), "0", "insertLine above the count");
  check(%v.getNumLines(), "3", "a refused insertLine changes nothing");
  check(%v.deleteLine(-1), "0", "deleteLine(-1) is out of range");
  check(%v.deleteLine(3), "0", "deleteLine at the count");
  check(%v.getLineIndexByTag(5), "0", "tag lookup: the lowest position");
  check(%v.getLineTextByTag(5), "one", "tag text lookup: the lowest position");
  check(%v.getLineIndexByTag(9), "-1", "missing tag: -1");
  check(%v.getLineTextByTag(9), "", "missing tag: empty text");
  %v.pushFrontLine("zero");
  check(%v.getLineTag(0) SPC %v.getLineText(0), "0 zero", "pushFrontLine tags 0");
  %v.insertLine(1, "half");
  check(%v.getLineTag(1) SPC %v.getLineText(1), "0 half", "insertLine tags 0");
  check(%v.popFrontLine() SPC %v.getLineText(0), "1 half", "popFrontLine");
  check(%v.popBackLine() SPC %v.getNumLines(), "1 3", "popBackLine");
  check(%v.deleteLine(1) SPC %v.getLineText(1), "1 two", "deleteLine");
  %v.clear();
  check(%v.getNumLines(), "0", "clear");
  %v.delete();
}
