// The Array class: pairs, lookups from the cursor, the cursor moves, de-duplication, the
// operations between two arrays and the twelve sorts. Run on the disc made by makeDisc.py.

function keysOf(%a) {
  %s = "";
  for (%i = 0; %i < %a.count(); %i++)
    %s = %s @ (%i ? " " : "") @ %a.getKey(%i);
  return %s;
}
function valuesOf(%a) {
  %s = "";
  for (%i = 0; %i < %a.count(); %i++)
    %s = %s @ (%i ? " " : "") @ %a.getValue(%i);
  return %s;
}
function abc() {
  %a = new Array();
  %a.add("a", 1);
  %a.add("b", 2);
  %a.add("c", 3);
  return %a;
}

// ---- Pairs and indices -------------------------------------------------------------------------
%a = abc();
expectEq(%a.getClassName(), "Array", "class name");
expectEq(%a.count(), 3, "count after three adds");
expectEq(%a.getKey(1) SPC %a.getValue(1), "b 2", "key and value at 1");
expectEq(%a.getValue(-1), "", "getValue of -1");
expectEq(%a.getValue(3), "", "getValue of count");
expectEq(%a.getKey(3), "", "getKey of count");
%a.setKey("bee", 1);
%a.setValue("20", 1);
%a.setKey("nowhere", 3);
%a.setValue("nowhere", -1);
expectEq(keysOf(%a) SPC valuesOf(%a), "a bee c 1 20 3", "set in range, ignored outside");
%a.push_back("d", 4);
%a.push_front("z", 0);
expectEq(keysOf(%a), "z a bee c d", "push_front and push_back");
%a.pop_front();
%a.pop_back();
expectEq(keysOf(%a), "a bee c", "pops");
%a.erase(1);
%a.erase(7);
%a.erase(-1);
expectEq(keysOf(%a), "a c", "erase in range only");
%a.empty();
expectEq(%a.count() SPC %a.getCurrent(), "0 0", "empty");
%a.pop_back();
%a.pop_front();
expectEq(%a.count() SPC %a.getCurrent(), "0 0", "pops of an empty array do nothing");
%a.delete();

// A value longer than 255 characters is cut by getValue and getKey.
%long = "";
for (%i = 0; %i < 30; %i++)
  %long = %long @ "0123456789";
%a = new Array();
%a.add(%long, %long);
expectEq(strlen(%a.getValue(0)) SPC strlen(%a.getKey(0)), "255 255", "texts cut to 255");
%a.delete();

// ---- insert ------------------------------------------------------------------------------------
%cases = "5 x a b x c" TAB "-4 x x a b c" TAB "1 x a x b c" TAB "2 x a b x c" TAB "0 x x a b c";
for (%c = 0; %c < getFieldCount(%cases); %c++) {
  %case = getField(%cases, %c);
  %a = abc();
  %a.insert(getWord(%case, 1), 9, getWord(%case, 0));
  expectEq(keysOf(%a), getWords(%case, 2), "insert at " @ getWord(%case, 0));
  %a.delete();
}
// Into an empty array the pair is added (there is no place to clamp to).
%a = new Array();
%a.insert("only", 1, 3);
expectEq(keysOf(%a) SPC valuesOf(%a) SPC %a.count(), "only 1 1", "insert into an empty array");
%a.insert("first", 0, -1);
expectEq(keysOf(%a), "first only", "then before the one pair");
%a.delete();

