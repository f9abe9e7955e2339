// Bad code evaluated on purpose: its syntax errors are what the file checks, not a failure of
// the file's own compile.
$ScriptError = "";
eval("1 +");
expect($ScriptError !$= "", "the evaluated syntax error is reported");
$ScriptError = "";
eval("$evalChecks = (2;");
expect($ScriptError !$= "", "a second one too");
expectEq(eval("return 2 + 3;"), "5", "evaluation goes on after them");
