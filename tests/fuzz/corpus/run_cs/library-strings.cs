// The text and word functions of the script library through the real interpreter: their edge
// cases as one table of calls. Each case: the call as script text, then the text it must give.
$cases = 0;
function addCase(%call, %expected) { $case[$cases] = %call; $expect[$cases] = %expected; $cases++; }

addCase("strpos(\"abc\", \"\", 3)", "3");
addCase("strpos(\"abc\", \"c\", 3)", "-1");
addCase("strpos(\"abc\", \"a\", -1)", "-1");
addCase("strpos(\"abcabc\", \"bc\", 2)", "4");
addCase("strstr(\"abc\", \"\")", "0");
addCase("strstr(\"abcabc\", \"ca\")", "2");
addCase("ltrim(\"\\r x\")", "\r x");
addCase("trim(\" \\t\\n\")", "");
addCase("trim(\"  a b \\t\")", "a b");
addCase("rtrim(\"a b  \")", "a b");
addCase("rtrim(\"\")", "");
addCase("stripChars(\"banana\", \"an\")", "b");
addCase("stripChars(\"banana\", \"\")", "banana");
addCase("strchr(\"abc\", \"\")", "");
addCase("strchr(\"abcabc\", \"b\")", "bcabc");
addCase("strreplace(\"aaa\", \"aa\", \"b\")", "ba");
addCase("strreplace(\"abc\", \"\", \"x\")", "abc");
addCase("strreplace(\"abab\", \"ab\", \"\")", "");
addCase("getSubStr(\"hello\", 1, 3)", "ell");
addCase("getSubStr(\"hello\", 3, 10)", "lo");
addCase("getSubStr(\"hello\", 5, 1)", "");
addCase("getSubStr(\"hello\", 9, 1)", "");
addCase("getSubStr(\"hello\", -1, 2)", "");
addCase("stripTrailingSpaces(\"name_ _\")", "name");
addCase("stripTrailingSpaces(\"__\")", "");
addCase("formatInt(\"%04d\", \"12abc\")", "0012");
addCase("formatFloat(\"%.10f\", \"0.1\")", "0.1000000015");
addCase("formatString(\"[%s]\", \"x\")", "[x]");
addCase("strcmp(\"a\", \"B\") > 0", "1");
addCase("stricmp(\"a\", \"B\") < 0", "1");
addCase("strlwr(\"MiXeD\") @ strupr(\"MiXeD\")", "mixedMIXED");
addCase("strlen(\"hello\")", "5");
// Escapes and colour codes (\c0..\c9, \cr, \cp, \co are bytes below 18 other than tab and
// line ends; those three stay).
addCase("expandEscape(\"a\\tb\\\"q\")", "a\\tb\\\"q");
addCase("collapseEscape(\"x\\\\ny\\\\t\")", "x\ny\t");
addCase("stripColorCodes(\"a\\c1b\\c9c\\cr\\cp\\co\\td\")", "abc\td");
// Words, fields and records.
addCase("getWord(\"a b  c\", 2)", "");
addCase("getWord(\"a b  c\", 3)", "c");
addCase("getWord(\"a b c\", -1)", "");
addCase("getWords(\"a b c d\", 1, 2)", "b c");
addCase("getWords(\"a b c d\", 2)", "c d");
addCase("getWordCount(\"a b c \")", "3");
addCase("getWordCount(\"\")", "0");
addCase("setWord(\"a b\", 3, \"x\")", "a b  x");
addCase("removeWord(\"a b c\", 1)", "a c");
addCase("getField(\"a b\\tc\", 1)", "c");
addCase("getFieldCount(\"a\\tb\\nc\")", "3");
addCase("setField(\"a\", 2, \"z\")", "a\t\tz");
addCase("getRecord(\"one\\ntwo\", 1)", "two");
addCase("getRecords(\"1\\n2\\n3\", 0, 1)", "1\n2");
addCase("setRecord(\"a\\nb\", 1, \"z\")", "a\nz");
addCase("getFields(\"a\\tb\\tc\", 1)", "b\tc");
addCase("removeField(\"a\\tb\\tc\", 1)", "a\tc");
addCase("getRecordCount(\"one\\ntwo\\n\")", "2");
addCase("removeRecord(\"one\\ntwo\\nthree\", 0)", "two\nthree");
addCase("firstWord(\"  lead rest\")", "");
addCase("firstWord(\"lead rest of it\")", "lead");
addCase("restWords(\"lead rest of it\")", "rest of it");

for (%i = 0; %i < $cases; %i++) {
  $result = "";
  eval("$result = " @ $case[%i] @ ";");
  expectEq($result, $expect[%i], $case[%i]);
}

// NextToken hands the token back in a local variable of the caller and returns the rest.
function tokens(%text) {
  %out = "";
  while (%text !$= "") {
    %text = nextToken(%text, "tok", ",;");
    %out = %out @ "[" @ %tok @ "]";
  }
  return %out;
}
expectEq(tokens("a,b;;c"), "[a][b][c]", "nextToken skips empty tokens");