// ---- Lookups from the cursor and case-insensitive identity ---------------------------------------
%a = new Array();
%a.add("k", "v0");
%a.add("other", "w");
%a.add("more", "v");
%a.add("k", "v3");
expectEq(%a.getIndexFromKey("k"), 0, "key search from cursor 0");
%a.moveNext();
%a.moveNext();
expectEq(%a.getCurrent(), 2, "cursor at 2");
expectEq(%a.getIndexFromKey("k"), 3, "from the cursor, index 3 comes before index 0");
expectEq(%a.getIndexFromKey("K"), 3, "keys match ignoring case");
expectEq(%a.getIndexFromKey("other"), 1, "then from 0 up to the cursor");
expectEq(%a.getIndexFromKey("absent"), -1, "no such key");
expectEq(%a.getIndexFromValue("W"), 1, "values match ignoring case");
expectEq(%a.getIndexFromValue("v"), 2, "value at the cursor itself");
expectEq(%a.getIndexFromValue("v1"), -1, "no such value");
%a.erase(0);
%a.moveLast();
%a.erase(2);
expectEq(%a.getCurrent() SPC %a.count(), "2 2", "erase leaves the cursor past the end");
expectEq(%a.getIndexFromKey("other"), 0, "a search from past the end covers the whole list");
%a.delete();

%a = new Array();
%a.add("a", "x");
%a.add("A", "X");
%a.add("b", "x");
expectEq(%a.countKey("A"), 2, "countKey of A counts the keys a");
expectEq(%a.countValue("x"), 3, "countValue ignores case");
expectEq(%a.countKey("none"), 0, "countKey of an absent key");
%a.delete();

// A text keeps the letter case under which it was interned first.
%a = new Array();
%a.add("ArrayCaseProbe", "first");
%a.add("ARRAYCASEPROBE", "second");
expectEq(%a.getKey(1), "ArrayCaseProbe", "the second key is stored in the first case");
%a.delete();

// ---- Cursor ------------------------------------------------------------------------------------
%a = abc();
expectEq(%a.getCurrent(), 0, "a new array's cursor is 0");
expectEq(%a.movePrev(), -1, "movePrev at 0 fails");
expectEq(%a.getCurrent(), 0, "and leaves the cursor");
expectEq(%a.moveNext() SPC %a.moveNext(), "1 2", "moveNext advances");
expectEq(%a.moveNext(), -1, "moveNext at the last pair fails");
expectEq(%a.getCurrent(), 2, "and leaves the cursor");
expectEq(%a.movePrev(), 1, "movePrev moves back");
expectEq(%a.moveLast(), 2, "moveLast");
expectEq(%a.moveFirst(), 0, "moveFirst");
%a.moveLast();
%a.erase(0);
expectEq(%a.getCurrent(), 2, "erase of index 0 with the cursor at 2 leaves it");
%a.pop_back();
expectEq(%a.getCurrent(), 0, "pop_back pulls the cursor to count - 1");
%a.pop_front();
expectEq(%a.getCurrent() SPC %a.count(), "-1 0", "pop of the last pair leaves -1");
expectEq(%a.moveNext(), -1, "moveNext on an empty array");
%a.empty();
expectEq(%a.moveLast() SPC %a.getCurrent(), "-1 -1", "moveLast on an empty array");
%a.delete();

%a = new Array();
%a.add("one", 1);
%a.pop_back();
expectEq(%a.getCurrent(), -1, "pop_back of a one-pair array with the cursor at 0");
%a.delete();

// ---- De-duplication ------------------------------------------------------------------------------
%a = new Array();
%a.add("k1", "x");
%a.add("k2", "y");
%a.add("K1", "X");
%a.add("k3", "x");
%a.add("k2", "z");
%a.uniqueValue();
expectEq(keysOf(%a) SPC valuesOf(%a), "k1 k2 k2 x y z", "uniqueValue keeps first occurrences");
%a.uniqueKey();
expectEq(keysOf(%a) SPC valuesOf(%a), "k1 k2 x y", "uniqueKey keeps first occurrences");
%a.delete();

// ---- Operations between two arrays ----------------------------------------------------------------
%a = abc();
%b = new Array(ArrayTestOther);
%b.add("b", "bee");
%b.add("q", "queue");
%b.moveNext();
expect(%a.append(ArrayTestOther), "append by name");
expectEq(keysOf(%a), "a b c b q", "append copies the pairs");
expect(%a.crop(%b), "crop by id");
expectEq(keysOf(%a), "a c", "crop removes every pair with a key of the other");
expect(%a.duplicate(%b), "duplicate");
expectEq(keysOf(%a) SPC valuesOf(%a) SPC %a.getCurrent(), "b q bee queue 1",
         "duplicate copies pairs and cursor");
