function deep(%n) { if (%n <= 0) return 0; return deep(%n - 1) + 1; }
function add3(%a, %b, %c) { return %a + %b + %c; }
function argDeep(%n) { if (%n <= 0) return 0; return add3(1, argDeep(%n - 1), 2); }
function wrap(%n) { if (%n <= 0) return argDeep(9) + deep(7); return wrap(%n - 1) @ ""; }
$w = wrap(985) @ wrap(990) @ wrap(994);
$r = deep(2000);
$s = argDeep(700);
