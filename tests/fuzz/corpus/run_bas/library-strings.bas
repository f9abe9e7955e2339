rem The text and word functions called from the second syntax.
expectEq(strpos("abcabc", "bc", 2), 4, "strpos")
expectEq(strreplace("aaa", "aa", "b"), "ba", "strreplace")
expectEq(getSubStr("hello", 1, 3), "ell", "getSubStr")
expectEq(trim(" x" TAB ""), "x", "trim")
expectEq(getWords("a b c d", 1, 2), "b c", "getWords")
expectEq(getFieldCount("a" TAB "b" NL "c"), 3, "getFieldCount")
expectEq(setWord("a b", 3, "x"), "a b  x", "setWord pads with spaces")
expectEq(restWords("lead rest of it"), "rest of it", "restWords")