%plain = new SimObject(ArrayTestPlain);
%before = keysOf(%a);
expectEq(%a.append(ArrayTestPlain) @ %a.crop(%plain) @ %a.duplicate("ArrayTestNone"), "000",
         "a non-Array or missing object gives false");
expectEq(keysOf(%a), %before, "and changes nothing");
%plain.delete();

%a.append(%a);
expectEq(keysOf(%a), "b q b q", "append of an array to itself doubles it once");
%a.duplicate(%a);
expectEq(%a.count() SPC %a.getCurrent(), "0 0", "duplicate of an array from itself empties it");
%a.delete();
%a = abc();
%a.crop(%a);
expectEq(%a.count(), 0, "crop of an array by itself empties it");
%a.delete();
%b.delete();

// ---- Sorts ------------------------------------------------------------------------------------
%a = new Array();
%a.add("p", 10);
%a.add("q", 9);
%a.add("r", "x");
%a.moveNext();
%a.sortn();
expectEq(valuesOf(%a), "x 9 10", "sortn reads a word as 0");
%a.sort();
expectEq(valuesOf(%a), "10 9 x", "sort compares text");
expectEq(%a.getCurrent(), 1, "sorting leaves the cursor");
%a.delete();

// The echo and sort messages, seen through the print functions (which deliver nothing here):
// the calls run and change nothing.
%a = new Array();
%a.echo();
%a.sort(true);
expectEq(%a.count(), 0, "echo and sort of an empty array");
%a.delete();

// Every sort command against Python's sort of the same random pairs (made by makeDisc.py): text
// sorts fold case, numeric sorts compare 32-bit floats. Keys and values are unique under each
// comparison, so the order is fully determined; texts are compared folded because a stored text
// keeps the case under which it was interned first.
expect(exec("array/sortCases.cs"), "the sort cases made at test time");
function sortFixture(%set) {
  %a = new Array();
  for (%i = 0; %i < $SortCase::count[%set]; %i++)
    %a.add($SortCase::key[%set, %i], $SortCase::value[%set, %i]);
  return %a;
}
function sortedPairs(%a) {
  %s = "";
  for (%i = 0; %i < %a.count(); %i++)
    %s = %s @ (%i ? "\t" : "") @ %a.getKey(%i) SPC %a.getValue(%i);
  return strlwr(%s);
}
// Each case: the command, its argument ("-" for none), the data set, the field, the direction.
%sorts = "sort - text value asc" TAB "sort 0 text value asc" TAB "sort 1 text value desc" TAB
         "sort true text value desc" TAB "sorta - text value asc" TAB "sortd - text value desc" TAB
         "sortk - text key asc" TAB "sortk 1 text key desc" TAB "sortka - text key asc" TAB
         "sortkd - text key desc" TAB "sortn - number value asc" TAB
         "sortn 1 number value desc" TAB "sortna - number value asc" TAB
         "sortnd - number value desc" TAB "sortnk - number key asc" TAB
         "sortnk yes number key asc" TAB "sortnk 1 number key desc" TAB
         "sortnka - number key asc" TAB "sortnkd - number key desc";
for (%c = 0; %c < getFieldCount(%sorts); %c++) {
  %case = getField(%sorts, %c);
  %cmd = getWord(%case, 0);
  %arg = getWord(%case, 1);
  $SortCase::array = sortFixture(getWord(%case, 2));
  eval("$SortCase::array." @ %cmd @ "(" @ (%arg $= "-" ? "" : "\"" @ %arg @ "\"") @ ");");
  %expected = $SortCase::expect[getWord(%case, 2), getWord(%case, 3), getWord(%case, 4)];
  expect(strlen(%expected) > 100, "expected order present for " @ %case);
  expectEq(sortedPairs($SortCase::array), strlwr(%expected), %case);
  $SortCase::array.delete();
}
