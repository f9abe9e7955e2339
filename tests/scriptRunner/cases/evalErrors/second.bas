rem The same in the second syntax: the file compiles, what it evaluates does not.
$ScriptError = ""
eval("1 +")
expect(strlen($ScriptError) > 0, "the evaluated syntax error is reported")
