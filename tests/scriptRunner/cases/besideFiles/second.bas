rem The second syntax runs to its end too.
expectEq(1 + 1, 2, "the second syntax")
